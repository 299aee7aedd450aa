// The exception log as the main window writes it at start and on an unhandled exception.
#include "excreport/exc_magic.h"
#include "excreport/exc_magic_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

// Drives the exception log through the object that ExcMagic() hands out, pointed at a file in a
// fresh temporary folder. SetUp copies that object before changing it and TearDown assigns the
// copy back, so switches, paths and callbacks set by one test do not reach the next. The tests
// write through Log or ShowExceptionReport, then read the whole file back with log() and compare
// text or size.
class ExceptionLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the template has to be a writable array; dir_
        // copies the result before the array goes out of scope.
        char tmpl[] = "/tmp/quorvex-log-XXXXXX";
        dir_ = mkdtemp(tmpl);
        saved_ = ExcMagic();
        ExcMagic().LogEnabled = true;
        ExcMagic().LogFile = dir_ + "/ExcMagic.Log";
    }
    void TearDown() override
    {
        ExcMagic() = saved_;
        std::system(("rm -rf " + dir_).c_str());
    }
    std::string log() const
    {
        // Binary mode keeps the \r\n endings that the tests compare. A file that was never created
        // reads as an empty string.
        std::ifstream in(dir_ + "/ExcMagic.Log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir_;
    TExcMagic saved_;
};

TEST_F(ExceptionLog, NotesAppendWithAndWithoutBanner)
{
    ExcMagic().Log("Computer: box", true);
    ExcMagic().Log("User    : me", false);
    const std::string text = log();
    // The banner is 27 dashes, a 19-character stamp (8 for the time, a space, 10 for the date) and
    // 27 dashes. Only the first note asks for it.
    const std::regex shape("-{27}\\d\\d:\\d\\d:\\d\\d \\d\\d/\\d\\d/\\d{4}-{27}\r\nComputer: box\r\nUser    : me\r\n");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    EXPECT_EQ(FormatLogTime().size(), 19u);
}

TEST_F(ExceptionLog, NothingIsWrittenWhenOffOrUnopenable)
{
    ExcMagic().LogEnabled = false;
    ExcMagic().Log("hidden", true);
    EXPECT_EQ(log(), "");
    ExcMagic().LogEnabled = true;
    ExcMagic().LogFile = dir_ + "/no/such/folder/ExcMagic.Log";
    ExcMagic().Log("lost", true);  // silently lost
    ExcMagic().LogFile = "";
    ExcMagic().Log("lost", true);
    EXPECT_EQ(log(), "");
}

TEST_F(ExceptionLog, ReportCarriesMessageAndCustomLines)
{
    ExcMagic().Options = 0;  // logged, not shown
    ExcMagic().OnCustomInfo = [](std::vector<std::string>& l) { l.push_back("line one"); };
    ShowExceptionReport(std::runtime_error("Access violation"));
    ShowExceptionReport(std::runtime_error("second"));
    const std::string text = log();
    EXPECT_NE(text.find("Access violation\r\n"), std::string::npos);
    size_t lines = 0;
    for (size_t p = text.find("line one\r\n"); p != std::string::npos; p = text.find("line one\r\n", p + 1)) ++lines;
    EXPECT_EQ(lines, 2u);  // one per report
    EXPECT_EQ(ExcMagic().CustomInfo, std::vector<std::string>{"line one"});  // emptied before each report
    ExcMagic().LogHandled = true;  // logged at capture instead: not a second time here
    const size_t before = log().size();
    ShowExceptionReport(std::runtime_error("third"));
    EXPECT_EQ(log().size(), before);
}

} // namespace
