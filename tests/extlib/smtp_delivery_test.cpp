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

#include "extlib/cab_file.h"
#include "extlib/kiv_msg.h"
#include "extlib/kiv_smtp.h"
#include "tests/extlib/test_support.h"

namespace {

using extlib_test::base64Decode;
using extlib_test::crlfLines;
using extlib_test::readFile;
using extlib_test::TempDir;
using extlib_test::writeFile;

// Stores every message as NNN.eml (the data as received) and NNN.env (sender, then recipients, one a
// line); refuses recipients whose address starts with "reject". Prints its port, runs until stdin ends.
const char* const kSinkScript = R"PY(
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
std::string FindPython()
{
    // A candidate counts only if it can import the module, so a python3 without aiosmtpd is passed
    // over. The fixed path is tried before whatever the PATH finds.
    for (const char* candidate : {"/usr/bin/python3", "python3"})
        if (extlib_test::runCommand(std::string(candidate) + " -c 'import aiosmtpd'").exitCode == 0)
            return candidate;
    // An empty result means that no candidate qualified; the sink's constructor turns it into an
    // error text.
    return {};
}

// Runs the script as a child process for the lifetime of the object. The constructor returns once
// the port is known or the start has failed; it does not throw for a failed start but leaves a
// text in error(), which has to be checked before port() is used. Messages are exchanged through
// files in store_, which the script writes and stored() and has() read.
class AiosmtpdSink {
public:
    AiosmtpdSink()
    {
        std::string python = FindPython();
        if (python.empty()) {
            error_ = "no python3 with aiosmtpd (install python3-aiosmtpd)";
            return;
        }
        // The first pipe feeds the child's standard input and serves only as a stop signal; the
        // second brings back the port number from its standard output.
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            error_ = "pipe failed";
            return;
        }
        std::string log = store_.file("sink.log");
        pid_ = ::fork();
        // The child must close its copy of the input pipe's write end, or its standard input would
        // never end when the parent closes its own. If execlp fails, _exit leaves at once without
        // running the destructors and exit handlers copied from the test process.
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            // The script's error output goes to a file so that a failed start can be reported with
            // its cause.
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
        // Held open until the destructor, because the script runs until this pipe is closed.
        stdin_ = in[1];
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        // The script prints the port after controller.start(), so a complete line also means that
        // the server is up. The number may come in pieces, hence the wait for the line break. A
        // child that dies early ends the loop through end of file, since the parent has closed its
        // copy of the write end; a silent one ends it after 20 seconds.
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
            char c[64];
            ssize_t n = ::read(out[0], c, sizeof c);
            if (n <= 0)
                break;
            line.append(c, static_cast<size_t>(n));
        }
        ::close(out[0]);
        // atoi gives 0 for an empty or non-numeric line, so a timeout, an early exit and a failed
        // fork all end up in the error branch.
        port_ = std::atoi(line.c_str());
        if (port_ <= 0)
            error_ = "the SMTP server did not start: " + readFile(log);
    }

    ~AiosmtpdSink()
    {
        // Not positive when no child was started, either because the constructor returned early or
        // because fork failed.
        if (pid_ <= 0)
            return;
        ::close(stdin_); // the script stops its server when its input ends
        // Allows 100 waits of 50 ms, about 5 seconds, for an orderly stop before SIGTERM. On
        // either path the child is reaped before the members are destroyed, so store_ outlives the
        // process that writes into it.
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
    std::string stored(int n, const char* extension) const
    {
        // The number format must match the script's '%03d': message 2 with "eml" gives "002.eml".
        char name[16];
        std::snprintf(name, sizeof name, "%03d.%s", n, extension);
        return readFile(store_.file(name));
    }
    bool has(int n) const
    {
        // Looking for the .eml file is enough after a successful send, because the script answers
        // 250 only when both the .eml and the .env file are written and closed.
        char name[16];
        std::snprintf(name, sizeof name, "%03d.eml", n);
        return std::filesystem::exists(store_.path() / name);
    }

private:
    TempDir store_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
    std::string error_;
};

// The message as a server stores it: the raw lines with their doubled dots undone, each ending in CR LF,
// and the empty line with which the end of data begins.
std::string AsStored(TKivMsg& msg)
{
    // Works on the lines after dot-stuffing: the body line "." is held as ".." and comes out as
    // "." again.
    std::string data;
    for (int i = 0; i < msg.RawLines().Count(); ++i) {
        std::string line = msg.RawLines()[i];
        data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
    }
    return data + "\r\n";
}

// The attachments of a stored multipart message, by file name, decoded.
std::map<std::string, std::string> DecodedAttachments(const std::string& stored)
{
    std::map<std::string, std::string> files;
    std::smatch m;
    // A message without a quoted boundary is not multipart and yields an empty map.
    if (!std::regex_search(stored, m, std::regex("boundary=\"([^\"]+)\"")))
        return files;
    // In the body, a part starts with a line made of two dashes and the boundary.
    const std::string boundary = "--" + m[1].str();
    std::vector<std::string> lines = crlfLines(stored);
    for (size_t i = 0; i < lines.size(); ++i) {
        // The closing line has two more dashes at its end, so this exact comparison does not take
        // it for the start of another part.
        if (lines[i] != boundary)
            continue;
        std::string name, body;
        size_t j = i + 1;
        // Headers run up to the first empty line. The name is found only if it stands on the same
        // line as Content-Disposition.
        for (; j < lines.size() && !lines[j].empty(); ++j)
            if (std::regex_search(lines[j], m, std::regex("^Content-Disposition: attachment; filename=\"(.*)\"$")))
                name = m[1];
        // Steps over the empty line, then joins the base64 lines without their breaks. The prefix
        // test stops at the next part as well as at the closing line.
        for (++j; j < lines.size() && lines[j].rfind(boundary, 0) != 0; ++j)
            body += lines[j];
        // Parts without a file name, such as the message text, are left out. If a name occurs
        // twice, the later part replaces the earlier one.
        if (!name.empty())
            files[name] = base64Decode(body);
    }
    return files;
}

class SmtpDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sink_.error().empty()) << sink_.error(); }

    // Connects a client to the sink.
    void Connect(TKivSMTP& smtp)
    {
        smtp.Host = "127.0.0.1";
        smtp.Port = sink_.port();
        smtp.TimeOut = 10000;
        smtp.Connect();
        ASSERT_FALSE(smtp.Failed()) << smtp.ReplyText();
    }

    // Its constructor starts the server before SetUp runs, and its destructor stops it after each
    // test.
    AiosmtpdSink sink_;
    // Holds the files to attach, apart from the folder in which the sink stores messages.
    TempDir files_;
};

TEST_F(SmtpDeliveryTest, MessagesArriveAsBuiltWithAttachmentsIntact)
{
    const std::string binary = extlib_test::noiseBytes(150000, 21);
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
    // Never reset between rows, since the script numbers messages for as long as it runs.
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
        // Follows the order of sending, because the message number is the only link between a
        // stored file and its recipient list.
        for (const std::string& envelope : envelopes) {
            ++stored;
            ASSERT_TRUE(sink_.has(stored)) << "message " << stored;
            EXPECT_EQ(sink_.stored(stored, "env"), envelope);
            std::string arrived = sink_.stored(stored, "eml");
            EXPECT_EQ(arrived, AsStored(msg));
            EXPECT_EQ(arrived.find("\r\nBcc:"), std::string::npos);
            if (row.attach) {
                auto attachments = DecodedAttachments(arrived);
                EXPECT_EQ(attachments.size(), 3u);
                EXPECT_EQ(attachments["notes.txt"], "first\r\n.\r\nlast line without break");
                // Compared inside EXPECT_TRUE so that a mismatch does not print 150000 bytes of
                // binary data.
                EXPECT_TRUE(attachments["dump.bin"] == binary) << "dump.bin differs";
                EXPECT_EQ(attachments["empty.log"], "");
            }
        }
        // Catches a surplus message, for instance one sent for an empty CC or BCC list.
        EXPECT_FALSE(sink_.has(stored + 1));
    }
}

TEST_F(SmtpDeliveryTest, PackedLogArrivesAndUnpacks)
{
    std::string log;
    // The entries repeat after every 60, which gives the packer long matches to find.
    for (int i = 0; i < 2000; ++i)
        log += "----- 12.02.2026 10:" + std::to_string(i % 60) + " -----\r\nAccess violation at address 0040A1B2\r\n";
    writeFile(files_.file("ExcMagic.Log"), log);
    TCABFile cab;
    cab.CABFile = files_.file("ExcMagic.cab");
    cab.CABFileContents().Add(files_.file("ExcMagic.Log"));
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
    // Stops here if the name is missing, since operator[] below would otherwise supply an empty
    // archive.
    ASSERT_EQ(attachments.count("ExcMagic.cab"), 1u);
    EXPECT_NE(sink_.stored(1, "eml").find("Content-Type: application/vnd.ms-cab-compressed; name=\"ExcMagic.cab\""),
              std::string::npos);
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
    msg.SendTo = "ann@example.org, reject-me@example.org";
    msg.Text().Add("hello");
    TKivSMTP smtp;
    std::vector<std::pair<int, std::string>> errors;
    // Collects every call, so the comparison below also fails if the error is reported twice.
    smtp.OnError = [&](TObject*, int code, const std::string& text) { errors.emplace_back(code, text); };
    bool after = false;
    smtp.OnAfterSend = [&](TObject*) { after = true; };
    Connect(smtp);
    EXPECT_FALSE(smtp.SendMessage(msg));
    EXPECT_TRUE(smtp.Failed());
    EXPECT_FALSE(after);
    // The script's answer "550 5.1.1 No such user here" is expected in two parts: the code, as
    // text here and as a number in OnError, and the rest without the code.
    EXPECT_EQ(smtp.ReplyCode(), "550");
    EXPECT_EQ(smtp.ReplyText(), "5.1.1 No such user here");
    EXPECT_EQ(errors, (std::vector<std::pair<int, std::string>>{{550, "5.1.1 No such user here"}}));
    EXPECT_FALSE(sink_.has(1));
}

} // namespace
