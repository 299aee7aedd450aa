#pragma once
// Where the sandbox MariaDB server of the test run listens (scripts/sandbox_server.sh exports it).
#include <optional>
#include <string>

namespace testing_support {

struct ServerParams {
    std::string host;
    unsigned port = 0;
    std::string user;
    std::string password;
};

// The sandbox server from QUORVEX_TEST_HOST/PORT/USER/PASSWORD, or nothing when they are not set.
std::optional<ServerParams> sandboxServer();

// The root of the source checkout the tests were built from (for scripts/ and golden files).
std::string sourceRoot();

// True when the run is CI's: there a missing server is a failure, never a skip.
bool runningInCi();

} // namespace testing_support

// Fetches the sandbox server into `var`; fails under CI and skips elsewhere when no server is set up.
#define QUORVEX_REQUIRE_SERVER(var)                                                         \
    auto var##_opt = ::testing_support::sandboxServer();                                    \
    if (!var##_opt) {                                                                       \
        if (::testing_support::runningInCi())                                               \
            FAIL() << "no sandbox server (QUORVEX_TEST_HOST unset) in CI";                  \
        GTEST_SKIP() << "no sandbox server: run the tests through scripts/test.sh";         \
    }                                                                                       \
    const ::testing_support::ServerParams& var = *var##_opt
