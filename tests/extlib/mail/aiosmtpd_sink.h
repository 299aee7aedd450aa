/*
 * Runs a Python mail server as a child process and lets a test read back what the server received.
 * The constructor starts the child with pipes as its input and output and waits for the port it
 * prints; the destructor closes the input, which ends the script. Messages travel through numbered
 * files in a temporary folder that both processes use. A test looks at error() before it uses the
 * port, as it is empty only when the server has started. The text that stored() returns for a
 * message can go to DecodedAttachments.
 */
#pragma once
// A real SMTP server for tests: aiosmtpd on a loopback port, started by the constructor and stopped by the
// destructor, storing what it receives; and the decoding of the attachments of a stored message.
#include <csignal>
#include <filesystem>
#include <map>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/extlib/test_support.h"

namespace extlib_test {

// Stores every message as NNN.eml (the data as received) and NNN.env (sender, then recipients, one a
// line); refuses recipients whose address starts with "reject". Prints its port, runs until stdin ends.
inline const char* const kSinkScript = R"PY(
import os, socket, sys
from aiosmtpd.controller import Controller

class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith('reject'):
            return '550 5.1.1 No such user here'
        envelope.rcpt_tos.append(address)
        return '250 OK'
    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, '%03d' % self.count)
        with open(base + '.eml', 'wb') as f:
            f.write(envelope.original_content)
        with open(base + '.env', 'w') as f:
            f.write('\n'.join([envelope.mail_from] + envelope.rcpt_tos))
        return '250 Message accepted for delivery'

probe = socket.socket()
probe.bind(('127.0.0.1', 0))
port = probe.getsockname()[1]
probe.close()
controller = Controller(Sink(sys.argv[1]), hostname='127.0.0.1', port=port)
controller.start()
print(port, flush=True)
sys.stdin.read()
controller.stop()
)PY";

// The first interpreter that has aiosmtpd (Debian's python3-aiosmtpd lives with /usr/bin/python3).
inline std::string FindPython()
{
    for (const char* candidate : {"/usr/bin/python3", "python3"})
        if (extlib_test::runCommand(std::string(candidate) + " -c 'import aiosmtpd'").exitCode == 0)
            return candidate;
    return {};
}

class AiosmtpdSink {
public:
    AiosmtpdSink()
    {
        std::string python = FindPython();
        if (python.empty()) {
            error_ = "no python3 with aiosmtpd (install python3-aiosmtpd)";
            return;
        }
        // The child reads from in[0] and writes to out[1]; the test keeps in[1] and out[0]. Each
        // side closes the ends it does not use, as an end of file arrives only when every copy of
        // the writing end is closed.
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            error_ = "pipe failed";
            return;
        }
        std::string log = store_.file("sink.log");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            // The script's error output goes to a file in the folder, so that a failed start can
            // be told with Python's own message.
            FILE* err = std::fopen(log.c_str(), "w");
            if (err)
                ::dup2(fileno(err), 2);
            ::close(in[1]);
            ::close(out[0]);
            ::execlp(python.c_str(), python.c_str(), "-c", kSinkScript, store_.path().c_str(), nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        // A read may bring only part of the line, so the pieces are joined until the line end. The
        // 20 seconds hold for each wait, not for the whole start. A script that dies closes its
        // output, which ends the loop at once.
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
            char c[64];
            ssize_t n = ::read(out[0], c, sizeof c);
            if (n <= 0)
                break;
            line.append(c, static_cast<size_t>(n));
        }
        ::close(out[0]);
        // "40213\n" gives 40213, while an empty line, from a timeout or a dead script, gives 0 and
        // so the error.
        port_ = std::atoi(line.c_str());
        if (port_ <= 0)
            error_ = "the SMTP server did not start: " + readFile(log);
    }

    ~AiosmtpdSink()
    {
        if (pid_ <= 0)
            return;
        ::close(stdin_); // the script stops its server when its input ends
        // Gives the script 100 waits of 50 ms, about five seconds, to end by itself before it is
        // told to terminate. Either way waitpid collects the child, so no zombie stays behind.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_)
                return;
            ::usleep(50000);
        }
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    const std::string& error() const { return error_; }
    std::string port() const { return std::to_string(port_); }
    // Messages count from 1 in the order they arrived: stored(1, "eml") reads 001.eml. The
    // number's format must stay the same as in the script.
    std::string stored(int n, const char* extension) const
    {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.%s", n, extension);
        return readFile(store_.file(name));
    }
    bool has(int n) const
    {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.eml", n);
        return std::filesystem::exists(store_.path() / name);
    }

private:
    // Members are destroyed after the destructor's body, so the folder is still there while the
    // server is ending.
    TempDir store_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
    std::string error_;
};

// The attachments of a stored multipart message, by file name, decoded.
inline std::map<std::string, std::string> DecodedAttachments(const std::string& stored)
{
    std::map<std::string, std::string> files;
    std::smatch m;
    // A message without a quoted boundary gives an empty map.
    if (!std::regex_search(stored, m, std::regex("boundary=\"([^\"]+)\"")))
        return files;
    const std::string boundary = "--" + m[1].str();
    std::vector<std::string> lines = crlfLines(stored);
    for (size_t i = 0; i < lines.size(); ++i) {
        // With the boundary b1 a part starts at "--b1". The closing "--b1--" is not equal to it
        // and starts none, but it does end the last part, as the body loop compares only the
        // beginning of the line.
        if (lines[i] != boundary)
            continue;
        std::string name, body;
        size_t j = i + 1;
        for (; j < lines.size() && !lines[j].empty(); ++j)
            if (std::regex_search(lines[j], m, std::regex("^Content-Disposition: attachment; filename=\"(.*)\"$")))
                name = m[1];
        // The step before the loop passes the empty line after the headers. The lines are joined
        // without their ends into one base64 text.
        for (++j; j < lines.size() && lines[j].rfind(boundary, 0) != 0; ++j)
            body += lines[j];
        // Parts without an attachment's name, such as the message text, are left out. Of two
        // attachments with the same name the later one stays.
        if (!name.empty())
            files[name] = base64Decode(body);
    }
    return files;
}

} // namespace extlib_test
