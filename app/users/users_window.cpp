// TfrmUsers: accounts, their privileges, the privilege analysis and the GRANT/REVOKE page.
#include "app/users/users_window.h"

#include "app/data_module.h"
#include "app/direct_connection.h"
#include "app/main_window/main_window.h"
#include "app/main_window/project_viewer.h"
#include "app/main_window/screen_scaling.h"
#include "app/server_texts.h"
#include "app/user_files.h"
#include "app/users/grant_statement.h"
#include "data/driver/server_wait.h"
#include "platform/os/program_folder.h"
#include "platform/ui/application.h"
#include "platform/ui/cursors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include <mysqld_error.h>

#include <set>

std::string SelectedUser, SelectedHost;

namespace {
const char* const SaveCancelledText = "Something went wrong!";

// Reads the grant tables through the window's own dataset: each statement is opened, its rows copied, and the
// dataset closed with its SQL emptied. A statement whose failure is the server's answer (its refusal, a lost
// connection, the user's stop) gives no rows and the server's text; any other failure is a fault of the
// program and goes on, after the dataset is closed, to the exception report.
class TDatasetGrantSource : public TGrantRowSource {
public:
    explicit TDatasetGrantSource(TZMySqlQuery* Query) : q_(Query) {}

    // Column names (as the server gives them) and values of every row, in column order.
    using TOrderedRow = std::vector<std::pair<std::string, std::optional<std::string>>>;
    std::vector<TOrderedRow> OrderedRows(const std::vector<std::string>& Lines, std::string& Error)
    {
        std::vector<TOrderedRow> out;
        Error.clear();
        std::exception_ptr fault;
        try {
            q_->Close();
            TStringList sql;
            for (const auto& l : Lines) sql.Add(l);
            q_->SetSql(sql);
            q_->Open();
            for (q_->First(); !q_->Eof(); q_->Next()) {
                TOrderedRow row;
                for (int i = 0; i < q_->FieldCount(); ++i) {
                    TField* f = q_->Fields()[i];
                    row.emplace_back(f->FieldName(), f->IsNull() ? std::nullopt : std::optional<std::string>(f->AsString()));
                }
                out.push_back(std::move(row));
            }
        } catch (const std::exception& e) {
            out.clear();
            if (TheServersAnswer(e, *q_))
                Error = e.what();
            else
                fault = std::current_exception();
        }
        try {
            q_->Close();
            q_->SetSql(TStringList());
        } catch (const std::exception& e) {
            // The read's own failure is what the user hears of; a fault of the close is reported.
            if (!fault && Error.empty() && !TheServersAnswer(e, *q_)) fault = std::current_exception();
        }
        if (fault) std::rethrow_exception(fault);
        return out;
    }

    TGrantRows Rows(const std::vector<std::string>& Lines, std::string& Error) override
    {
        TGrantRows out;
        for (const auto& r : OrderedRows(Lines, Error)) {
            TGrantRow row;
            for (const auto& [name, value] : r) {
                std::string k = name;
                for (char& c : k) c = char(std::tolower(static_cast<unsigned char>(c)));
                row.emplace(k, value);
            }
            out.push_back(std::move(row));
        }
        return out;
    }

private:
    TZMySqlQuery* q_;
};

TDatasetGrantSource source(TZMySqlQuery* Query) { return TDatasetGrantSource(Query); }

// A read of the analysis that the server refused, with the server's error number: the server's answer, shown
// in a plain box when it ends the analysis.
class EGrantReadFailed : public ECommandFailure {
public:
    EGrantReadFailed(const std::string& Text, unsigned int Error) : ECommandFailure(Text, Error), error_(Error) {}
    unsigned int Error() const { return error_; }

private:
    unsigned int error_;
};

// Reads the grant tables over a direct command, the road of the program's server commands. A statement the
// server refuses gives no rows and the server's text from Rows, which the caller may tell and go on from, and
// throws from Read; a stop, a lost connection, or a statement that gave no result where rows are needed ends
// the command there (ECommandFailure), since every read after it would stand for the server's answer without
// being one.
class TDirectGrantSource : public TGrantRowSource, public TGrantReader {
public:
    explicit TDirectGrantSource(TDirectCommand& Cmd) : cmd_(Cmd) {}

    TGrantRows Rows(const std::vector<std::string>& Lines, std::string& Error) override
    {
        std::string sql;
        for (const auto& l : Lines) sql += (sql.empty() ? "" : " ") + l;
        std::vector<TRow> rows;
        Error.clear();
        if (!cmd_.AttemptRows(sql, rows)) {
            if (cmd_.ErrorNumber() == 0) cmd_.Fail();
            Error = cmd_.ErrorText();
            return {};
        }
        std::vector<std::string> names = cmd_.ColumnNames();
        for (std::string& n : names)
            for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
        TGrantRows out;
        for (const TRow& r : rows) {
            TGrantRow row;
            for (size_t i = 0; i < r.size() && i < names.size(); ++i) row.emplace(names[i], r[i]);
            out.push_back(std::move(row));
        }
        return out;
    }

    TGrantRows Read(const std::vector<std::string>& Lines) override
    {
        std::string error;
        TGrantRows rows = Rows(Lines, error);
        if (!error.empty()) throw EGrantReadFailed(error, cmd_.ErrorNumber());
        return rows;
    }

    TFailure Failure(const std::exception& E) const override
    {
        const auto* refused = dynamic_cast<const EGrantReadFailed*>(&E);
        if (!refused) return TFailure::EndsAll;
        switch (refused->Error()) {
        case ER_NO_SUCH_TABLE: case ER_BAD_DB_ERROR: return TFailure::Absent;
        // The server is going down or ended the statement, rather than refused it (a lost connection never
        // comes here: the command cannot go on after it).
        case ER_SERVER_SHUTDOWN: case ER_QUERY_INTERRUPTED: return TFailure::EndsAll;
        default: return TFailure::Refused;
        }
    }

private:
    TDirectCommand& cmd_;
};

TRxCheckListBox* checkList(QWidget* parent, std::initializer_list<const char*> items = {})
{
    auto* l = new TRxCheckListBox(parent);
    for (const char* i : items) l->Items().Add(i);
    return l;
}

QWidget* titled(const char* title, QWidget* w)
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(2, 2, 2, 2);
    v->addWidget(new QLabel(title));
    v->addWidget(w);
    w->setParent(box);
    return box;
}

std::string currentText(TRxCheckListBox* l)
{
    const int i = l->GetItemIndex();
    return i >= 0 && i < l->Items().Count() ? l->Items().Get(i) : std::string();
}
bool currentChecked(TRxCheckListBox* l)
{
    const int i = l->GetItemIndex();
    return i >= 0 && l->State(i) != cbUnchecked;
}
} // namespace

TfrmUsers::TfrmUsers(TMainfrm* Owner) : QDialog(Owner), connection_(std::make_unique<TComponent>()), main_(Owner)
{
    UsersDatabase = new TZMySqlDatabase(connection_.get());
    UsersDatabase->SetLoginPrompt(false);
    UsersDatabase->SetEncoding(etNone);
    UsersTransact = new TZMySqlTransact(connection_.get());
    UsersTransact->SetDatabase(UsersDatabase);
    UsersTransact->AutoCommit = true;
    UsersQuery = new TZMySqlQuery(connection_.get());
    UsersQuery->SetDatabase(UsersDatabase);
    UsersQuery->SetTransaction(UsersTransact);
    setWindowTitle("Users");
    resize(760, 520);
    auto* split = new QSplitter(this);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(split);
    TVUsers = new QTreeWidget(split);
    TVUsers->setHeaderHidden(true);
    TVUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PageControl1 = new QTabWidget(split);
    split->setStretchFactor(1, 3);

    // "Global privs"
    tsGlobal = new QWidget;
    {
        auto* g = new QGridLayout(tsGlobal);
        edUser = new QLineEdit;
        edFromhost = new QLineEdit("%");
        edPwd = new QLineEdit;
        edPwd->setEchoMode(QLineEdit::Password);
        edConfirm = new QLineEdit;
        edConfirm->setEchoMode(QLineEdit::Password);
        g->addWidget(new QLabel("User:"), 0, 0);
        g->addWidget(edUser, 0, 1);
        g->addWidget(new QLabel("From host:"), 0, 2);
        g->addWidget(edFromhost, 0, 3);
        g->addWidget(new QLabel("Password:"), 1, 0);
        g->addWidget(edPwd, 1, 1);
        g->addWidget(edConfirm, 1, 3);
        clbUserpriv = checkList(nullptr);
        clbHostpriv = checkList(nullptr);
        clbDBpriv = checkList(nullptr);
        g->addWidget(titled("User table (GLOBAL):", clbUserpriv), 2, 0, 1, 2);
        g->addWidget(titled("Host table:", clbHostpriv), 2, 2);
        g->addWidget(titled("DB table:", clbDBpriv), 2, 3);
        g->setRowStretch(2, 1);
    }
    PageControl1->addTab(tsGlobal, "Global privs");

    // "Details"
    TSDetails = new QWidget;
    {
        auto* g = new QGridLayout(TSDetails);
        clbDB = checkList(nullptr);
        clbTable = checkList(nullptr);
        clbCol = checkList(nullptr);
        RxCLBTP = checkList(nullptr, {"Select", "Insert", "Update", "Delete", "Create", "Drop", "Grant", "References",
                                      "Index", "Alter"});
        RxCLBTPCP = checkList(nullptr, {"Select", "Insert", "Update", "References"});
        RxCLBCP = checkList(nullptr, {"Select", "Insert", "Update", "References"});
        g->addWidget(titled("Available DBs:", clbDB), 0, 0);
        g->addWidget(titled("Available tables:", clbTable), 0, 1);
        g->addWidget(titled("Available columns:", clbCol), 0, 2);
        g->addWidget(titled("Tables_Priv table:", RxCLBTP), 1, 0);
        g->addWidget(titled("Col_priv table:", RxCLBTPCP), 1, 1);
        g->addWidget(titled("Col_priv table:", RxCLBCP), 1, 2);
    }
    PageControl1->addTab(TSDetails, "Details");

    // "Analyze"
    tsAnalyze = new QWidget;
    {
        auto* v = new QVBoxLayout(tsAnalyze);
        auto* h = new QHBoxLayout;
        btnAnal = new QPushButton("Analyze");
        btnSave = new QPushButton("Save to file");
        btnSave->setEnabled(false);
        h->addWidget(btnAnal);
        h->addWidget(btnSave);
        h->addStretch();
        v->addLayout(h);
        auto* s = new QSplitter(Qt::Vertical);
        TreeView1 = new QTreeWidget(s);
        TreeView1->setHeaderHidden(true);
        MemoStupid = new QPlainTextEdit(s);
        MemoStupid->setReadOnly(true);
        MemoStupid->setLineWrapMode(QPlainTextEdit::NoWrap);
        v->addWidget(s, 1);
    }
    PageControl1->addTab(tsAnalyze, "Analyze");

    tsSystem = new QWidget;
    {
        auto* v = new QVBoxLayout(tsSystem);
        Memo1 = new QPlainTextEdit;
        Memo1->setReadOnly(true);
        v->addWidget(Memo1);
    }
    PageControl1->addTab(tsSystem, "MySQL system");

    // "Grant/Revoke"
    TSGrant = new QWidget;
    {
        auto* g = new QGridLayout(TSGrant);
        DCCB1 = new TDCComboBox;
        DCCB1->Items().Add("GRANT");
        DCCB1->Items().Add("REVOKE");
        DCCB1->SetCharCase(ecUpperCase);
        DCCB1->SetText("GRANT");
        CheckListBox1 = checkList(nullptr, {"ALL", "ALTER", "CREATE", "DELETE", "DROP", "INDEX", "INSERT", "REFERENCES",
                                            "SELECT", "UPDATE", "FILE", "PROCESS", "RELOAD", "SHUTDOWN", "USAGE"});
        Label1 = new QLabel(" ON ");
        DCCBON = new TDCComboBox;
        DCCBON->Items().Add("*.*");
        Label2 = new QLabel(" TO ");
        eTo = new QLineEdit;
        Label3 = new QLabel(" @ ");
        DCCBAT = new TDCComboBox;
        DCCBAT->Items().Add("%");
        DCCBAT->Items().Add("localhost");
        DCCBAT->SetText("%");
        ePwdGrant = new QLineEdit;
        ePwdGrant->setEchoMode(QLineEdit::Password);
        cbGrantOption = new QCheckBox("WITH GRANT OPTION");
        auto* row = new QHBoxLayout;
        for (QWidget* w : std::initializer_list<QWidget*>{DCCB1, Label1, DCCBON, Label2, eTo, Label3, DCCBAT})
            row->addWidget(w);
        g->addLayout(row, 0, 0, 1, 4);
        auto* row2 = new QHBoxLayout;
        row2->addWidget(new QLabel("Password:"));
        row2->addWidget(ePwdGrant);
        row2->addWidget(cbGrantOption);
        row2->addStretch();
        g->addLayout(row2, 1, 0, 1, 4);
        RxCheckListBox1 = checkList(nullptr);
        RxCheckListBox2 = checkList(nullptr);
        RxCheckListBox3 = checkList(nullptr);
        g->addWidget(CheckListBox1, 2, 0);
        g->addWidget(titled("Available DBs:", RxCheckListBox1), 2, 1);
        g->addWidget(titled("Available tables:", RxCheckListBox2), 2, 2);
        g->addWidget(titled("Available columns:", RxCheckListBox3), 2, 3);
        g->setRowStretch(2, 1);
        auto* row3 = new QHBoxLayout;
        BitBtn2 = new QPushButton("Process");
        eStatement = new QLineEdit;
        BitBtn1 = new QPushButton("Grant/Revoke");
        BitBtn1->setEnabled(false);
        row3->addWidget(BitBtn2);
        row3->addWidget(eStatement, 1);
        row3->addWidget(BitBtn1);
        g->addLayout(row3, 3, 0, 1, 4);
    }
    PageControl1->addTab(TSGrant, "Grant/Revoke");

    // A fault of the program in a read reaches the application's handler, as the buttons' do.
    QObject::connect(TVUsers, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* n, QTreeWidgetItem*) {
        Application->Guard([this, n] { TVUsersChange(n); }, this);
    });
    // A list whose read fails ends the click there: the application's handler tells why.
    clbDB->OnClickCheck = Guarded([this](TRxCheckListBox*) { clbDBClickCheck(); });
    clbTable->OnClickCheck = Guarded([this](TRxCheckListBox*) { clbTableClickCheck(); });
    RxCheckListBox1->OnClickCheck = Guarded([this](TRxCheckListBox*) { RxCheckListBox1ClickCheck(); });
    RxCheckListBox2->OnClickCheck = Guarded([this](TRxCheckListBox*) { RxCheckListBox2ClickCheck(); });
    RxCheckListBox3->OnClickCheck = Guarded([this](TRxCheckListBox*) { RxCheckListBox3ClickCheck(); });
    DCCBON->OnEnter = [this] { DCCBONEnter(); };
    QObject::connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    QObject::connect(BitBtn1, &QPushButton::clicked, this, [this] { Application->Guard([this] { BitBtn1Click(); }, this); });
    // A stopped or lost analysis ends the click there: the application's handler tells why.
    QObject::connect(btnAnal, &QPushButton::clicked, this,
                     [this] { Application->Guard([this] { btnAnalClick(); }, this); });
    QObject::connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    FormCreate();
}

TfrmUsers::~TfrmUsers() { FormClose(); }

void TfrmUsers::closeEvent(QCloseEvent* e)
{
    FormClose();
    QDialog::closeEvent(e);
}

void TfrmUsers::showError(const std::string& Text) { Dialogs().ShowMessage(Text); }

namespace {
// The account tree's pictures by image index: 2 a user, 4 one host row of a user.
QIcon AccountIcon(int ImageIndex)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (ImageIndex == 4) {
        p.setPen(QColor(0x20, 0x40, 0x60));
        p.setBrush(QColor(0xa0, 0xd0, 0xf0));
        p.drawRect(2, 2, 11, 8);   // a screen
        p.drawLine(7, 11, 7, 13);  // its foot
        p.drawLine(4, 13, 11, 13);
    } else {
        p.setPen(QColor(0, 0, 0x80));
        p.setBrush(QColor(0xf0, 0xc8, 0x90));
        p.drawEllipse(5, 1, 6, 6);  // the head
        p.setBrush(QColor(0x30, 0x50, 0xa0));
        p.drawRoundedRect(2, 8, 12, 7, 3, 3);  // the shoulders
    }
    return QIcon(pixmap);
}
} // namespace

void TfrmUsers::FormCreate()
{
    if (ScaleForSmallScreen(*this, Screen().Width(), Screen().Height()) && main_)
        main_->setWindowState(main_->windowState() | Qt::WindowMaximized);
    TFramehost* f = frmProjectViewer->Framehost1;
    edUser->setText(QStr(f->Text(f->eUser)));
    edFromhost->setText(QStr(CurrentHost));
    edPwd->setText(QStr(f->Text(f->ePassword)));
    LoginUser = StdStr(edUser->text());
    LoginPassword = StdStr(edPwd->text());

    // A connection of the window's own: the main connection, and every data window open on it, stays on
    // its database with its rows and edits.
    SavedDatabase = DM1 ? DM1->MySQLDatabase1->Database() : std::string();
    UsersDatabase->SetHost(CurrentHost.substr(0, 255));
    const std::string port = f->Text(f->eSocket).substr(0, 255);
    UsersDatabase->SetPort(port.empty() ? "0" : port);  // 0: the client library's default port
    UsersDatabase->SetLogin(LoginUser);
    UsersDatabase->SetPassword(LoginPassword);
    auto login = [&](const std::string& database) {
        UsersDatabase->Disconnect();
        UsersDatabase->SetDatabase(database);
        UsersDatabase->Connect();
    };
    // A fault of the program in a log-in goes on to the exception report (the window does not open); the
    // server's answer is told here.
    std::string unreadable;  // why the grant tables cannot be read
    try {
        login(GrantDatabase);
    } catch (const std::exception& e) {
        if (!TheServersAnswer(e, UsersTransact)) throw;
        if (ServerStopAsked() || LostConnectionOn(UsersTransact)) {
            // The user stopped the log-in, or the server is not there: the fallbacks would fail with the same
            // text. Only the server's refusal of the database has a fallback.
            showError(e.what());
            OpeningStopped = true;
            return;
        }
        unreadable = e.what();
        try {
            // SHOW GRANTS and CURRENT_USER() need no database.
            login("");
        } catch (const std::exception& e2) {
            if (!TheServersAnswer(e2, UsersTransact)) throw;
            // Without a log-in the window has nothing to show: not an empty list of accounts, nor the grant
            // tables' refusal, which no read of the account's own grants follows. One box, and it does not open.
            showError(e2.what());
            OpeningStopped = true;
            return;
        }
    }
    GrantTablesUnreadable = !unreadable.empty();
    buildTree(unreadable);
    // The note speaks of the window's own account and of SHOW GRANTS: it goes with a window that opens, never
    // before a read that may still end the opening with its own box.
    if (!OpeningStopped && GrantTablesUnreadable)
        showError("The grant tables cannot be read (" + unreadable +
                  "); the account's privileges come from SHOW GRANTS.");
}

void TfrmUsers::buildTree(std::string& Unreadable)
{
    shownAccount_ = nullptr;
    TVUsers->clear();
    auto src = source(UsersQuery);
    std::string error;
    std::vector<TGrantRow> rows;
    if (!GrantTablesUnreadable) {
        rows = src.Rows({"SELECT User, Host FROM user ORDER BY User, Host"}, error);
        // Only a refusal of the table makes the grant tables unreadable; a stop or a lost connection ends the
        // opening with its box.
        if (!error.empty() && (ServerStopAsked() || LostConnectionOn(UsersTransact))) {
            showError(error);
            OpeningStopped = true;
            return;
        }
        if (!error.empty()) {
            GrantTablesUnreadable = true;
            Unreadable = error;
        }
    }
    if (GrantTablesUnreadable) {
        // The login's own account, as the server knows it.
        const auto me = src.Rows({"SELECT CURRENT_USER() AS account"}, error);
        if (!error.empty()) {
            // The login's own account could not be read either: no list stands for the server's accounts.
            showError(error);
            OpeningStopped = true;
            return;
        }
        if (!me.empty()) {
            const std::string a = me[0].begin()->second.value_or("");
            const size_t at = a.rfind('@');
            rows.push_back({{"user", a.substr(0, at)}, {"host", at == std::string::npos ? "" : a.substr(at + 1)}});
        }
    }
    if (ServerStopAsked()) {
        // The stop reached the server once the last read had ended, and its answer came: the opening was
        // stopped all the same, and a window of that list would stand for a command the user ended.
        showError(ServerStoppedText);
        OpeningStopped = true;
        return;
    }
    auto text = [](const TGrantRow& r, const char* c) {
        auto it = r.find(c);
        return it == r.end() ? std::string() : it->second.value_or("");
    };
    for (size_t i = 0; i < rows.size();) {
        const std::string user = text(rows[i], "user");
        size_t j = i;
        while (j < rows.size() && text(rows[j], "user") == user) ++j;
        if (j - i == 1) {
            auto* n = new QTreeWidgetItem(TVUsers, QStringList(QStr(user + "@" + text(rows[i], "host"))));
            n->setData(0, Qt::UserRole, 2);
            n->setIcon(0, AccountIcon(2));
        } else {
            auto* top = new QTreeWidgetItem(TVUsers, QStringList(QStr(user)));
            top->setData(0, Qt::UserRole, 2);
            top->setIcon(0, AccountIcon(2));
            for (size_t k = i; k < j; ++k) {
                auto* c = new QTreeWidgetItem(top, QStringList(QStr(user + "@" + text(rows[k], "host"))));
                c->setData(0, Qt::UserRole, 4);
                c->setIcon(0, AccountIcon(4));
            }
        }
        i = j;
    }
    TVUsers->expandAll();
}

QTreeWidgetItem* TfrmUsers::FindAccount(const std::string& Text) const
{
    const auto found = TVUsers->findItems(QStr(Text), Qt::MatchExactly | Qt::MatchRecursive);
    for (auto* n : found)
        if (n->childCount() == 0) return n;
    return nullptr;
}

void TfrmUsers::TVUsersChange(QTreeWidgetItem* Node)
{
    if (!Node || Node->childCount() > 0) return;
    const std::string text = StdStr(Node->text(0));
    const size_t at = text.find('@');
    const std::string user = text.substr(0, at);
    const std::string host = at == std::string::npos ? std::string() : text.substr(at + 1);

    // Everything is read before anything is shown: when the server cannot answer (it went away), the window
    // says why and goes on showing the account it showed, rather than lists emptied as if the account had
    // no privileges.
    using TRows = std::vector<TDatasetGrantSource::TOrderedRow>;
    auto src = source(UsersQuery);
    std::string error;
    auto read = [&](const std::vector<std::string>& Sql, bool MayFail = false) {
        if (!error.empty()) return TRows();
        std::string failed;
        TRows rows = src.OrderedRows(Sql, failed);
        if (!MayFail) error = failed;
        return rows;
    };
    TRows userRows, hostRows, dbRows, grantRows, databases;
    // The view is still handling the click that made Node current: the account shown is made current again
    // once it is done.
    auto keepShownAccount = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QSignalBlocker quiet(TVUsers);
                TVUsers->setCurrentItem(shownAccount_);
                if (!shownAccount_) TVUsers->clearSelection();
            },
            Qt::QueuedConnection);
    };
    try {
        if (GrantTablesUnreadable) {
            grantRows = read({"SHOW GRANTS FOR " + QuoteValue(user) + "@" + QuoteValue(host)});
        } else {
            const std::string where = "WHERE u.User = " + QuoteValue(user) + " AND u.Host = " + QuoteValue(host);
            userRows = read({"SELECT * FROM user u", where});
            // The host table is gone from today's servers: it simply gives no rows.
            hostRows = read({"SELECT * FROM host u", "WHERE u.Host = " + QuoteValue(host)}, true);
            dbRows = read({"SELECT * FROM db u", where});
        }
        databases = read({"SHOW DATABASES"});
    } catch (...) {
        // a fault of the program: reported by the application's handler
        keepShownAccount();
        throw;
    }
    // A stop that reached the server once the last read had ended leaves that read's rows whole, but the user
    // ended the click: the account is not shown as read.
    if (error.empty() && ServerStopAsked()) error = ServerStoppedText;
    if (!error.empty()) {
        showError(error);
        keepShownAccount();
        return;
    }

    shownAccount_ = Node;
    SelectedUser = user;
    SelectedHost = host;
    AccountPicked = true;
    eTo->setText(QStr(SelectedUser));
    DCCBAT->SetText(SelectedHost);
    auto fill = [](TRxCheckListBox* List, const TRows& Rows) {
        List->Clear();
        for (const auto& row : Rows)
            for (const auto& [name, value] : row)
                if (name.find("_priv") != std::string::npos) List->SetChecked(List->Items().Add(name), GrantValue(value));
    };
    fill(clbUserpriv, userRows);
    fill(clbHostpriv, hostRows);
    fill(clbDBpriv, dbRows);
    if (GrantTablesUnreadable) {
        Memo1->clear();
        for (const auto& r : grantRows)
            if (!r.empty()) Memo1->appendPlainText(QStr(r[0].second.value_or("")));
    }
    clbDB->Clear();
    RxCheckListBox1->Clear();
    for (const auto& r : databases) {
        clbDB->Items().Add(r.empty() ? std::string() : r[0].second.value_or(""));
        RxCheckListBox1->Items().Add(r.empty() ? std::string() : r[0].second.value_or(""));
    }
    clbDB->setEnabled(true);
}

bool TfrmUsers::connect(TDirectCommand& Cmd, const std::string& Database)
{
    // A command begun inside another is a fault of the program: the exception report, not a box.
    if (!Cmd.Acquired()) throw ECommandFailure(DirectCommandBusyText, 0);
    TFramehost* f = frmProjectViewer->Framehost1;
    const int port = StrToIntApp(f->Text(f->eSocket));
    if (Cmd.Connect({CurrentHost, LoginUser, LoginPassword, Database, unsigned(port)})) return true;
    const ECommandFailure failure(Cmd.ErrorText(), Cmd.ErrorNumber());
    Cmd.Close();
    if (!failure.TheServersAnswer()) throw failure;
    showError(failure.what());
    return false;
}

void TfrmUsers::uncheckPrivLists()
{
    for (TRxCheckListBox* l : {RxCLBCP, RxCLBTPCP, RxCLBTP})
        for (int i = 0; i < l->Items().Count(); ++i) l->SetChecked(i, false);
}

void TfrmUsers::clbDBClickCheck()
{
    uncheckPrivLists();
    if (!currentChecked(clbDB)) {
        clbTable->Clear();
        clbCol->Clear();
        return;
    }
    TDirectCommand cmd;
    if (!connect(cmd, currentText(clbDB))) return;
    clbTable->Clear();
    const auto tables = cmd.Column("SHOW TABLES");
    EndIfStopped();
    for (const auto& t : tables) clbTable->Items().Add(t);
}

void TfrmUsers::clbTableClickCheck()
{
    uncheckPrivLists();
    clbCol->Clear();
    if (!currentChecked(clbTable)) return;
    const std::string db = currentText(clbDB), table = currentText(clbTable);
    TDirectCommand cmd;
    if (!connect(cmd, GrantTablesUnreadable ? "" : GrantDatabase)) return;
    const auto columns = cmd.Column("SHOW FIELDS FROM " + QuoteName(db) + "." + QuoteName(table));
    // The account's rows for this table check the Tables_Priv and Col_priv lists; unchecked lists after a
    // failed read would pass for an account without these privileges, so the columns are listed only with
    // them.
    TGrantRows rows;
    if (!GrantTablesUnreadable) {
        TDirectGrantSource src(cmd);
        std::string error;
        rows = src.Rows(GrantQueries::TablePrivs(SelectedUser, SelectedHost, db, table), error);
        if (!error.empty()) cmd.Fail();
    }
    EndIfStopped();
    for (const auto& c : columns) clbCol->Items().Add(c);
    auto check = [](TRxCheckListBox* l, const std::optional<std::string>& set) {
        if (!set) return;
        std::string s = *set + ",";
        for (size_t p; (p = s.find(',')) != std::string::npos; s.erase(0, p + 1))
            for (int i = 0; i < l->Items().Count(); ++i)
                if (QString::compare(QStr(l->Items().Get(i)), QStr(s.substr(0, p)), Qt::CaseInsensitive) == 0)
                    l->SetChecked(i, true);
    };
    for (const auto& r : rows) {
        if (auto it = r.find("table_priv"); it != r.end()) check(RxCLBTP, it->second);
        if (auto it = r.find("column_priv"); it != r.end()) check(RxCLBTPCP, it->second);
    }
}

void TfrmUsers::RxCheckListBox1ClickCheck()
{
    if (!currentChecked(RxCheckListBox1)) {
        RxCheckListBox2->Clear();
        RxCheckListBox3->Clear();
        return;
    }
    TDirectCommand cmd;
    const std::string db = currentText(RxCheckListBox1);
    if (!connect(cmd, db)) return;
    RxCheckListBox2->Clear();
    const auto tables = cmd.Column("SHOW TABLES");
    EndIfStopped();
    for (const auto& t : tables) RxCheckListBox2->Items().Add(t);
    DCCBON->SetText(GrantObjectText(db));
}

void TfrmUsers::RxCheckListBox2ClickCheck()
{
    RxCheckListBox3->Clear();
    if (!currentChecked(RxCheckListBox2)) return;
    const std::string db = currentText(RxCheckListBox1), table = currentText(RxCheckListBox2);
    TDirectCommand cmd;
    if (!connect(cmd, "")) return;
    const auto columns = cmd.Column("SHOW FIELDS FROM " + QuoteName(db) + "." + QuoteName(table));
    EndIfStopped();
    for (const auto& c : columns) RxCheckListBox3->Items().Add(c);
    // With a table the database is no longer a pattern: the whole object text is made again.
    DCCBON->SetText(GrantObjectText(db, table));
}

void TfrmUsers::RxCheckListBox3ClickCheck()
{
    if (!currentChecked(RxCheckListBox3)) return;
    DCCBON->SetText(
        GrantObjectText(currentText(RxCheckListBox1), currentText(RxCheckListBox2), currentText(RxCheckListBox3)));
}

void TfrmUsers::DCCBONEnter()
{
    if (DCCB1->Text() == "REVOKE") Label2->setText(" FROM ");
}

void TfrmUsers::BitBtn2Click()
{
    eStatement->clear();
    TGrantRequest r;
    r.Verb = DCCB1->Text();
    for (int i = 0; i < CheckListBox1->Items().Count(); ++i)
        if (CheckListBox1->State(i) != cbUnchecked) r.Privileges.push_back(CheckListBox1->Items().Get(i));
    r.Object = DCCBON->Text();
    r.User = StdStr(eTo->text());
    r.Host = DCCBAT->Text();
    r.Password = StdStr(ePwdGrant->text());
    r.WithGrantOption = cbGrantOption->isChecked();
    const TGrantStatement s = BuildGrantStatement(r);
    eStatement->setText(QStr(s.Text));
    if (!s.Complete) return;
    Label2->setText(r.Verb == "REVOKE" ? " FROM " : " TO ");
    RxCheckListBox2->Clear();
    RxCheckListBox3->Clear();
    BitBtn1->setEnabled(true);
}

void TfrmUsers::BitBtn1Click()
{
    struct TDisable {
        QPushButton* Button;
        ~TDisable() { Button->setEnabled(false); }
    } disable{BitBtn1};
    TDirectCommand cmd;
    if (!connect(cmd, "")) return;
    if (cmd.Query(StdStr(eStatement->text()))) {
        cmd.Close();
        Dialogs().ShowMessage("OK!");
        return;
    }
    const ECommandFailure failure(cmd.ErrorText(), cmd.ErrorNumber());
    cmd.Close();
    if (!failure.TheServersAnswer()) throw failure;
    showError(failure.what());
}

void TfrmUsers::btnAnalClick()
{
    TreeView1->clear();
    MemoStupid->clear();
    // What the memo and the tree showed is gone: Save offers only the analysis that follows.
    Analysis = {};
    btnSave->setEnabled(false);
    if (!AccountPicked) {
        Dialogs().ShowMessage("First pick user!");
        return;
    }
    // One command: a read the server refuses, a stop or a lost connection ends it (the application's handler
    // tells it once, in a plain box), and nothing of the analysis is shown or offered, since it would be an
    // analysis of what was not read. Only a table's part and the column-privilege read may fail alone.
    TPrivilegeAnalysis analysis;
    {
        TDirectCommand cmd;
        if (!connect(cmd, GrantTablesUnreadable ? "" : GrantDatabase)) return;
        TDirectGrantSource src(cmd);
        if (GrantTablesUnreadable) {
            analysis.Memo.push_back("The grant tables cannot be read; the account's grants:");
            const std::string account = QuoteValue(SelectedUser) + "@" + QuoteValue(SelectedHost);
            for (const auto& r : src.Read({"SHOW GRANTS FOR " + account}))
                if (!r.empty()) analysis.Memo.push_back(r.begin()->second.value_or(""));
        } else {
            analysis = AnalysePrivileges(src, SelectedUser, SelectedHost);
        }
        // A stop that reached the server once the last read had ended gave that read's rows: the analysis
        // looks whole, but the user ended it.
        EndIfStopped();
    }
    Analysis = std::move(analysis);
    std::vector<QTreeWidgetItem*> items;
    for (const auto& n : Analysis.Nodes) {
        QTreeWidgetItem* item = n.Parent < 0 ? new QTreeWidgetItem(TreeView1, QStringList(QStr(n.Text)))
                                             : new QTreeWidgetItem(items[n.Parent], QStringList(QStr(n.Text)));
        items.push_back(item);
    }
    TreeView1->expandAll();
    for (const auto& l : Analysis.Memo) MemoStupid->appendPlainText(QStr(l));
    if (Analysis.Finished) btnSave->setEnabled(true);
}

void TfrmUsers::btnSaveClick()
{
    std::string file = ProgramFolder() + AnalysisFileName(SelectedUser, SelectedHost);
    if (!Dialogs().SaveFile("Save privileges", "text file|*.txt", file)) {
        Dialogs().ShowMessage(SaveCancelledText);
        return;
    }
    if (!WriteUserFile(file, AnalysisFileText(Analysis))) return;
    btnSave->setEnabled(false);
    btnAnal->setEnabled(true);
    if (Dialogs().MessageDlg("Show file?", mtConfirmation, mbYes | mbNo) == mrYes) ShowUserFile(file);
}

void TfrmUsers::FormClose()
{
    if (closed_) return;
    closed_ = true;
    shownAccount_ = nullptr;
    TVUsers->clear();
    try {
        UsersQuery->Close();
        UsersDatabase->Disconnect();
    } catch (const std::exception& e) {
        // Closing runs on every path out of the window, a destructor among them: a fault is reported from here.
        if (TheServersAnswer(e, UsersTransact))
            showError(e.what());
        else
            Application->HandleException(this);
    }
}

void TMainfrm::ActionShowUsersExecute()
{
    if (!needsConnection() || !DM1) return;
    TfrmUsers window(this);
    if (window.OpeningStopped) return;
    Dialogs().ShowModal(window);
}
