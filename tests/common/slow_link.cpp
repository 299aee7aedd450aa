#include "tests/common/slow_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <utility>
#include <vector>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// What the client has sent and the server not yet taken; the link stops reading the client beyond it.
constexpr std::size_t kUpwardBytes = 256 * 1024;
// The longest the thread sleeps without looking at its stop flag and the cut.
constexpr auto kLongestSleep = std::chrono::milliseconds(100);

// The client protocol's commands whose whole payload is a text: a statement, a database to select.
constexpr char kQueryCommand = 0x03;
constexpr char kSelectDbCommand = 0x02;

// A command packet as the client sends it: its length, sequence number 0, the command and its text.
std::string CommandPacket(char Command, const std::string& Text)
{
    const std::size_t size = Text.size() + 1;
    std::string packet{char(size & 0xff), char((size >> 8) & 0xff), char((size >> 16) & 0xff), 0, Command};
    return packet + Text;
}

void SetNonBlocking(int Fd)
{
    fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
}

// A connection to the target whose receive buffer holds about one piece, set before the connect so that the
// window the server sees is small from the first byte on; -1 when the target cannot be reached.
int ConnectTarget(const std::string& Host, unsigned Port, std::size_t PieceBytes)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(Host.c_str(), std::to_string(Port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int receive = static_cast<int>(std::clamp<std::size_t>(PieceBytes, 4096, 64 * 1024));
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive);
        // A target that does not take the connection does not hold up the link's other connections for long.
        const timeval patience{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        SetNonBlocking(fd);
    }
    return fd;
}

struct Connection {
    int client = -1;
    int server = -1;
    std::string up;        // from the client, not yet sent to the server
    std::string piece;     // read from the server, waiting for its turn
    std::string out;       // the piece on its way to the client
    std::size_t outAt = 0; // how much of it has gone
    Clock::time_point nextPieceAt{};
    bool serverEnded = false;
    bool closed = false;
    bool held = false;     // nothing passes either way (Hold)
    bool answerHeld = false; // the client's bytes go on, the server's answer waits (HoldAnswerTo)
    bool endAfterAnswer = false; // the server's side ends once its answer begins to come (CloseAfterAnswerTo)
    std::string unparsed;  // the client's bytes not yet read as whole packets (for Statements)
};

// The statements among the whole packets at the front of Bytes, which are taken off it: a command packet is
// the first of its exchange (sequence number 0), and a statement's command byte is COM_QUERY.
void TakeStatements(std::string& Bytes, std::vector<std::string>& Into)
{
    constexpr unsigned char kComQuery = 0x03;
    std::size_t at = 0;
    while (Bytes.size() - at >= 4) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(Bytes[at + i]); };
        const std::size_t length = byte(0) | (byte(1) << 8) | (byte(2) << 16);
        if (Bytes.size() - at < 4 + length) break;
        if (byte(3) == 0 && length > 0 && byte(4) == kComQuery) Into.push_back(Bytes.substr(at + 5, length - 1));
        at += 4 + length;
    }
    Bytes.erase(0, at);
}

} // namespace

SlowLink::SlowLink(std::string TargetHost, unsigned TargetPort, Pace Pace, unsigned ListenPort)
    : targetHost_(std::move(TargetHost)), targetPort_(TargetPort), pace_(Pace)
{
    if (pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) return;
    const int on = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<uint16_t>(ListenPort));
    socklen_t size = sizeof at;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listenFd_, 64) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
        close(listenFd_);
        listenFd_ = -1;
        return;
    }
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { serve(); });
}

SlowLink::~SlowLink()
{
    stopping_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) close(listenFd_);
    for (int fd : wakeFds_)
        if (fd >= 0) close(fd);
}

void SlowLink::SetPace(Pace Pace)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pace_ = Pace;
    }
    wake();
}

SlowLink::Pace SlowLink::CurrentPace() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pace_;
}

void SlowLink::CutAt(std::chrono::steady_clock::time_point When)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cutAt_ = When;
    }
    wake();
}

void SlowLink::CutAfter(double Seconds)
{
    CutAt(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Seconds)));
}

void SlowLink::Hold(bool NewOnesToo)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++holdSerial_;
        holding_ = true;
        holdNewOnes_ = NewOnesToo;
    }
    wake();
}

void SlowLink::HoldAnswerTo(std::string Sql)
{
    std::lock_guard<std::mutex> lock(mutex_);
    holdAnswerTo_ = std::move(Sql);
}

void SlowLink::HoldConnectionsAfter(int Count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    holdAfter_ = Count;
}

void SlowLink::SendInstead(std::string Sql, std::string Instead)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sendInsteadOf_ = std::move(Sql);
    sendInstead_ = std::move(Instead);
}

void SlowLink::CloseAfterAnswerTo(std::string Sql)
{
    std::lock_guard<std::mutex> lock(mutex_);
    closeAfterAnswerTo_ = std::move(Sql);
}

void SlowLink::Release()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        releaseLocked();
    }
    wake();
}

void SlowLink::releaseLocked()
{
    holdAfter_ = -1;
    ++holdSerial_;
    holding_ = false;
    holdNewOnes_ = false;
    holdAnswerTo_.clear();
    releaseAt_ = {};
}

void SlowLink::ReleaseAt(std::chrono::steady_clock::time_point When)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        releaseAt_ = When;
    }
    wake();
}

void SlowLink::ReleaseAfter(double Seconds)
{
    ReleaseAt(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Seconds)));
}

std::vector<std::string> SlowLink::Statements() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return statements_;
}

void SlowLink::CutHeld()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++cutHeldSerial_;
    }
    wake();
}

void SlowLink::wake()
{
    if (wakeFds_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(wakeFds_[1], &byte, 1);
    }
}

void SlowLink::serve()
{
    std::list<Connection> connections;
    const auto closeBoth = [this](Connection& c) {
        if (c.closed) return;
        c.closed = true;
        close(c.client);
        if (c.server >= 0) close(c.server);
        --open_;
    };

    int holdSeen = 0;
    int cutHeldSeen = 0;
    bool holding = false;
    bool holdNewOnes = false;
    while (!stopping_) {
        Pace pace;
        Clock::time_point cutAt;
        Clock::time_point releaseAt;
        bool cutHeld = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (releaseAt_ != Clock::time_point{} && Clock::now() >= releaseAt_) releaseLocked();
            releaseAt = releaseAt_;
            pace = pace_;
            cutAt = cutAt_;
            cutHeld = std::exchange(cutHeldSeen, cutHeldSerial_) != cutHeldSerial_;
            if (holdSerial_ != holdSeen) {
                holdSeen = holdSerial_;
                holding = holding_;
                holdNewOnes = holdNewOnes_;
                for (Connection& c : connections) {
                    c.held = holding;
                    c.answerHeld = false;
                }
            }
        }
        pace.PieceBytes = std::max<std::size_t>(pace.PieceBytes, 1);
        const auto pause = std::chrono::milliseconds(std::max(pace.PauseMs, 0));
        Clock::time_point now = Clock::now();

        if (cutAt != Clock::time_point{} && now >= cutAt) {
            for (Connection& c : connections) {
                if (!c.closed) ++cut_;
                closeBoth(c);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (cutAt_ == cutAt) cutAt_ = {};
            cutAt = {};
        }

        if (cutHeld)
            for (Connection& c : connections)
                if (c.answerHeld && !c.closed) {
                    ++cut_;
                    closeBoth(c);
                }

        // The next piece of each connection whose turn has come; what can be written goes at once.
        for (Connection& c : connections) {
            if (c.closed || c.held || c.answerHeld) continue;
            if (c.out.empty() && !c.piece.empty() && now >= c.nextPieceAt) {
                c.out.swap(c.piece);
                c.outAt = 0;
                // Keep the cadence when the thread woke a little late; begin anew after a quiet spell.
                c.nextPieceAt = now - c.nextPieceAt > pause ? now + pause : c.nextPieceAt + pause;
            }
            while (c.outAt < c.out.size()) {
                const ssize_t n = send(c.client, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL);
                if (n <= 0) {
                    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
                    closeBoth(c);
                    break;
                }
                c.outAt += static_cast<std::size_t>(n);
                toClients_ += n;
            }
            if (!c.closed && c.outAt >= c.out.size()) {
                c.out.clear();
                c.outAt = 0;
            }
            // A server that has ended and whose every byte has gone on: the client's side ends too.
            if (!c.closed && c.serverEnded && c.piece.empty() && c.out.empty()) closeBoth(c);
        }
        connections.remove_if([](const Connection& c) { return c.closed; });

        // What to wait for, and how long.
        std::vector<pollfd> fds;
        fds.push_back({wakeFds_[0], POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        Clock::time_point until = now + kLongestSleep;
        if (cutAt != Clock::time_point{}) until = std::min(until, cutAt);
        if (releaseAt != Clock::time_point{}) until = std::min(until, releaseAt);
        for (Connection& c : connections) {
            short clientEvents = 0;
            if (c.up.size() < kUpwardBytes) clientEvents |= POLLIN;
            if (!c.out.empty() && !c.held && !c.answerHeld) clientEvents |= POLLOUT;
            fds.push_back({c.client, clientEvents, 0});
            short serverEvents = 0;
            if (!c.serverEnded && c.piece.size() < pace.PieceBytes && !c.held && !c.answerHeld)
                serverEvents |= POLLIN;
            if (!c.up.empty() && !c.held) serverEvents |= POLLOUT;
            fds.push_back({c.serverEnded && c.up.empty() ? -1 : c.server, serverEvents, 0});
            if (c.out.empty() && !c.piece.empty() && !c.held && !c.answerHeld)
                until = std::min(until, c.nextPieceAt);
        }
        const auto wait = std::max(Clock::duration::zero(), until - now);
        timespec timeout{};
        timeout.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
        timeout.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count() % 1000000000;
        if (ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0 && errno != EINTR) break;

        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (read(wakeFds_[0], drain, sizeof drain) > 0) {
            }
        }

        std::size_t i = 2;
        for (Connection& c : connections) {
            const short clientReady = fds[i++].revents;
            const short serverReady = fds[i++].revents;
            if (c.closed) continue;
            // The client's bytes: on to the server at once.
            if (clientReady & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[16384];
                const std::size_t room = std::min(sizeof buffer, kUpwardBytes - c.up.size());
                const ssize_t n = room > 0 ? recv(c.client, buffer, room, 0) : -1;
                if (n > 0) {
                    c.up.append(buffer, static_cast<std::size_t>(n));
                    c.unparsed.append(buffer, static_cast<std::size_t>(n));
                    std::lock_guard<std::mutex> lock(mutex_);
                    TakeStatements(c.unparsed, statements_);
                    if (!closeAfterAnswerTo_.empty() && c.up.find(closeAfterAnswerTo_) != std::string::npos) {
                        closeAfterAnswerTo_.clear();
                        c.endAfterAnswer = true;
                    }
                    if (!holdAnswerTo_.empty() && c.up.find(holdAnswerTo_) != std::string::npos) {
                        holdAnswerTo_.clear();
                        c.answerHeld = true;
                    }
                    // Only a whole command matches: the log-in's packet, which names the database too, never
                    // does.
                    for (const char command : {kQueryCommand, kSelectDbCommand}) {
                        if (sendInsteadOf_.empty()) break;
                        const std::string asked = CommandPacket(command, sendInsteadOf_);
                        if (const std::size_t at = c.up.find(asked); at != std::string::npos) {
                            c.up.replace(at, asked.size(), CommandPacket(command, sendInstead_));
                            sendInsteadOf_.clear();
                        }
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    // The client closed or dropped its side: the server's side goes with it.
                    closeBoth(c);
                    continue;
                }
            }
            if (c.held) continue;
            if (!c.up.empty() && (serverReady & (POLLOUT | POLLERR | POLLHUP))) {
                const ssize_t n = send(c.server, c.up.data(), c.up.size(), MSG_NOSIGNAL);
                if (n > 0)
                    c.up.erase(0, static_cast<std::size_t>(n));
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    closeBoth(c);
                    continue;
                }
            }
            // The server's answer: read no further ahead than one piece.
            if (!c.answerHeld && !c.serverEnded && c.piece.size() < pace.PieceBytes &&
                (serverReady & (POLLIN | POLLHUP | POLLERR))) {
                std::string& piece = c.piece;
                const std::size_t had = piece.size();
                piece.resize(pace.PieceBytes);
                const ssize_t n = recv(c.server, piece.data() + had, pace.PieceBytes - had, 0);
                piece.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
                if (n == 0) {
                    c.serverEnded = true;
                } else if (n > 0 && c.endAfterAnswer && c.up.empty()) {
                    // the server's session ends with this answer
                    shutdown(c.server, SHUT_RDWR);
                    c.serverEnded = true;
                }
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    closeBoth(c);
            }
        }
        connections.remove_if([](const Connection& c) { return c.closed; });

        if (fds[1].revents & POLLIN) {
            for (;;) {
                const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client < 0) break;
                ++accepted_;
                const int server = ConnectTarget(targetHost_, targetPort_, pace.PieceBytes);
                if (server < 0) {
                    close(client);
                    continue;
                }
                const int on = 1;
                setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                Connection c;
                c.client = client;
                c.server = server;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    c.held = (holding && holdNewOnes) || (holdAfter_ >= 0 && accepted_ > holdAfter_);
                }
                connections.push_back(std::move(c));
                ++open_;
            }
        }
    }
    for (Connection& c : connections) closeBoth(c);
}

} // namespace testing_support
