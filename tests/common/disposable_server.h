#pragma once
// A second sandbox server of a test's own, which the test may stop and start again on the same port (a
// server that went away and came back). It runs from a fresh folder and is stopped and removed on every
// way out of the test.
#include "tests/common/test_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_support {

class DisposableServer {
public:
    // Starts the server; Params() has its port (0 when it did not start: the test fails then).
    explicit DisposableServer(const ServerParams& like) : params_(like)
    {
        char pattern[] = "/tmp/quorvex-disposable.XXXXXX";
        if (const char* made = mkdtemp(pattern))
            dir_ = made;
        params_.port = 0;
        const std::string out = Run("start");
        const std::size_t at = out.find("QUORVEX_TEST_PORT=");
        if (at == std::string::npos) {
            ADD_FAILURE() << "the disposable server did not start: " << out;
            return;
        }
        params_.port = static_cast<unsigned>(std::stoul(out.substr(at + 18)));
    }
    ~DisposableServer()
    {
        Thaw();
        Run("stop");
        if (!dir_.empty())
            std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    DisposableServer(const DisposableServer&) = delete;
    DisposableServer& operator=(const DisposableServer&) = delete;

    const ServerParams& Params() const { return params_; }
    // Stops the server: every connection made before is dead.
    void Stop() { Run("stop"); }
    // Starts the stopped server again on the same port.
    void Start()
    {
        const std::string out = Run("start", "QUORVEX_SANDBOX_PORT=" + std::to_string(params_.port) + " ");
        if (out.find("QUORVEX_TEST_PORT=" + std::to_string(params_.port)) == std::string::npos)
            ADD_FAILURE() << "the disposable server did not come back on its port: " << out;
    }
    // A server that went away and came back.
    void Restart()
    {
        Stop();
        Start();
    }
    // Freezes the server process (SIGSTOP): it keeps its connections and listening socket but answers
    // nothing, as a hung server or a dead network does. Thaw lets it go on.
    void Freeze() { Signal("STOP"); }
    void Thaw() { Signal("CONT"); }

private:
    void Signal(const char* name) const
    {
        if (!dir_.empty())
            std::system(("kill -" + std::string(name) + " \"$(cat '" + dir_ + "/mysqld.pid')\" 2>/dev/null").c_str());
    }
    std::string Run(const std::string& command, const std::string& environment = {}) const
    {
        std::string out;
        if (dir_.empty())
            return out;
        const std::string script = sourceRoot() + "/scripts/sandbox_server.sh";
        if (FILE* pipe = popen((environment + script + " " + command + " '" + dir_ + "' 2>&1").c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            pclose(pipe);
        }
        return out;
    }

    ServerParams params_;
    std::string dir_;
};

} // namespace testing_support
