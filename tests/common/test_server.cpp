/*
 * Answers the tests' questions about their surroundings from environment variables and a
 * build-time path, with an unset variable and an empty one treated alike.
 */
#include "tests/common/test_server.h"

#include <cstdlib>

namespace testing_support {

static std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::optional<ServerParams> sandboxServer()
{
    ServerParams p;
    p.host = env("QUORVEX_TEST_HOST");
    if (p.host.empty())
        return std::nullopt;
    // A missing or non-numeric port becomes 0; only the host decides whether a server counts as
    // configured.
    p.port = static_cast<unsigned>(std::strtoul(env("QUORVEX_TEST_PORT").c_str(), nullptr, 10));
    p.user = env("QUORVEX_TEST_USER");
    p.password = env("QUORVEX_TEST_PASSWORD");
    return p;
}

std::string sourceRoot()
{
    return QUORVEX_SOURCE_DIR;
}

bool runningInCi()
{
    return !env("CI").empty();
}

} // namespace testing_support
