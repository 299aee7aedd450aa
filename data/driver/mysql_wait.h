#pragma once
// The binding's side of waiting for the server (server_wait.h says what the program sees): the entries of
// the table that may wait are replaced by waiting entries that run the library's own with its wait hook set,
// so that the library's waits on the socket are made here, with the program's turns, when the loaded library
// has the hook. Used by mysql_api.cpp, and by server_answer.cpp for what the binding keeps of a failure.
#include <mysql.h>

#include <string>

struct TMySqlEntryPoints;

// What a connection was made with: a stop is sent on a second connection of the same account.
struct TMySqlAccount {
    std::string Host;
    std::string User;
    std::string Password;
    std::string Socket;
    unsigned int Port = 0;
    bool HasHost = false;
    bool HasSocket = false;
    bool Tcp = false; // the connection was made over TCP by the binding's rule for "localhost"
};

// When the library (MySqlLibraryEntries) has the wait hook and the non-blocking entries a stop runs on, puts
// the waiting entries into Table in place of its blocking ones (statement, results, rows, select, ping, close,
// errors); otherwise Table keeps the library's. Table is kept: its row entry is swapped at run time (the
// library's own while nothing needs the binding).
void InstallWaitingEntries(TMySqlEntryPoints& Table);

// Whether connects wait without freezing the program (the library has the wait hook).
bool ConnectsWait();
// The library's mysql_real_connect, waited for like every call; Stop gives it up. The record's calls
// wait without freezing the program afterwards.
MYSQL* WaitingConnect(MYSQL* Record, const char* Host, const char* User, const char* Password,
                      const char* Database, unsigned int Port, const char* Socket, unsigned long Flags,
                      const TMySqlAccount& Account);

// The library goes: a stop's connection still open is closed, and every record and result is forgotten.
// Called while the library is still loaded.
void ForgetWaitingState();

// Whether the server had closed Record's connection after the failure of its last call, as kept by
// KeepClosedAfterFailure: -1 when nothing is kept (the record is not the binding's, or a call began since).
int KeptClosedAfterFailure(const MYSQL* Record);
void KeepClosedAfterFailure(const MYSQL* Record, bool Closed);
