/*
 * Loads the MySQL client library at run time and gives the program two tables of its functions.
 * MySqlLibraryEntries holds the addresses as the library exports them, while MySqlApi starts as a
 * copy and has some entries replaced by wrappers from here and from the waiting layer.
 * LoadMySqlLibrary must succeed before a call through either table, and FreeMySqlLibrary empties
 * both again. The wrappers call back into the tables when they run, so they work only while the
 * library is loaded. The quoting helpers at the end need no library.
 */
#include "data/driver/mysql_api.h"

#include "data/driver/mysql_wait.h"
#include "data/text/db_messages.h"
#include "platform/core/exceptions.h"

#include <dlfcn.h>
#include <errmsg.h>

#include <cstdlib>
#include <cstring>

TMySqlEntryPoints MySqlApi;
TMySqlEntryPoints MySqlLibraryEntries;
// Read from the environment once, during static initialisation. Assigning another name later takes
// effect only if no library is loaded at the next LoadMySqlLibrary call.
std::string MySqlLibraryName = MySqlLibraryNameFromEnvironment();
void* MySqlLibraryHandle = nullptr;

namespace {

constexpr const char* kDefaultLibraryName = "libmariadb.so.3";
constexpr const char* kLibraryNameVariable = "QUORVEX_MYSQL_LIB";
// LoadMySqlLibrary fills the two places in order: the library name first, then the entry.
constexpr const char* kMissingEntryText = "Dynamic library %s has no entry point %s";

unsigned int ConnectTimeout = kConnectTimeoutSeconds;

// A name the library does not export leaves the entry null without an error here.
// FirstMissingEntry decides which absences are fatal; any other entry has to be tested for null
// before it is called.
template <class F>
void Resolve(void* handle, const char* name, F& entry)
{
    void* address = dlsym(handle, name);
    entry = reinterpret_cast<F>(address);
}

// Stands in for mysql_real_connect in MySqlApi, so a connect made through that table gets the same
// character set, time limit and transport rule. The options are set on the record before the
// connect because the library applies them while connecting.
MYSQL* STDCALL BoundRealConnect(MYSQL* mysql, const char* host, const char* user, const char* passwd,
                                const char* db, unsigned int port, const char* unix_socket,
                                unsigned long client_flag)
{
    MySqlApi.mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // Bounds the TCP connect and the wait for the server's greeting, never a statement (a read timeout
    // set for the handshake would stay with the connection).
    unsigned int timeout = ConnectTimeout;
    MySqlApi.mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // The client library takes "localhost" (and no host at all) for its local socket and ignores the port;
    // a port the user typed must reach the server listening on it.
    const bool local = host == nullptr || *host == '\0' || std::strcmp(host, "localhost") == 0;
    // "localhost" with port 3307 and no socket path goes over TCP. Port 0 or a given socket path
    // leaves the choice of transport to the library.
    const bool tcp = local && port != 0 && (unix_socket == nullptr || *unix_socket == '\0');
    if (tcp) {
        unsigned int protocol = MYSQL_PROTOCOL_TCP;
        MySqlApi.mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    }
    // Strings cannot hold null, so HasHost and HasSocket keep the difference between a null
    // argument and an empty one.
    TMySqlAccount account;
    account.HasHost = host != nullptr;
    account.Host = host != nullptr ? host : "";
    account.User = user != nullptr ? user : "";
    account.Password = passwd != nullptr ? passwd : "";
    account.HasSocket = unix_socket != nullptr;
    account.Socket = unix_socket != nullptr ? unix_socket : "";
    account.Port = port;
    account.Tcp = tcp;
    // Added to the caller's flags, not put in their place. Without it the server refuses a CALL of
    // a procedure that returns rows.
    const unsigned long flags = client_flag | CLIENT_MULTI_RESULTS;
    if (ConnectsWait())
        return WaitingConnect(mysql, host, user, passwd, db, port, unix_socket, flags, account);
    // This must go through the library's own table: the MySqlApi entry is this very function or a
    // layer over it, and calling that would recurse.
    return MySqlLibraryEntries.mysql_real_connect(mysql, host, user, passwd, db, port, unix_socket, flags);
}

// Goes through MySqlApi and so picks up the options of BoundRealConnect. Port 0 keeps a local host
// on the library's default transport, and no database is selected.
MYSQL* BoundConnect(MYSQL* mysql, const char* host, const char* user, const char* passwd)
{
    return MySqlApi.mysql_real_connect(mysql, host, user, passwd, nullptr, 0, nullptr, 0);
}

// Passes the length explicitly, so the statement need not end at a zero byte. The result is that
// of mysql_real_query: 0 on success, nonzero on failure.
int RunStatement(MYSQL* mysql, const std::string& sql)
{
    return MySqlApi.mysql_real_query(mysql, sql.data(), static_cast<unsigned long>(sql.size()));
}

// The name is quoted as an identifier, so one with spaces or backquotes stays a single name. A
// null name is sent as an empty one, which the server rejects as an ordinary statement error.
int BoundCreateDb(MYSQL* mysql, const char* name)
{
    return RunStatement(mysql, "CREATE DATABASE " + MySqlQuoteName(name ? name : ""));
}

int BoundDropDb(MYSQL* mysql, const char* name)
{
    return RunStatement(mysql, "DROP DATABASE " + MySqlQuoteName(name ? name : ""));
}

int BoundShutdown(MYSQL* mysql)
{
    return RunStatement(mysql, "SHUTDOWN");
}

// Every entry of the library as it exports it.
void ResolveAll(void* h, TMySqlEntryPoints& t)
{
    // The text and the field on each line must name the same entry. Resolve casts to whatever type
    // the field has, so a wrong pair would compile and then call a function with the wrong
    // signature.
    Resolve(h, "mysql_debug", t.mysql_debug);
    Resolve(h, "mysql_dump_debug_info", t.mysql_dump_debug_info);
    Resolve(h, "mysql_init", t.mysql_init);
    Resolve(h, "mysql_real_connect", t.mysql_real_connect);
    Resolve(h, "mysql_close", t.mysql_close);
    Resolve(h, "mysql_select_db", t.mysql_select_db);
    Resolve(h, "mysql_query", t.mysql_query);
    Resolve(h, "mysql_real_query", t.mysql_real_query);
    Resolve(h, "mysql_refresh", t.mysql_refresh);
    Resolve(h, "mysql_kill", t.mysql_kill);
    Resolve(h, "mysql_ping", t.mysql_ping);
    Resolve(h, "mysql_stat", t.mysql_stat);
    Resolve(h, "mysql_options", t.mysql_options);
    Resolve(h, "mysql_escape_string", t.mysql_escape_string);
    Resolve(h, "mysql_get_server_info", t.mysql_get_server_info);
    Resolve(h, "mysql_get_client_info", t.mysql_get_client_info);
    Resolve(h, "mysql_get_host_info", t.mysql_get_host_info);
    Resolve(h, "mysql_get_proto_info", t.mysql_get_proto_info);
    Resolve(h, "mysql_list_fields", t.mysql_list_fields);
    Resolve(h, "mysql_list_processes", t.mysql_list_processes);
    Resolve(h, "mysql_list_dbs", t.mysql_list_dbs);
    Resolve(h, "mysql_list_tables", t.mysql_list_tables);
    Resolve(h, "mysql_data_seek", t.mysql_data_seek);
    Resolve(h, "mysql_row_seek", t.mysql_row_seek);
    Resolve(h, "mysql_field_seek", t.mysql_field_seek);
    Resolve(h, "mysql_fetch_row", t.mysql_fetch_row);
    Resolve(h, "mysql_fetch_lengths", t.mysql_fetch_lengths);
    Resolve(h, "mysql_fetch_field", t.mysql_fetch_field);
    Resolve(h, "mysql_use_result", t.mysql_use_result);
    Resolve(h, "mysql_store_result", t.mysql_store_result);
    Resolve(h, "mysql_free_result", t.mysql_free_result);

    Resolve(h, "mysql_errno", t.mysql_errno);
    Resolve(h, "mysql_error", t.mysql_error);
    Resolve(h, "mysql_affected_rows", t.mysql_affected_rows);
    Resolve(h, "mysql_insert_id", t.mysql_insert_id);
    Resolve(h, "mysql_num_rows", t.mysql_num_rows);
    Resolve(h, "mysql_num_fields", t.mysql_num_fields);
    Resolve(h, "mysql_field_count", t.mysql_field_count);
    Resolve(h, "mysql_fetch_field_direct", t.mysql_fetch_field_direct);
    Resolve(h, "mysql_fetch_fields", t.mysql_fetch_fields);
    Resolve(h, "mysql_more_results", t.mysql_more_results);
    Resolve(h, "mysql_next_result", t.mysql_next_result);
    Resolve(h, "mysql_set_character_set", t.mysql_set_character_set);
    Resolve(h, "mysql_character_set_name", t.mysql_character_set_name);
    Resolve(h, "mysql_get_character_set_info", t.mysql_get_character_set_info);
    Resolve(h, "mysql_real_escape_string", t.mysql_real_escape_string);
    Resolve(h, "mysql_get_server_version", t.mysql_get_server_version);
    Resolve(h, "mysql_info", t.mysql_info);
    Resolve(h, "mysql_sqlstate", t.mysql_sqlstate);
    Resolve(h, "mysql_warning_count", t.mysql_warning_count);
    Resolve(h, "mariadb_get_infov", t.mariadb_get_infov);
    Resolve(h, "mysql_get_socket", t.mysql_get_socket);

    // FirstMissingEntry asks for none of the entries in this last group, so a library without them
    // still loads and leaves them null.
    Resolve(h, "mysql_optionsv", t.mysql_optionsv);
    Resolve(h, "mysql_thread_id", t.mysql_thread_id);
    Resolve(h, "mysql_get_timeout_value_ms", t.mysql_get_timeout_value_ms);
    Resolve(h, "mysql_real_connect_start", t.mysql_real_connect_start);
    Resolve(h, "mysql_real_connect_cont", t.mysql_real_connect_cont);
    Resolve(h, "mysql_real_query_start", t.mysql_real_query_start);
    Resolve(h, "mysql_real_query_cont", t.mysql_real_query_cont);
}

// The program's table over the library's own entries.
void Bind(TMySqlEntryPoints& t)
{
    // The copy has to come first, since it would overwrite the replacements set below.
    t = MySqlLibraryEntries;
    // Entries of older libraries, provided here with their old effects on whatever library is loaded.
    t.mysql_real_connect = MySqlLibraryEntries.mysql_real_connect ? &BoundRealConnect : nullptr;
    // ResolveAll never looks up this entry or the three after it, so this is the only place that
    // fills them.
    t.mysql_connect = &BoundConnect;
    t.mysql_create_db = &BoundCreateDb;
    t.mysql_drop_db = &BoundDropDb;
    t.mysql_shutdown = &BoundShutdown;

    // Calls that may wait for the server wait without freezing the program, where the library can.
    InstallWaitingEntries(t);
}

// The first entry the system calls that the library lacks, or nullptr when all are there.
const char* FirstMissingEntry(const TMySqlEntryPoints& t)
{
    // The entries have different function types, so each is reduced to a flag to fit one array.
    // Its order decides which name is reported: a library lacking both mysql_ping and mysql_errno
    // is reported for mysql_ping. An entry the program starts to rely on belongs here, or its
    // absence shows only as a call through null.
    struct Needed {
        const char* name;
        bool present;
    };
    const Needed needed[] = {
        {"mysql_init", t.mysql_init != nullptr},
        {"mysql_real_connect", t.mysql_real_connect != nullptr},
        {"mysql_close", t.mysql_close != nullptr},
        {"mysql_select_db", t.mysql_select_db != nullptr},
        {"mysql_query", t.mysql_query != nullptr},
        {"mysql_real_query", t.mysql_real_query != nullptr},
        {"mysql_ping", t.mysql_ping != nullptr},
        {"mysql_options", t.mysql_options != nullptr},
        {"mysql_get_host_info", t.mysql_get_host_info != nullptr},
        {"mysql_get_server_info", t.mysql_get_server_info != nullptr},
        {"mysql_data_seek", t.mysql_data_seek != nullptr},
        {"mysql_fetch_row", t.mysql_fetch_row != nullptr},
        {"mysql_fetch_lengths", t.mysql_fetch_lengths != nullptr},
        {"mysql_use_result", t.mysql_use_result != nullptr},
        {"mysql_store_result", t.mysql_store_result != nullptr},
        {"mysql_free_result", t.mysql_free_result != nullptr},
        {"mysql_errno", t.mysql_errno != nullptr},
        {"mysql_error", t.mysql_error != nullptr},
        {"mysql_affected_rows", t.mysql_affected_rows != nullptr},
        {"mysql_num_rows", t.mysql_num_rows != nullptr},
        {"mysql_num_fields", t.mysql_num_fields != nullptr},
        {"mysql_field_count", t.mysql_field_count != nullptr},
        {"mysql_fetch_field_direct", t.mysql_fetch_field_direct != nullptr},
        {"mysql_more_results", t.mysql_more_results != nullptr},
        {"mysql_next_result", t.mysql_next_result != nullptr},
    };
    for (const Needed& n : needed)
        if (!n.present)
            return n.name;
    return nullptr;
}

} // namespace

// A variable that is set but empty counts as not set.
std::string MySqlLibraryNameFromEnvironment()
{
    const char* overrideName = std::getenv(kLibraryNameVariable);
    if (overrideName != nullptr && *overrideName != '\0')
        return overrideName;
    return kDefaultLibraryName;
}

// Failure is raised as an exception, so the result is never false. With a library already loaded,
// a further call opens nothing but fills and binds both tables again.
bool LoadMySqlLibrary()
{
    if (MySqlLibraryHandle == nullptr)
        MySqlLibraryHandle = dlopen(MySqlLibraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (MySqlLibraryHandle == nullptr)
        RaiseDbMessage(dbmLibraryNotFound, MySqlLibraryName);

    // RTLD_NOW above makes a library with unresolved symbols fail at loading instead of in the
    // middle of a later call.
    ResolveAll(MySqlLibraryHandle, MySqlLibraryEntries);
    Bind(MySqlApi);
    // Checks the library's own table, because MySqlApi also holds functions provided here and
    // would not show what the library lacks.
    if (const char* missing = FirstMissingEntry(MySqlLibraryEntries)) {
        std::string text = kMissingEntryText;
        text.replace(text.find("%s"), 2, MySqlLibraryName);
        text.replace(text.find("%s"), 2, missing);
        // Unloading before the throw leaves no half-usable tables: MySqlLibraryLoaded then answers
        // false and a later attempt starts again from dlopen.
        FreeMySqlLibrary();
        throw Exception(text);
    }
    return true;
}

bool MySqlLibraryLoaded()
{
    return MySqlLibraryHandle != nullptr;
}

// Connections and results should be closed before this call, since afterwards the table entries
// that would release them are null. Calling it with nothing loaded only clears what is already
// empty.
void FreeMySqlLibrary()
{
    // The wait lets go of everything of the library (a stop's connection still open) while it is there.
    ForgetWaitingState();
    // Both tables are emptied before dlclose, so neither keeps an address inside a library that
    // may be unmapped.
    MySqlApi = TMySqlEntryPoints{};
    MySqlLibraryEntries = TMySqlEntryPoints{};
    if (MySqlLibraryHandle != nullptr)
        dlclose(MySqlLibraryHandle);
    MySqlLibraryHandle = nullptr;
}

unsigned int MySqlConnectTimeout()
{
    return ConnectTimeout;
}

// BoundRealConnect reads the value at each connect, so a change applies from the next connect on
// and leaves established connections alone.
void SetMySqlConnectTimeout(unsigned int Seconds)
{
    ConnectTimeout = Seconds;
}

// A backquote inside the name is doubled, which is how the server reads it as part of the name:
// a`b becomes `a``b`.
std::string MySqlQuoteName(const std::string& name)
{
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += '`';
    for (char c : name) {
        if (c == '`')
            quoted += '`';
        quoted += c;
    }
    quoted += '`';
    return quoted;
}

// GRANT reads its database name as a pattern in which _ and % are wildcards. Escaping them limits
// the grant to the one database: my_db becomes `my\_db`, which no longer matches myXdb. The
// backslash is escaped too, so that it stands for itself.
std::string MySqlQuoteGrantDatabase(const std::string& name)
{
    std::string escaped;
    escaped.reserve(name.size() + 4);
    for (char c : name) {
        if (c == '\\' || c == '_' || c == '%')
            escaped += '\\';
        escaped += c;
    }
    return MySqlQuoteName(escaped);
}

// Undoes the escaping of MySqlQuoteGrantDatabase, without the backquotes: my\_db gives my_db. A
// pattern with an unescaped wildcard names no single database and comes back whole, so app\_%
// stays app\_% with its backslash.
std::string GrantDatabaseName(const std::string& pattern)
{
    std::string name;
    name.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '_' || c == '%') return pattern;
        // Steps over the backslash to the character it escapes, so an escaped wildcard never
        // reaches the test above. A backslash at the very end has nothing to escape and is kept.
        if (c == '\\' && i + 1 < pattern.size()) ++i;
        name += pattern[i];
    }
    return name;
}
