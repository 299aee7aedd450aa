#pragma once
// The transaction component: one server connection (a transaction driver) and one result cursor on a
// database component. It executes statements, scripts and server-side expressions and commits and rolls
// back; every statement is reported to the monitors by the cursor.
#include "data/components/mysql_database.h"
#include "data/driver/dir_query.h"
#include "platform/core/component.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TZDatabase;
class Variant;

enum TZTransactOption : std::uint8_t { toHourGlass };
using TZTransactOptions = TEnumSet<TZTransactOption>;

class TZTransact : public TComponent {
public:
    ~TZTransact() override;

    bool Connected() const { return connected_; }
    // Connect or Disconnect when the value differs.
    void SetConnected(bool Value);
    // After every successful ExecuteSql and ExecuteFunction, Commit (on at creation).
    bool AutoCommit = true;
    // toHourGlass: the SQL wait cursor during server calls.
    TZTransactOptions Options{toHourGlass};
    TZDatabase* Database() const { return database_; }
    // Disconnects, moves the registration from the old database to the new one and points the drivers at
    // the new one's connection driver; the database is stored even when an earlier step raises.
    void SetDatabase(TZDatabase* Value);

    TNotifyEvent OnDataChange;
    TNotifyEvent OnApplyUpdates; // fired by the dataset engine after applying an update log
    TNotifyEvent OnCommit;
    TNotifyEvent OnRollback;

    // The owned drivers.
    TDirTransact* DirTransact() const { return handle_.get(); }
    TDirQuery* DirQuery() const { return query_.get(); }

    // Connects the database first, then opens the server connection. Raises "Database component not
    // defined", "Server connection error" or the client library's text (e.g. the server's login refusal).
    virtual void Connect();
    virtual void Disconnect();
    // Runs one statement; returns its row count (rows changed, or rows returned by a statement with a
    // result set). A failure raises the server's text; "Not connected yet" when not connected.
    // Sql is taken by value: a statement built for this call moves in, never copied (it may hold a long value).
    virtual std::int64_t ExecuteSql(std::string Sql);
    // ExecuteSql; the values are not used (statements carry their values in their text).
    virtual std::int64_t ExecuteSqlParams(const std::string& Sql, const std::vector<Variant>& Values);
    // The text of the first column of SELECT <Expression> (empty without a row).
    virtual std::string ExecuteFunction(const std::string& Expression);
    virtual void Commit();
    virtual void Rollback();
    // Called with false by a failed ExecuteSql or ExecuteFunction before the error is raised, and with true
    // by the dataset engine after a failed open; does nothing here.
    virtual void Recovery(bool Force);

    // Runs the statements of a script one by one (see SplitSqlScript) and returns the row count of the last
    // one, 0 when there was none. A failing statement raises its error and the rest is not run. Done, when
    // given, receives each statement the server carried out, in order, also when a later one failed.
    std::int64_t ExecuteScript(const std::string& Script, std::vector<std::string>* Done = nullptr);

    // Fires OnDataChange when the first word of Sql is UPDATE, INSERT or DELETE.
    void DoDataChange(const std::string& Sql);

    // The database is being destroyed: disconnect and forget it (called by the database).
    void DatabaseDestroyed(TZDatabase* Database);

protected:
    TZTransact(TComponent* AOwner, std::unique_ptr<TDirTransact> handle, std::unique_ptr<TDirQuery> query);

private:
    void PointDriversAt(TZDatabase* Database);
    [[noreturn]] void RaiseQueryError();
    // Commit or rollback: runs the driver's step, raises its error, then tells `Done`.
    void EndTransaction(void (TDirTransact::*Step)(), const TNotifyEvent& Done);

    bool connected_ = false;
    TZDatabase* database_ = nullptr;
    std::unique_ptr<TDirTransact> handle_;
    std::unique_ptr<TDirQuery> query_;
};

// The MySQL transaction component: a MySQL transaction driver and a stored-result cursor on it.
class TZMySqlTransact : public TZTransact {
public:
    explicit TZMySqlTransact(TComponent* AOwner = nullptr);

    // The database in its MySQL type; nullptr when unset (or set through TZTransact to another kind).
    TZMySqlDatabase* Database() const { return dynamic_cast<TZMySqlDatabase*>(TZTransact::Database()); }
    void SetDatabase(TZMySqlDatabase* Value) { TZTransact::SetDatabase(Value); }

    bool TransactSafe() const;
    // A new value while connected first sends ROLLBACK (when it was on) or BEGIN (when it was off) through
    // the cursor, reported to the monitors; then the driver keeps the value.
    void SetTransactSafe(bool Value);
    // "AR: " and the affected-row count of the connection's last statement.
    std::string AffectedRowsText() const;

    // A call found the server connection dead (the failing statement raises its own error); the next
    // statement reconnects first, see TDirMySqlTransact.
    TNotifyEvent OnConnectionLost;
    // A fresh server connection has replaced the lost one, just before the statement that needed it.
    TNotifyEvent OnReconnect;
};
