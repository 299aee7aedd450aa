#pragma once
// TKivSMTP: the mail sender. It connects to an SMTP server over TCP, greets it, sends one TKivMsg as one
// SMTP transaction per recipient list (To, CC, BCC) and says goodbye. It runs on the GUI thread: every
// wait pumps the application's events (message_pump.h), so that a Cancel button can call Abort.
// Connecting and every wait for a reply or for sending are bounded by TimeOut; a closed or failing
// connection, a time-out and Abort end the wait as a failure.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/string_list.h"

class TKivMsg;

// The connection as the socket events show it.
class TCustomWinSocket : public TObject {
public:
    std::string RemoteHost;    // the name that is looked up; empty when an address was given
    std::string RemoteAddress; // the dotted address; empty when a name was given
    int RemotePort = 0;
    int SocketHandle = -1;     // -1 while not open
};

using TSocketNotifyEvent = std::function<void(TObject* Sender, TCustomWinSocket* Socket)>;
using TOnError = std::function<void(TObject* Sender, int Error, const std::string& Msg)>;
using TOnSendProgressEvent = std::function<void(TObject* Sender, uint16_t Percent)>;
using TToFromSocketEvent = std::function<void(TObject* Sender, const std::string& s)>;

// Results of SendToList.
enum : int {
    smtpSent = 1,           // sent, or the list was empty
    smtpAborted = 0,        // Abort while the message lines were sent
    smtpMailFromFailed = -1,
    smtpRcptToFailed = -2,
    smtpDataFailed = -3,
    smtpEndOfDataFailed = -4,
    smtpRsetFailed = -5,
    smtpLineFailed = -6,
};

// Texts of failures that have no server reply; they become ReplyText and reach OnError with code 0.
extern const char* const SmtpConnectionClosed;
extern const char* const SmtpTimedOut;
extern const char* const SmtpCancelled;

class TKivSMTP : public TComponent {
public:
    explicit TKivSMTP(TComponent* AOwner = nullptr);
    ~TKivSMTP() override; // closes an open connection without goodbye

    std::string Port = "25";     // decimal; anything else means 25
    std::string Host;            // name or dotted address
    bool LocalizedDates = false; // stored only
    uint32_t TimeOut = 60000;    // milliseconds for connecting and for each reply or send; 0: no limit
    uint16_t SendProgressStep = 10;

    TNotifyEvent OnConnect;
    TNotifyEvent OnQuit;
    TNotifyEvent OnBeforeSend;
    TNotifyEvent OnAfterSend;
    TOnError OnError;
    TOnSendProgressEvent OnSendProgress;
    TSocketNotifyEvent OnLookup;
    TSocketNotifyEvent OnConnecting;
    TToFromSocketEvent OnSendTextToSocket;
    TToFromSocketEvent OnReceiveTextFromSocket;

    // Opens the connection and greets the server (220, then HELO answered by 250). On failure Failed is
    // true afterwards and ReplyText says why; nothing is raised.
    void Connect();
    // Sends Msg to all its recipients (building its raw lines when they are empty). Raises Exception
    // "Not connected.", "\"From\" field not specified." or "\"SendTo\" field not specified." when those
    // preconditions fail. True only when every transaction was accepted; a failed one ends the connection
    // (Fail) and gives false with the error in ReplyText. False without sending when aborted.
    bool SendMessage(TKivMsg& Msg);
    // Says goodbye (QUIT, expecting 221) and closes; only closes when aborted; nothing when not connected.
    void Quit();
    // Asks the running operation to stop: the line loop stops after the current line, and a wait for the
    // server ends as a failure. Stays in force until the next successful greeting.
    void Abort();

    // One transaction: envelope, DATA, the lines, end of data, RSET. Returns a code of the table above.
    int SendToList(const std::string& From, const TStrings& Recipients, const TStrings& Lines);
    // Reads one complete reply (continuation lines "xyz-" skipped) and returns its last line; sets
    // ReplyCode and ReplyText. On a closed connection, a time-out or Abort returns "" with ReplyCode ""
    // and the reason in ReplyText.
    std::string ReadReply();
    // Sends Text as it stands; false (reason in ReplyText) when the connection is gone or the send fails.
    bool SendText(const std::string& Text);
    // Marks the failure, closes the connection and calls OnError with the reply code (0 when it is not a
    // number) and ReplyText.
    void Fail();

    bool Failed() const { return FFailed; }
    bool Connected() const { return FConnected; }
    bool Aborted() const { return FAborted; }
    const std::string& ReplyCode() const { return FReplyCode; }
    const std::string& ReplyText() const { return FReplyText; }
    uint16_t Progress() const { return FProgress; }
    const TCustomWinSocket& Socket() const { return *FSocket; }

private:
    enum class TWait { Ready, TimedOut, Cancelled, Failed };
    using TClock = std::chrono::steady_clock;

    TClock::time_point Deadline() const;
    TWait WaitSocket(short Events, TClock::time_point Deadline);
    bool OpenSocket(int PortNumber);
    void CloseSocket();
    void SetReply(const std::string& Line);
    void SetFailure(const std::string& Reason);
    // The failure a wait that did not become ready stands for; a failed wait reads errno.
    void SetWaitFailure(TWait Wait);
    bool Expect(const std::string& Command, const char* Code);

    std::unique_ptr<TCustomWinSocket> FSocket;
    std::string FIncoming;        // received bytes not yet taken as reply lines
    bool FFailed = false;
    bool FConnected = false;
    bool FAborted = false;
    bool FCancelWait = false;     // Abort's request to end the current wait; reset when connecting
    bool FBroken = false;         // the connection failed; further waits fail at once
    std::string FReplyCode;
    std::string FReplyText;
    uint16_t FProgress = 0;
};

// i * 100 / Count rounded to the nearest integer, halves to the even neighbour.
uint16_t SmtpProgressPercent(int Index, int Count);
