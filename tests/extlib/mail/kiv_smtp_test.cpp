#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "extlib/mail/kiv_msg.h"
#include "extlib/mail/kiv_smtp.h"
#include "extlib/message_pump.h"
#include "platform/core/exceptions.h"
#include "tests/extlib/mail/scripted_smtp_server.h"

namespace {

using extlib_test::ScriptedSmtpServer;
using Commands = std::vector<std::string>;

// What the client's events reported.
struct EventLog {
    // Holds the events in the order they fired, progress and errors included, so that a test can
    // tell what came before or after a failure. The other two lists keep the values.
    std::vector<std::string> events;
    std::vector<uint16_t> progress;
    std::vector<std::pair<int, std::string>> errors;

    // The handlers capture this log by pointer, so a copy of it would stay as it was while they
    // went on filling the original.
    void Attach(TKivSMTP& smtp)
    {
        smtp.OnConnect = [this](TObject*) { events.push_back("connect"); };
        smtp.OnQuit = [this](TObject*) { events.push_back("quit"); };
        smtp.OnBeforeSend = [this](TObject*) { events.push_back("before"); };
        smtp.OnAfterSend = [this](TObject*) { events.push_back("after"); };
        smtp.OnSendProgress = [this](TObject*, uint16_t p) {
            progress.push_back(p);
            events.push_back("progress " + std::to_string(p));
        };
        smtp.OnError = [this](TObject*, int code, const std::string& text) {
            errors.emplace_back(code, text);
            events.push_back("error");
        };
    }
};

// Pumping stays off after each test, whatever it set.
class SmtpTest : public ::testing::Test {
protected:
    // The pump is set outside the client and outlives the test body. A pump lambda that refers to
    // locals of that body would run on variables that are gone if it stayed in place.
    void TearDown() override { SetMessagePump({}); }

    static void Fill(TKivMsg& msg)
    {
        msg.From = "Joe <joe@example.org>";
        msg.SendTo = "ann@example.org, \"Bob\" <Bob@Example.org>";
        msg.Subject = "Report";
        msg.Text().SetText("first\r\n.\r\nlast\r\n");
    }

    // The client greets with the machine's own name, so the expected command is built from
    // gethostname. Passing one byte less than the buffer holds keeps the last zero in place, so a
    // name that is cut short still ends.
    static std::string Helo()
    {
        char name[256] = {};
        ::gethostname(name, sizeof name - 1);
        return std::string("HELO ") + name;
    }
};

// Halves go to the even neighbour: 1 of 200 is 0.5 and gives 0, 3 of 200 is 1.5 and gives 2, and 5
// of 200 is 2.5 and also gives 2. Rounding halves up would fail on 1 and 5 of 200 and on 1 of 8,
// where 12.5 has to give 12.
TEST(SmtpProgressPercent, RoundsHalvesToEven)
{
    struct Row {
        int index, count;
        uint16_t percent;
    } rows[] = {{1, 200, 0}, {2, 200, 1}, {3, 200, 2}, {5, 200, 2}, {7, 200, 4}, {200, 200, 100},
                {1, 3, 33},  {2, 3, 67},  {1, 8, 12},  {3, 8, 38},  {1, 1, 100}};
    for (const Row& row : rows)
        EXPECT_EQ(SmtpProgressPercent(row.index, row.count), row.percent) << row.index << "/" << row.count;
}

TEST_F(SmtpTest, OneTransactionPerRecipientListEmptyListsSkipped)
{
    // The greeting and the HELO answer both span two lines; a hyphen after the code means that
    // more lines follow. The code and text the client keeps must come from the last line, here 250
    // and "HELPme please".
    ScriptedSmtpServer server("220-mail.example.org first line\r\n220 ready", [](const std::string& c) {
        // With position 0, rfind can match at the start alone, so this is a prefix test.
        if (c.rfind("HELO", 0) == 0)
            return std::string("250-mail.example.org\r\n250 HELPme please");
        return ScriptedSmtpServer::Willing(c);
    });
    TKivSMTP smtp;
    EventLog log;
    log.Attach(smtp);
    smtp.Host = "127.0.0.1";
    smtp.Port = server.portText();
    smtp.Connect();
    ASSERT_FALSE(smtp.Failed()) << smtp.ReplyText();
    EXPECT_TRUE(smtp.Connected());
    EXPECT_EQ(smtp.ReplyCode(), "250");
    EXPECT_EQ(smtp.ReplyText(), "HELPme please");

    TKivMsg msg;
    Fill(msg);
    // The comment in parentheses has to be gone by the time the address reaches RCPT.
    msg.BCC = "(hidden) carl@example.org";
    ASSERT_TRUE(smtp.SendMessage(msg));
    // Fill sets no date, so SendMessage must have supplied it.
    EXPECT_FALSE(msg.Date.empty());
    smtp.Quit();
    EXPECT_FALSE(smtp.Connected());
    EXPECT_FALSE(smtp.Failed());
    EXPECT_EQ(smtp.ReplyText(), "bye");

    // To and BCC each get a transaction; the empty CC none.
    Commands expected = {Helo(),
                         "MAIL FROM:<joe@example.org>", "RCPT TO:<ann@example.org>", "RCPT TO:<bob@example.org>",
                         "DATA", ".", "RSET",
                         "MAIL FROM:<joe@example.org>", "RCPT TO:<carl@example.org>", "DATA", ".", "RSET",
                         "QUIT"};
    EXPECT_EQ(server.commands(), expected);
    std::string data; // as the server stores it, with the doubled dots undone
    for (int i = 0; i < msg.RawLines().Count(); ++i) {
        std::string line = msg.RawLines()[i];
        // RawLines holds the text with leading dots already doubled: the "." line is kept there as
        // "..", and taking one dot off gives what the server stores.
        data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
    }
    data += "\r\n"; // the end of data starts with its own line break
    ASSERT_EQ(server.messages().size(), 2u);
    EXPECT_EQ(server.messages()[0], data);
    EXPECT_EQ(server.messages()[1], data);
    EXPECT_NE(data.find("\r\n.\r\n"), std::string::npos) << "the \".\" line arrives as it was written";
    // The number of progress events varies with the message's line count and the step, so they are
    // taken out before the order of the others is compared. "before" and "after" come once for the
    // whole message, although it takes two transactions.
    log.events.erase(std::remove_if(log.events.begin(), log.events.end(),
                                    [](const std::string& e) { return e.rfind("progress", 0) == 0; }),
                     log.events.end());
    EXPECT_EQ(log.events, (std::vector<std::string>{"connect", "before", "after", "quit"}));
    EXPECT_TRUE(log.errors.empty());
    ASSERT_FALSE(log.progress.empty());
    EXPECT_EQ(log.progress.back(), 100);
}

TEST_F(SmtpTest, RepliesSplitAcrossReceivesAreReadToTheFinalLine)
{
    // kPause marks where the server splits its answer. The cuts fall inside a word and inside a
    // code, as in 25 and 0-two, so the client cannot tell from a single receive whether a line is
    // the last one.
    std::string p(1, ScriptedSmtpServer::kPause);
    ScriptedSmtpServer server("22" + p + "0 rea" + p + "dy", [p](const std::string& c) {
        if (c.rfind("HELO", 0) == 0)
            return "250-one\r\n25" + p + "0-two\r\n250 th" + p + "ree";
        return ScriptedSmtpServer::Willing(c);
    });
    TKivSMTP smtp;
    std::vector<std::string> received;
    smtp.OnReceiveTextFromSocket = [&](TObject*, const std::string& s) { received.push_back(s); };
    smtp.Host = "127.0.0.1";
    smtp.Port = server.portText();
    smtp.Connect();
    ASSERT_FALSE(smtp.Failed()) << smtp.ReplyText();
    EXPECT_EQ(smtp.ReplyText(), "three");
    // The event gives the final line of an answer, joined together and without its line break; the
    // 250-one and 250-two lines do not show up.
    EXPECT_EQ(received, (std::vector<std::string>{"220 ready", "250 three"}));
    smtp.Quit();
}

TEST_F(SmtpTest, ProgressStepsUpTo100ThenOnceMore)
{
    ScriptedSmtpServer server;
    TKivSMTP smtp;
    EventLog log;
    log.Attach(smtp);
    smtp.SendProgressStep = 2;
    smtp.Host = "127.0.0.1";
    smtp.Port = server.portText();
    smtp.Connect();
    ASSERT_FALSE(smtp.Failed()) << smtp.ReplyText();
    TStringList recipients, lines;
    recipients.Add("ann@example.org");
    for (int i = 0; i < 200; ++i)
        lines.Add("line " + std::to_string(i));
    EXPECT_EQ(smtp.SendToList("joe@example.org", recipients, lines), smtpSent);
    std::vector<uint16_t> expected;
    for (int p = 2; p <= 100; p += 2)
        expected.push_back(static_cast<uint16_t>(p));
    expected.push_back(100);
    EXPECT_EQ(log.progress, expected);

    // An empty recipient list counts as sent without a transaction: the result is smtpSent, and
    // the server still holds just the one message.
    TStringList none;
    EXPECT_EQ(smtp.SendToList("joe@example.org", none, lines), smtpSent);
    smtp.Quit();
    EXPECT_EQ(server.messages().size(), 1u);
}

// A refused or broken transaction is a failure: false, the connection ended, no completed progress, no
// "after send", and the reason kept in ReplyText and given to OnError.
TEST_F(SmtpTest, FailedTransactionsAreReportedAsFailures)
{
    // Each row breaks the transaction at one stage. "RCPT TO:<bob" lets ann through first, which
    // shows that one refused recipient fails the whole list. A refused RSET is a failure too, even
    // though the server has already accepted the message by then.
    struct Row {
        const char* label;
        std::string refusedCommand; // prefix of the command that gets the answer
        std::string answer;
        int listResult;
        // The reply code as a number, or 0 when it is not fully numeric, as with 55x, or when no
        // answer came. Without an answer the text is one of the client's own constants.
        int errorCode;
        std::string replyText;
    } rows[] = {
        {"refused sender", "MAIL", "553 sender not allowed", smtpMailFromFailed, 553, "sender not allowed"},
        {"refused recipient", "RCPT TO:<bob", "550 No such user here", smtpRcptToFailed, 550, "No such user here"},
        {"refused data", "DATA", "554 no thanks", smtpDataFailed, 554, "no thanks"},
        {"refused message", ".", "552 too big", smtpEndOfDataFailed, 552, "too big"},
        {"refused reset", "RSET", "421 closing", smtpRsetFailed, 421, "closing"},
        {"non-numeric code", "RCPT", "xyz what is this", smtpRcptToFailed, 0, "what is this"},
        {"partly numeric code", "RCPT", "55x odd", smtpRcptToFailed, 0, "odd"},
        {"closed after sender", "MAIL", ScriptedSmtpServer::kClose, smtpMailFromFailed, 0, SmtpConnectionClosed},
        {"silent after message", ".", ScriptedSmtpServer::kSilence, smtpEndOfDataFailed, 0, SmtpTimedOut},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The same refusal goes through both entry points: SendMessage reduces it to false, while
        // SendToList names the stage in its result.
        for (bool wholeMessage : {true, false}) {
            ScriptedSmtpServer server("220 ready", [&row](const std::string& c) {
                return c.rfind(row.refusedCommand, 0) == 0 ? row.answer : ScriptedSmtpServer::Willing(c);
            });
            TKivSMTP smtp;
            EventLog log;
            log.Attach(smtp);
            // Kept short because the silent row lasts until this time runs out.
            smtp.TimeOut = 300;
            smtp.Host = "127.0.0.1";
            smtp.Port = server.portText();
            smtp.Connect();
            ASSERT_FALSE(smtp.Failed()) << smtp.ReplyText();
            if (wholeMessage) {
                TKivMsg msg;
                Fill(msg);
                // A refusal by the server must come back as false and not as an exception, unlike
                // the preconditions of sending.
                EXPECT_NO_THROW(EXPECT_FALSE(smtp.SendMessage(msg)));
                EXPECT_TRUE(smtp.Failed());
                EXPECT_FALSE(smtp.Connected());
                EXPECT_EQ(smtp.ReplyText(), row.replyText);
                // Comparing the whole list also proves that OnError ran exactly once.
                EXPECT_EQ(log.errors, (std::vector<std::pair<int, std::string>>{{row.errorCode, row.replyText}}));
                EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "after"), 0);
                // Progress can reach 100 as the last line goes out, before the end of data is
                // answered, so the search starts at the error and not at the beginning.
                auto error = std::find(log.events.begin(), log.events.end(), "error");
                EXPECT_EQ(std::find(error, log.events.end(), "progress 100"), log.events.end())
                    << "no completed progress after the failure";
                smtp.Quit(); // nothing left to close
                EXPECT_EQ(server.commands().back().rfind("QUIT", 0), std::string::npos);
            } else {
                TStringList recipients, lines;
                recipients.Add("ann@example.org");
                // The row that refuses bob needs him here, behind a recipient that is accepted.
                recipients.Add("bob@example.org");
                lines.Add("text");
                EXPECT_EQ(smtp.SendToList("joe@example.org", recipients, lines), row.listResult);
            }
        }
    }
}

TEST_F(SmtpTest, ConnectFailuresLeaveFailedSet)
{
    // Connect reports nothing by itself, so its outcome is read from Failed and Connected. The
    // HELO answer plays a part just in the rows whose greeting is accepted.
    struct Row {
        const char* label;
        std::string greeting;
        std::string heloAnswer;
        std::string replyText;
    } rows[] = {
        {"closes at once", ScriptedSmtpServer::kClose, "250 hi", SmtpConnectionClosed},
        {"never answers", ScriptedSmtpServer::kSilence, "250 hi", SmtpTimedOut},
        {"refuses service", "554 go away", "250 hi", "go away"},
        {"refuses HELO", "220 ready", "501 bad name", "bad name"},
        {"closes after HELO", "220 ready", ScriptedSmtpServer::kClose, SmtpConnectionClosed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ScriptedSmtpServer server(row.greeting, [&row](const std::string& c) {
            return c.rfind("HELO", 0) == 0 ? row.heloAnswer : ScriptedSmtpServer::Willing(c);
        });
        TKivSMTP smtp;
        EventLog log;
        log.Attach(smtp);
        smtp.TimeOut = 300;
        smtp.Host = "127.0.0.1";
        smtp.Port = server.portText();
        smtp.Connect();
        EXPECT_TRUE(smtp.Failed());
        EXPECT_FALSE(smtp.Connected());
        EXPECT_EQ(smtp.ReplyText(), row.replyText);
        // This has to be a fatal check, because the next line indexes the list.
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_EQ(log.errors[0].second, row.replyText);
        TKivMsg msg;
        Fill(msg);
        try {
            smtp.SendMessage(msg);
            // ADD_FAILURE records the failure without throwing Exception, so the handler below
            // deals with what SendMessage raised.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Not connected.");
        }
    }
}

TEST_F(SmtpTest, NoListenerOrUnknownHostFailsToConnect)
{
    // The inner block borrows a port from a server and then lets the server go, which leaves the
    // client below a port without a listener.
    int port;
    {
        ScriptedSmtpServer gone(ScriptedSmtpServer::kClose);
        port = gone.port();
        TKivSMTP knock; // let the server's thread end
        knock.Host = "127.0.0.1";
        knock.Port = gone.portText();
        knock.TimeOut = 300;
        knock.Connect();
    }
    TKivSMTP smtp;
    smtp.Host = "127.0.0.1";
    smtp.Port = std::to_string(port);
    smtp.Connect();
    EXPECT_TRUE(smtp.Failed());
    EXPECT_EQ(smtp.ReplyText().rfind("Cannot connect to \"127.0.0.1\"", 0), 0u) << smtp.ReplyText();

    // The .invalid domain is reserved for names that do not resolve. The same client is used
    // again, so one failed Connect must not block the next.
    smtp.Host = "no-such-host.invalid";
    smtp.Connect();
    EXPECT_TRUE(smtp.Failed());
    EXPECT_EQ(smtp.ReplyText().rfind("Cannot resolve host \"no-such-host.invalid\"", 0), 0u) << smtp.ReplyText();
}

TEST_F(SmtpTest, DottedQuadIsAnAddressAnythingElseIsLookedUp)
{
    ScriptedSmtpServer server;
    struct Row {
        std::string host;
        std::string port;
        bool lookedUp;
        int remotePort;
    } rows[] = {
        {"127.0.0.1", server.portText(), false, server.port()},
        {"127.0.0.256", "", true, 25},
        {"127.0.0.1", "not a number", false, 25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host + ":" + row.port);
        TKivSMTP smtp;
        smtp.TimeOut = 300;
        int lookups = 0, connectings = 0;
        smtp.OnLookup = [&](TObject*, TCustomWinSocket* s) {
            ++lookups;
            // When the lookup is announced, the name is already set on the socket and the address
            // is still empty.
            EXPECT_EQ(s->RemoteHost, row.host);
            EXPECT_TRUE(s->RemoteAddress.empty());
        };
        smtp.OnConnecting = [&](TObject*, TCustomWinSocket*) { ++connectings; };
        smtp.Host = row.host;
        smtp.Port = row.port;
        smtp.Connect();
        EXPECT_EQ(lookups, row.lookedUp ? 1 : 0);
        EXPECT_EQ(smtp.Socket().RemotePort, row.remotePort);
        EXPECT_EQ(smtp.Socket().RemoteAddress, row.lookedUp ? "" : row.host);
        // Whether something listens on port 25 depends on the machine, so success is checked just
        // for the row that points at the test server.
        if (row.remotePort == server.port()) {
            EXPECT_FALSE(smtp.Failed()) << smtp.ReplyText();
            EXPECT_EQ(connectings, 1);
            smtp.Quit();
        }
    }
}

TEST_F(SmtpTest, AbortDuringLinesStopsWithoutEndOfData)
{
    ScriptedSmtpServer server;
    TKivSMTP smtp;
    EventLog log;
    log.Attach(smtp);
    smtp.Host = "127.0.0.1";
    smtp.Port = server.portText();
    smtp.Connect();
    ASSERT_FALSE(smtp.Failed()) << smtp.ReplyText();

    int linesSent = 0;
    // MAIL and the two RCPT commands bring the count to 3, short of the 5 that aborts, and DATA
    // then resets it. The abort therefore comes on the fifth text sent after DATA.
    smtp.OnSendTextToSocket = [&](TObject*, const std::string& s) {
        if (s.rfind("DATA", 0) == 0)
            linesSent = 0;
        else if (++linesSent == 5)
            smtp.Abort(); // as the form's Cancel button does while the lines go out
    };
    TKivMsg msg;
    Fill(msg);
    EXPECT_FALSE(smtp.SendMessage(msg));
    EXPECT_TRUE(smtp.Aborted());
    EXPECT_TRUE(smtp.Failed());
    EXPECT_FALSE(smtp.Connected());
    // A count that is still 5 shows that no further line went out after the abort.
    EXPECT_EQ(linesSent, 5);
    smtp.Quit();
    Commands expected = {Helo(), "MAIL FROM:<joe@example.org>", "RCPT TO:<ann@example.org>",
                         "RCPT TO:<bob@example.org>", "DATA"};
    EXPECT_EQ(server.commands(), expected) << "no end of data, no QUIT";
    EXPECT_TRUE(server.messages().empty());
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "after"), 0);
}

TEST_F(SmtpTest, AbortEndsAWaitForAnAnswer)
{
    ScriptedSmtpServer server("220 ready", [](const std::string& c) {
        return c == "DATA" ? ScriptedSmtpServer::kSilence : ScriptedSmtpServer::Willing(c);
    });
    TKivSMTP smtp;
    // Much longer than the test should take, so that a prompt end of the wait comes from the abort
    // and not from the time limit.
    smtp.TimeOut = 60000;
    smtp.Host = "127.0.0.1";
    smtp.Port = server.portText();
    smtp.Connect();
    ASSERT_FALSE(smtp.Failed()) << smtp.ReplyText();
    bool waitingForData = false;
    int pumps = 0;
    smtp.OnSendTextToSocket = [&](TObject*, const std::string& s) { waitingForData = s == "DATA\r\n"; };
    // The client pumps while it waits for an answer. Rounds count once DATA is the last text sent,
    // so earlier waits do not use up the ten. A final count of 10 shows that the wait stopped
    // without another round.
    SetMessagePump([&] {
        if (waitingForData && ++pumps == 10)
            smtp.Abort();
    });
    TKivMsg msg;
    Fill(msg);
    EXPECT_FALSE(smtp.SendMessage(msg));
    EXPECT_EQ(smtp.ReplyText(), SmtpCancelled);
    EXPECT_FALSE(smtp.Connected());
    EXPECT_EQ(pumps, 10);
}

TEST_F(SmtpTest, AbortBeforeSendingSendsNothingAndQuitOnlyCloses)
{
    ScriptedSmtpServer server;
    TKivSMTP smtp;
    EventLog log;
    log.Attach(smtp);
    smtp.Host = "127.0.0.1";
    smtp.Port = server.portText();
    smtp.Connect();
    ASSERT_FALSE(smtp.Failed());
    // Aborting an idle connection leaves it open, but SendMessage then returns false before its
    // first event or command. Quit closes the connection without sending QUIT, and none of this
    // sets Failed or fires OnError.
    smtp.Abort();
    TKivMsg msg;
    Fill(msg);
    EXPECT_FALSE(smtp.SendMessage(msg));
    EXPECT_TRUE(smtp.Connected());
    smtp.Quit();
    EXPECT_FALSE(smtp.Connected());
    EXPECT_FALSE(smtp.Failed());
    EXPECT_EQ(server.commands(), Commands{Helo()});
    EXPECT_EQ(log.events, (std::vector<std::string>{"connect", "quit"}));

    // The next successful greeting clears it.
    ScriptedSmtpServer second;
    smtp.Port = second.portText();
    smtp.Connect();
    EXPECT_FALSE(smtp.Aborted());
    // The send that was turned down left msg usable, so the same object goes out here.
    EXPECT_TRUE(smtp.SendMessage(msg));
    smtp.Quit();
}

TEST_F(SmtpTest, PreconditionsOfSendingRaise)
{
    ScriptedSmtpServer server;
    TKivSMTP smtp;
    TKivMsg msg;
    Fill(msg);
    struct Row {
        std::string from, sendTo;
        bool connect;
        const char* message;
    } rows[] = {
        {"joe@example.org", "ann@example.org", false, "Not connected."},
        {"", "ann@example.org", true, "\"From\" field not specified."},
        {"joe@example.org", "", true, "\"SendTo\" field not specified."},
        {"joe.example.org", "ann@example.org", true, "\"From\" address not complete."},
    };
    smtp.Host = "127.0.0.1";
    smtp.Port = server.portText();
    // The row without a connection has to come first: later rows connect when needed, and nothing
    // closes the connection between them.
    for (const Row& row : rows) {
        if (row.connect && !smtp.Connected()) {
            smtp.Connect();
            ASSERT_FALSE(smtp.Failed());
        }
        msg.From = row.from;
        msg.SendTo = row.sendTo;
        try {
            smtp.SendMessage(msg);
            ADD_FAILURE() << "no exception for " << row.message;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
    smtp.Quit();
    // One HELO and no MAIL show that the checks run before anything is sent, and that an exception
    // leaves the connection open for the next row.
    EXPECT_EQ(server.commands(), (Commands{Helo(), "QUIT"}));
}

TEST_F(SmtpTest, LineBreaksInAddressesCannotAddCommands)
{
    ScriptedSmtpServer server;
    TKivSMTP smtp;
    smtp.Host = "127.0.0.1";
    smtp.Port = server.portText();
    smtp.Connect();
    ASSERT_FALSE(smtp.Failed());
    TStringList recipients, lines;
    // CR and LF each turn into a space, which is why two spaces stand before RSET and before the
    // second RCPT TO in the expected commands. The embedded text stays part of a single command
    // line.
    recipients.Add("ann@example.org>\r\nRCPT TO:<evil@example.org");
    lines.Add("x");
    smtp.SendToList("joe@example.org\r\nRSET", recipients, lines);
    smtp.Quit();
    Commands expected = {Helo(), "MAIL FROM:<joe@example.org  RSET>",
                         "RCPT TO:<ann@example.org>  RCPT TO:<evil@example.org>", "DATA", ".", "RSET", "QUIT"};
    EXPECT_EQ(server.commands(), expected);
}

} // namespace
