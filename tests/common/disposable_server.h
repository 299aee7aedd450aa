#pragma once
// A second sandbox server of a test's own, which the test may stop and start again on the same port (a
// server that went away and came back). It runs from a fresh folder and is stopped and removed on every
// way out of the test.
#include "tests/common/test_server.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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
    // nothing, as a hung server or a dead network does. Returns once every thread of it has stopped.
    // Thaw lets it go on. The signals go straight from here: a shell to send them could fail to start
    // on a machine busy with other tests, and the server would then answer a test that counts on it not to.
    void Freeze()
    {
        const pid_t pid = ServerPid();
        if (pid <= 0 || ::kill(pid, SIGSTOP) != 0) {
            ADD_FAILURE() << "the disposable server could not be frozen";
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!AllThreadsStopped(pid)) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "the disposable server did not stop";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void Thaw()
    {
        if (const pid_t pid = ServerPid(); pid > 0)
            ::kill(pid, SIGCONT);
    }

private:
    pid_t ServerPid() const
    {
        if (dir_.empty())
            return 0;
        std::ifstream file(dir_ + "/mysqld.pid");
        long pid = 0;
        file >> pid;
        return static_cast<pid_t>(pid);
    }
    static bool AllThreadsStopped(pid_t pid)
    {
        namespace fs = std::filesystem;
        std::error_code error;
        for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
            std::ifstream stat(task.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // The state follows the command name, which is in parentheses and may hold spaces.
            const std::size_t close = line.rfind(')');
            if (close == std::string::npos || close + 2 >= line.size())
                continue;
            const char state = line[close + 2];
            // The kernel's own I/O workers of the process never stop, and answer no one.
            const bool ioWorker = line.find("(iou-") != std::string::npos;
            if (state != 'T' && state != 't' && !ioWorker)
                return false;
        }
        return !error;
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
