/*
 * Drives a line-based SMTP dialogue over a non-blocking TCP socket while the application's events
 * keep running. Connect opens the socket through OpenSocket and exchanges greetings, SendMessage
 * runs SendToList for the To, CC and BCC lists, and Quit ends the session. Commands go through
 * Expect, which pairs SendText with ReadReply; blocked I/O ends up in WaitSocket, where events are
 * pumped and Abort is noticed. Failures are recorded in FReplyCode, FReplyText and the sticky
 * FBroken, then Fail closes the socket and reports them. SendMessage needs an earlier successful
 * Connect, which sets FConnected and clears the failure flags.
 */
#include "extlib/mail/kiv_smtp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "extlib/mail/kiv_msg.h"
#include "extlib/mail/mime_utils.h"
#include "extlib/message_pump.h"
#include "platform/core/date_time.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

const char* const SmtpConnectionClosed = "Connection closed by the server.";
const char* const SmtpTimedOut = "No answer from the server in time.";
const char* const SmtpCancelled = "Cancelled.";

namespace {

constexpr int kDefaultPort = 25;
constexpr int kReceiveSize = 1024;
// Longest single poll, so events are still pumped about every 20 ms while the server is silent.
constexpr int kPollSliceMs = 20;
constexpr char kNotConnected[] = "Not connected.";
constexpr char kFromMissing[] = "\"From\" field not specified.";
constexpr char kSendToMissing[] = "\"SendTo\" field not specified.";
constexpr char kCrLf[] = "\r\n";

// What a failed socket call left in errno, as a reply text.
std::string ConnectionErrorText()
{
    // Reads errno, so it has to run before another library call can overwrite it.
    return std::string("Connection error: ") + std::strerror(errno);
}

int PortNumber(const std::string& text)
{
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number from 1 to 65535: "587" gives 587, while "", "25x" and
    // "70000" give 25.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535)
        return kDefaultPort;
    return value;
}

// A reply line ends the reply when its code stands alone or is followed by a blank ("250-" continues).
bool IsFinalReplyLine(const std::string& line)
{
    // A line shorter than three characters is not final either, so ReadReply goes on reading after
    // it.
    return line.size() == 3 || (line.size() >= 4 && line[3] == ' ');
}

// An envelope address is one command argument: a line break in it would start a command of its own.
std::string EnvelopeAddress(std::string address)
{
    for (char& c : address)
        if (c == '\r' || c == '\n')
            c = ' ';
    return address;
}

std::string LocalHostName()
{
    char name[256] = {};
    // The last byte of name is held back and stays zero, because gethostname need not terminate a
    // truncated name.
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "localhost";
    std::string s = name;
    // SMTP writes an address used in place of a host name in square brackets.
    return IsDottedQuad(s) ? "[" + s + "]" : s;
}

} // namespace

uint16_t SmtpProgressPercent(int Index, int Count)
{
    if (Count <= 0)
        return 100;
    // Widened before multiplying, since Index * 100 can overflow an int.
    int64_t numerator = int64_t(Index) * 100;
    int64_t q = numerator / Count;
    int64_t twiceRemainder = 2 * (numerator % Count);
    // Rounds up past the half, and at exactly half only when q is odd: 1 of 8 is 12.5 and stays
    // 12, 3 of 8 is 37.5 and becomes 38.
    if (twiceRemainder > Count || (twiceRemainder == Count && q % 2 == 1))
        ++q;
    return static_cast<uint16_t>(q);
}

TKivSMTP::TKivSMTP(TComponent* AOwner) : TComponent(AOwner), FSocket(std::make_unique<TCustomWinSocket>()) {}

TKivSMTP::~TKivSMTP()
{
    // Closes the handle directly rather than through CloseSocket, so OnQuit is not called during
    // destruction.
    if (FSocket->SocketHandle >= 0)
        ::close(FSocket->SocketHandle);
}

TKivSMTP::TClock::time_point TKivSMTP::Deadline() const
{
    // The largest time point is never reached, so WaitSocket needs no special case for "no limit".
    if (TimeOut == 0)
        return TClock::time_point::max();
    return TClock::now() + std::chrono::milliseconds(TimeOut);
}

TKivSMTP::TWait TKivSMTP::WaitSocket(short Events, TClock::time_point Deadline)
{
    for (;;) {
        // Pumping comes before the flag test, so an Abort called from an event handler is seen in
        // the same round.
        KivProcessMessages();
        if (FCancelWait)
            return TWait::Cancelled;
        auto now = TClock::now();
        if (now >= Deadline)
            return TWait::TimedOut;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - now).count();
        pollfd p{FSocket->SocketHandle, Events, 0};
        // The remaining time is cut to whole milliseconds; adding 1 keeps the last fraction from
        // becoming a busy loop of zero-length polls. The minimum is taken in 64 bits, so an
        // unlimited deadline still fits poll's int argument.
        int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left + 1, kPollSliceMs)));
        if (r > 0)
            return TWait::Ready; // also on an error or hang-up: the next call reports it
        if (r < 0 && errno != EINTR)
            return TWait::Failed;
    }
}

void TKivSMTP::SetReply(const std::string& Line)
{
    // "250 OK" gives code "250" and text "OK", the text being cut to 64 characters before
    // trimming. Each line of a reply overwrites the one before, so the final line's values remain.
    FReplyCode = Trim(Line.substr(0, 3));
    FReplyText = Line.size() > 3 ? Trim(Line.substr(3, 64)) : std::string();
}

void TKivSMTP::SetFailure(const std::string& Reason)
{
    // Makes later SendText and ReadReply calls fail at once and keep this reason, until Connect
    // clears the flag.
    FBroken = true;
    FReplyCode.clear();
    FReplyText = Reason;
}

void TKivSMTP::SetWaitFailure(TWait Wait)
{
    SetFailure(Wait == TWait::Cancelled ? SmtpCancelled
               : Wait == TWait::TimedOut ? SmtpTimedOut
                                         : ConnectionErrorText());
}

bool TKivSMTP::OpenSocket(int Port_)
{
    FSocket->RemotePort = Port_;
    if (IsDottedQuad(Host)) {
        FSocket->RemoteAddress = Host;
        FSocket->RemoteHost.clear();
    } else {
        FSocket->RemoteHost = Host;
        FSocket->RemoteAddress.clear();
        if (OnLookup)
            OnLookup(this, FSocket.get());
    }
    addrinfo hints{};
    // Evaluated after OnLookup, so an address the handler puts into RemoteAddress is used instead
    // of looking up the name.
    hints.ai_family = FSocket->RemoteAddress.empty() ? AF_UNSPEC : AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = FSocket->RemoteAddress.empty() ? 0 : AI_NUMERICHOST;
    addrinfo* found = nullptr;
    std::string service = std::to_string(Port_);
    const std::string& target = FSocket->RemoteAddress.empty() ? FSocket->RemoteHost : FSocket->RemoteAddress;
    int rc = ::getaddrinfo(target.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        SetFailure("Cannot resolve host \"" + target + "\": " + ::gai_strerror(rc));
        return false;
    }
    if (OnConnecting)
        OnConnecting(this, FSocket.get());
    // Taken after the lookup and shared by the addresses tried below, so a slow first address
    // leaves less time for the next.
    auto deadline = Deadline();
    std::string reason = "Cannot connect to \"" + target + "\"";
    bool connected = false;
    for (addrinfo* a = found; a && !connected; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // Stored before the connection is made because WaitSocket polls this handle.
        FSocket->SocketHandle = fd;
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            TWait w = WaitSocket(POLLOUT, deadline);
            if (w == TWait::Ready) {
                // Writable only means that the attempt has ended. SO_ERROR tells how, and copying
                // it to errno lets the failure branch below describe it.
                int error = 0;
                socklen_t len = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
                r = error == 0 ? 0 : -1;
                errno = error;
            } else if (w == TWait::Cancelled) {
                reason = SmtpCancelled;
                errno = 0;
            } else if (w == TWait::TimedOut) {
                reason = SmtpTimedOut;
                errno = 0;
            }
            // A cancel or time-out ends the whole attempt; other errors go on to the next address.
            if (w == TWait::Cancelled || w == TWait::TimedOut) {
                ::close(fd);
                FSocket->SocketHandle = -1;
                break;
            }
        }
        if (r == 0) {
            connected = true;
        } else {
            if (errno)
                reason = "Cannot connect to \"" + target + "\": " + std::strerror(errno);
            ::close(fd);
            FSocket->SocketHandle = -1;
        }
    }
    ::freeaddrinfo(found);
    if (!connected) {
        SetFailure(reason);
        return false;
    }
    return true;
}

void TKivSMTP::CloseSocket()
{
    if (FSocket->SocketHandle >= 0) {
        ::close(FSocket->SocketHandle);
        FSocket->SocketHandle = -1;
    }
    FIncoming.clear();
    if (FConnected) {
        // Cleared before OnQuit, so the handler sees a closed connection and a Quit called from it
        // does nothing. A connection that was never established does not fire OnQuit.
        FConnected = false;
        if (OnQuit)
            OnQuit(this);
    }
}

void TKivSMTP::Connect()
{
    if (FSocket->SocketHandle >= 0)
        CloseSocket();
    FFailed = false;
    FBroken = false;
    // An Abort left over from the previous session would otherwise cancel the first wait.
    FCancelWait = false;
    FIncoming.clear();
    if (!OpenSocket(PortNumber(Port))) {
        Fail();
        return;
    }
    FConnected = true;
    if (OnConnect)
        OnConnect(this);
    // The server speaks first in SMTP, so its 220 is read before anything is sent.
    ReadReply();
    if (FReplyCode != "220") {
        Fail();
        return;
    }
    bool greeted = Expect("HELO " + LocalHostName() + kCrLf, "250");
    FAborted = false;
    if (!greeted)
        Fail();
}

bool TKivSMTP::Expect(const std::string& Command, const char* Code)
{
    if (!SendText(Command))
        return false;
    ReadReply();
    // After a failed read the code is empty and matches no expected code.
    return FReplyCode == Code;
}

std::string TKivSMTP::ReadReply()
{
    // An already recorded failure keeps its own reason; only a socket that is simply not open gets
    // the "closed" text.
    if (FBroken || FSocket->SocketHandle < 0) {
        if (!FBroken)
            SetFailure(SmtpConnectionClosed);
        FReplyCode.clear();
        return std::string();
    }
    // One deadline covers the whole reply, however many lines or packets it takes.
    auto deadline = Deadline();
    for (;;) {
        // Take the complete lines received so far; the reply ends with its first final line.
        size_t end;
        // TCP may split or join lines. An unfinished line, even one cut between CR and LF, waits
        // in FIncoming for more data, and bytes after the final line stay there for the next call.
        while ((end = FIncoming.find(kCrLf)) != std::string::npos) {
            std::string line = FIncoming.substr(0, end);
            FIncoming.erase(0, end + 2);
            SetReply(line);
            if (IsFinalReplyLine(line)) {
                if (OnReceiveTextFromSocket)
                    OnReceiveTextFromSocket(this, line);
                return line;
            }
        }
        TWait w = WaitSocket(POLLIN, deadline);
        if (w != TWait::Ready) {
            SetWaitFailure(w);
            return std::string();
        }
        char buffer[kReceiveSize];
        ssize_t got = ::recv(FSocket->SocketHandle, buffer, sizeof buffer, 0);
        // Zero bytes mean the server closed its side. EAGAIN and EINTR are no failures and lead
        // back to the wait.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            SetFailure(got == 0 ? std::string(SmtpConnectionClosed) : ConnectionErrorText());
            return std::string();
        }
        if (got > 0)
            FIncoming.append(buffer, static_cast<size_t>(got));
        KivProcessMessages();
    }
}

bool TKivSMTP::SendText(const std::string& Text)
{
    KivProcessMessages();
    if (FBroken || FSocket->SocketHandle < 0) {
        if (!FBroken)
            SetFailure(SmtpConnectionClosed);
        return false;
    }
    auto deadline = Deadline();
    size_t sent = 0;
    while (sent < Text.size()) {
        // MSG_NOSIGNAL turns writing to a closed connection into an error code; the SIGPIPE raised
        // otherwise ends the process by default. A partial send is normal, so sent tracks the
        // rest.
        ssize_t n = ::send(FSocket->SocketHandle, Text.data() + sent, Text.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            SetFailure(ConnectionErrorText());
            return false;
        }
        // Reached only when the socket takes no more data, so text that fits goes out without a
        // look at FCancelWait.
        TWait w = WaitSocket(POLLOUT, deadline);
        if (w != TWait::Ready) {
            SetWaitFailure(w);
            return false;
        }
    }
    if (OnSendTextToSocket)
        OnSendTextToSocket(this, Text);
    return true;
}

void TKivSMTP::Fail()
{
    FFailed = true;
    // Closing first means OnQuit comes before OnError, and the error handler finds the connection
    // already closed.
    CloseSocket();
    if (OnError) {
        int code = 0;
        const char* end = FReplyCode.data() + FReplyCode.size();
        auto [stop, ec] = std::from_chars(FReplyCode.data(), end, code);
        if (ec != std::errc() || stop != end)
            code = 0; // a garbled code must not turn the error report into an error of its own
        OnError(this, code, FReplyText);
    }
}

void TKivSMTP::Abort()
{
    // Only flags are set, because this may run from an event handler inside a wait that is still
    // using the socket.
    FAborted = true;
    FCancelWait = true;
}

int TKivSMTP::SendToList(const std::string& From, const TStrings& Recipients, const TStrings& Lines)
{
    // An empty CC or BCC list must not count as a refused transaction.
    if (Recipients.Count() == 0)
        return smtpSent;
    if (!Expect("MAIL FROM:<" + EnvelopeAddress(From) + ">" + kCrLf, "250"))
        return smtpMailFromFailed;
    for (int i = 0; i < Recipients.Count(); ++i)
        if (!Expect("RCPT TO:<" + EnvelopeAddress(Recipients[i]) + ">" + kCrLf, "250"))
            return smtpRcptToFailed;
    if (!Expect(std::string("DATA") + kCrLf, "354"))
        return smtpDataFailed;
    int threshold = SendProgressStep;
    int count = Lines.Count();
    for (int i = 1; i <= count; ++i) {
        if (!SendText(Lines[i - 1] + kCrLf)) {
            FFailed = true;
            return FAborted ? smtpAborted : smtpLineFailed;
        }
        FProgress = SmtpProgressPercent(i, count);
        // The threshold rises by one step per report, not up to the current progress: with step 10
        // and three lines, 33, 67 and 100 are all reported.
        if (FProgress >= threshold) {
            if (OnSendProgress)
                OnSendProgress(this, FProgress);
            threshold += SendProgressStep;
        }
        KivProcessMessages();
        // SendText may finish without waiting, so a cancel between lines has to be checked here.
        if (FAborted) {
            // The cancel is the failure: the last reply is the server's yes to DATA, no reason to give.
            SetFailure(SmtpCancelled);
            return smtpAborted;
        }
    }
    if (!Expect(std::string(kCrLf) + "." + kCrLf, "250"))
        return smtpEndOfDataFailed;
    // Returns the session to a clean state for the next list. A refusal gives smtpRsetFailed
    // although the server has already accepted this message.
    if (!Expect(std::string("RSET") + kCrLf, "250"))
        return smtpRsetFailed;
    FProgress = 100;
    if (OnSendProgress)
        OnSendProgress(this, 100);
    return smtpSent;
}

bool TKivSMTP::SendMessage(TKivMsg& Msg)
{
    if (!FConnected)
        throw Exception(kNotConnected);
    if (Msg.From.empty())
        throw Exception(kFromMissing);
    if (Msg.SendTo.empty())
        throw Exception(kSendToMissing);
    Msg.Date = MailDate(Now());
    // Existing raw lines are kept; the date is set first so that it is in place when the mail is
    // built.
    if (Msg.RawLines().Count() == 0)
        Msg.FillRawMail();
    if (FAborted)
        return false;
    if (OnBeforeSend)
        OnBeforeSend(this);
    std::string from = CleanAddress(Msg.From, false);
    // Lists are separate transactions, so when CC fails the To recipients have already been served
    // and false does not mean that nobody got the message.
    for (const std::string* list : {&Msg.SendTo, &Msg.CC, &Msg.BCC}) {
        std::unique_ptr<TStringList> recipients = SplitAddresses(*list);
        if (SendToList(from, *recipients, Msg.RawLines()) <= 0) {
            // A refused transaction is a failure: no completed progress, no "after send", and ReplyText
            // keeps the server's answer.
            Fail();
            return false;
        }
    }
    // Still below 100 only when no list had a recipient, since a completed transaction sets it to
    // 100.
    if (FProgress < 100 && OnSendProgress)
        OnSendProgress(this, 100);
    FProgress = 100;
    if (OnAfterSend)
        OnAfterSend(this);
    return true;
}

void TKivSMTP::Quit()
{
    if (!FConnected)
        return;
    // After Abort the cancel flag is still set and would end the wait for the 221 at once, so the
    // goodbye is left out.
    if (!FAborted) {
        if (!Expect(std::string("QUIT") + kCrLf, "221")) {
            Fail();
            return;
        }
    }
    CloseSocket();
}
