#pragma once
// The MySQL client library, bound by name at run time. The program never links the library: the loader opens
// it with dlopen and fills the entry-point table below, and every server call of the system goes through
// that table (MySqlApi.mysql_query(...), ...). mysql.h supplies the types only.
//
// The entries that may wait for the server (statements, results, streamed rows, select, ping) and close and
// the error entries are the binding's waiting entries when the library has non-blocking calls: see
// server_wait.h. A record connected through mysql_real_connect waits without freezing the program.
//
// Client structures are read through the accessor entries (mysql_errno, mysql_error, mysql_affected_rows,
// mysql_num_rows, mysql_fetch_field_direct, ...), never at fixed offsets: their layout differs between client
// libraries and versions. For the same reason a connection record should come from mysql_init(nullptr)
// (the library allocates a record of its own size) rather than from storage of our sizeof(MYSQL).
#include <mysql.h>

#include <string>

// One function pointer per client-library function, named after it. An entry is empty until the loader
// has run, and stays empty when the library does not export the name (entries the system never calls).
struct TMySqlEntryPoints {
    // The classic table, in the order the loader resolves it.
    decltype(&::mysql_debug) mysql_debug = nullptr;
    decltype(&::mysql_dump_debug_info) mysql_dump_debug_info = nullptr;
    decltype(&::mysql_init) mysql_init = nullptr;
    // Connects like mysql_real_connect with no default database, the library's default port, no socket and
    // no client flags. Provided by the binding (current libraries no longer export it).
    MYSQL* (*mysql_connect)(MYSQL* mysql, const char* host, const char* user, const char* passwd) = nullptr;
    // The library's mysql_real_connect behind the binding's rules: the connection character set is utf8mb4,
    // host "localhost" with a port other than 0 is reached over TCP (the port must mean something), and
    // multiple results are always accepted so that CALL can return result sets.
    decltype(&::mysql_real_connect) mysql_real_connect = nullptr;
    decltype(&::mysql_close) mysql_close = nullptr;
    decltype(&::mysql_select_db) mysql_select_db = nullptr;
    // CREATE DATABASE / DROP DATABASE for the database of that name; the binding backquotes the name (doubling
    // backquotes inside it), so a name with a blank or a quote reaches exactly that database. Provided by the
    // binding. 0 on success; otherwise the record holds the server's error.
    int (*mysql_create_db)(MYSQL* mysql, const char* name) = nullptr;
    int (*mysql_drop_db)(MYSQL* mysql, const char* name) = nullptr;
    decltype(&::mysql_query) mysql_query = nullptr;
    decltype(&::mysql_real_query) mysql_real_query = nullptr;
    // Asks the server to shut down (the SHUTDOWN statement, which current MySQL and MariaDB servers accept).
    // Provided by the binding: the library's own function takes a second argument. 0 on success.
    int (*mysql_shutdown)(MYSQL* mysql) = nullptr;
    decltype(&::mysql_refresh) mysql_refresh = nullptr;
    decltype(&::mysql_kill) mysql_kill = nullptr;
    decltype(&::mysql_ping) mysql_ping = nullptr;
    decltype(&::mysql_stat) mysql_stat = nullptr;
    decltype(&::mysql_options) mysql_options = nullptr;
    decltype(&::mysql_escape_string) mysql_escape_string = nullptr;
    decltype(&::mysql_get_server_info) mysql_get_server_info = nullptr;
    decltype(&::mysql_get_client_info) mysql_get_client_info = nullptr;
    decltype(&::mysql_get_host_info) mysql_get_host_info = nullptr;
    decltype(&::mysql_get_proto_info) mysql_get_proto_info = nullptr;
    decltype(&::mysql_list_fields) mysql_list_fields = nullptr;
    decltype(&::mysql_list_processes) mysql_list_processes = nullptr;
    decltype(&::mysql_list_dbs) mysql_list_dbs = nullptr;
    decltype(&::mysql_list_tables) mysql_list_tables = nullptr;
    decltype(&::mysql_data_seek) mysql_data_seek = nullptr;
    decltype(&::mysql_row_seek) mysql_row_seek = nullptr;
    decltype(&::mysql_field_seek) mysql_field_seek = nullptr;
    decltype(&::mysql_fetch_row) mysql_fetch_row = nullptr;
    decltype(&::mysql_fetch_lengths) mysql_fetch_lengths = nullptr;
    decltype(&::mysql_fetch_field) mysql_fetch_field = nullptr;
    decltype(&::mysql_use_result) mysql_use_result = nullptr;
    decltype(&::mysql_store_result) mysql_store_result = nullptr;
    decltype(&::mysql_free_result) mysql_free_result = nullptr;

    // Accessors that replace direct reads of the client structures.
    decltype(&::mysql_errno) mysql_errno = nullptr;
    decltype(&::mysql_error) mysql_error = nullptr;
    decltype(&::mysql_affected_rows) mysql_affected_rows = nullptr;
    decltype(&::mysql_insert_id) mysql_insert_id = nullptr;
    decltype(&::mysql_num_rows) mysql_num_rows = nullptr;
    decltype(&::mysql_num_fields) mysql_num_fields = nullptr;
    decltype(&::mysql_field_count) mysql_field_count = nullptr;
    decltype(&::mysql_fetch_field_direct) mysql_fetch_field_direct = nullptr;
    decltype(&::mysql_fetch_fields) mysql_fetch_fields = nullptr;
    decltype(&::mysql_more_results) mysql_more_results = nullptr;
    decltype(&::mysql_next_result) mysql_next_result = nullptr;
    decltype(&::mysql_set_character_set) mysql_set_character_set = nullptr;
    decltype(&::mysql_character_set_name) mysql_character_set_name = nullptr;
    // The connection's character set (name, number, widest character); empty in a library without it.
    decltype(&::mysql_get_character_set_info) mysql_get_character_set_info = nullptr;
    decltype(&::mysql_real_escape_string) mysql_real_escape_string = nullptr;
    decltype(&::mysql_get_server_version) mysql_get_server_version = nullptr;
    decltype(&::mysql_info) mysql_info = nullptr;
    decltype(&::mysql_sqlstate) mysql_sqlstate = nullptr;
    decltype(&::mysql_warning_count) mysql_warning_count = nullptr;
    // The connection's properties (MariaDB's library; empty in others), e.g. the server status flags that
    // tell whether a transaction is open.
    decltype(&::mariadb_get_infov) mariadb_get_infov = nullptr;
    // The connection's socket, for a look at it without a call to the server; empty in a library without it.
    decltype(&::mysql_get_socket) mysql_get_socket = nullptr;

    // What the wait for the server runs on (server_wait.h); empty in a library without them, which then
    // keeps its blocking calls.
    decltype(&::mysql_optionsv) mysql_optionsv = nullptr;
    decltype(&::mysql_thread_id) mysql_thread_id = nullptr;
    decltype(&::mysql_get_timeout_value_ms) mysql_get_timeout_value_ms = nullptr; // may be missing alone
    decltype(&::mysql_real_connect_start) mysql_real_connect_start = nullptr;
    decltype(&::mysql_real_connect_cont) mysql_real_connect_cont = nullptr;
    decltype(&::mysql_real_query_start) mysql_real_query_start = nullptr;
    decltype(&::mysql_real_query_cont) mysql_real_query_cont = nullptr;
};

// The program's one entry-point table: the library's entries, with the binding's own in place of those that
// connect, wait for the server or tell its errors.
extern TMySqlEntryPoints MySqlApi;

// The library's own entries as it exports them (its mysql_real_connect among them), resolved once per load:
// what the binding's entries run, and what a thread other than the program's may call (never MySqlApi, whose
// waiting entries keep the program's thread's state).
extern TMySqlEntryPoints MySqlLibraryEntries;

// File name of the client library: "libmariadb.so.3", or the value of QUORVEX_MYSQL_LIB when that is set
// (read when the program starts). The next load attempt uses whatever the variable holds then.
extern std::string MySqlLibraryName;

// The default name with the environment's override applied (what MySqlLibraryName starts as).
std::string MySqlLibraryNameFromEnvironment();

// The loaded library's handle; empty while it is not loaded.
extern void* MySqlLibraryHandle;

// Loads the library when it is not loaded yet and resolves every entry again (also when it was loaded
// earlier). Always true when it returns. A library that cannot be loaded raises a plain Exception with
// message 63100 ("Dynamic library <name> not found") and leaves the handle empty, so the next call tries
// again. A library that lacks an entry the system calls raises "Dynamic library <name> has no entry point
// <entry>" and is released again, so nothing ever calls through an empty entry.
bool LoadMySqlLibrary();

// True once the library is loaded (the handle is set).
bool MySqlLibraryLoaded();

// Releases the library and empties the handle; entries are cleared. No connection record or result of it may
// be used afterwards. Not called at exit: the process end releases the library, and static destruction order
// could otherwise close a record after the library is gone.
void FreeMySqlLibrary();

// `name` as a backquoted identifier with backquotes inside doubled: the only form in which the binding and
// the drivers put a name into a statement.
std::string MySqlQuoteName(const std::string& name);

// `name` as the database of a database-level grant (`db`.*). The server reads that name as a pattern: `_`
// matches any character, `%` any run of them and `\` escapes, so a name meant literally (one picked from a
// list) has those three escaped inside the backquotes; otherwise `a_b` would also open `aXb`.
std::string MySqlQuoteGrantDatabase(const std::string& name);

// The one database that a stored database-level grant pattern (mysql.db's Db) names: its escapes undone
// (`a\_b` names a_b). A pattern with an unescaped `_` or `%` names no single database and comes back as it is.
std::string GrantDatabaseName(const std::string& pattern);

// Every connection the system makes (through MySqlApi.mysql_real_connect) gives up after this many
// seconds when the server does not accept it or does not send its first answer, with the client
// library's text; statements on an established connection have no time limit.
inline constexpr unsigned int kConnectTimeoutSeconds = 10;
// The timeout in force (kConnectTimeoutSeconds unless a test shortened it).
unsigned int MySqlConnectTimeout();
void SetMySqlConnectTimeout(unsigned int Seconds);
