#pragma once
// A one-connection SMTP peer on a loopback port, run in a thread, whose answers a test scripts: it shows
// how the client copes with multi-line and split replies, refusals, silence and early closing.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace extlib_test {

class ScriptedSmtpServer {
public:
    // The answer to one command line (without CR LF); the end of message data arrives as ".". Answers are
    // sent as they stand plus CR LF; kPause inside one splits it into two sends with a pause between.
    using Reply = std::function<std::string(const std::string& command)>;
    static constexpr char kPause = '\x02';
    static inline const std::string kSilence = "\x01silence"; // answer nothing, keep listening
    static inline const std::string kClose = "\x01close";     // close the connection

    // The usual answers of a willing server.
    static std::string Willing(const std::string& command)
    {
        if (command.rfind("HELO", 0) == 0)
            return "250 hello";
        if (command == "DATA")
            return "354 go ahead";
        if (command == ".")
            return "250 queued";
        if (command == "QUIT")
            return "221 bye";
        if (command == "RSET" || command.rfind("MAIL", 0) == 0 || command.rfind("RCPT", 0) == 0)
            return "250 ok";
        return "500 what?";
    }

    explicit ScriptedSmtpServer(std::string greeting = "220 ready", Reply reply = Willing)
        : greeting_(std::move(greeting)), reply_(std::move(reply))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }

    ~ScriptedSmtpServer()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    int port() const { return port_; }
    std::string portText() const { return std::to_string(port_); }

    // Command lines received, in order; the end of each message's data appears as ".".
    std::vector<std::string> commands() const
    {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    // The data of each message, as received (dot-stuffing undone, each line ending with CR LF).
    std::vector<std::string> messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    // Waits up to a few seconds for fd to become readable; false when the test is over.
    bool WaitReadable(int fd)
    {
        for (int i = 0; i < 1000 && !stop_; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0)
                return true;
        }
        return false;
    }

    bool Send(int fd, const std::string& answer)
    {
        size_t pause = answer.find(kPause);
        if (pause != std::string::npos) {
            std::string first = answer.substr(0, pause);
            ::send(fd, first.data(), first.size(), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            return Send(fd, answer.substr(pause + 1));
        }
        std::string text = answer + "\r\n";
        return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }

    // Answers; false when the connection is to end.
    bool Answer(int fd, const std::string& answer)
    {
        if (answer == kClose)
            return false;
        if (answer == kSilence)
            return true;
        return Send(fd, answer);
    }

    void Run()
    {
        if (!WaitReadable(listener_))
            return;
        int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0)
            return;
        std::string buffer;
        bool inData = false;
        bool open = Answer(fd, greeting_);
        while (open && WaitReadable(fd)) {
            char chunk[4096];
            ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                break;
            buffer.append(chunk, static_cast<size_t>(got));
            for (;;) {
                if (inData) {
                    size_t end = buffer.find("\r\n.\r\n");
                    if (end == std::string::npos)
                        break;
                    std::string data = buffer.substr(0, end + 2);
                    buffer.erase(0, end + 5);
                    // Undo the dot-stuffing as a server does.
                    std::string plain;
                    size_t pos = 0;
                    while (pos < data.size()) {
                        size_t eol = data.find("\r\n", pos) + 2;
                        std::string line = data.substr(pos, eol - pos);
                        plain += line.rfind("..", 0) == 0 ? line.substr(1) : line;
                        pos = eol;
                    }
                    {
                        std::lock_guard lock(mutex_);
                        messages_.push_back(plain);
                        commands_.push_back(".");
                    }
                    inData = false;
                    if (!(open = Answer(fd, reply_("."))))
                        break;
                    continue;
                }
                size_t eol = buffer.find("\r\n");
                if (eol == std::string::npos)
                    break;
                std::string command = buffer.substr(0, eol);
                buffer.erase(0, eol + 2);
                {
                    std::lock_guard lock(mutex_);
                    commands_.push_back(command);
                }
                std::string answer = reply_(command);
                if (command == "DATA" && answer.rfind("354", 0) == 0)
                    inData = true;
                if (!(open = Answer(fd, answer)))
                    break;
            }
        }
        ::close(fd);
    }

    std::string greeting_;
    Reply reply_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::vector<std::string> messages_;
};

} // namespace extlib_test
