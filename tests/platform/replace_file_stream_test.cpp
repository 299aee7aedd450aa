#include "platform/core/replace_file_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/exceptions.h"
#include "platform/core/string_list.h"
#include "tests/common/error_of.h"
#include "tests/common/full_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ErrorOf;
using testing_support::TFullFolder;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

unsigned modeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The folder's entries: a failed write leaves nothing of its own behind.
std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ReplaceFileStream : public testing::Test {
protected:
    void SetUp() override
    {
        folder = testing::TempDir() + "replace_file_" + std::to_string(::getpid()) + "/";
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string folder;
};

// A writer that fails on a full disk: the old file keeps its bytes, the message names the file and the
// reason, and no temporary file is left. Each row fails at another step of the writing.
TEST_F(ReplaceFileStream, FailedWriteOnFullDiskKeepsTheOldFile)
{
    TFullFolder full(folder + "full");
    const std::string path = full.Path() + "/host;db;saved.qry";
    const std::string old = "SELECT 1;\r\n";
    struct Case {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        {"one large write", [&] { ReplaceFile(path, TFullFolder::TooMuch()); }},
        {"many small writes",
         [&] {
             TReplaceFileStream s(path);
             const std::string line(100, 'y');
             for (size_t done = 0; done < 2 * TFullFolder::Capacity; done += line.size())
                 s.WriteBuffer(line.data(), int64_t(line.size()));
             s.Commit();
         }},
        {"the class library's list", [&] {
             TStringList list;
             for (int i = 0; i < 2000; ++i) list.Add(std::string(60, 'z'));
             list.SaveToFile(path);
         }}};
    for (const Case& c : cases) {
        writeAll(path, old);
        EXPECT_EQ(ErrorOf(c.write), "Cannot write " + path + ": " + full.FullReason()) << c.name;
        EXPECT_EQ(readAll(path), old) << c.name;
        EXPECT_EQ(entries(full.Path()), std::vector<std::string>{"host;db;saved.qry"}) << c.name;
    }
}

// An exception in the writer before Commit (the writer's own fault, not the disk's) leaves the old file too.
TEST_F(ReplaceFileStream, StreamDroppedBeforeCommitKeepsTheOldFile)
{
    const std::string path = folder + "export.csv";
    writeAll(path, "old,rows\r\n");
    try {
        TReplaceFileStream s(path);
        s.WriteBuffer("new", 3);
        throw EAbort("stopped");
    } catch (const EAbort&) {
    }
    EXPECT_EQ(readAll(path), "old,rows\r\n");
    EXPECT_EQ(entries(folder), std::vector<std::string>{"export.csv"});
}

TEST_F(ReplaceFileStream, CommitReplacesAndKeepsModesAndLinks)
{
    const std::string path = folder + "settings.reg";
    writeAll(path, "old");
    ::chmod(path.c_str(), 0600);
    ReplaceFile(path, "new text");
    EXPECT_EQ(readAll(path), "new text");
    EXPECT_EQ(modeOf(path), 0600u) << "an existing file keeps its mode";

    const std::string fresh = folder + "fresh.txt";
    const mode_t mask = ::umask(022);
    ReplaceFile(fresh, "x");
    EXPECT_EQ(modeOf(fresh), 0644u);
    ::chmod(fresh.c_str(), 0644);
    ReplaceFile(fresh, "secret", 0600, false);
    EXPECT_EQ(modeOf(fresh), 0600u) << "a file of secrets is 0600 whatever it was";
    ::umask(mask);

    // A link stays a link, and the file it points to gets the new bytes.
    const std::string link = folder + "link.txt";
    fs::create_symlink(path, link);
    ReplaceFile(link, "through the link");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readAll(path), "through the link");

    // A stream can be read back and rewritten before it is committed, as the sheet export does.
    {
        TReplaceFileStream s(path);
        s.WriteBuffer("abcdef", 6);
        s.Seek(1, soBeginning);
        s.WriteBuffer("X", 1);
        s.Commit();
        EXPECT_THROW(s.WriteBuffer("late", 4), EWriteError);
    }
    EXPECT_EQ(readAll(path), "aXcdef");
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"fresh.txt", "link.txt", "settings.reg"}));
}

TEST_F(ReplaceFileStream, UnwritablePlacesNameThePath)
{
    const std::string missing = folder + "no-such-folder/file.txt";
    EXPECT_EQ(ErrorOf([&] { ReplaceFile(missing, "x"); }), "Cannot write " + missing + ": No such file or directory");
    EXPECT_THROW(ReplaceFile(missing, "x"), EFCreateError);
    // A folder in the file's place is found before anything is written.
    const std::string taken = folder + "taken";
    fs::create_directory(taken);
    EXPECT_EQ(ErrorOf([&] { TReplaceFileStream s(taken); }), "Cannot write " + taken + ": Is a directory");
    EXPECT_EQ(entries(folder), std::vector<std::string>{"taken"});
}

} // namespace
