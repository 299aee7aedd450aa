#pragma once
// The client library's own entries behind the binding's waiting entries, and the non-blocking ones that a stop
// runs on. Filled by InstallWaitingEntries (mysql_wait.cpp); used by the wait and the stop only.
#include <mysql.h>

struct TClientLibrary {
    decltype(&::mysql_init) init = nullptr;
    decltype(&::mysql_real_connect) real_connect = nullptr;
    decltype(&::mysql_options) options = nullptr;
    decltype(&::mysql_optionsv) optionsv = nullptr;
    decltype(&::mysql_get_socket) get_socket = nullptr;
    decltype(&::mysql_thread_id) thread_id = nullptr;
    decltype(&::mysql_get_timeout_value_ms) timeout_value_ms = nullptr; // may be missing
    decltype(&::mysql_close) close = nullptr;
    decltype(&::mysql_errno) error_number = nullptr;
    decltype(&::mysql_error) error = nullptr;
    decltype(&::mysql_real_query) real_query = nullptr;
    decltype(&::mysql_store_result) store_result = nullptr;
    decltype(&::mysql_use_result) use_result = nullptr;
    decltype(&::mysql_fetch_row) fetch_row = nullptr;
    decltype(&::mysql_free_result) free_result = nullptr;
    decltype(&::mysql_next_result) next_result = nullptr;
    decltype(&::mysql_select_db) select_db = nullptr;
    decltype(&::mysql_ping) ping = nullptr;

    decltype(&::mysql_real_connect_start) real_connect_start = nullptr;
    decltype(&::mysql_real_connect_cont) real_connect_cont = nullptr;
    decltype(&::mysql_real_query_start) real_query_start = nullptr;
    decltype(&::mysql_real_query_cont) real_query_cont = nullptr;
};

// Empty while no library that lets its waits be taken over is loaded.
extern TClientLibrary ClientLibrary;
