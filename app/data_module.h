#pragma once
// TDM1: the data module, created second at start. Its connection components and shared datasets come
// with the data-module work; until then it reports its main database component as not connected, so the
// commands take only their direct-connection steps.
#include <QObject>

class TDM1 : public QObject {
public:
    TDM1() { setObjectName("DM1"); }
    // Whether the main database component MySQLDatabase1 is connected.
    bool MainDatabaseConnected() const { return false; }
};

// The data module created at start (nullptr before).
extern TDM1* DM1;
