// The table and query windows: for now a bare grid-less frame around each dataset on the main connection.
#include "app/data_windows.h"

#include "app/data_module.h"
#include "app/main_window.h"
#include "platform/ui/qt_text.h"

#include <QMdiSubWindow>

bool TfrmQuery::BlobViewActive = false;

namespace {
// Wraps the form in a workspace child window that deletes itself on close. The form is its child
// and goes with it, so closing the window also runs the form's destructor.
QMdiSubWindow* addChild(TMainfrm* owner, QWidget* form, const char* name, int w, int h)
{
    form->setObjectName(name);
    QMdiSubWindow* sub = owner->MdiArea->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(name);
    sub->resize(w, h);
    sub->show();
    return sub;
}
}  // namespace

// DM1 must exist before a window is created, since the dataset is tied to its main connection
// here. The dataset is created without an owner, which is why the destructor deletes it.
TfrmTable::TfrmTable(TMainfrm* Owner) : MySqlTable1(new TZMySqlTable)
{
    MySqlTable1->SetDatabase(DM1->MySQLDatabase1);
    MySqlTable1->SetTransaction(DM1->MySqlTransact1);
    sub_ = addChild(Owner, this, "frmTable", 808, 363);
}

TfrmTable::~TfrmTable() { delete MySqlTable1; }
// The visible title belongs to the surrounding child window, not to the form, so the caption is
// set and read there.
void TfrmTable::SetCaption(const std::string& Caption) { sub_->setWindowTitle(QStr(Caption)); }
std::string TfrmTable::Caption() const { return StdStr(sub_->windowTitle()); }

TfrmQuery::TfrmQuery(TMainfrm* Owner) : MySqlQuery1(new TZMySqlQuery)
{
    MySqlQuery1->SetDatabase(DM1->MySQLDatabase1);
    MySqlQuery1->SetTransaction(DM1->MySqlTransact1);
    sub_ = addChild(Owner, this, "frmQuery", 806, 374);
}

TfrmQuery::~TfrmQuery() { delete MySqlQuery1; }
void TfrmQuery::SetCaption(const std::string& Caption) { sub_->setWindowTitle(QStr(Caption)); }
std::string TfrmQuery::Caption() const { return StdStr(sub_->windowTitle()); }
