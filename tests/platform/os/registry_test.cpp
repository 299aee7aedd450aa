#include "platform/os/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/quorvex-reg-XXXXXX";
        dir_ = mkdtemp(tmpl);
        file_ = dir_ + "/sub/registry.reg";
        setenv("QUORVEX_REGISTRY", file_.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("QUORVEX_REGISTRY");
        std::system(("rm -rf " + dir_).c_str());
    }
    std::string content() const
    {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir_, file_;
};

TEST_F(RegistryStore, NamesIgnoreCaseAndValuesKeepTheirTypes)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Norvane\\Pellmoor", true));
    reg.WriteString("Host", "db.example");
    reg.WriteInteger("Width", 800);
    reg.WriteInteger("Negative", -5);
    reg.CloseKey();

    TRegistry other;
    EXPECT_TRUE(other.KeyExists("\\SOFTWARE\\NORVANE\\Pellmoor"));
    ASSERT_TRUE(other.OpenKey("\\software\\norvane\\PELLMOOR", false));
    EXPECT_EQ(other.ReadString("HOST"), "db.example");
    EXPECT_EQ(other.ReadInteger("width"), 800);
    EXPECT_EQ(other.ReadInteger("Negative"), -5);
    EXPECT_EQ(other.ReadString("Missing"), "");  // a missing string reads as empty
    EXPECT_THROW(other.ReadInteger("Missing"), ERegistryException);
    EXPECT_THROW(other.ReadInteger("Host"), ERegistryException);  // wrong type
    EXPECT_THROW(other.ReadString("Width"), ERegistryException);
    // rewriting under another spelling keeps one value
    other.WriteString("host", "other");
    EXPECT_EQ(other.GetValueNames().size(), 3u);
    EXPECT_EQ(other.ReadString("Host"), "other");
}

TEST_F(RegistryStore, FileIsOwnerOnlyAndInRegExportStyle)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Norvane\\Pellmoor\\Hostlist\\H1", true));
    reg.WriteString("Password", "p\"w\\d\nx");
    reg.WriteInteger("Rememberpwd", 42);
    struct stat st {};
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = content();
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Norvane\\Pellmoor\\Hostlist\\H1]"), std::string::npos);
    EXPECT_NE(text.find("\"Rememberpwd\"=dword:0000002a"), std::string::npos);
    EXPECT_NE(text.find("\"Password\"=\"p\\\"w\\\\d\\nx\""), std::string::npos);
    EXPECT_EQ(reg.ReadString("Password"), "p\"w\\d\nx");  // round trip of quotes, backslashes, line ends
}

TEST_F(RegistryStore, DamagedLinesAreSkippedNotFatal)
{
    std::system(("mkdir -p " + dir_ + "/sub").c_str());
    std::ofstream(file_) << "Windows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_CURRENT_USER\\A]\r\n"
                            "\"Good\"=dword:00000007\r\n"
                            "\"TooLong\"=dword:123456789\r\n"
                            "\"BadHex\"=dword:zz\r\n"
                            "\"Open\"=\"never closed\r\n"
                            "garbage line\r\n"
                            "[unterminated\r\n"
                            "\"Orphan\"=\"x\"\r\n"
                            "[HKEY_CURRENT_USER\\A]\r\n"
                            "\"Text\"=\"fine\"\r\n";
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\A", false));
    EXPECT_EQ(reg.ReadInteger("Good"), 7);
    EXPECT_EQ(reg.ReadString("Text"), "fine");
    EXPECT_THROW(reg.ReadInteger("TooLong"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("BadHex"), ERegistryException);
    EXPECT_THROW(reg.ReadString("Open"), ERegistryException);
    EXPECT_FALSE(reg.ValueExists("Orphan"));
}

TEST_F(RegistryStore, NamesWithLineBreaksNeverBreakTheFile)
{
    TRegistry reg;
    // A key name with a line break is refused; a value name with one reads back as written.
    for (const char* bad : {"\\A\nB", "\\A\rB", "C\n"}) {
        EXPECT_THROW(reg.CreateKey(bad), ERegistryException) << bad;
        EXPECT_THROW(reg.OpenKey(bad, true), ERegistryException) << bad;
    }
    ASSERT_TRUE(reg.OpenKey("\\A", true));
    EXPECT_THROW(reg.MoveKey("\\A", "\\B\nC"), ERegistryException);
    reg.WriteString("line\nfeed\rreturn", "v");
    reg.WriteInteger("After", 5);
    TRegistry other;
    ASSERT_TRUE(other.OpenKey("\\A", false));
    EXPECT_EQ(other.ReadString("line\nfeed\rreturn"), "v");
    EXPECT_EQ(other.ReadInteger("After"), 5);
}

TEST_F(RegistryStore, UninterpretedLinesNeverSwallowTheLineBelow)
{
    std::system(("mkdir -p " + dir_ + "/sub").c_str());
    std::ofstream(file_) << "Windows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_CURRENT_USER\\A]\r\n"
                            "\"Long\"=hex:zz,\\ \r\n"      // unreadable hex ending in a backslash (and a blank)
                            "\"Next\"=dword:00000003\r\n"
                            "\"Quoted\"=\"=hex:\\\r\n"   // an unclosed text holding "=hex:" and ending in "\"
                            "\"Third\"=\"t\"\r\n"
                            "\"Split\"=hex:01,02,\\\r\n"  // real continued hex data still joins
                            "  03,04\r\n"
                            "\"Last\"=\"l\"\r\n";
    for (int round = 0; round < 2; ++round) {  // as read, and after a write kept every line
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\A", false));
        EXPECT_EQ(reg.ReadInteger("Next"), 3) << round;
        EXPECT_EQ(reg.ReadString("Third"), "t") << round;
        EXPECT_EQ(reg.ReadBinaryData("Split"), (std::vector<uint8_t>{1, 2, 3, 4})) << round;
        EXPECT_EQ(reg.ReadString("Last"), "l") << round;
        EXPECT_TRUE(reg.ValueExists("Long") && reg.ValueExists("Quoted")) << round;
        reg.WriteString("Written", "w");
    }
}

TEST_F(RegistryStore, KeysCreateDeleteAndMoveWithTheirSubkeys)
{
    TRegistry reg;
    ASSERT_FALSE(reg.OpenKey("\\Root\\List", false));
    ASSERT_TRUE(reg.OpenKey("\\Root\\List", true));
    for (const char* k : {"H1", "H2", "H3"}) {
        TRegistry sub;
        ASSERT_TRUE(sub.OpenKey(std::string("\\Root\\List\\") + k + "\\Deeper", true));
        sub.WriteString("Name", k);
    }
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"H1", "H2", "H3"}));
    EXPECT_TRUE(reg.DeleteKey("h2"));
    EXPECT_FALSE(reg.KeyExists("H2\\Deeper"));
    EXPECT_FALSE(reg.DeleteKey("H2"));
    reg.MoveKey("H3", "H2");
    EXPECT_FALSE(reg.KeyExists("H3"));
    ASSERT_TRUE(reg.OpenKey("H2\\Deeper", false));  // relative to the open key
    EXPECT_EQ(reg.ReadString("Name"), "H3");
}

TEST_F(RegistryStore, WritersInTwoProcessesLoseNothing)
{
    constexpr int perProcess = 40;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    {
        TRegistry reg;
        reg.OpenKey(std::string("\\Race\\") + who, true);
        for (int i = 0; i < perProcess; ++i) reg.WriteInteger("V" + std::to_string(i), i);
    }
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    for (const char* w : {"child", "parent"}) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(std::string("\\Race\\") + w, false)) << w;
        EXPECT_EQ(reg.GetValueNames().size(), size_t(perProcess)) << w;
    }
}

} // namespace
