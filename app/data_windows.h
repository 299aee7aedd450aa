#pragma once
// The table window (TfrmTable) and the query window (TfrmQuery): the multiple-document children in which a
// table's rows or a query's result are browsed and edited. The main window's commands create them, set the
// dataset's table name or SQL text and open it; everything after that belongs to the windows themselves.
#include "data/mysql_dataset.h"

#include <QWidget>

#include <string>

class TMainfrm;
class QMdiSubWindow;

class TfrmTable : public QWidget {
public:
    // Created as a child window of Owner's workspace, centred on the main window, 808 by 363.
    explicit TfrmTable(TMainfrm* Owner);
    ~TfrmTable() override;

    TZMySqlTable* MySqlTable1;
    // The child window that holds this form.
    QMdiSubWindow* SubWindow() const { return sub_; }
    void SetCaption(const std::string& Caption);
    std::string Caption() const;

private:
    QMdiSubWindow* sub_ = nullptr;
};

class TfrmQuery : public QWidget {
public:
    // Created as a child window of Owner's workspace at the default position, 806 by 374.
    explicit TfrmQuery(TMainfrm* Owner);
    ~TfrmQuery() override;

    TZMySqlQuery* MySqlQuery1;
    QMdiSubWindow* SubWindow() const { return sub_; }
    void SetCaption(const std::string& Caption);
    std::string Caption() const;

    // One flag for all query windows: the BLOB side panel follows the selected column after each open.
    static bool BlobViewActive;

private:
    QMdiSubWindow* sub_ = nullptr;
};
