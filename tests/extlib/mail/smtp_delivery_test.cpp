// Messages sent through a real SMTP server (aiosmtpd on a loopback port, started and stopped here) arrive
// as they were built, attachments included.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "extlib/mail/cab_file.h"
#include "extlib/mail/kiv_msg.h"
#include "extlib/mail/kiv_smtp.h"
#include "tests/extlib/mail/aiosmtpd_sink.h"
#include "tests/extlib/test_support.h"

namespace {

using extlib_test::AiosmtpdSink;
using extlib_test::DecodedAttachments;
using extlib_test::base64Decode;
using extlib_test::crlfLines;
using extlib_test::readFile;
using extlib_test::TempDir;
using extlib_test::writeFile;

// The message as a server stores it: the raw lines with their doubled dots undone, each ending in CR LF,
// and the empty line with which the end of data begins.
std::string AsStored(TKivMsg& msg)
{
    // Only one leading dot is dropped, so a raw line ".." becomes "." and "...two dots" becomes
    // "..two dots"; a line with a single leading dot stays as it is.
    std::string data;
    for (int i = 0; i < msg.RawLines().Count(); ++i) {
        std::string line = msg.RawLines()[i];
        data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
    }
    return data + "\r\n";
}

// GoogleTest builds a new fixture object for each test, so no test sees another's sink or files,
// and each one counts its stored messages from 1.
class SmtpDeliveryTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so nothing is sent to a sink that
    // did not start.
    void SetUp() override { ASSERT_TRUE(sink_.error().empty()) << sink_.error(); }

    // Connects a client to the sink.
    void Connect(TKivSMTP& smtp)
    {
        smtp.Host = "127.0.0.1";
        smtp.Port = sink_.port();
        smtp.TimeOut = 10000;
        smtp.Connect();
        // ASSERT_ macros return without a value, so this helper has to stay void.
        ASSERT_FALSE(smtp.Failed()) << smtp.ReplyText();
    }

    AiosmtpdSink sink_;
    TempDir files_;
};

TEST_F(SmtpDeliveryTest, MessagesArriveAsBuiltWithAttachmentsIntact)
{
    const std::string binary = extlib_test::noiseBytes(150000, 21);
    // The three files cover a lone dot between line breaks, a last line without a break, arbitrary
    // bytes and a length of zero.
    writeFile(files_.file("notes.txt"), "first\r\n.\r\nlast line without break");
    writeFile(files_.file("dump.bin"), binary);
    writeFile(files_.file("empty.log"), "");

    struct Row {
        const char* label;
        TTextEncoding encoding;
        bool attach;
        std::string cc, bcc;
    } rows[] = {
        {"plain 8-bit", te8Bit, false, "", ""},
        {"base64 with attachments, CC and BCC", teBase64, true, "carl@example.org", "\"Dee\" <Dee@Example.org>"},
        {"8-bit with attachments", te8Bit, true, "carl@example.org", ""},
    };
    // The count runs on across the rows because one sink serves the whole test: the first row
    // stores message 1, the second 2 to 4, the third 5 and 6.
    int stored = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TKivMsg msg;
        msg.UserName = "Joe \"Admin\" Bloggs";
        msg.From = "joe@example.org";
        msg.SendTo = "Ann <ann@example.org>, bob@example.org";
        msg.CC = row.cc;
        msg.BCC = row.bcc;
        msg.CharSet = "UTF-8";
        msg.TextEncoding = row.encoding;
        msg.Subject = "Izvješće o grešci";
        // A lone "." sent as it stands would end the message data early, and "..two dots" would
        // lose a dot on arrival, so both lines need an extra dot on the way.
        msg.Text().SetText("Dobar dan,\r\n.\r\n..two dots\r\nčćžšđ\r\n");
        if (row.attach)
            for (const char* name : {"notes.txt", "dump.bin", "empty.log"})
                msg.AttachedFiles().Add(files_.file(name));

        TKivSMTP smtp;
        Connect(smtp);
        ASSERT_TRUE(smtp.SendMessage(msg)) << smtp.ReplyText();
        smtp.Quit();
        EXPECT_FALSE(smtp.Failed()) << smtp.ReplyText();

        // One stored message per non-empty recipient list, in the order To, CC, BCC.
        std::vector<std::string> envelopes = {"joe@example.org\nann@example.org\nbob@example.org"};
        if (!row.cc.empty())
            envelopes.push_back("joe@example.org\ncarl@example.org");
        if (!row.bcc.empty())
            envelopes.push_back("joe@example.org\ndee@example.org");
        for (const std::string& envelope : envelopes) {
            ++stored;
            ASSERT_TRUE(sink_.has(stored)) << "message " << stored;
            EXPECT_EQ(sink_.stored(stored, "env"), envelope);
            std::string arrived = sink_.stored(stored, "eml");
            // Each copy is compared with the same raw lines, so the To, CC and BCC recipients must
            // all get identical text.
            EXPECT_EQ(arrived, AsStored(msg));
            // The leading line break ties the match to the start of a line. The BCC recipient's
            // own copy is checked too.
            EXPECT_EQ(arrived.find("\r\nBcc:"), std::string::npos);
            if (row.attach) {
                auto attachments = DecodedAttachments(arrived);
                // The count matters because operator[] adds a missing name with an empty value, so
                // a lost empty.log would still pass its own comparison below.
                EXPECT_EQ(attachments.size(), 3u);
                EXPECT_EQ(attachments["notes.txt"], "first\r\n.\r\nlast line without break");
                EXPECT_TRUE(attachments["dump.bin"] == binary) << "dump.bin differs";
                EXPECT_EQ(attachments["empty.log"], "");
            }
        }
        EXPECT_FALSE(sink_.has(stored + 1));
    }
}

TEST_F(SmtpDeliveryTest, PackedLogArrivesAndUnpacks)
{
    std::string log;
    for (int i = 0; i < 2000; ++i)
        log += "----- 12.02.2026 10:" + std::to_string(i % 60) + " -----\r\nAccess violation at address 0040A1B2\r\n";
    writeFile(files_.file("ExcMagic.Log"), log);
    TCABFile cab;
    cab.CABFile = files_.file("ExcMagic.cab");
    cab.CABFileContents().Add(files_.file("ExcMagic.Log"));
    // The cabinet is attached by its path further down, so packing has to succeed first.
    ASSERT_TRUE(cab.Execute());

    TKivMsg msg;
    msg.From = "joe@example.org";
    msg.SendTo = "reports@example.org";
    msg.Subject = "Admin exception report";
    msg.TextEncoding = teBase64;
    msg.Text().Add("What happened.");
    msg.AttachedFiles().Add(cab.CABFile);
    TKivSMTP smtp;
    Connect(smtp);
    ASSERT_TRUE(smtp.SendMessage(msg)) << smtp.ReplyText();
    smtp.Quit();

    auto attachments = DecodedAttachments(sink_.stored(1, "eml"));
    ASSERT_EQ(attachments.count("ExcMagic.cab"), 1u);
    EXPECT_NE(sink_.stored(1, "eml").find("Content-Type: application/vnd.ms-cab-compressed; name=\"ExcMagic.cab\""),
              std::string::npos);
    // The arrived bytes are unpacked by cabextract, a separate program, so the result does not
    // rest on TCABFile agreeing with itself.
    writeFile(files_.file("arrived.cab"), attachments["ExcMagic.cab"]);
    std::filesystem::create_directory(files_.path() / "out");
    auto r = extlib_test::runCommand("cabextract -q -d " + extlib_test::shellQuote(files_.file("out")) + " "
                                     + extlib_test::shellQuote(files_.file("arrived.cab")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(readFile(files_.file("out/ExcMagic.Log")) == log);
}

TEST_F(SmtpDeliveryTest, RefusedRecipientFailsTheSendAndStoresNothing)
{
    TKivMsg msg;
    msg.From = "joe@example.org";
    // Only the second address is refused, which shows that one refusal stops the message for the
    // first recipient as well.
    msg.SendTo = "ann@example.org, reject-me@example.org";
    msg.Text().Add("hello");
    TKivSMTP smtp;
    std::vector<std::pair<int, std::string>> errors;
    smtp.OnError = [&](TObject*, int code, const std::string& text) { errors.emplace_back(code, text); };
    bool after = false;
    smtp.OnAfterSend = [&](TObject*) { after = true; };
    Connect(smtp);
    EXPECT_FALSE(smtp.SendMessage(msg));
    EXPECT_TRUE(smtp.Failed());
    EXPECT_FALSE(after);
    EXPECT_EQ(smtp.ReplyCode(), "550");
    EXPECT_EQ(smtp.ReplyText(), "5.1.1 No such user here");
    EXPECT_EQ(errors, (std::vector<std::pair<int, std::string>>{{550, "5.1.1 No such user here"}}));
    EXPECT_FALSE(sink_.has(1));
}

} // namespace
