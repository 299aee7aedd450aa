#pragma once
// Between the client library's wait flags and poll(2): what to watch for, and what to resume a call with.
#include <mysql.h>
#include <poll.h>

inline short EventsOf(int status)
{
    short events = 0;
    if (status & MYSQL_WAIT_READ) events |= POLLIN;
    if (status & MYSQL_WAIT_WRITE) events |= POLLOUT;
    if (status & MYSQL_WAIT_EXCEPT) events |= POLLPRI;
    return events;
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
