#include "extlib/grants_form.h"

#include "controls/rx/rx_check_list_box.h"
#include "controls/rx/rx_label.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"
#include "platform/core/exceptions.h"
#include "extlib/frm_vqb.h"
#include "extlib/grants_statements.h"
#include "extlib/table_props_form.h"
#include "platform/core/sysutils.h"
#include "platform/os/program_folder.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <fstream>
#include <exception>
#include <functional>

#include <mysqld_error.h>

std::string GrantServerHost;
std::string GrantDatabase;
const char* const HostListFileName = "fhost.txt";
const char* const ConnectedServerFileName = "fserver.txt";

namespace {
const char* const PageNames[] = {"User", "ServerGrantor", "Userfrm", "DBs", "HostDBfrm", "Tables", "Columns"};
const char* const TablePrivItems[] = {"Select", "Insert", "Update", "Delete", "Create",
                                      "Drop",   "Grant",  "References", "Index", "Alter"};
const char* const ColumnPrivItems[] = {"Select", "Insert", "Update", "References"};
// Privilege columns of the user and db tables, for a grantor who may not read those tables' structure.
const char* const GlobalPrivFields[] = {
    "Select_priv", "Insert_priv", "Update_priv", "Delete_priv", "Create_priv", "Drop_priv", "Reload_priv",
    "Shutdown_priv", "Process_priv", "File_priv", "Grant_priv", "References_priv", "Index_priv", "Alter_priv",
    "Show_db_priv", "Super_priv", "Create_tmp_table_priv", "Lock_tables_priv", "Execute_priv",
    "Repl_slave_priv", "Repl_client_priv", "Create_view_priv", "Show_view_priv", "Create_routine_priv",
    "Alter_routine_priv", "Create_user_priv", "Event_priv", "Trigger_priv"};
const char* const DbPrivFields[] = {
    "Select_priv", "Insert_priv", "Update_priv", "Delete_priv", "Create_priv", "Drop_priv", "Grant_priv",
    "References_priv", "Index_priv", "Alter_priv", "Create_tmp_table_priv", "Lock_tables_priv",
    "Create_view_priv", "Show_view_priv", "Create_routine_priv", "Alter_routine_priv", "Execute_priv",
    "Event_priv", "Trigger_priv"};

// One connection of the grantor to Host (on the port the wizard knows for it), closed with its scope. After a
// failed connect or statement it asks the data layer whether the wizard's step can go on: a stop or a lost
// connection (or one never made) ends the whole step with one box carrying the failure's text (End), so that no
// further statement is sent, no text of the wizard follows the box as if the step had gone on, and nothing
// read short is put up. A server's refusal is left to the step, which tells it. A call that went through
// after the user's stop (the server had ended its statement when the stop reached it, and its answer was on
// its way) ends the step all the same, with the stop's box: the user asked for no more of it, and the call
// may be the step's last, which no held statement follows to tell the stop.
class TGrantorConnection {
public:
    TGrantorConnection(const TfrmGrants& Form, const std::string& Host) : record_(MySqlApi.mysql_init(nullptr))
    {
        const std::string user = StdStr(Form.Grantor->text()), password = StdStr(Form.GrantorPWD->text());
        if (record_)
            MySqlApi.mysql_real_connect(record_, Host.c_str(), user.c_str(), password.c_str(), nullptr,
                                        Form.ServerPort(Host), nullptr, 0);
    }
    ~TGrantorConnection()
    {
        if (record_) MySqlApi.mysql_close(record_);
    }
    TGrantorConnection(const TGrantorConnection&) = delete;
    TGrantorConnection& operator=(const TGrantorConnection&) = delete;

    // Whether the connect went through. A connect that was stopped, lost or never reached the server ends the
    // step; the server's refusal (the grantor's log-in) is reported (the caller may add its own text) and gives
    // false.
    bool Connected() const
    {
        if (record_ && MySqlApi.mysql_errno(record_) == 0) return wentOn();
        if (!record_ || cannotGoOn()) End();
        Report();
        return false;
    }
    // Shows the record's error text (at most 200 characters, trimmed), with Note on a line of its own after it.
    void Report(const std::string& Note = {}) const
    {
        if (!record_) return Dialogs().ShowMessage("Out of memory");
        const char* e = MySqlApi.mysql_error(record_);
        const std::string text = Trim(std::string(e ? e : "").substr(0, 200));
        Dialogs().ShowMessage(Note.empty() ? text : text + "\n" + Note);
    }
    // Shows the failure and ends the step: the silent abort takes the handler back to the event loop. The box
    // says what the step has made on the server that no box has told yet.
    [[noreturn]] void End() const
    {
        Report(untold_);
        Abort();
    }
    // What the step has made on the server and not yet told (empty once told), for the box of a failure that
    // ends the step before it tells it.
    void Untold(const std::string& Made) { untold_ = Made; }
    // Sends Sql; a refusal is reported and gives false. Note, when given, says in the same box what the refusal
    // (its error number) leaves on the server; Done says in the stop's box what Sql made there when the stop
    // reached the server after it had ended. The result, if any, is freed.
    bool Exec(const std::string& Sql, const std::function<std::string(unsigned Error)>& Note = {},
              const std::string& Done = {})
    {
        // Only a statement that went to the server has a result to read: a read after one the data layer held
        // back would leave the connection's error without the hold's text.
        bool ok = MySqlApi.mysql_query(record_, Sql.c_str()) == 0;
        if (ok) {
            if (MYSQL_RES* r = MySqlApi.mysql_store_result(record_)) MySqlApi.mysql_free_result(r);
            ok = MySqlApi.mysql_errno(record_) == 0;
        }
        if (!ok) {
            if (cannotGoOn()) End();
            Report(Note ? Note(MySqlApi.mysql_errno(record_)) : std::string());
            return false;
        }
        return wentOn(Done);
    }
    // The first column of every row of Sql's result; false on a refusal, with nothing shown and nothing in
    // Out (the step tells it or falls back as it must).
    bool FirstColumn(const std::string& Sql, std::vector<std::string>& Out)
    {
        Out.clear();
        MYSQL_RES* r = MySqlApi.mysql_query(record_, Sql.c_str()) == 0 ? MySqlApi.mysql_store_result(record_) : nullptr;
        if (!r) {
            if (cannotGoOn()) End();
            return false;
        }
        while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(r)) Out.emplace_back(row[0] ? row[0] : "");
        MySqlApi.mysql_free_result(r);
        return wentOn();
    }
    // Selects Database; false on a refusal, with nothing shown.
    bool SelectDb(const std::string& Database)
    {
        if (MySqlApi.mysql_select_db(record_, Database.c_str()) == 0) return wentOn();
        if (cannotGoOn()) End();
        return false;
    }

private:
    bool cannotGoOn() const { return CommandCannotGoOn(MySqlApi.mysql_errno(record_), record_); }
    // A call that went through: true, unless the user stopped the step meanwhile, which ends it with a box
    // that tells the stop and Done, what the call made on the server.
    bool wentOn(const std::string& Done = {}) const
    {
        if (!ServerStopAsked()) return true;
        Dialogs().ShowMessage(Done.empty() ? std::string(ServerStoppedText) : std::string(ServerStoppedText) + "\n" + Done);
        Abort();
    }
    MYSQL* record_;
    std::string untold_;
};

TRxLabel* label(QWidget* page, const char* caption, int x, int y)
{
    auto* l = new TRxLabel(page);
    l->SetCaption(caption);
    // The label paints with its own font description, not the widget's font and palette.
    l->Font.Name = "Tahoma";
    l->Font.Size = 8;
    l->Font.Style = fsBold;
    l->Font.Color = clNavy;
    l->FontChanged();
    l->setGeometry(x, y, 200, 16);
    return l;
}

QLineEdit* edit(QWidget* page, const char* name, int x, int y, bool password)
{
    auto* e = new QLineEdit(page);
    e->setObjectName(name);
    e->setGeometry(x, y, 180, 21);
    if (password) e->setEchoMode(QLineEdit::Password);
    return e;
}

TRxCheckListBox* list(QWidget* page, const char* name, int x, int y, int w, int h)
{
    auto* l = new TRxCheckListBox(page);
    l->setObjectName(name);
    l->setGeometry(x, y, w, h);
    return l;
}

void help(QWidget* page, const char* text)
{
    auto* m = new QPlainTextEdit(text, page);
    m->setReadOnly(true);
    m->setEnabled(false);
    m->setFrameShape(QFrame::NoFrame);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setGeometry(232, 150, 186, 84);
}

void setItems(TRxCheckListBox* l, const std::vector<std::string>& items)
{
    l->Items().Clear();
    for (const std::string& s : items) l->Items().Add(s);
}

std::vector<std::string> privFields(const std::vector<std::string>& fields)
{
    std::vector<std::string> out;
    for (const std::string& f : fields)
        if (f.find("priv") != std::string::npos) out.push_back(f);
    return out;
}

std::vector<std::string> checkedItems(TRxCheckListBox* l)
{
    std::vector<std::string> out;
    for (int i = 0; i < l->Items().Count(); ++i)
        if (l->Checked(i)) out.push_back(l->Items()[i]);
    return out;
}

int firstChecked(TRxCheckListBox* l)
{
    for (int i = 0; i < l->Items().Count(); ++i)
        if (l->Checked(i)) return i;
    return -1;
}

// The checked item (the first), or else the current one.
std::string chosen(TRxCheckListBox* l)
{
    int i = firstChecked(l);
    if (i < 0) i = l->GetItemIndex();
    return i >= 0 && i < l->Items().Count() ? l->Items()[i] : std::string();
}

void removeFirstChecked(TRxCheckListBox* l)
{
    const int i = firstChecked(l);
    if (i >= 0) l->Items().Delete(i);
}

bool confirm(const char* text) { return Dialogs().MessageDlg(text, mtConfirmation, mbYes | mbNo) == mrYes; }

// What a step's statement made, told after its success or with the stop that reached the server after it.
const char* const UserTableSet = "Privileges has been set(USER table)!";
const char* const DbTableSet = "Privileges has been set(DB table)!";
const char* const TablesPrivSet = "Privileges has been set(Tables_priv table)!";
const char* const ColumnsPrivSet = "Privileges has been set(Columns_priv table)!";
// An account made whose global privileges were not granted (refused, or the press stopped before the grant).
std::string madeWithoutPrivileges(const std::string& Account)
{
    return Account + " has been made with its password, without these privileges.";
}

// A statement step the server refused: the server's text has been shown; the step's own text follows it, and the
// press that ran the step ends there (its page stays, Finish does not close the wizard), so that nothing after
// it is offered or said as if the step had gone through.
[[noreturn]] void refused(const char* text)
{
    Dialogs().ShowMessage(text);
    Abort();
}
} // namespace

TfrmGrants::TfrmGrants()
{
    setObjectName("frmGrants");
    setWindowTitle("Grants wizard");
    setFixedSize(422, 280);
    QFont f("Tahoma");
    f.setPixelSize(11);
    setFont(f);
    PC1 = new QStackedWidget(this);
    PC1->setObjectName("PC1");
    PC1->setGeometry(0, 0, 422, 280);
    QWidget* pages[7];
    for (int i = 0; i < 7; ++i) {
        pages[i] = new QWidget(PC1);
        pages[i]->setObjectName(PageNames[i]);
        PC1->addWidget(pages[i]);
    }
    auto button = [this](QWidget* page, const char* name, const char* caption, int x, void (TfrmGrants::*h)()) {
        auto* b = new QPushButton(caption, page);
        b->setObjectName(name);
        QFont bf = b->font();
        bf.setBold(true);
        b->setFont(bf);
        QPalette maroon = b->palette();
        maroon.setColor(QPalette::ButtonText, QColor(0x80, 0, 0));
        b->setPalette(maroon);
        b->setGeometry(x, 246, 80, 25);
        if (h) connect(b, &QPushButton::clicked, this, Guarded([this, h](bool) { (this->*h)(); }));
        return b;
    };
    // 0 User
    QWidget* p = pages[0];
    label(p, "New user name:", 8, 10);
    edUser = edit(p, "edUser", 8, 28, false);
    label(p, "Connect from host:", 8, 56);
    edFromhost = edit(p, "edFromhost", 8, 74, false);
    edFromhost->setText("%");
    label(p, "New user password:", 8, 102);
    edPwd = edit(p, "edPwd", 8, 120, true);
    edConfirm = edit(p, "edConfirm", 8, 148, true);
    help(p, "Please enter identification data\nfor the new user. Value of % in\nConnect from host field means\n"
            "that user can connect from any\nlocation.");
    BitBtn1 = button(p, "BitBtn1", "Next >", 334, &TfrmGrants::BitBtn1Click);
    // 1 ServerGrantor
    p = pages[1];
    label(p, "Available servers: ", 8, 10);
    clbHosts = list(p, "clbHosts", 8, 28, 200, 200);
    clbHosts->OnClickCheck = [this](TRxCheckListBox*) { Guarded([this] { clbHostsClickCheck(); })(); };
    (new QLabel("Grantor:", p))->setGeometry(232, 10, 180, 16);
    Grantor = edit(p, "Grantor", 232, 28, false);
    (new QLabel("Password:", p))->setGeometry(232, 56, 180, 16);
    GrantorPWD = edit(p, "GrantorPWD", 232, 74, true);
    help(p, "Please enter identification data\nfor grantor of privileges and then\ncheck server for new user entry.");
    BitBtn2 = button(p, "BitBtn2", "< Back", 166, &TfrmGrants::BitBtn2Click);
    BitBtn3 = button(p, "BitBtn3", "Finish", 250, nullptr);
    BitBtn3->setEnabled(false);
    BitBtn4 = button(p, "BitBtn4", "Next >", 334, &TfrmGrants::BitBtn4Click);
    // 2 Userfrm
    p = pages[2];
    label(p, "User table:", 8, 10);
    clbUserpriv = list(p, "clbUserpriv", 8, 28, 200, 210);
    help(p, "Please check set of global\nprivileges for the new user. \nUnchecked fields are set to\n"
            "default value of 'NO'.");
    BitBtn8 = button(p, "BitBtn8", "< Back", 166, &TfrmGrants::BitBtn8Click);
    BitBtn9 = button(p, "BitBtn9", "Finish", 250, &TfrmGrants::BitBtn9Click);
    BitBtn10 = button(p, "BitBtn10", "Next >", 334, &TfrmGrants::BitBtn10Click);
    // 3 DBs
    p = pages[3];
    label(p, "Available DBs:", 8, 10);
    clbDB = list(p, "clbDB", 8, 28, 200, 210);
    help(p, "Please check database to set\nprivileges on for new user.");
    BitBtn5 = button(p, "BitBtn5", "< Back", 166, &TfrmGrants::BitBtn5Click);
    BitBtn6 = button(p, "BitBtn6", "Finish", 250, nullptr);
    BitBtn6->setEnabled(false);
    BitBtn7 = button(p, "BitBtn7", "Next >", 334, &TfrmGrants::BitBtn7Click);
    // 4 HostDBfrm
    p = pages[4];
    label(p, "Host table:", 8, 10);
    clbHostpriv = list(p, "clbHostpriv", 8, 28, 150, 210);
    label(p, "DB table:", 166, 10);
    clbDBpriv = list(p, "clbDBpriv", 166, 28, 150, 120);
    help(p, "Please check privileges from HOST\nand DB tables. Mind that server \nAND's privileges together and OR's\n"
            "them with global privileges.");
    BitBtn11 = button(p, "BitBtn11", "< Back", 166, &TfrmGrants::BitBtn11Click);
    BitBtn12 = button(p, "BitBtn12", "Finish", 250, &TfrmGrants::BitBtn12Click);
    BitBtn13 = button(p, "BitBtn13", "Next >", 334, &TfrmGrants::BitBtn13Click);
    // 5 Tables
    p = pages[5];
    label(p, "Available tables:", 8, 10);
    clbTable = list(p, "clbTable", 8, 28, 150, 210);
    label(p, "Tables_Priv table:", 166, 10);
    clbTablepriv = list(p, "clbTablepriv", 166, 28, 120, 150);
    clbTableColpriv = list(p, "clbTableColpriv", 292, 28, 120, 80);
    for (const char* s : TablePrivItems) clbTablepriv->Items().Add(s);
    for (const char* s : ColumnPrivItems) clbTableColpriv->Items().Add(s);
    help(p, "Please check table to set\nprivileges on and then check\nset of privileges.");
    BitBtn14 = button(p, "BitBtn14", "< Back", 166, &TfrmGrants::BitBtn14Click);
    BitBtn15 = button(p, "BitBtn15", "Finish", 250, &TfrmGrants::BitBtn15Click);
    BitBtn16 = button(p, "BitBtn16", "Next >", 334, &TfrmGrants::BitBtn16Click);
    // 6 Columns
    p = pages[6];
    label(p, "Available columns:", 8, 10);
    clbCol = list(p, "clbCol", 8, 28, 150, 210);
    label(p, "Col_priv table:", 166, 10);
    clbColpriv = list(p, "clbColpriv", 166, 28, 150, 100);
    for (const char* s : ColumnPrivItems) clbColpriv->Items().Add(s);
    help(p, "Please check column to set\nprivileges on and then check\nset of privileges.");
    BitBtn17 = button(p, "BitBtn17", "< Back", 250, &TfrmGrants::BitBtn17Click);
    BitBtn18 = button(p, "BitBtn18", "Finish", 334, &TfrmGrants::BitBtn18Click);
}

void TfrmGrants::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (shown_) return;
    shown_ = true;
    Guarded([this] { FormShow(); })();
}

void TfrmGrants::FormShow()
{
    std::ifstream in(ProgramFolder() + HostListFileName, std::ios::binary);
    if (!in) {
        done(mrCancel);
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        clbHosts->Items().Add(line);
    }
    // The server the program is connected to, when it said so: its port is the one to use there.
    TTableParameters connected;
    if (ReadTableParameterFile(ProgramFolder() + ConnectedServerFileName, connected)) {
        connectedHost_ = connected.Host;
        connectedPort_ = unsigned(connected.Port);
    }
    goPage(0);
    LoadMySqlLibrary();
}

void TfrmGrants::goPage(int Index)
{
    PC1->setCurrentIndex(Index);
    QWidget* first[] = {edUser, Grantor, clbUserpriv, clbDB, clbHostpriv, clbTable, clbCol};
    first[Index]->setFocus();
}

unsigned TfrmGrants::ServerPort(const std::string& Host) const
{
    return !connectedHost_.empty() && CompareText(Host, connectedHost_) == 0 ? connectedPort_ : 0;
}

std::string TfrmGrants::account() const { return GrantAccount(StdStr(edUser->text()), StdStr(edFromhost->text())); }
std::string TfrmGrants::currentTable() const { return chosen(clbTable); }
std::string TfrmGrants::currentColumn() const { return chosen(clbCol); }

void TfrmGrants::BitBtn1Click()
{
    if (edPwd->text() != edConfirm->text()) {
        QApplication::beep();
        Dialogs().ShowMessage("Please repeat password!");
        edPwd->clear();
        edConfirm->clear();
        edPwd->setFocus();
        return;
    }
    if (edPwd->text().isEmpty() &&
        confirm("It is strongly against security policies not to use password! Use password?")) {
        edPwd->setFocus();
        return;
    }
    if (!edFromhost->text().isEmpty() && !edUser->text().isEmpty()) goPage(1);
}

void TfrmGrants::BitBtn2Click()
{
    Grantor->clear();
    GrantorPWD->clear();
    grantorPassed_ = false;
    goPage(0);
}

void TfrmGrants::BitBtn4Click()
{
    // Only a grantor who passed the check on the checked server goes on.
    if (!grantorPassed_) {
        Grantor->setFocus();
        return;
    }
    goPage(2);
}

void TfrmGrants::clbHostsClickCheck()
{
    const int current = clbHosts->GetItemIndex();
    if (Grantor->text().isEmpty()) {
        Grantor->setFocus();
        return;
    }
    if (current < 0 || !clbHosts->Checked(current)) {
        if (firstChecked(clbHosts) < 0) grantorPassed_ = false;
        return;
    }
    // One server at a time: the account is made on the server the grantor was checked on.
    for (int i = 0; i < clbHosts->Items().Count(); ++i)
        if (i != current && clbHosts->Checked(i)) clbHosts->SetChecked(i, false);
    grantorPassed_ = false;
    // A check that a stop or a lost connection ended (with its one box and no word of the wizard's) unticks
    // the server: a tick stands for a checked grantor, and Next, which goes on only from one, would otherwise
    // do nothing without a word.
    struct TUntickedIfEnded {
        TRxCheckListBox* Hosts;
        int Index;
        int Unwinding = std::uncaught_exceptions();
        ~TUntickedIfEnded()
        {
            if (std::uncaught_exceptions() > Unwinding) Hosts->SetChecked(Index, false);
        }
    } untickedIfEnded{clbHosts, current};
    const std::string host = clbHosts->Items()[current];
    Dialogs().ShowMessage("INIT pass!");
    TGrantorConnection con(*this, host);
    Dialogs().ShowMessage("REALConnect!");
    if (!con.Connected()) {
        Dialogs().ShowMessage("Grantor aborted!");
        return;
    }
    // The fixed list stands in for columns the grantor may not read (a refusal, an old server), never for a
    // read that was stopped or lost: that ends the check.
    std::vector<std::string> fields;
    if (!con.FirstColumn("SHOW FIELDS FROM `mysql`.`user`", fields) || privFields(fields).empty())
        fields.assign(std::begin(GlobalPrivFields), std::end(GlobalPrivFields));
    setItems(clbUserpriv, privFields(fields));
    Dialogs().ShowMessage("Show fields pass!");
    std::vector<std::string> grants;
    if (!con.FirstColumn("SHOW GRANTS", grants) || !GrantorMayGrant(grants)) {
        Dialogs().ShowMessage("You do not have grant privileges!");
        return;
    }
    Dialogs().ShowMessage("GRANTOR pass!");
    GrantServerHost = host;
    grantorPassed_ = true;
}

bool TfrmGrants::InsertUser()
{
    if (!confirm("You are about to insert records in USER table! Proceed?")) return false;
    TGrantorConnection con(*this, GrantServerHost);
    // Without the grantor's connection nothing of the step can be sent: the press that runs it ends with the
    // one box, and its page stays.
    if (!con.Connected()) Abort();
    const std::string user = StdStr(edUser->text()), host = StdStr(edFromhost->text());
    const std::string named = "The account '" + user + "'@'" + host + "'";
    // The server refuses an account that exists, which keeps the password and privileges it had: the wizard
    // makes accounts and grants nothing to one it did not make in this press, also when an earlier press that
    // was stopped had made it.
    if (!con.Exec(
            CreateUserStatement(user, host, StdStr(edPwd->text())),
            [&](unsigned Error) {
                return Error == ER_CANNOT_USER ? named + " exists already: its password and privileges stay as they were."
                                               : std::string();
            },
            madeWithoutPrivileges(named)))
        refused("Failed to set privileges(USER table)!");
    // Whether the grant went through, when its connection is lost or its stop not answered, is the server's to
    // tell; that the account was made is not.
    con.Untold(named + " has been made with its password.");
    if (!con.Exec(GrantGlobalStatement(checkedItems(clbUserpriv), account()),
                  [&](unsigned) { return madeWithoutPrivileges(named); }, UserTableSet))
        refused("Failed to set privileges(USER table)!");
    con.Untold({});
    Dialogs().ShowMessage(UserTableSet);
    if (con.Exec("FLUSH PRIVILEGES")) Dialogs().ShowMessage("Privileges has been flushed!");
    std::vector<std::string> dbs;
    // The account is made; a list of databases that could not be read is told, never offered empty.
    if (!con.FirstColumn("SHOW DATABASES", dbs)) con.End();
    setItems(clbDB, dbs);
    return true;
}

bool TfrmGrants::InsertHostAndDb()
{
    if (!confirm("You are about to insert records in HOST and DB tables. Proceed?")) return false;
    TGrantorConnection con(*this, GrantServerHost);
    if (!con.Connected()) Abort();
    // The server ANDs the host's privileges with the database's: with host privileges checked only those
    // checked in both lists are granted.
    std::vector<std::string> privs = checkedItems(clbDBpriv);
    const std::vector<std::string> hostPrivs = checkedItems(clbHostpriv);
    if (!hostPrivs.empty())
        std::erase_if(privs, [&](const std::string& p) {
            return std::find(hostPrivs.begin(), hostPrivs.end(), p) == hostPrivs.end();
        });
    const std::string sql =
        GrantDatabaseStatement(privs, databaseChosen_ ? std::optional(GrantDatabase) : std::nullopt, account());
    if (sql.empty()) return true;
    if (!con.Exec(sql, {}, DbTableSet)) refused("Failed to set privileges(DB table)!");
    Dialogs().ShowMessage(DbTableSet);
    if (con.Exec("FLUSH PRIVILEGES")) Dialogs().ShowMessage("Privileges has been flushed!");
    return true;
}

bool TfrmGrants::InsertTablesPriv()
{
    if (!confirm("You are about to insert records in Table_priv table. Proceed?")) return false;
    TGrantorConnection con(*this, GrantServerHost);
    if (!con.Connected()) Abort();
    const std::string sql = GrantTableStatement(checkedItems(clbTablepriv), GrantDatabase, currentTable(), account());
    if (sql.empty()) return true;
    Dialogs().ShowMessage(sql);
    if (!con.Exec(sql, {}, TablesPrivSet)) refused("Failed to set privileges(Tables_priv table)!");
    Dialogs().ShowMessage(TablesPrivSet);
    if (con.Exec("FLUSH PRIVILEGES")) Dialogs().ShowMessage("Privileges has been flushed!");
    return true;
}

bool TfrmGrants::InsertColumnsPriv()
{
    if (!confirm("You are about to insert records in Columns_priv table! Proceed?")) return false;
    TGrantorConnection con(*this, GrantServerHost);
    if (!con.Connected()) Abort();
    const std::string sql =
        GrantColumnStatement(checkedItems(clbColpriv), GrantDatabase, currentTable(), currentColumn(), account());
    if (sql.empty()) return true;
    if (!con.Exec(sql, {}, ColumnsPrivSet)) refused("Failed to set privileges(Columns_priv table)!");
    Dialogs().ShowMessage(ColumnsPrivSet);
    if (con.Exec("FLUSH PRIVILEGES")) Dialogs().ShowMessage("Privileges has been flushed!");
    removeFirstChecked(clbCol);
    return true;
}

void TfrmGrants::BitBtn8Click() { goPage(1); }
void TfrmGrants::BitBtn9Click()
{
    InsertUser();
    done(mrOk);
}
void TfrmGrants::BitBtn10Click()
{
    InsertUser();
    goPage(3);
}

void TfrmGrants::BitBtn5Click()
{
    clbDB->Items().Clear();
    goPage(2);
}

void TfrmGrants::BitBtn7Click()
{
    TGrantorConnection con(*this, GrantServerHost);
    if (!con.Connected()) {
        Dialogs().ShowMessage("Grantor aborted!");
        return;
    }
    std::vector<std::string> fields;
    if (!con.FirstColumn("SHOW FIELDS FROM `mysql`.`db`", fields) || privFields(fields).empty())
        fields.assign(std::begin(DbPrivFields), std::end(DbPrivFields));
    setItems(clbHostpriv, privFields(fields));
    setItems(clbDBpriv, privFields(fields));
    const std::vector<std::string> dbs = checkedItems(clbDB);
    GrantDatabase = dbs.empty() ? "%" : dbs.back();
    databaseChosen_ = !dbs.empty();
    goPage(4);
}

void TfrmGrants::BitBtn11Click()
{
    clbHostpriv->Items().Clear();
    clbDBpriv->Items().Clear();
    goPage(3);
}
void TfrmGrants::BitBtn12Click()
{
    InsertHostAndDb();
    done(mrOk);
}

void TfrmGrants::BitBtn13Click()
{
    InsertHostAndDb();
    clbTable->Items().Clear();
    TGrantorConnection con(*this, GrantServerHost);
    if (!con.Connected()) return;
    if (!con.SelectDb(GrantDatabase)) {
        Dialogs().ShowMessage("Error attaching to: " + GrantDatabase);
        return;
    }
    std::vector<std::string> tables;
    // Tables that could not be listed are not offered as a database without tables: the page stays.
    if (!con.FirstColumn("SHOW TABLES", tables)) con.End();
    setItems(clbTable, tables);
    goPage(5);
}

void TfrmGrants::BitBtn14Click()
{
    clbTable->Items().Clear();
    goPage(4);
}
void TfrmGrants::BitBtn15Click()
{
    InsertTablesPriv();
    removeFirstChecked(clbTable);
    done(mrOk);
}

void TfrmGrants::BitBtn16Click()
{
    InsertTablesPriv();
    clbCol->Items().Clear();
    TGrantorConnection con(*this, GrantServerHost);
    if (!con.Connected()) return;
    if (!con.SelectDb(GrantDatabase)) {
        Dialogs().ShowMessage("Error attaching to: " + GrantDatabase);
        return;
    }
    std::vector<std::string> cols;
    if (!con.FirstColumn("SHOW FIELDS FROM " + MySqlQuoteName(currentTable()), cols)) con.End();
    setItems(clbCol, cols);
    goPage(6);
}

void TfrmGrants::BitBtn17Click()
{
    clbCol->Items().Clear();
    // The column privileges are fixed items: going back only clears their checks.
    clbColpriv->SetAllStates(cbUnchecked, false);
    removeFirstChecked(clbTable);
    goPage(5);
}

void TfrmGrants::BitBtn18Click() { InsertColumnsPriv(); }
