// A shared library of the crash tests whose initialisation runs while the dynamic loader holds its lock:
// it tells the process so through the file descriptor in QUORVEX_TEST_INIT_FD, then keeps the lock for
// QUORVEX_TEST_INIT_MS milliseconds.
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

__attribute__((constructor)) void holdTheLoader()
{
    const char* fd = std::getenv("QUORVEX_TEST_INIT_FD");
    const char* ms = std::getenv("QUORVEX_TEST_INIT_MS");
    if (fd && ::write(std::atoi(fd), "i", 1) < 0) return;
    const long wait = ms ? std::atol(ms) : 0;
    timespec pause {wait / 1000, (wait % 1000) * 1000000};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

} // namespace
