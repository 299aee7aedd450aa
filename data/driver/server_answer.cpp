// What a failed call was: the rules of server_answer.h, and CommandCannotGoOn of server_wait.h.
#include "data/driver/server_answer.h"

#include "data/driver/mysql_api.h"
#include "data/driver/mysql_wait.h"
#include "data/driver/server_wait.h"

#include <errmsg.h>
#include <mysqld_error.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

// How long a number that a server sends just before it closes waits for the close. The close follows the
// error packet at once on the server's side; this is room for a loaded server and a slow network.
constexpr int kCloseWaitMs = 250;

// The client library's numbers of a connection lost or never made: the library met it on the network.
bool LibraryLostIt(unsigned int Error)
{
    switch (Error) {
    case CR_SOCKET_CREATE_ERROR: case CR_CONNECTION_ERROR: case CR_CONN_HOST_ERROR: case CR_IPSOCK_ERROR:
    case CR_UNKNOWN_HOST: case CR_SERVER_GONE_ERROR: case CR_WRONG_HOST_INFO: case CR_SERVER_HANDSHAKE_ERR:
    case CR_SERVER_LOST: case CR_SSL_CONNECTION_ERROR: case CR_CONN_UNKNOWN_PROTOCOL: case CR_SERVER_LOST_EXTENDED:
    case CR_AUTH_PLUGIN_CANNOT_LOAD: case CR_AUTH_PLUGIN_ERR: case CR_ERR_NET_READ: case CR_ERR_NET_WRITE:
        return true;
    default:
        return false;
    }
}

// Numbers a server sends as it ends the session, the close of the connection following: the session was
// killed (MariaDB 1927, MySQL 3169), the server goes down (1053), the connection broke on the server's side
// (1152-1161, 1184), it stood idle too long (MySQL's 4031). Each may also come from a SIGNAL, or mean a
// refusal on the other kind of server (4031 on MariaDB: a trigger that FOLLOWS no trigger); the connection
// tells which.
bool SentBeforeAClose(unsigned int Error)
{
    constexpr unsigned int kConnectionKilled = 1927;          // MariaDB's ER_CONNECTION_KILLED
    constexpr unsigned int kSessionWasKilled = 3169;          // MySQL's ER_SESSION_WAS_KILLED
    constexpr unsigned int kClientInteractionTimeout = 4031;  // MySQL's ER_CLIENT_INTERACTION_TIMEOUT
    return Error == ER_SERVER_SHUTDOWN || (Error >= ER_ABORTING_CONNECTION && Error <= ER_NET_WRITE_INTERRUPTED) ||
           Error == ER_NEW_ABORTING_CONNECTION || Error == kConnectionKilled || Error == kSessionWasKilled ||
           Error == kClientInteractionTimeout;
}

// Whether the server closed Record's connection after its last failure: the binding keeps the answer with
// its record until the record's next call, so that one failure is looked at once.
bool ClosedAfterFailure(const st_mysql* Record, unsigned int Error)
{
    if (Record == nullptr) return false;
    const int kept = KeptClosedAfterFailure(Record);
    if (kept >= 0) return kept != 0;
    const bool closed = ServerHasClosed(Record, SentBeforeAClose(Error) ? kCloseWaitMs : 0);
    KeepClosedAfterFailure(Record, closed);
    return closed;
}

} // namespace

TServerKind ServerKindOfVersion(std::string_view Version)
{
    if (Version.empty()) return TServerKind::Unknown;
    // MariaDB names itself in its version text; a MariaDB server that poses as MySQL 5.5 for old clients
    // ("5.5.5-10.11.6-MariaDB") does too.
    return Version.find("MariaDB") != std::string_view::npos ? TServerKind::MariaDb : TServerKind::MySql;
}

TServerKind ServerKindOf(const st_mysql* Record)
{
    if (Record == nullptr || MySqlApi.mysql_get_server_info == nullptr) return TServerKind::Unknown;
    const char* version = MySqlApi.mysql_get_server_info(const_cast<st_mysql*>(Record));
    return ServerKindOfVersion(version != nullptr ? version : "");
}

bool ServerHasClosed(const st_mysql* Record, int WaitMs)
{
    if (Record == nullptr || MySqlApi.mysql_get_socket == nullptr) return false;
    const int fd = static_cast<int>(MySqlApi.mysql_get_socket(const_cast<st_mysql*>(Record)));
    if (fd < 0) return false;
#ifdef POLLRDHUP
    // Only the close wakes it: bytes still to read (the error packet, a streamed result's rows) do not.
    pollfd watch{fd, POLLRDHUP, 0};
#else
    pollfd watch{fd, POLLIN, 0};
#endif
    int n;
    if (WaitMs <= 0) {
        do n = poll(&watch, 1, 0);
        while (n < 0 && errno == EINTR);
    } else {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(WaitMs);
        do {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            n = poll(&watch, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
        } while (n < 0 && errno == EINTR);
    }
    if (n <= 0) return false;
#ifdef POLLRDHUP
    return (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
#else
    if ((watch.revents & (POLLHUP | POLLERR)) != 0) return true;
    char byte;
    const ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
#endif
}

bool ClientLibraryError(unsigned int Error)
{
    // The library's own numbers; a server's error packet carrying one of them arrives as CR_MALFORMED_PACKET,
    // and the lowest of each range (unknown error) passes as the server sent it.
    return IS_MYSQL_ERROR(Error) || IS_MARIADB_ERROR(Error);
}

bool ServerMayHaveSaidIt(unsigned int Error)
{
    return Error != 0 &&
           (!ClientLibraryError(Error) || Error == CR_MALFORMED_PACKET || Error == CR_NET_PACKET_TOO_LARGE);
}

bool ConnectionLost(unsigned int Error, const st_mysql* Record)
{
    if (LibraryLostIt(Error)) return true;
    return ServerMayHaveSaidIt(Error) && ClosedAfterFailure(Record, Error);
}

bool CommandCannotGoOn(unsigned int Error, const st_mysql* Record)
{
    if (ServerStopAsked() || ConnectionLost(Error, Record)) return true;
    // The library's other failures leave the connection out of step with the server; a refusal does not.
    return ClientLibraryError(Error) && !ServerMayHaveSaidIt(Error);
}

bool TheServersAnswer(unsigned int Error, const std::string& Text)
{
    // Whether the server closed the connection after it does not matter here: a loss is the server's answer
    // as much as a refusal.
    return ServerMayHaveSaidIt(Error) || LibraryLostIt(Error) || TheStopsText(Text);
}
