/*
 * Tests a registry kept in a text file, from plain reads and writes to damaged input and two
 * processes writing at once. A fixture gives each test its own folder and points the store at a
 * file there through an environment variable. Most tests write through one TRegistry and read
 * through another, or place raw bytes in the file before the first read, so what they check has
 * gone through the file format. The damage tests separate two cases: a file with some readable
 * content is read around its bad lines, while one that yields nothing is moved aside and reported.
 */
#include "platform/os/registry.h"
#include "platform/os/registry_damage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <iterator>
#include <vector>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The file lies in a subfolder that SetUp does not create, so the first write has to make it.
// Tests that place their own file there must create the folder first.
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
    // Reads in binary mode, so the text is compared with the line ends as stored.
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
    // Unlike a missing string, a missing integer raises, because no number could stand for "not
    // there".
    EXPECT_THROW(other.ReadInteger("Missing"), ERegistryException);
    EXPECT_THROW(other.ReadInteger("Host"), ERegistryException);  // wrong type
    EXPECT_THROW(other.ReadString("Width"), ERegistryException);
    // rewriting under another spelling keeps one value
    other.WriteString("host", "other");
    // The three are Host, Width and Negative; a fourth would mean that "host" had been stored
    // beside "Host".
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
    // The mask leaves only the permission bits: read and write for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = content();
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Norvane\\Pellmoor\\Hostlist\\H1]"), std::string::npos);
    // Integers are written as eight hexadecimal digits: 42 is 2a, padded with zeros.
    EXPECT_NE(text.find("\"Rememberpwd\"=dword:0000002a"), std::string::npos);
    EXPECT_NE(text.find("\"Password\"=\"p\\\"w\\\\d\\nx\""), std::string::npos);
    EXPECT_EQ(reg.ReadString("Password"), "p\"w\\d\nx");  // round trip of quotes, backslashes, line ends
}

TEST_F(RegistryStore, DamagedLinesAreSkippedNotFatal)
{
    std::system(("mkdir -p " + dir_ + "/sub").c_str());
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file before the registry reads it. "TooLong" has nine hexadecimal digits where eight are the
    // limit.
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
    // This value stands below the damaged lines, so reading it shows that the parser found its way
    // again at the next good key header.
    EXPECT_EQ(reg.ReadString("Text"), "fine");
    EXPECT_THROW(reg.ReadInteger("TooLong"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("BadHex"), ERegistryException);
    EXPECT_THROW(reg.ReadString("Open"), ERegistryException);
    // The broken header ends the key before it, so the value below it must not be counted as part
    // of A.
    EXPECT_FALSE(reg.ValueExists("Orphan"));
}

// A settings file that gives nothing at all is not replaced by a fresh one: it is kept beside as
// registry.reg.damaged-<date>, the handler hears of it once, and the store goes on as with no file.
TEST_F(RegistryStore, UnreadableFileIsKeptBesideAndToldOnce)
{
    char date[16];
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    strftime(date, sizeof date, "%Y-%m-%d", &local);
    // The expected name uses the local date, in the form year, month, day.
    const std::string kept = file_ + ".damaged-" + date;
    std::vector<std::pair<std::string, std::string>> told;
    // The handler refers to a local variable of this test, so it is taken off again before the
    // test ends.
    SetRegistryDamageHandler([&](const std::string& f, const std::string& k) { told.emplace_back(f, k); });

    struct Case {
        const char* label;
        std::string bytes;  // empty: a folder stands in the file's place (a read error)
    } cases[] = {
        {"binary garbage", std::string{'\x7f', 'E', 'L', 'F', '\x02', '\x01', '\0', '\0', '\xff', '\xfe', '\r', '\n'}},
        {"the zeros a crash leaves", std::string(4096, '\0')},
        {"a text of another program", "Host=a\nUser=b\n"},
        {"unreadable", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the copy kept by the previous case; otherwise the name would be taken and this
        // case would get a numbered one.
        std::system(("rm -rf " + dir_ + "/sub && mkdir -p " + dir_ + "/sub").c_str());
        // A folder in the file's place cannot be read as a file whatever the user's rights, which
        // removing permissions would not ensure for root.
        if (c.bytes.empty())
            std::system(("mkdir " + file_ + " && touch " + file_ + "/inside").c_str());
        else
            std::ofstream(file_, std::ios::binary) << c.bytes;
        told.clear();
        TRegistry reg;
        // This first lookup makes the store read the file, set it aside and call the handler; to
        // the caller the key is simply absent.
        EXPECT_FALSE(reg.KeyExists("\\Software\\Norvane\\Pellmoor\\Hostlist"));
        // Stops the test on a wrong count, since the next check reads the first entry.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], std::make_pair(file_, kept));
        struct stat st {};
        ASSERT_EQ(stat(kept.c_str(), &st), 0);
        // The kept file must match byte for byte; the folder case has no bytes to compare.
        if (!c.bytes.empty()) {
            std::ifstream in(kept, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes);
        }
        // Fresh settings are written beside it; nothing more is told.
        ASSERT_TRUE(reg.OpenKey("\\Software\\Norvane\\Pellmoor", true));
        reg.WriteString("Host", "db");
        EXPECT_EQ(reg.ReadString("Host"), "db");
        ASSERT_EQ(stat(file_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(told.size(), 1u);
    }

    // A second damaged file on the same day gets a name of its own; one set aside before any handler was
    // set is told to the next one.
    SetRegistryDamageHandler(nullptr);
    // The copy kept by the last case is still in place, so the plain name is taken and this file
    // has to get the ending "-2".
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << std::string(100, '\0');
    EXPECT_FALSE(TRegistry().KeyExists("\\Software"));
    told.clear();
    // Setting the handler delivers the waiting report at once, before any further registry call.
    SetRegistryDamageHandler([&](const std::string& f, const std::string& k) { told.emplace_back(f, k); });
    EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{{file_, kept + "-2"}}));
    SetRegistryDamageHandler(nullptr);

    // An empty file and a file with readable keys among damaged lines are read, never set aside.
    for (const std::string& content : {std::string(), std::string("garbage\r\n[HKEY_CURRENT_USER\\A]\r\n\"B\"=\"c\"\r\n")}) {
        std::system(("rm -rf " + dir_ + "/sub && mkdir -p " + dir_ + "/sub").c_str());
        std::ofstream(file_, std::ios::binary) << content;
        TRegistry reg;
        // The empty file has no key, while the other still yields A from below its garbage line.
        EXPECT_EQ(reg.KeyExists("\\A"), !content.empty());
        struct stat st {};
        // stat must fail, as no copy may have been set aside.
        EXPECT_NE(stat(kept.c_str(), &st), 0);
    }
}

TEST_F(RegistryStore, NamesWithLineBreaksNeverBreakTheFile)
{
    TRegistry reg;
    // A key name with a line break is refused; a value name with one reads back as written.
    for (const char* bad : {"\\A\nB", "\\A\rB", "C\n"}) {
        // The last of the three names has no leading backslash, so relative names are checked as
        // well.
        EXPECT_THROW(reg.CreateKey(bad), ERegistryException) << bad;
        EXPECT_THROW(reg.OpenKey(bad, true), ERegistryException) << bad;
    }
    ASSERT_TRUE(reg.OpenKey("\\A", true));
    EXPECT_THROW(reg.MoveKey("\\A", "\\B\nC"), ERegistryException);
    reg.WriteString("line\nfeed\rreturn", "v");
    // Written after the odd name, this value would be lost or misread if a raw line break had
    // reached the file.
    reg.WriteInteger("After", 5);
    TRegistry other;
    ASSERT_TRUE(other.OpenKey("\\A", false));
    EXPECT_EQ(other.ReadString("line\nfeed\rreturn"), "v");
    EXPECT_EQ(other.ReadInteger("After"), 5);
}

TEST_F(RegistryStore, UninterpretedLinesNeverSwallowTheLineBelow)
{
    std::system(("mkdir -p " + dir_ + "/sub").c_str());
    // A closing backslash joins the next line only when the line is readable hex data. Were "Long"
    // or "Quoted" to join as well, "Next" or "Third" would vanish into them.
    std::ofstream(file_) << "Windows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_CURRENT_USER\\A]\r\n"
                            "\"Long\"=hex:zz,\\ \r\n"      // unreadable hex ending in a backslash (and a blank)
                            "\"Next\"=dword:00000003\r\n"
                            "\"Quoted\"=\"=hex:\\\r\n"   // an unclosed text holding "=hex:" and ending in "\"
                            "\"Third\"=\"t\"\r\n"
                            "\"Split\"=hex:01,02,\\\r\n"  // real continued hex data still joins
                            "  03,04\r\n"
                            "\"Last\"=\"l\"\r\n";
    // The write at the end of the first round saves the file again, so the second round reads what
    // the store made of the lines it could not interpret.
    for (int round = 0; round < 2; ++round) {  // as read, and after a write kept every line
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\A", false));
        EXPECT_EQ(reg.ReadInteger("Next"), 3) << round;
        EXPECT_EQ(reg.ReadString("Third"), "t") << round;
        EXPECT_EQ(reg.ReadBinaryData("Split"), (std::vector<uint8_t>{1, 2, 3, 4})) << round;
        EXPECT_EQ(reg.ReadString("Last"), "l") << round;
        // Values whose data cannot be read still count as present, so a save does not drop them.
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
        // Creates the missing levels in between too, so H1, H2 and H3 come into being through
        // their subkey.
        ASSERT_TRUE(sub.OpenKey(std::string("\\Root\\List\\") + k + "\\Deeper", true));
        sub.WriteString("Name", k);
    }
    // Lists direct subkeys only; "Deeper" is not among them.
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"H1", "H2", "H3"}));
    // The name is relative to the open key and ignores case, and the subkeys go with it.
    EXPECT_TRUE(reg.DeleteKey("h2"));
    EXPECT_FALSE(reg.KeyExists("H2\\Deeper"));
    EXPECT_FALSE(reg.DeleteKey("H2"));
    reg.MoveKey("H3", "H2");
    EXPECT_FALSE(reg.KeyExists("H3"));
    ASSERT_TRUE(reg.OpenKey("H2\\Deeper", false));  // relative to the open key
    // The value written under H3 is now found under H2, so the move took the subkeys and their
    // values along.
    EXPECT_EQ(reg.ReadString("Name"), "H3");
}

// Both processes write to the same file, each under its own key. Every write has to take in what
// the other has stored meanwhile; saving an older picture of the file would erase the other's
// values.
TEST_F(RegistryStore, WritersInTwoProcessesLoseNothing)
{
    constexpr int perProcess = 40;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    {
        // The inner block destroys the registry object before _exit, which runs no destructors.
        TRegistry reg;
        reg.OpenKey(std::string("\\Race\\") + who, true);
        for (int i = 0; i < perProcess; ++i) reg.WriteInteger("V" + std::to_string(i), i);
    }
    // The child must not return into the test framework: its TearDown would delete the folder
    // while the parent is still writing.
    if (child == 0) _exit(0);
    int status = 0;
    // Waits for the child to finish, so that the counts below cover all its writes.
    waitpid(child, &status, 0);
    for (const char* w : {"child", "parent"}) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(std::string("\\Race\\") + w, false)) << w;
        EXPECT_EQ(reg.GetValueNames().size(), size_t(perProcess)) << w;
    }
}

} // namespace
