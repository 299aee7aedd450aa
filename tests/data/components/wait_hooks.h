#pragma once
// The program's side of the wait, for the data layer's tests of waiting for the server, and what those tests
// share besides.
#include "data/driver/server_wait.h"
#include "tests/common/slow_link.h"
#include "tests/common/test_server.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace driver_test {

// What ErrorOf gives for a call that raised nothing.
inline constexpr const char* kNoError = "no error";

inline double SecondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

inline bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Counts the commands that began to wait and the turns the program was given, and asks to stop once StopAfter
// seconds were waited (never when it is empty), once, at StopDepth (any depth when 0). Whatever Turn does runs
// inside the wait.
struct WaitHooks {
    using Clock = std::chrono::steady_clock;

    WaitHooks()
    {
        EndServerCommand();
        SetServerWaitHooks(
            [this](const TServerWait& wait) {
                ++turns;
                if (!firstTurn) firstTurn = wait.Seconds;
                stopping = stopping || wait.Stopping;
                if (Turn) Turn(wait);
                const bool stop =
                    stopAfter && wait.Seconds >= *stopAfter && (stopDepth == 0 || wait.Depth == stopDepth);
                if (stop && !stopAsked) stopAsked = Clock::now();
                return stop;
            },
            [this](const TServerWait& wait) {
                ++ended;
                // Only the first wait is stopped: the test's own checks afterwards wait as they need.
                if (wait.Stopping) stopAfter.reset();
            },
            [this] { ++began; });
    }
    ~WaitHooks()
    {
        SetServerWaitHooks({}, {});
        EndServerCommand();
        SetStopAnswerSeconds(kStopAnswerSeconds);
    }
    WaitHooks(const WaitHooks&) = delete;
    WaitHooks& operator=(const WaitHooks&) = delete;

    // Seconds from the stop to now.
    double SinceStop() const
    {
        return stopAsked ? std::chrono::duration<double>(Clock::now() - *stopAsked).count() : -1;
    }

    std::optional<double> stopAfter;
    int stopDepth = 0;
    std::function<void(const TServerWait&)> Turn;
    std::optional<Clock::time_point> stopAsked;
    // What the command had waited when the program got its first turn.
    std::optional<double> firstTurn;
    int turns = 0;
    int ended = 0;
    int began = 0; // commands that began to wait
    bool stopping = false;
};

} // namespace driver_test
