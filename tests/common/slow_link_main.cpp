// The slow link on its own, for trying the program's windows over a slow network by hand:
//   slow_link LISTEN_PORT TARGET_HOST TARGET_PORT PIECE_BYTES PAUSE_MS
// listens on 127.0.0.1:LISTEN_PORT (0: a free port, which it prints) until interrupted (Ctrl+C). Lines on its
// standard input steer it while it runs:
//   hold SQL            the answer to the next statement that holds SQL is held (the server has run it)
//   release [SECONDS]   lets everything held go on, now or that many seconds later
//   cut                 closes the connection whose answer is held, as a network that broke
//   close-after SQL     the server's session ends right after its answer to the next statement that holds SQL
//   statements          prints every statement sent through the link so far
#include "tests/common/slow_link.h"

#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

bool Number(const char* Text, long Low, long High, long& Value)
{
    char* end = nullptr;
    Value = std::strtol(Text, &end, 10);
    return end != Text && *end == '\0' && Value >= Low && Value <= High;
}

} // namespace

int main(int argc, char** argv)
{
    long listenPort = 0, targetPort = 0, pieceBytes = 0, pauseMs = 0;
    if (argc != 6 || !Number(argv[1], 0, 65535, listenPort) || !Number(argv[3], 1, 65535, targetPort) ||
        !Number(argv[4], 1, 64L * 1024 * 1024, pieceBytes) || !Number(argv[5], 0, 60000, pauseMs)) {
        std::fprintf(stderr, "usage: %s LISTEN_PORT TARGET_HOST TARGET_PORT PIECE_BYTES PAUSE_MS\n"
                             "  passes the target's answers on in pieces of PIECE_BYTES every PAUSE_MS ms\n",
                     argv[0]);
        return 2;
    }
    // The link's thread inherits the blocked signals: only the wait below takes them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    testing_support::SlowLink link(argv[2], static_cast<unsigned>(targetPort),
                                   {static_cast<std::size_t>(pieceBytes), static_cast<int>(pauseMs)},
                                   static_cast<unsigned>(listenPort));
    if (link.Port() == 0) {
        std::perror("cannot listen");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u, forwarding to %s:%ld, %ld bytes every %ld ms\n", link.Port(), argv[2],
                targetPort, pieceBytes, pauseMs);
    std::fflush(stdout);
    // Commands come on standard input; the thread is left to end with the process.
    std::thread([&link] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.rfind("hold ", 0) == 0) link.HoldAnswerTo(line.substr(5));
            else if (line == "release") link.Release();
            else if (line.rfind("release ", 0) == 0) link.ReleaseAfter(std::atof(line.c_str() + 8));
            else if (line == "cut") link.CutHeld();
            else if (line.rfind("close-after ", 0) == 0) link.CloseAfterAnswerTo(line.substr(12));
            else if (line == "statements")
                for (const std::string& s : link.Statements()) std::printf("%s\n", s.c_str());
            else std::fprintf(stderr, "commands: hold SQL | release [SECONDS] | cut | close-after SQL | statements\n");
            std::fflush(stdout);
        }
    }).detach();
    int signal = 0;
    sigwait(&ending, &signal);
    std::printf("%d connections, %lld bytes passed on\n", link.Accepted(), link.BytesToClients());
    return 0;
}
