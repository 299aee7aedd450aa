#pragma once
// Between the client library's wait flags and poll(2): what to watch for, and what to resume a call with.
#include <mysql.h>
#include <poll.h>

#include <array>

inline short EventsOf(int status)
{
    // Looked up in a table of the three flags' combinations: it stands in every wait.
    static_assert(MYSQL_WAIT_READ == 1 && MYSQL_WAIT_WRITE == 2 && MYSQL_WAIT_EXCEPT == 4);
    static constexpr std::array<short, 8> kEvents = [] {
        std::array<short, 8> events{};
        for (int s = 0; s < 8; ++s)
            events[s] = static_cast<short>(((s & MYSQL_WAIT_READ) ? POLLIN : 0) |
                                           ((s & MYSQL_WAIT_WRITE) ? POLLOUT : 0) |
                                           ((s & MYSQL_WAIT_EXCEPT) ? POLLPRI : 0));
        return events;
    }();
    return kEvents[status & 7];
}

// The flags to resume a call with. A socket that failed or hung up counts as ready for what the call waits
// for, so that the library meets the failure itself.
inline int ReadyOf(short revents, int status)
{
    int ready = 0;
    if (revents & (POLLIN | POLLHUP | POLLERR)) ready |= status & MYSQL_WAIT_READ;
    if (revents & (POLLOUT | POLLHUP | POLLERR)) ready |= status & MYSQL_WAIT_WRITE;
    if (revents & POLLPRI) ready |= status & MYSQL_WAIT_EXCEPT;
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) && ready == 0) ready = status & ~MYSQL_WAIT_TIMEOUT;
    return ready;
}
