/*
 * Tests the path from a mask string to a sorted list of files: splitting and matching masks,
 * scanning a folder, and inserting into the list. The scans run on real files in a temporary
 * folder made anew for each test, because links, hidden names and pipes need a real file system.
 * Options, masks and attributes are set on the scanner first and take effect when Execute runs.
 */
#include "controls/files_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(FileMasks, SplitAndMatch)
{
    // Blanks around a mask are trimmed and empty entries dropped, but a blank inside a mask stays.
    EXPECT_EQ(SplitFileMasks(" *.sql , *.qry"), (std::vector<std::string>{"*.sql", "*.qry"}));
    EXPECT_EQ(SplitFileMasks("a b,,  ,c"), (std::vector<std::string>{"a b", "c"}));
    EXPECT_TRUE(SplitFileMasks("").empty());
    struct Row {
        const char* name;
        const char* mask;
        bool match;
    } rows[] = {
        {"srv;db;q.qry", "srv;db;*.qry", true},  {"SRV;DB;Q.QRY", "srv;db;*.qry", true},
        {"srv;db2;q.qry", "srv;db;*.qry", false}, {"srv;db;q.qry.bak", "srv;db;*.qry", false},
        {"a.sql", "?.sql", true},                 {"ab.sql", "?.sql", false},
        {"[x];d", "[[]x];d", true},               {"x;d", "[[]x];d", false},
        {"b1", "[a-c]1", true},                   {"d1", "[a-c]1", false},
        {"anything", "*", true},                  {"", "*", true},
        {"a", "[a", false},
    };
    // Matching ignores case and must cover the whole name, so "q.qry.bak" fails "*.qry". "[[]"
    // stands for a literal bracket, and a set that is never closed matches nothing.
    for (const auto& r : rows) EXPECT_EQ(MatchesMask(r.name, r.mask), r.match) << r.name << " ~ " << r.mask;
}

class Scanner : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/quorvex-scan-XXXXXX";
        // mkdtemp writes the final name into its argument, hence a writable array and not a string
        // literal.
        dir_ = mkdtemp(tmpl);
        // The closing slash is relied on throughout: names are appended directly, and the Dir of a
        // found file is compared with this string.
        dir_ += "/";
    }
    // rm -rf removes a link itself without following it, so the link back to the root does no harm
    // here.
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    void file(const std::string& name, size_t size)
    {
        // The stream creates no folders, so a subfolder must be made before a file is put in it.
        std::ofstream(dir_ + name) << std::string(size, 'x');
    }
    std::string dir_;
};

TEST_F(Scanner, ListsMatchingFilesOfOneFolderInNameOrder)
{
    file("b.sql", 30);
    file("A.qry", 10);
    file("c.sql", 20);
    file("notes.txt", 5);
    ::mkdir((dir_ + "sub.sql").c_str(), 0755);  // a folder is not an archive file
    file("sub.sql/deep.sql", 1);
    TFilesScanner fs;
    fs.ScanOptions = soSpecifiedDir;
    fs.ScanDir = dir_;
    fs.Recursive = false;
    fs.FileMask = "*.sql, *.QRY";
    fs.SetSorted(soByName);
    // -1 cannot be a count, so a callback that never ran is noticed.
    int changed = -1;
    fs.OnChanged = [&](TFilesScan*, int count, int) { changed = count; };
    fs.Execute();
    ASSERT_EQ(fs.Files().Count(), 3);
    EXPECT_EQ(fs.Files()[0].Name, "A.qry");
    EXPECT_EQ(fs.Files()[1].Name, "b.sql");
    EXPECT_EQ(fs.Files()[2].Name, "c.sql");
    EXPECT_EQ(fs.Files()[0].Dir, dir_);
    // 30 + 10 + 20; the text file and the file in the subfolder are not counted.
    EXPECT_EQ(fs.FilesSize(), 60);
    EXPECT_EQ(changed, 3);

    // Changing the order sorts the list already found, without a new scan.
    fs.SetSorted(soBySize);  // largest first
    EXPECT_EQ(fs.Files()[0].Name, "b.sql");
    EXPECT_EQ(fs.Files()[2].Name, "A.qry");

    fs.Recursive = true;
    fs.Execute();  // the list is emptied before each run
    // Three files plus the one in the subfolder; without emptying the list it would be seven.
    EXPECT_EQ(fs.Files().Count(), 4);

    fs.UpdateList = false;
    fs.Execute();
    EXPECT_EQ(fs.Files().Count(), 0);
    EXPECT_EQ(fs.FilesCount(), 4);  // counted, not listed

    // A folder that does not exist gives an empty list, not an exception.
    fs.ScanDir = dir_ + "missing/";
    fs.UpdateList = true;
    fs.Execute();
    EXPECT_EQ(fs.Files().Count(), 0);
}

TEST_F(Scanner, RecursiveScanDoesNotFollowLinksToFolders)
{
    // A link back to the scan's own root: followed, each level would list the files again until the
    // system refused to resolve the path (and two such links would multiply the levels).
    file("top.sql", 3);
    ::mkdir((dir_ + "sub").c_str(), 0755);
    file("sub/deep.sql", 2);
    ASSERT_EQ(::symlink(dir_.c_str(), (dir_ + "sub/up").c_str()), 0);
    TFilesScanner fs;
    fs.ScanOptions = soSpecifiedDir;
    fs.ScanDir = dir_;
    fs.Recursive = true;
    fs.FileMask = "*";
    // Zero asks for no attribute, so folders and links are listed along with files.
    fs.Attributes = 0;
    int folders = 0;
    // Counts the folders entered; following the link would push this past two.
    fs.OnProcess = [&](TFilesScan*, const std::string&, int, int) { ++folders; };
    fs.Execute();
    std::vector<std::string> paths;
    for (int i = 0; i < fs.Files().Count(); ++i) paths.push_back(fs.Files()[i].Dir.substr(dir_.size()) + fs.Files()[i].Name);
    // No sort order was set, and a directory may return its entries in any order.
    std::sort(paths.begin(), paths.end());
    // The links themselves are entries (folders by their target), but nothing below them.
    EXPECT_EQ(paths, (std::vector<std::string>{"sub", "sub/deep.sql", "sub/up", "top.sql"}));
    EXPECT_EQ(folders, 2);  // the root and "sub"
}

TEST_F(Scanner, OnlyEntriesWithEveryAskedAttributeAreFound)
{
    // Every entry matches the mask; each lacks some attribute that another has.
    file("plain.sql", 4);
    file(".hidden.sql", 2);
    ::mkdir((dir_ + "folder.sql").c_str(), 0755);
    ::mkdir((dir_ + ".hiddenfolder.sql").c_str(), 0755);
    // A named pipe is an entry that is neither a plain file nor a folder; it is found as a system
    // file. A leading dot is what makes the other entries hidden.
    ASSERT_EQ(::mkfifo((dir_ + "pipe.sql").c_str(), 0644), 0);
    // The asked bits are combined with "and": archive with hidden finds only the hidden plain
    // file, not the hidden folder.
    struct Row {
        std::uint8_t attributes;
        std::vector<std::string> names;
    } rows[] = {
        {faArchive, {".hidden.sql", "plain.sql"}},
        {faHidden, {".hidden.sql", ".hiddenfolder.sql"}},
        {faArchive | faHidden, {".hidden.sql"}},
        {faDirectory, {".hiddenfolder.sql", "folder.sql"}},
        {faSysFile, {"pipe.sql"}},
        {0, {".hidden.sql", ".hiddenfolder.sql", "folder.sql", "pipe.sql", "plain.sql"}},
    };
    for (const Row& r : rows) {
        TFilesScanner fs;
        fs.ScanOptions = soSpecifiedDir;
        fs.ScanDir = dir_;
        fs.Recursive = false;
        fs.FileMask = "*.sql";
        fs.Attributes = r.attributes;
        fs.Execute();
        std::vector<std::string> names;
        for (int i = 0; i < fs.Files().Count(); ++i) names.push_back(fs.Files()[i].Name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, r.names) << "attributes " << int(r.attributes);
        // The counter must agree with the list, so entries that are turned down may not be counted
        // either.
        EXPECT_EQ(fs.FilesCount(), int(r.names.size())) << "attributes " << int(r.attributes);
    }
}

TEST(FilesList, SortedInsertGoesBeforeItsEquals)
{
    TFilesList list;
    list.SetSortOrder(soBySize);
    // Sizes run from largest to smallest: b (9) goes before a (5), c (5) lands between them, and d
    // (1) goes last. The first pair spells out its type so that the type of the whole braced list
    // can be deduced.
    for (auto [name, size] : {std::pair{"a", 5u}, {"b", 9u}, {"c", 5u}, {"d", 1u}})
        list.Add(std::make_unique<TFileObject>(name, "/", size, faArchive, 0));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[0].Name, "b");
    EXPECT_EQ(list[1].Name, "c");  // the newer of the two equal sizes comes first
    EXPECT_EQ(list[2].Name, "a");
    EXPECT_EQ(list[3].Name, "d");
    list.Delete(7);  // outside: nothing
    list.Delete(0);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0].Name, "c");
}

} // namespace
