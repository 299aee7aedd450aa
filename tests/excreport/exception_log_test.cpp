// The exception log and the report's message: notes with and without banner, report entries with their
// sections, the message format, and what the reporter's settings change.
#include "excreport/exc_magic.h"
#include "excreport/exc_magic_control.h"
#include "platform/core/exceptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

// Keeps the reporter's settings of a test apart from the others'.
class ExceptionLog : public ::testing::Test {
protected:
    // Gives each test its own folder and a known start: logging on, handled exceptions not logged,
    // and no dialog, so a shown exception ends up only in the log.
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/quorvex-log-XXXXXX";
        dir_ = mkdtemp(tmpl);
        TExcMagic& m = ExcMagic();
        // The values are assigned by position and must stay in the order of the fields of saved_.
        saved_ = {m.LogFile, m.LogEnabled, m.LogHandled, m.Options, m.MaxCallStack};
        m.LogEnabled = true;
        m.LogHandled = false;
        m.LogFile = dir_ + "/ExcMagic.Log";
        m.Options = 0;
    }
    void TearDown() override
    {
        TExcMagic& m = ExcMagic();
        m.LogFile = saved_.LogFile;
        m.LogEnabled = saved_.LogEnabled;
        m.LogHandled = saved_.LogHandled;
        m.Options = saved_.Options;
        m.MaxCallStack = saved_.MaxCallStack;
        m.OnCustomInfo = nullptr;
        m.OnExceptionShow = nullptr;
        m.OnExceptionLog = nullptr;
        m.OnExceptionMsg = nullptr;
        std::system(("rm -rf " + dir_).c_str());
    }
    // Reads in binary so that the "\r\n" line ends arrive unchanged. A log that was never created
    // reads as an empty string, which the tests use as proof that nothing was written.
    std::string log() const
    {
        std::ifstream in(dir_ + "/ExcMagic.Log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Throws E and shows it as the application does from its handler.
    template <class E>
    void raiseAndShow(const E& e)
    {
        try {
            // Throws a copy whose type is the static type E, so the report names the class the
            // test passed in.
            throw e;
        } catch (const std::exception& x) {
            ShowApplicationException(x);
        }
    }
    std::string dir_;
    struct {
        std::string LogFile;
        bool LogEnabled, LogHandled;
        unsigned Options;
        int MaxCallStack;
    } saved_;
};

// 27 dashes, the time, the date, 27 dashes and a line end. The stamp takes 8 characters for the
// time, one space and 10 for the date, which is the 19 expected of FormatLogTime.
const std::regex Banner("-{27}\\d\\d:\\d\\d:\\d\\d \\d\\d/\\d\\d/\\d{4}-{27}\r\n");

TEST_F(ExceptionLog, NotesAppendWithAndWithoutBanner)
{
    ExcMagic().Log("Computer: box", true);
    ExcMagic().Log("User    : me", false);
    const std::regex shape("-{27}\\d\\d:\\d\\d:\\d\\d \\d\\d/\\d\\d/\\d{4}-{27}\r\nComputer: box\r\nUser    : me\r\n");
    EXPECT_TRUE(std::regex_match(log(), shape)) << log();
    EXPECT_EQ(FormatLogTime().size(), 19u);
}

// Covers three ways to get no log: switched off, a folder that does not exist, and an empty file
// name. In none of them may the call throw or the usual file appear.
TEST_F(ExceptionLog, NothingIsWrittenWhenOffOrUnopenable)
{
    ExcMagic().LogEnabled = false;
    ExcMagic().Log("hidden", true);
    raiseAndShow(EConvertError("hidden too"));
    EXPECT_EQ(log(), "");
    ExcMagic().LogEnabled = true;
    ExcMagic().LogFile = dir_ + "/no/such/folder/ExcMagic.Log";
    ExcMagic().Log("lost", true);  // silently lost
    raiseAndShow(EConvertError("lost too"));
    ExcMagic().LogFile = "";
    ExcMagic().Log("lost", true);
    EXPECT_EQ(log(), "");
}

// Kept out of line so that the function has its own entry in the call stack. The throw must stay
// on this single line, directly above RaiseLine, which is computed from its own position.
__attribute__((noinline)) void raiseConvertError() { throw EConvertError("'33o6' is not a valid integer value"); }
constexpr int RaiseLine = __LINE__ - 1;

TEST_F(ExceptionLog, ReportEntryHasMessageSectionsAndCustomLines)
{
    ExcMagic().OnCustomInfo = [](std::vector<std::string>& l) {
        l.push_back("line one");
        l.push_back("line two");
    };
    try {
        raiseConvertError();
    } catch (const std::exception& e) {
        ShowApplicationException(e);
    }
    const std::string text = log();
    std::smatch banner;
    ASSERT_TRUE(std::regex_search(text, banner, Banner));
    EXPECT_EQ(banner.position(0), 0);
    // The banner is cut off first, so the pattern below has to match the whole rest of the entry,
    // and any stray text fails it.
    const std::string body = text.substr(size_t(banner.length(0)));
    // The sections come in a fixed order with an empty line after each. The lazy group takes the
    // remaining register lines, however many there are, up to the empty line before the custom
    // lines.
    const std::regex shape("Exception 'EConvertError' in module excreport_unit_tests at [0-9A-F]{8}\r\n"
                           "'33o6' is not a valid integer value\r\n\r\n"
                           "Source file: exception_log_test.cpp, Line " + std::to_string(RaiseLine) + "\r\n\r\n"
                           "Call stack:\r\n(:[0-9A-F]{16} \\[[^\r\n]*\\][^\r\n]*\r\n)+\r\n"
                           "Registers:\r\nRAX = [0-9A-F]{16}  CS = [0-9A-F]{4}  RIP = [0-9A-F]{16}  Flags = [0-9A-F]{8}\r\n"
                           "(.*\r\n)*?\r\n"
                           "line one\r\nline two\r\n\r\n\r\n");
    EXPECT_TRUE(std::regex_match(body, shape)) << body;
    EXPECT_NE(body.find("(anonymous namespace).raiseConvertError (exception_log_test.cpp, line " + std::to_string(RaiseLine) + ")"),
              std::string::npos)
        << body;
    EXPECT_EQ(ExcMagic().CustomInfo.size(), 2u);  // emptied before each report, then filled again
    raiseAndShow(EConvertError("second"));
    // The handler adds two lines per report, so a list that was not emptied would hold four by
    // now.
    EXPECT_EQ(ExcMagic().CustomInfo.size(), 2u);
}

TEST_F(ExceptionLog, MessageFormat)
{
    struct NotAnException {};
    char buf[1024];
    // an object that is no std::exception gives an empty message line
    const int n = FormatExceptionMessage(nullptr, &typeid(NotAnException), 0, buf, sizeof buf);
    const std::string text(buf, size_t(n));
    // With address 0 there is nothing to look up, so the address prints as eight zeros and both
    // file and line as UNKNOWN.
    EXPECT_TRUE(std::regex_match(text, std::regex("Exception '.*NotAnException' in module \\S+ at 00000000\r\n\r\n\r\n"
                                                  "Source file: UNKNOWN, Line UNKNOWN")))
        << text;
    // a long message is cut at the buffer
    const std::string longText(3000, 'x');
    const EConvertError e(longText);
    // The result counts characters without the terminating zero, so a buffer of 100 holds 99.
    EXPECT_EQ(FormatExceptionMessage(&e, &typeid(e), 0, buf, 100), 99);
    // the message event may rewrite the buffer and sees the lookup
    ExcMagic().OnExceptionMsg = [](const std::exception*, TExceptionMessageInfo& info, char* b, int size) {
        snprintf(b, size_t(size), "%s|%d", info.Message.c_str(), info.Line);
    };
    // The event's text is over 3000 characters long, but the result is the 9 that fit in the
    // buffer, not the length snprintf wanted.
    EXPECT_EQ(FormatExceptionMessage(&e, &typeid(e), 0, buf, 10), 9);
    EXPECT_STREQ(buf, "xxxxxxxxx");
}

TEST_F(ExceptionLog, SettingsDecideWhatIsLoggedAndShown)
{
    std::vector<std::string> shown;
    // Stands in for the dialog and keeps the title, the first line of the message and the first
    // line of the stack.
    ExcMagic().OnExceptionShow = [&](const std::string& title, const std::string& msg, std::vector<std::string>& stack,
                                     std::vector<std::string>&, std::vector<std::string>&) {
        shown.push_back(title + "|" + msg.substr(0, msg.find("\r\n")) + "|" + stack.at(0));
    };
    raiseAndShow(EConvertError("not shown"));  // without excShowDialog: logged only
    EXPECT_TRUE(shown.empty());
    const size_t logged = log().size();
    EXPECT_GT(logged, 0u);

    ExcMagic().Options = excShowDialog;
    ExcMagic().LogHandled = true;  // logged at capture instead: not a second time when shown
    raiseAndShow(EConvertError("shown"));
    ASSERT_EQ(shown.size(), 1u);
    // The address changes from run to run, so its eight digits are copied from the actual text and
    // only the rest is really compared.
    EXPECT_EQ(shown[0], "Application Error|Exception 'EConvertError' in module excreport_unit_tests at " +
                            shown[0].substr(shown[0].find(" at ") + 4, 8) + "|Call stack:");
    const std::string afterShown = log();
    size_t reports = 0;
    // Searching with the line ends on both sides counts whole lines only, so the earlier "not
    // shown" entry is not taken for a second report.
    for (size_t p = afterShown.find("\r\nshown\r\n"); p != std::string::npos; p = afterShown.find("\r\nshown\r\n", p + 1))
        ++reports;
    EXPECT_EQ(reports, 1u);  // once, from the capture at the throw

    // handled exceptions are logged at their throw, and nothing is shown for them
    ExcMagic().Options = 0;
    try {
        throw EConvertError("handled quietly");
    } catch (const EConvertError&) {
    }
    EXPECT_NE(log().find("\r\nhandled quietly\r\n"), std::string::npos);
}

TEST_F(ExceptionLog, TheLogEventTakesTheEntryInstead)
{
    std::string seen;
    // The text comes with its length, so the string is built from both. The last 11 characters
    // checked below are the separator and the 10 of "Registers:".
    ExcMagic().OnExceptionLog = [&](const char* b, int n, std::vector<std::string>& stack, std::vector<std::string>& regs,
                                    std::vector<std::string>&) { seen = std::string(b, size_t(n)) + "|" + regs.at(0); };
    raiseAndShow(EConvertError("to the event"));
    EXPECT_EQ(log(), "");
    EXPECT_NE(seen.find("to the event\r\n\r\nSource file: "), std::string::npos);
    EXPECT_EQ(seen.substr(seen.size() - 11), "|Registers:");
}

TEST(ExcMagicInstance, OnlyOneReporter)
{
    // Makes sure the one reporter exists before a second is attempted.
    ExcMagic();
    try {
        TExcMagic second;
        FAIL() << "a second reporter was made";
    } catch (const EExcMagicError& e) {
        EXPECT_STREQ(e.what(), "Only one instance of TExcMagic allowed");
    }
    TExcMagicControl a, b;
    a.SetMaxCallStack(7);
    EXPECT_EQ(b.MaxCallStack(), 7);  // every control shows the one reporter
    // The setting lives in the shared reporter, so 7 must not stay behind for later tests.
    a.SetMaxCallStack(100);
}

} // namespace
