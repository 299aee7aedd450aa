/*
 * Passes statements to the cursor and turns a failed driver status into a raised error. A
 * statement's text goes into the cursor's Sql, runs on the connection shared with the transaction
 * driver, and is cleared again when the call ends. Scripts are split and fed to ExecuteSql one
 * statement at a time, so each gets the same error handling, change event and automatic commit.
 * connected_ changes only in Connect and Disconnect, and statements, commits and rollbacks are
 * refused while it is false. Disconnect reaches the datasets through the database, so it has to
 * run before the database pointer is replaced.
 */
#include "data/components/mysql_transact.h"

#include "data/components/mysql_database.h"
#include "data/components/screen_hooks.h"
#include "data/driver/dir_mysql_query.h"
#include "data/driver/dir_mysql_transact.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"
#include "data/text/db_messages.h"
#include "data/text/script_splitter.h"
#include "data/text/token.h"
#include "platform/core/exceptions.h"

namespace {
// Empties the cursor's statement on every way out of a call.
class TClearSql {
public:
    explicit TClearSql(TDirQuery& query) : query_(query) {}
    ~TClearSql() { query_.Sql.clear(); }
    TClearSql(const TClearSql&) = delete;
    TClearSql& operator=(const TClearSql&) = delete;

private:
    TDirQuery& query_;
};

// Changes only a to z, so the result does not depend on the locale and bytes of multi-byte
// characters pass through: 'u' (117) becomes 117 - 97 + 65 = 85, 'U'.
std::string AsciiUpper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}
} // namespace

TZTransact::TZTransact(TComponent* AOwner, std::unique_ptr<TDirTransact> handle, std::unique_ptr<TDirQuery> query)
    : TComponent(AOwner), handle_(std::move(handle)), query_(std::move(query))
{
    // The cursor keeps this transaction driver for the component's whole life; a change of
    // database only replaces the Connect pointers of both.
    query_->Transact = handle_.get();
}

TZTransact::~TZTransact()
{
    // Disconnecting calls into datasets, and an exception must not leave a destructor, so it is
    // swallowed here. The deregistration has its own try block so that it still runs after a
    // failed disconnect.
    try {
        Disconnect();
    } catch (...) {
    }
    if (database_ != nullptr) {
        try {
            database_->RemoveTransaction(this);
        } catch (...) {
        }
    }
    // The cursor goes before the transaction driver whose connection it uses.
    query_.reset();
    handle_.reset();
}

void TZTransact::SetConnected(bool Value)
{
    if (Value == connected_)
        return;
    if (Value)
        Connect();
    else
        Disconnect();
}

// Keeps database_ and the Connect pointers of both drivers in step; with a null database all three
// become null. It neither closes nor registers anything, so callers disconnect first.
void TZTransact::PointDriversAt(TZDatabase* Database)
{
    database_ = Database;
    TDirConnect* connect = Database != nullptr ? Database->DirConnect() : nullptr;
    handle_->Connect = connect;
    query_->Connect = connect;
}

void TZTransact::SetDatabase(TZDatabase* Value)
{
    try {
        // Must come first: Disconnect walks the datasets of the old database, which database_
        // still names here.
        Disconnect();
        if (database_ != nullptr)
            database_->RemoveTransaction(this);
        if (Value != nullptr)
            Value->AddTransaction(this);
    } catch (...) {
        PointDriversAt(Value);
        throw;
    }
    PointDriversAt(Value);
}

void TZTransact::DatabaseDestroyed(TZDatabase* Database)
{
    if (Database != database_)
        return;
    // The database is going away whatever happens, so a dataset's error may not stop the pointers
    // to it from being dropped below. RemoveTransaction is not called, as the database itself is
    // the caller.
    try {
        Disconnect();
    } catch (...) {
    }
    PointDriversAt(nullptr);
}

void TZTransact::Connect()
{
    if (connected_)
        return;
    TSqlWaitCursor cursor(Options.Contains(toHourGlass));
    if (database_ == nullptr)
        RaiseDbMessage(dbmDatabaseNotDefined);
    database_->Connect();
    // The database's connect can return without raising and still leave it unconnected, so the
    // outcome is tested separately.
    if (!database_->Connected())
        RaiseDbMessage(dbmConnectError);
    // Also when the database's own connect has just connected this transaction (a handler that reconnects
    // from inside): the driver then closes that connection and opens a fresh one.
    handle_->Open();
    if (handle_->Status != TDirStatus::Ok)
        throw EDatabaseError(handle_->GetErrorMsg());
    connected_ = handle_->Active;
}

void TZTransact::Disconnect()
{
    if (!connected_)
        return;
    TSqlWaitCursor cursor(Options.Contains(toHourGlass));
    // Datasets are told while connected_ is still true and the driver is still open. The flag
    // falls before the driver closes.
    if (database_ != nullptr)
        for (int i = 0; i < database_->DatasetCount(); ++i)
            database_->Datasets(i)->TransactionClosing(this);
    connected_ = false;
    // Closing cannot fail; an earlier failure still recorded in the driver's Status is not this one's.
    handle_->Close();
}

void TZTransact::RaiseQueryError()
{
    // The text is taken before Recovery runs, because an override may use the same cursor and
    // replace its error.
    const std::string text = query_->GetErrorMsg();
    Recovery(false);
    throw EDatabaseError(text);
}

std::int64_t TZTransact::ExecuteSql(std::string Sql)
{
    if (!connected_)
        RaiseDbMessage(dbmNotConnected);
    TSqlWaitCursor cursor(Options.Contains(toHourGlass));
    // Declared before the text is stored, so the cursor is emptied both on return and when an
    // error, a change handler or the commit raises.
    TClearSql clear(*query_);
    query_->Sql = std::move(Sql);
    const std::int64_t rows = query_->ExecuteSql();
    if (query_->Status != TDirQueryStatus::Executed)
        RaiseQueryError();
    // The parameter was moved from, so the text is read back from the cursor. OnDataChange
    // therefore fires before the automatic commit, and a handler that raises prevents that commit.
    DoDataChange(query_->Sql);
    if (AutoCommit)
        Commit();
    return rows;
}

std::int64_t TZTransact::ExecuteSqlParams(const std::string& Sql, const std::vector<Variant>&)
{
    return ExecuteSql(Sql);
}

std::string TZTransact::ExecuteFunction(const std::string& Expression)
{
    if (!connected_)
        RaiseDbMessage(dbmNotConnected);
    TSqlWaitCursor cursor(Options.Contains(toHourGlass));
    TClearSql clear(*query_);
    query_->Sql = "SELECT " + Expression;
    query_->Open();
    if (query_->Status != TDirQueryStatus::Open)
        RaiseQueryError();
    // The value is copied out before Close ends the result, and the cursor is closed before the
    // commit uses the same connection. "1+1" is sent as "SELECT 1+1".
    const std::string result = query_->Field(0);
    query_->Close();
    if (AutoCommit)
        Commit();
    return result;
}

// Step is a pointer to a virtual method, so the call reaches the concrete driver's override. Done
// fires only after success; a failed step raises first.
void TZTransact::EndTransaction(void (TDirTransact::*Step)(), const TNotifyEvent& Done)
{
    if (!connected_)
        RaiseDbMessage(dbmNotConnected);
    TSqlWaitCursor cursor(Options.Contains(toHourGlass));
    (handle_.get()->*Step)();
    if (handle_->Status != TDirStatus::Ok)
        throw EDatabaseError(handle_->GetErrorMsg());
    if (Done)
        Done(this);
}

void TZTransact::Commit()
{
    EndTransaction(&TDirTransact::Commit, OnCommit);
}

void TZTransact::Rollback()
{
    EndTransaction(&TDirTransact::Rollback, OnRollback);
}

void TZTransact::Recovery(bool)
{
}

// With AutoCommit on, Commit is called after each statement, not once for the whole script. If the
// second of three statements fails, Done holds the first one and the third is never sent.
std::int64_t TZTransact::ExecuteScript(const std::string& Script, std::vector<std::string>* Done)
{
    std::int64_t result = 0;
    const std::vector<std::string> statements = SplitSqlScript(Script);
    for (std::size_t i = 0; i < statements.size(); ++i) {
        // Stop ends the script also when the server had finished the statement before the stop reached it.
        if (i > 0 && ServerStopAsked())
            throw EDatabaseError(ServerStoppedText);
        result = ExecuteSql(statements[i]);
        if (Done != nullptr)
            Done->push_back(statements[i]);
    }
    return result;
}

void TZTransact::DoDataChange(const std::string& Sql)
{
    // Without a handler the statement is not parsed at all.
    if (!OnDataChange)
        return;
    std::string_view text = Sql;
    // Letter case and leading layout are evened out before the comparison: "update t set a=1"
    // gives "UPDATE" and fires the event.
    const std::string word = AsciiUpper(SplitOffWord(text, " \t\n\r"));
    if (word == "UPDATE" || word == "INSERT" || word == "DELETE")
        OnDataChange(this);
}

TZMySqlTransact::TZMySqlTransact(TComponent* AOwner)
    : TZTransact(AOwner, std::make_unique<TDirMySqlTransact>(), std::make_unique<TDirMySqlQuery>())
{
    // The cast holds because the constructor above has just created the driver with this type; the
    // other casts in this class rely on the same fact.
    auto* driver = static_cast<TDirMySqlTransact*>(DirTransact());
    // The lambda looks up the event when the driver calls it, so a handler assigned after
    // construction is still reached.
    driver->OnLost = [this] {
        if (OnConnectionLost)
            OnConnectionLost(this);
    };
    driver->OnReconnected = [this] {
        if (OnReconnect)
            OnReconnect(this);
    };
}

bool TZMySqlTransact::TransactSafe() const
{
    return static_cast<TDirMySqlTransact*>(DirTransact())->TransactSafe;
}

void TZMySqlTransact::SetTransactSafe(bool Value)
{
    auto* driver = static_cast<TDirMySqlTransact*>(DirTransact());
    if (Value == driver->TransactSafe)
        return;
    if (Connected()) {
        TClearSql clear(*DirQuery());
        // The choice rests on the old value, so the statement goes out before the driver's flag
        // changes: switching off ends the open transaction, switching on starts one.
        DirQuery()->Sql = driver->TransactSafe ? "ROLLBACK" : "BEGIN";
        DirQuery()->ExecuteSql();
    }
    driver->TransactSafe = Value;
}

std::string TZMySqlTransact::AffectedRowsText() const
{
    auto* driver = static_cast<TDirMySqlTransact*>(DirTransact());
    std::int64_t rows = 0;
    // Without a server handle the text is "AR: 0". The library reports an error as the largest
    // unsigned value, which the signed cast shows as -1.
    if (driver->Handle() != nullptr)
        rows = static_cast<std::int64_t>(MySqlApi.mysql_affected_rows(driver->Handle()));
    return "AR: " + std::to_string(rows);
}
