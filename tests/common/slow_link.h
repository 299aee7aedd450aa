#pragma once
// A slow network between the program and a server, for tests and for trying the windows by hand: listens on
// 127.0.0.1 and forwards every connection it accepts to a target host and port. What the client sends goes on
// at once; the server's answer goes on in pieces of at most PieceBytes every PauseMs milliseconds, and the link
// reads from the server no faster (its socket towards the server has a small receive buffer), so that the
// server waits on the link as it would on a slow network. A client that closes its side closes the server's at
// once; a server that closes its side has what it sent passed on, at the pace, before the client's side
// closes.
//
// One thread of its own serves every connection with poll(); it touches no connection of the program and makes
// no call of the client library. Every member may be called from any thread.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class SlowLink {
public:
    struct Pace {
        std::size_t PieceBytes = 4096; // the most the server's answer moves on at a time
        int PauseMs = 2;               // between two pieces
    };

    // Listens on 127.0.0.1:ListenPort (0: a free port the system picks) and starts serving. A link that
    // cannot listen has Port() 0; a target that cannot be reached closes each client at once.
    SlowLink(std::string TargetHost, unsigned TargetPort, Pace Pace, unsigned ListenPort = 0);
    // Closes the listening socket and every connection, and ends the thread (within a few milliseconds).
    ~SlowLink();
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;

    // Where the link listens; 0 when it could not.
    unsigned Port() const { return port_; }

    // The pace of the pieces from now on, for every connection.
    void SetPace(Pace Pace);
    Pace CurrentPace() const;

    // From now on nothing more passes on the connections open now, either way, as if their server had frozen
    // (what the client sends waits in the link, what the server sent waits too); with NewOnesToo, connections
    // accepted later are held from the start as well (their server's greeting never comes), otherwise they are
    // served as ever. Release lets everything go on at the pace.
    void Hold(bool NewOnesToo = true);
    // The next statement whose text holds Sql goes to the server, and from then on nothing more passes to
    // its client, as if the server had frozen while it ran it. Release lets it go on.
    void HoldAnswerTo(std::string Sql);
    // Connections accepted once the link has accepted Count in all are held from the start, as Hold's new
    // ones are (their server's greeting never comes), while those open now and the next ones up to Count go
    // on: a command's later log-in is held, its first one served. Release ends it.
    void HoldConnectionsAfter(int Count);
    // The next command whose whole text is Sql (a statement, or the database a selection names) reaches the
    // server as Instead, as if the server had been asked that: a statement without a result set in place of
    // a list is a server that answers what the program did not ask for. Met once; Release does not end it.
    void SendInstead(std::string Sql, std::string Instead);
    void Release();
    // The next statement whose text holds Sql goes to the server, and once the first bytes of its answer have
    // come back, the server's side of that connection closes and the client's follows when they have gone on:
    // a server that answered (with an error, say) and ended the session. Met once.
    void CloseAfterAnswerTo(std::string Sql);
    // Release at When, as the link's own thread keeps time (a later call replaces an earlier one; a time point
    // of zero cancels it): an answer held through the user's Stop arrives a moment after it, as one already
    // on its way over a slow network would.
    void ReleaseAt(std::chrono::steady_clock::time_point When);
    void ReleaseAfter(double Seconds);
    // Closes, both sides, the connection whose answer HoldAnswerTo holds now, as a network that broke while
    // the server ran the statement (the server has it; its client never hears the answer).
    void CutHeld();

    // Closes every connection open now, both sides, at When (a later call replaces an earlier one;
    // a time point of zero cancels it). Connections accepted after the cut are served as ever. A test arms
    // it as a bound on how long a command that is not stopped can go on.
    void CutAt(std::chrono::steady_clock::time_point When);
    void CutAfter(double Seconds);

    // The text of every statement the clients have sent through the link so far, in the order it came, on
    // whichever connection (a stop's KILL QUERY among them): what reaches the server.
    std::vector<std::string> Statements() const;

    // How many connections the link has accepted so far, and how many of them are open now.
    int Accepted() const { return accepted_; }
    int Open() const { return open_; }
    // How many connections a cut has closed so far.
    int Cut() const { return cut_; }
    // The bytes of the servers' answers passed on to the clients so far.
    long long BytesToClients() const { return toClients_; }

private:
    void serve();
    void releaseLocked(); // Release's work, with mutex_ held
    void wake();

    std::string targetHost_;
    unsigned targetPort_;
    unsigned port_ = 0;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};

    mutable std::mutex mutex_;
    Pace pace_;
    std::chrono::steady_clock::time_point cutAt_{};
    std::chrono::steady_clock::time_point releaseAt_{};
    // Hold and Release: how many were asked for, and what the last one asked.
    int holdSerial_ = 0;
    bool holding_ = false;
    bool holdNewOnes_ = false;
    std::string holdAnswerTo_; // the statement whose answer is held; "" once met
    int cutHeldSerial_ = 0;    // CutHeld calls so far
    int holdAfter_ = -1;       // HoldConnectionsAfter's count; -1 when none
    std::string sendInsteadOf_, sendInstead_; // SendInstead's texts; "" once met
    std::string closeAfterAnswerTo_;          // CloseAfterAnswerTo's text; "" once met

    std::vector<std::string> statements_;

    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> open_{0};
    std::atomic<int> cut_{0};
    std::atomic<long long> toClients_{0};
    std::thread thread_;
};

// A server's connection parameters with Link in between: its host and port stand for the server's.
template <class TParams>
TParams Through(const SlowLink& Link, TParams Server)
{
    Server.host = "127.0.0.1";
    Server.port = Link.Port();
    return Server;
}

} // namespace testing_support
