/*
 * Runs direct server commands over one shared client record and sorts failures into answers of the
 * server and faults of the program. A TDirectCommand claims commandRunning when built, Connect
 * opens DirectConnection, the query steps work on it, and the destructor closes it and gives up
 * the claim. Steps that return false leave their reason in error_ and errno_; Rows, Column,
 * Attempt and AttemptRows build on them and throw ECommandFailure through Fail. The
 * TheServersAnswer overloads judge an exception by its own verdict first, then by the last error
 * number of the connection concerned.
 */
#include "app/direct_connection.h"

#include "app/app_state.h"
#include "data/components/mysql_transact.h"
#include "data/driver/dir_mysql_transact.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_answer.h"
#include "data/driver/server_wait.h"
#include "data/engine/zdataset.h"
#include "data/text/db_messages.h"
#include "platform/core/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/busy_scope.h"

#include <errmsg.h>
#include <mysqld_error.h>

MYSQL* DirectConnection = nullptr;
const char* const DirectCommandBusyText = "Another server command is still running!";

namespace {
// True while a TDirectCommand holds the claim. Only the object whose acquired_ is set may clear
// it.
bool commandRunning = false;
// The text of a read that gave no rows to read and no error of the server's.
const char* const NoResultText = "The statement gave no result.";
// The text of a step asked of a command whose connection is not open (closed, or never made).
const char* const NoConnectionText = "The command has no open connection.";
}

ECommandFailure::ECommandFailure(const std::string& Text, unsigned int Error)
    : EDatabaseError(Text), serversAnswer_(::TheServersAnswer(Error, Text))
{
}

void EndIfStopped()
{
    if (ServerStopAsked()) throw ECommandFailure(ServerStoppedText, ER_QUERY_INTERRUPTED);
}

bool TheServersAnswer(const std::exception& E)
{
    // ECommandFailure is itself an EDatabaseError, so it must be tested first; otherwise its
    // stored verdict would be ignored and only its text compared.
    if (const auto* failure = dynamic_cast<const ECommandFailure*>(&E)) return failure->TheServersAnswer();
    // A dataset's failure carries no error number: only the stop's own text is the server's answer.
    return dynamic_cast<const EDatabaseError*>(&E) && TheStopsText(E.what());
}

namespace {
// The error number of the last call on a connection driver; 0 when it has none.
unsigned int lastErrno(const TDirTransact* Connection)
{
    // A dynamic_cast of a null pointer gives null, so a missing connection and a driver of another
    // class both end as 0.
    const auto* driver = dynamic_cast<const TDirMySqlTransact*>(Connection);
    return driver ? driver->LastErrno() : 0;
}

// A dataset's or a statement's failure (its own exception class, no error number of its own).
bool datasetFailure(const std::exception& E)
{
    return dynamic_cast<const EDatabaseError*>(&E) && !dynamic_cast<const ECommandFailure*>(&E);
}
} // namespace

bool TheServersAnswer(const std::exception& E, const TZTransact* Connection)
{
    if (TheServersAnswer(E)) return true;
    // An ECommandFailure that reached this point has already been judged a program fault; stopping
    // here keeps an unrelated error number on the connection from overturning that.
    if (!Connection || !datasetFailure(E)) return false;
    return ::TheServersAnswer(lastErrno(Connection->DirTransact()), E.what());
}

bool LostConnectionOn(const TZTransact* Connection)
{
    // Without a connection, or with a driver that is not TDirMySqlTransact, the answer is false:
    // no error number is there to judge by.
    const auto* driver = Connection ? dynamic_cast<const TDirMySqlTransact*>(Connection->DirTransact()) : nullptr;
    return driver && ConnectionLost(driver->LastErrno(), driver->Handle());
}

bool TheServersAnswer(const std::exception& E, const TZDataset& Dataset)
{
    if (TheServersAnswer(E)) return true;
    if (!datasetFailure(E)) return false;
    // A dataset whose rows come as they are read opens a connection of its own: one that could not be made is
    // the server's state (unreachable, refusing), whatever the client library said.
    if (E.what() == std::string_view(DbMessageText(dbmConnectError))) return true;
    // The statement's connection: the cursor's own, else the dataset's transaction's.
    unsigned int error = Dataset.ResultCursor() ? lastErrno(Dataset.ResultCursor()->Transact) : 0;
    // The transaction's connection is asked also when the cursor has a connection but that one
    // reports 0.
    if (error == 0 && Dataset.Transaction()) error = lastErrno(Dataset.Transaction()->DirTransact());
    return ::TheServersAnswer(error, E.what());
}

std::string DirectErrorText(MYSQL* Record)
{
    if (!Record || !MySqlApi.mysql_error) return {};
    const char* e = MySqlApi.mysql_error(Record);
    // The cut comes before the trim, so the result can be shorter than the limit: a 250-byte
    // message that starts with three blanks leaves at most 197 bytes.
    std::string text = e ? std::string(e).substr(0, 200) : std::string();
    return Trim(text);
}

TDirectCommand::TDirectCommand()
{
    // A command begun inside another keeps acquired_ false, and its destructor then leaves the
    // running command's record and claim alone.
    if (commandRunning) return;
    commandRunning = true;
    acquired_ = true;
}

TDirectCommand::~TDirectCommand()
{
    // The record is closed before the claim is released, so the next command never finds the old
    // record still in DirectConnection.
    Close();
    if (acquired_) commandRunning = false;
}

bool TDirectCommand::Busy() { return commandRunning; }

bool TDirectCommand::Connect(const TDirectParams& p)
{
    // The client library blocks: input meanwhile is dropped, not replayed afterwards.
    TBusyScope busy;
    // No error text is set on this path; the caller tells this refusal from a failed connect
    // through Acquired.
    if (!acquired_) return false;
    // A second Connect on the same command would otherwise overwrite the pointer and leak the
    // earlier record.
    Close();
    LoadMySqlLibrary();
    DirectConnection = MySqlApi.mysql_init(nullptr);
    if (!DirectConnection) {
        error_ = "Out of memory";
        errno_ = CR_OUT_OF_MEMORY;
        return false;
    }
    // The return value is not needed because the record's error number is read next. A failed
    // connect leaves the record allocated, which lets failed() read its text; Close frees it
    // later. An empty Database is passed as null so that no default database is chosen.
    MySqlApi.mysql_real_connect(DirectConnection, p.Host.c_str(), p.User.c_str(), p.Password.c_str(),
                                p.Database.empty() ? nullptr : p.Database.c_str(), p.Port, nullptr, 0);
    if (MySqlApi.mysql_errno(DirectConnection) != 0) {
        failed();
        return false;
    }
    return true;
}

bool TDirectCommand::Query(const std::string& Sql)
{
    TBusyScope busy;
    if (!DirectConnection) return notConnected();
    if (MySqlApi.mysql_query(DirectConnection, Sql.c_str()) != 0 || MySqlApi.mysql_errno(DirectConnection) != 0) {
        failed();
        return false;
    }
    return true;
}

bool TDirectCommand::QueryColumn(const std::string& Sql, std::vector<std::string>& Rows)
{
    TBusyScope busy;
    if (!Query(Sql)) return false;
    MYSQL_RES* res = MySqlApi.mysql_store_result(DirectConnection);
    // A null result has two causes: the rows could not be read, or the statement has no result
    // set. In the second case the library reports no error, so error_ becomes empty and Fail
    // substitutes NoResultText.
    if (!res) {
        failed();
        return false;
    }
    // The local guard frees the stored result on every exit, also when growing Rows throws.
    struct Free {
        MYSQL_RES* r;
        ~Free() { MySqlApi.mysql_free_result(r); }
    } release{res};
    while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(res)) Rows.emplace_back(row[0] ? row[0] : "");
    return true;
}

bool TDirectCommand::QueryRows(const std::string& Sql, std::vector<std::vector<std::string>>& Rows)
{
    TBusyScope busy;
    // Cleared before the statement is sent, so that a failure cannot leave the previous result's
    // names standing.
    names_.clear();
    if (!Query(Sql)) return false;
    MYSQL_RES* res = MySqlApi.mysql_store_result(DirectConnection);
    if (!res) {
        failed();
        return false;
    }
    struct Free {
        MYSQL_RES* r;
        ~Free() { MySqlApi.mysql_free_result(r); }
    } release{res};
    const unsigned columns = MySqlApi.mysql_num_fields(res);
    for (unsigned i = 0; i < columns; ++i) {
        // A missing name still adds an entry, which keeps names_ index for index in step with the
        // cells of each row.
        const MYSQL_FIELD* field = MySqlApi.mysql_fetch_field_direct(res, i);
        names_.emplace_back(field && field->name ? field->name : "");
    }
    // Rows are appended to what the caller passed in; AttemptRows clears it first, and Rows()
    // passes a fresh vector. A row holding 7 and NULL becomes {"7", ""}, so NULL and an empty
    // string look alike afterwards.
    while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(res)) {
        std::vector<std::string>& r = Rows.emplace_back();
        r.reserve(columns);
        for (unsigned i = 0; i < columns; ++i) r.emplace_back(row[i] ? row[i] : "");
    }
    return true;
}

bool TDirectCommand::SelectDb(const std::string& Database)
{
    TBusyScope busy;
    if (!DirectConnection) return notConnected();
    if (MySqlApi.mysql_select_db(DirectConnection, Database.c_str()) != 0) {
        failed();
        return false;
    }
    return true;
}

// Must run before any further call on the record, because the library's error text and number
// describe only the latest call.
void TDirectCommand::failed()
{
    error_ = DirectErrorText(DirectConnection);
    errno_ = DirectConnection ? MySqlApi.mysql_errno(DirectConnection) : 0;
}

bool TDirectCommand::notConnected()
{
    // The text is set although the number is 0, so Fail throws this reason and not NoResultText.
    error_ = NoConnectionText;
    errno_ = 0;
    return false;
}

void TDirectCommand::Close()
{
    // The acquired_ test keeps a refused command from closing the record of the one that is
    // running. error_ and errno_ are left as they are, so the last failure can still be read after
    // the close.
    if (acquired_ && DirectConnection) {
        MySqlApi.mysql_close(DirectConnection);
        DirectConnection = nullptr;
    }
}

std::vector<std::vector<std::string>> TDirectCommand::Rows(const std::string& Sql)
{
    std::vector<std::vector<std::string>> rows;
    // Fail throws, so rows gathered before a failure are dropped with the local vector and never
    // reach the caller.
    if (!QueryRows(Sql, rows)) Fail();
    return rows;
}

std::vector<std::string> TDirectCommand::Column(const std::string& Sql)
{
    std::vector<std::string> rows;
    if (!QueryColumn(Sql, rows)) Fail();
    return rows;
}

bool TDirectCommand::Attempt(const std::string& Sql)
{
    if (Query(Sql)) return true;
    // Fail leaves by exception, so false reaches the caller only for a refusal after which the
    // connection can still be used.
    if (CannotGoOn()) Fail();
    return false;
}

bool TDirectCommand::AttemptRows(const std::string& Sql, std::vector<std::vector<std::string>>& Rows)
{
    Rows.clear();
    if (QueryRows(Sql, Rows)) return true;
    Rows.clear();  // what came before the failure is not the result
    if (CannotGoOn()) Fail();
    return false;
}

bool TDirectCommand::CannotGoOn() const
{
    // Reads the number from the record itself, not from errno_, so it must be asked before another
    // call changes it. With no record, as after Close, the answer is true.
    return !DirectConnection || CommandCannotGoOn(MySqlApi.mysql_errno(DirectConnection), DirectConnection);
}

bool TDirectCommand::ConnectionLost() const
{
    // Judges the number kept by the last failing step, unlike CannotGoOn, so a later successful
    // call does not change that number.
    return ::ConnectionLost(errno_, DirectConnection);
}

void TDirectCommand::Fail() const
{
    if (error_.empty()) throw ECommandFailure(NoResultText, 0);
    throw ECommandFailure(error_, errno_);
}

// Step is called only after the null check and receives the open record as its argument; a nonzero
// return counts as failure, and its text and number are kept before anything else touches the
// record.
template <class TStep> bool TDirectCommand::single(TStep Step)
{
    TBusyScope busy;
    if (!DirectConnection) return notConnected();
    if (Step(DirectConnection) != 0) {
        failed();
        return false;
    }
    return true;
}

bool TDirectCommand::Ping()
{
    return single([](MYSQL* m) { return MySqlApi.mysql_ping(m); });
}

bool TDirectCommand::Shutdown()
{
    return single([](MYSQL* m) { return MySqlApi.mysql_shutdown(m); });
}

bool TDirectCommand::DropDb(const std::string& Database)
{
    // Capturing Database by reference is sound because single calls the step before it returns.
    return single([&](MYSQL* m) { return MySqlApi.mysql_drop_db(m, Database.c_str()); });
}
