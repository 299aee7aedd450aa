/*
 * Checks the raw mail that TKivMsg builds, line by line. Each test fills the fields of a message
 * and calls FillRawMail, which leaves the finished lines in RawLines; Lines copies them into a
 * vector, and ExpectLines or single checks compare them. The tests cover header order, Base64
 * text, attachments in a multipart body, quoting in headers, and failures that must leave no
 * lines.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "extlib/mail/kiv_msg.h"
#include "extlib/message_pump.h"
#include "platform/core/exceptions.h"
#include "tests/extlib/test_support.h"

namespace {

using extlib_test::base64Decode;

std::vector<std::string> Lines(TStrings& list)
{
    std::vector<std::string> v;
    for (int i = 0; i < list.Count(); ++i)
        v.push_back(list[i]);
    return v;
}

// Compares built lines with expected ones; an expected line starting with "~" is a regular expression.
void ExpectLines(const std::vector<std::string>& got, const std::vector<std::string>& expected)
{
    // The ASSERT keeps expected[i] in range below; it ends this function only, so a test goes on
    // after a failure here.
    ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(got);
    for (size_t i = 0; i < got.size(); ++i) {
        if (!expected[i].empty() && expected[i][0] == '~')
            EXPECT_TRUE(std::regex_match(got[i], std::regex(expected[i].substr(1)))) << "line " << i << ": " << got[i];
        else
            EXPECT_EQ(got[i], expected[i]) << "line " << i;
    }
}

const std::string kMessageId = "~Message-Id: <KIV\\.\\d{4}\\.\\d\\d\\.\\d\\d\\.[a-t]{16}@quorvex\\.localhost>";

TEST(KivMsg, PlainMessageHeadersInOrderDotsDoubledNoBccHeader)
{
    TKivMsg msg;
    msg.Priority = prHigh;
    msg.UserName = "Joe Bloggs";
    msg.From = "joe@example.org";
    msg.InReplyTo = "<KIV.1@x>";
    msg.ReplyTo = "replies@example.org";
    msg.SendTo = "Ann <ann@example.org>, bob@example.org";
    msg.CC = "carl@example.org";
    // No expected line mentions this address; as the number of lines must agree too, a Bcc header
    // would fail the test.
    msg.BCC = "hidden@example.org";
    msg.Date = "Tue, 3 Feb 2026 09:05:07 GMT";
    msg.Subject = "Server report";
    msg.XMailer = "Quorvex";
    // A body line that starts with a dot gets a second one, since a lone dot ends the message in
    // SMTP: "." becomes ".." and ".hidden" becomes "..hidden".
    msg.Text().SetText("first line\r\n.\r\n.hidden\r\n");
    msg.ExtraHeaders().Add("X-Extra: one");
    msg.FillRawMail();
    ExpectLines(Lines(msg.RawLines()), {
        kMessageId,
        "Date: Tue, 3 Feb 2026 09:05:07 GMT",
        "X-Priority: 2",
        "From: \"Joe Bloggs\" <joe@example.org>",
        "In-Reply-To: <KIV.1@x>",
        "Reply-To: replies@example.org",
        "X-Mailer: Quorvex",
        "To: Ann <ann@example.org>, bob@example.org",
        "CC: carl@example.org",
        "MIME-Version: 1.0",
        "Subject: Server report",
        "Content-Type: text/plain; charset=ISO-8859-1",
        "Content-Transfer-Encoding: 8Bit",
        "X-Extra: one",
        "",
        "first line",
        "..",
        "..hidden",
    });
}

TEST(KivMsg, OptionalHeadersLeftOutBareFromWithoutUserName)
{
    TKivMsg msg;
    msg.Priority = prLowest;
    msg.From = "joe@example.org";
    msg.SendTo = "ann@example.org";
    msg.Text().Add("hello");
    msg.FillRawMail();
    // Empty In-Reply-To, Reply-To and CC leave no header, while Date, X-Mailer and Subject stay
    // with an empty value.
    ExpectLines(Lines(msg.RawLines()), {
        kMessageId, "Date: ", "X-Priority: 5", "From: joe@example.org", "X-Mailer: ", "To: ann@example.org",
        "MIME-Version: 1.0", "Subject: ", "Content-Type: text/plain; charset=ISO-8859-1",
        "Content-Transfer-Encoding: 8Bit", "", "hello",
    });
}

TEST(KivMsg, Base64SubjectAndBodyWithoutDotDoubling)
{
    TKivMsg msg;
    msg.From = "joe@example.org";
    msg.SendTo = "ann@example.org";
    msg.CharSet = "UTF-8";
    msg.TextEncoding = teBase64;
    msg.Subject = "Grüße";
    msg.Text().SetText("line one\r\n.\r\n");
    msg.FillRawMail();
    std::vector<std::string> lines = Lines(msg.RawLines());
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[7], "Subject: =?UTF-8?B?R3LDvMOfZQ==?=");
    EXPECT_EQ(lines[8], "Content-Type: text/plain; charset=UTF-8");
    EXPECT_EQ(lines[9], "Content-Transfer-Encoding: base64");
    EXPECT_EQ(lines[10], "");
    // Decoding gives back the single dot: Base64 text holds no dots, so nothing is doubled in this
    // encoding.
    EXPECT_EQ(base64Decode(lines[11]), "line one\r\n.\r\n");
    EXPECT_EQ(msg.Subject, "=?UTF-8?B?R3LDvMOfZQ==?=") << "the encoded subject stays in the component";
}

TEST(KivMsg, LongBase64BodyComesInLinesOf76)
{
    TKivMsg msg;
    msg.From = "joe@example.org";
    msg.SendTo = "ann@example.org";
    msg.TextEncoding = teBase64;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line number " + std::to_string(i) + " of a longer text\r\n";
    msg.Text().SetText(text);
    msg.FillRawMail();
    std::vector<std::string> lines = Lines(msg.RawLines());
    // Ten headers and the empty line come first, so the body starts at index 11.
    size_t body = 11;
    std::string joined;
    for (size_t i = body; i < lines.size(); ++i) {
        // The last line may be shorter and is left out of the length check, but not out of joined.
        if (i + 1 < lines.size()) {
            EXPECT_EQ(lines[i].size(), 76u) << "line " << i;
        }
        joined += lines[i];
    }
    EXPECT_EQ(base64Decode(joined), text);
}

TEST(KivMsg, SeveralAttachmentsInMultipartBody)
{
    extlib_test::TempDir dir;
    const std::string binary = extlib_test::sampleBytes(3000, 5);
    extlib_test::writeFile(dir.file("notes.txt"), "a note\r\n");
    extlib_test::writeFile(dir.file("dump.bin"), binary);
    extlib_test::writeFile(dir.file("empty.log"), "");

    TKivMsg msg;
    msg.From = "joe@example.org";
    msg.SendTo = "ann@example.org";
    msg.Subject = "Files";
    msg.Text().SetText("See the files.\r\n.\r\n");
    msg.AttachedFiles().Add(dir.file("notes.txt"));
    msg.AttachedFiles().Add(dir.file("dump.bin"));
    msg.AttachedFiles().Add(dir.file("empty.log"));
    int pumps = 0;
    SetMessagePump([&] { ++pumps; });
    msg.FillRawMail();
    // The handler refers to the local pumps, so it has to be taken out before the test ends.
    SetMessagePump({});
    // At least three blocks for the 3000 bytes of dump.bin (1024, 1024 and 952) and one call for
    // each of the three attachments.
    EXPECT_GE(pumps, 3 + 3) << "each 1024-byte block and each attachment let the application run";

    std::vector<std::string> lines = Lines(msg.RawLines());
    std::smatch m;
    ASSERT_GE(lines.size(), 9u);
    ASSERT_TRUE(std::regex_match(lines[8], m, std::regex("Content-Type: multipart/mixed; boundary=\"(--_KIV_bound_[a-y]{12})\"")))
        << lines[8];
    // The boundary is known only by its shape, so it is taken from the header and must then come
    // back unchanged before each part and at the end.
    const std::string b = m[1];
    std::vector<std::string> expected = {
        kMessageId, "Date: ", "X-Priority: 3", "From: joe@example.org", "X-Mailer: ", "To: ann@example.org",
        "MIME-Version: 1.0", "Subject: Files", lines[8], "",
        "--" + b, "Content-Type: text/plain; charset=ISO-8859-1", "Content-Transfer-Encoding: 8Bit", "",
        "See the files.", "..",
        "--" + b, "Content-Type: text/plain; name=\"notes.txt\"", "Content-Transfer-Encoding: base64",
        "Content-Disposition: attachment; filename=\"notes.txt\"", "", "YSBub3RlDQo=",
        "--" + b, "Content-Type: application/octet-stream; name=\"dump.bin\"", "Content-Transfer-Encoding: base64",
        "Content-Disposition: attachment; filename=\"dump.bin\"", "",
    };
    // The 3000 bytes make 53 full lines and one of 4 characters.
    TAttachedFile* dump = msg.AttachedFiles().Items(1);
    // 3000 bytes give 4000 characters: 52 lines of 76 hold 3952, and the 53rd holds the other 48.
    ASSERT_EQ(dump->EncodedLines.Count(), 53);
    std::string encoded;
    for (int i = 0; i < dump->EncodedLines.Count(); ++i) {
        // The lines come from the component itself, so comparing them shows only that they are in
        // the right place; decoding them shows that the contents are right.
        expected.push_back(dump->EncodedLines[i]);
        encoded += dump->EncodedLines[i];
    }
    EXPECT_EQ(base64Decode(encoded), binary);
    // One empty string ends the headers of empty.log, the second is its empty contents. The other
    // parts go from their last data line straight to the next boundary.
    for (const std::string& line : {"--" + b, std::string("Content-Type: application/octet-stream; name=\"empty.log\""),
                                    std::string("Content-Transfer-Encoding: base64"),
                                    std::string("Content-Disposition: attachment; filename=\"empty.log\""),
                                    std::string(""), std::string(""), "--" + b + "--", std::string("")})
        expected.push_back(line);
    ExpectLines(lines, expected);
}

TEST(KivMsg, DisplayNameQuotesAndLineBreaksCannotBreakHeaders)
{
    TKivMsg msg;
    msg.UserName = "Joe \"The Admin\" O\\Brien";
    msg.From = "joe@example.org";
    msg.SendTo = "ann@example.org";
    // CR and LF each become a space, so the rest stays inside the Subject line and no header of
    // its own arises.
    msg.Subject = "one\r\nBcc: victim@example.org";
    msg.FillRawMail();
    std::vector<std::string> lines = Lines(msg.RawLines());
    EXPECT_EQ(lines[3], "From: \"Joe \\\"The Admin\\\" O\\\\Brien\" <joe@example.org>");
    EXPECT_EQ(lines[7], "Subject: one  Bcc: victim@example.org");
}

TEST(KivMsg, FailuresRaiseAndLeaveNoMessage)
{
    TKivMsg msg;
    msg.From = "joe.example.org";
    msg.SendTo = "ann@example.org";
    try {
        msg.FillRawMail();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "\"From\" address not complete.");
    }
    EXPECT_EQ(msg.RawLines().Count(), 0);

    msg.From = "joe@example.org";
    // Add takes a missing name without raising; the error comes only from FillRawMail.
    msg.AttachedFiles().Add("/nonexistent/folder/missing.log");
    EXPECT_THROW(msg.FillRawMail(), EFOpenError);
    EXPECT_EQ(msg.RawLines().Count(), 0);
}

} // namespace
