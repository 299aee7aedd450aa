#pragma once
// TDM1: the data module, created second at start. Its connection components and shared datasets come
// with the data-module work; until then it reports its main database component as not connected, so the
// commands take only their direct-connection steps.
#include "data/mysql_database.h"

#include <QObject>

class TDM1 : public QObject {
public:
    TDM1()
    {
        setObjectName("DM1");
        MySQLDatabase1.SetPort("0");
        MySQLDatabase1.SetLogin("root");
        MySQLDatabase1.SetLoginPrompt(false);
    }
    // The main connection component: Select database gives it its parameters, and the library's windows
    // get them through the exchange files.
    TZMySqlDatabase MySQLDatabase1;
    // Whether the main database component MySQLDatabase1 is connected.
    bool MainDatabaseConnected() const { return false; }
};

// The data module created at start (nullptr before).
extern TDM1* DM1;
