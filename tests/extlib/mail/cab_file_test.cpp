/*
 * Packs files into cabinets and has the external cabextract program list, test and extract them,
 * so the checks do not rest on the packer's own reading. CabFileTest gives each test a temporary
 * current folder and a TMPDIR inside it, where leftover files can be seen. PackAndCheck is the
 * round trip the LZX tests build on: it returns the cabinet's size for comparisons and leaves the
 * cabinet in place for a closer look at its bytes. Other tests look at header fields, progress,
 * error texts, file stamps and checksums directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "extlib/mail/cab_file.h"
#include "extlib/mail/cabinet_builder.h"
#include "tests/extlib/test_support.h"

namespace {

using extlib_test::readFile;
using extlib_test::runCommand;
using extlib_test::shellQuote;
using extlib_test::TempDir;
using extlib_test::writeFile;

// Runs the body with the current folder and TMPDIR pointing into the fixture's folders.
class CabFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldCwd_ = std::filesystem::current_path();
        // The value is copied into oldTmp_ because setenv below may invalidate the pointer from
        // getenv; hadTmp_ tells an unset variable from an empty one.
        const char* t = std::getenv("TMPDIR");
        hadTmp_ = t != nullptr;
        if (t)
            oldTmp_ = t;
        std::filesystem::create_directory(dir_.path() / "tmp");
        ::setenv("TMPDIR", (dir_.path() / "tmp").c_str(), 1);
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override
    {
        std::filesystem::current_path(oldCwd_);
        if (hadTmp_)
            ::setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    bool TempFolderEmpty() const { return std::filesystem::is_empty(dir_.path() / "tmp"); }

    // The files cabextract takes out of Cabinet, by name; fails the test when it reports an error.
    std::map<std::string, std::string> Extract(const std::string& Cabinet)
    {
        // Each call gets a folder of its own, out1, out2 and so on, so files of an earlier
        // extraction cannot be counted in this one.
        std::filesystem::path out = dir_.path() / ("out" + std::to_string(++extractions_));
        std::filesystem::create_directory(out);
        auto r = runCommand("cabextract -q -d " + shellQuote(out.string()) + " " + shellQuote(Cabinet));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::map<std::string, std::string> files;
        // Only the top level is read, so a file is found under its plain name only if the cabinet
        // stores it without the input folder.
        for (const auto& e : std::filesystem::directory_iterator(out))
            files[e.path().filename().string()] = readFile(e.path().string());
        return files;
    }

    using Files = std::vector<std::pair<std::string, std::string>>; // name, contents

    // Packs the files as the component does, then checks with cabextract that the cabinet lists, tests and
    // extracts every file byte-identically and that no temporary file is left; the cabinet's size.
    uintmax_t PackAndCheck(const std::string& Cabinet, TCompressionType Type, TLZXMemory Memory, const Files& Contents)
    {
        // The inputs sit in a folder named after the cabinet, so Cabinet must be a plain file
        // name: create_directory makes one level only.
        std::string sub = "in-" + Cabinet;
        std::filesystem::create_directory(sub);
        TCABFile cab;
        cab.CABFile = Cabinet;
        cab.CompressionType = Type;
        cab.LZXMemory = Memory;
        for (const auto& [name, bytes] : Contents) {
            writeFile(sub + "/" + name, bytes);
            cab.CABFileContents().Add(sub + "/" + name);
        }
        bool executed = cab.Execute();
        EXPECT_TRUE(executed);
        if (!executed)
            return 0;
        auto listing = runCommand("cabextract -l " + shellQuote(cab.CABFile));
        EXPECT_EQ(listing.exitCode, 0) << listing.output;
        auto extracted = Extract(cab.CABFile);
        EXPECT_EQ(extracted.size(), Contents.size());
        for (const auto& [name, bytes] : Contents) {
            EXPECT_NE(listing.output.find(name), std::string::npos) << name << " not listed:\n" << listing.output;
            // count comes first because operator[] would add an empty entry for a missing name,
            // which would pass for an empty file.
            EXPECT_TRUE(extracted.count(name) && extracted[name] == bytes) << name << " missing or different";
        }
        auto test = runCommand("cabextract -t " + shellQuote(cab.CABFile));
        EXPECT_EQ(test.exitCode, 0) << test.output;
        // cab is still alive here, so the temporary files must be gone when Execute returns, not
        // only when the object is destroyed.
        EXPECT_TRUE(TempFolderEmpty());
        // Only the inputs are removed; LzxChoosesTheBlockThatSuitsEachFrame reads the cabinet
        // again after the call.
        std::filesystem::remove_all(sub);
        return std::filesystem::file_size(Cabinet);
    }

    TempDir dir_;
    std::filesystem::path oldCwd_;
    bool hadTmp_ = false;
    std::string oldTmp_;
    int extractions_ = 0;
};

TEST_F(CabFileTest, ExtractorTakesOutEveryFileByteIdentically)
{
    struct Row {
        const char* label;
        TCompressionType type;
        Files files;
    } rows[] = {
        {"one file", typMSZIP, {{"ExcMagic.Log", "---- 12.02.2026 ----\r\nAccess violation\r\n"}}},
        {"several, with empty ones", typMSZIP,
         {{"empty1.txt", ""}, {"a.txt", "alpha\n"}, {"empty2.txt", ""}, {"b.bin", extlib_test::sampleBytes(70000, 1)}}},
        {"only an empty file", typMSZIP, {{"nothing.log", ""}}},
        {"over the folder threshold", typMSZIP,
         {{"big1.bin", extlib_test::sampleBytes(950000, 2)}, {"big2.bin", extlib_test::sampleBytes(1200000, 3)},
          {"small.txt", "after the big ones\n"}}},
        {"incompressible blocks", typMSZIP, {{"noise.bin", extlib_test::noiseBytes(100000, 9)}}},
        {"non-ASCII name", typMSZIP, {{"izvješće.log", "čćžšđ\n"}}},
        {"stored", typNone, {{"s1.txt", "stored text\n"}, {"s2.bin", extlib_test::sampleBytes(100000, 4)}}},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // lzxLowest adds nothing to the code of these types: CompressionCodes expects plain 0 for
        // typNone and 1 for typMSZIP even with lzxHigh set.
        PackAndCheck("packed" + std::to_string(++n) + ".cab", row.type, lzxLowest, row.files);
    }
}

// Every window the component offers, with its window bits.
const std::pair<TLZXMemory, int> LzxWindows[] = {{lzxLowest, 15}, {lzxLower, 16}, {lzxLow, 17},    {lzxMedium, 18},
                                                 {lzxHigh, 19},   {lzxHigher, 20}, {lzxHighest, 21}};

TEST_F(CabFileTest, LzxPacksLogTextAndNoiseSmallerThanMsZipForEveryWindow)
{
    // The text alone makes the first folder pass the threshold, so the noise starts a folder of its own.
    const Files files = {{"ExcMagic.Log", extlib_test::exceptionLog(300, 1)},
                         {"big.txt", extlib_test::textBytes(10 << 20, 2)},
                         {"noise.bin", extlib_test::noiseBytes(300001, 3)}};
    uintmax_t mszip = PackAndCheck("mszip.cab", typMSZIP, lzxLowest, files);
    for (auto [memory, bits] : LzxWindows) {
        SCOPED_TRACE("window bits " + std::to_string(bits));
        uintmax_t lzx = PackAndCheck("lzx" + std::to_string(bits) + ".cab", typLZX, memory, files);
        std::printf("cabinet of %zu + %zu + %zu bytes: LZX window %d bits %ju bytes, MSZIP %ju bytes\n",
                    files[0].second.size(), files[1].second.size(), files[2].second.size(), bits, lzx, mszip);
        // LZX must save more than a tenth: against 1000000 bytes of MSZIP it needs fewer than
        // 900000. Multiplying first keeps the integer division from losing more than a fraction.
        EXPECT_LT(lzx, mszip * 9 / 10);
    }
}

TEST_F(CabFileTest, LzxMatchesReachBackAcrossTheWholeWindow)
{
    // The same text twice, with noise between: once just inside the window, once just beyond it.
    const std::string chunk = extlib_test::textBytes(20000, 7);
    // Long enough for the widest window: 2097152 + 100 - 20000 = 2077252 bytes are cut from
    // 2097352.
    const std::string noise = extlib_test::noiseBytes((1 << 21) + 200, 8);
    for (auto [memory, bits] : LzxWindows) {
        SCOPED_TRACE("window bits " + std::to_string(bits));
        const size_t window = size_t(1) << bits;
        // The copies start window - 100 bytes apart: for 15 bits, 20000 of text and 12668 of noise
        // make 32668, within 32768. The other input has 200 more noise bytes, which puts them
        // 32868 apart. chunk must stay shorter than window - 100, or the unsigned subtraction
        // wraps.
        const std::string inside = chunk + noise.substr(0, window - 100 - chunk.size()) + chunk;
        const std::string beyond = chunk + noise.substr(0, window + 100 - chunk.size()) + chunk;
        uintmax_t near = PackAndCheck("inside" + std::to_string(bits) + ".cab", typLZX, memory, {{"in.bin", inside}});
        uintmax_t far = PackAndCheck("beyond" + std::to_string(bits) + ".cab", typLZX, memory, {{"out.bin", beyond}});
        // The repeat inside the window costs a few bytes; beyond it, the text is packed all over again.
        EXPECT_GT(far, near + 200 + 4000) << near << " / " << far;
    }
}

// The kind of LZX block that starts each data block of the cabinet (the writer starts one with each):
// 1 verbatim, 2 aligned offsets, 3 stored; counted by kind.
std::map<int, int> LzxBlockKinds(const std::string& cab)
{
    // Cabinet numbers are little-endian; at() throws on an offset past the end, so a truncated
    // cabinet fails the test instead of being read beyond the string.
    auto u16 = [&](size_t at) { return unsigned(uint8_t(cab.at(at))) | unsigned(uint8_t(cab.at(at + 1))) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::map<int, int> kinds;
    // The count of folders is at 26 and their 8-byte entries follow the 36-byte header: the offset
    // of the first data block, then at + 4 the number of blocks. Folder 1 is thus read at 44 and
    // 48.
    for (unsigned folder = 0; folder < u16(26); ++folder) {
        size_t at = u32(36 + 8 * folder);
        for (unsigned block = 0; block < u16(36 + 8 * folder + 4); ++block) {
            // Bits go most significant first in little-endian words; the folder's first block follows the
            // one bit of the stream header.
            unsigned word = u16(at + 8);
            // A verbatim block has the bits 001: behind the header bit the first word starts 0001,
            // and >> 12 gives 1; in later blocks the word starts 001, and >> 13 gives 1.
            ++kinds[int(block == 0 ? word >> 12 & 7 : word >> 13 & 7)];
            // An 8-byte header precedes the data of each block, with the compressed size at + 4,
            // so this lands on the next header.
            at += 8 + u16(at + 4);
        }
    }
    return kinds;
}

TEST_F(CabFileTest, LzxChoosesTheBlockThatSuitsEachFrame)
{
    // 100000 bytes make four frames, three of 32768 and one of 1696, hence four blocks. The mixed
    // row has two full frames of each sort, six blocks in all.
    const std::string text = extlib_test::textBytes(100000, 9);
    const std::string table = extlib_test::tableRecords(100000, 10);
    const std::string noise = extlib_test::noiseBytes(100000, 11);
    struct Row {
        const char* label;
        std::string contents;
        std::map<int, int> kinds;
    } rows[] = {
        {"text: verbatim", text, {{1, 4}}},
        {"table: aligned offsets", table, {{2, 4}}},
        // the frame before the short last one is never stored (see lzx_cabinet_test)
        {"noise: stored", noise, {{3, 3}, {1, 1}}},
        {"all three in one folder", text.substr(0, 65536) + table.substr(0, 65536) + noise.substr(0, 65536),
         {{1, 2}, {2, 2}, {3, 2}}},
    };
    int n = 0;
    for (const Row& row : rows) {
        for (auto [memory, bits] : {LzxWindows[0], LzxWindows[6]}) {
            SCOPED_TRACE(std::string(row.label) + ", window bits " + std::to_string(bits));
            std::string name = "kinds" + std::to_string(++n) + ".cab";
            PackAndCheck(name, typLZX, memory, {{"data.bin", row.contents}});
            EXPECT_EQ(LzxBlockKinds(readFile(name)), row.kinds);
        }
    }
}

TEST_F(CabFileTest, LzxEdgeCasesExtractForEveryWindow)
{
    const std::string text = extlib_test::textBytes(200000, 4);
    const std::string noise = extlib_test::noiseBytes(300000, 5);
    std::string alternating;
    // Four frames of each sort in turn; cutting at multiples of 32768 keeps text and noise from
    // sharing a frame.
    for (int i = 0; i < 4; ++i)
        alternating += text.substr(i * 32768, 32768) + noise.substr(i * 32768, 32768);
    struct Row {
        const char* label;
        Files files;
        // The bounds catch a packer whose cabinets extract correctly but come out too big: 2500
        // bytes for the run of 232772, and 400 bytes of overhead on 100001 of noise.
        uintmax_t maxCabinet; // 0: no bound
    } rows[] = {
        {"only an empty file", {{"empty.log", ""}}, 0},
        {"one byte", {{"one.txt", "x"}}, 0},
        {"exactly one frame", {{"frame.txt", text.substr(0, 32768)}}, 0},
        {"frames and an odd tail", {{"frames.txt", text.substr(0, 100001)}}, 0},
        // 257-byte matches repeating one offset, and a run that ends a few bytes into a frame.
        {"long runs", {{"run.bin", std::string(200000, 'a') + "b" + std::string(32771, 'a')}}, 2500},
        {"several files",
         {{"empty1.txt", ""}, {"log.txt", extlib_test::exceptionLog(20, 6)}, {"empty2.txt", ""},
          {"same.txt", text.substr(0, 50000)}, {"tiny.txt", "ab"}, {"zzz.bin", std::string(40000, 'z')}},
         0},
        {"incompressible, odd size", {{"noise.bin", noise.substr(0, 100001)}}, 100001 + 400},
        {"table records, odd size", {{"table.bin", extlib_test::tableRecords(100001, 12)}}, 0},
        // Matches reach across stored frames, and the repeated offsets come back from their headers.
        {"text, noise, the text again", {{"mixed.bin", text + noise + text}}, 0},
        {"text and noise frames alternating", {{"alternating.bin", alternating}}, 0},
    };
    int n = 0;
    for (const Row& row : rows) {
        for (auto [memory, bits] : LzxWindows) {
            SCOPED_TRACE(std::string(row.label) + ", window bits " + std::to_string(bits));
            uintmax_t size = PackAndCheck("edge" + std::to_string(++n) + ".cab", typLZX, memory, row.files);
            if (row.maxCabinet) {
                EXPECT_LE(size, row.maxCabinet);
            }
        }
    }
}

TEST_F(CabFileTest, LargeFilesMakeSeveralFoldersOfBoundedBlocks)
{
    // Noise keeps its size when compressed, so the first file alone passes the folder threshold.
    writeFile("big1.bin", extlib_test::noiseBytes(950000, 2));
    writeFile("big2.bin", extlib_test::noiseBytes(950000, 3));
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    {
        TCabinetParameters p;
        p.CabinetName = "direct.cab";
        TCabinetBuilder builder(p, [&](uint32_t c, uint32_t u) { blocks.emplace_back(c, u); });
        builder.AddFile("big1.bin", "big1.bin", cabCompressMsZip);
        builder.AddFile("big2.bin", "big2.bin", cabCompressMsZip);
        builder.Flush();
    }
    std::string cab = readFile("direct.cab");
    // Has to stop the test when it fails: the readers below use cab[at] without a range check, up
    // to byte 33.
    ASSERT_GE(cab.size(), 36u);
    EXPECT_EQ(cab.substr(0, 4), "MSCF");
    auto u16 = [&](size_t at) { return uint8_t(cab[at]) | uint8_t(cab[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    EXPECT_EQ(u32(8), cab.size()) << "cabinet size field";
    EXPECT_EQ(u16(26), 2) << "a folder per file over the threshold";
    EXPECT_EQ(u16(28), 2) << "files";
    EXPECT_EQ(u16(32), 12345) << "set identifier";
    uint64_t total = 0;
    for (auto [c, u] : blocks) {
        EXPECT_LE(u, 32768u);
        total += u;
    }
    EXPECT_EQ(total, 1900000u);
    // 950000 = 28 * 32768 + 32496 for each file. One shared folder would give 58 blocks too, 57
    // full and one of 32224, so the split itself is shown by the folder count at 26.
    EXPECT_EQ(blocks.size(), 29u + 29u) << "28 full blocks and a partial one per folder";
    EXPECT_TRUE(extlib_test::runCommand("cabextract -t direct.cab").exitCode == 0);
}

TEST_F(CabFileTest, ProgressReportsUncompressedBytesAgainstTheTotal)
{
    writeFile("a.bin", extlib_test::sampleBytes(70000, 5));
    writeFile("b.txt", "tail\n");
    TCABFile cab;
    cab.CABFile = "progress.cab";
    cab.CABFileContents().Add("a.bin");
    cab.CABFileContents().Add("b.txt");
    std::vector<std::pair<int, int>> events;
    cab.OnCompressProgress = [&](TObject* sender, int pos, int tot) {
        EXPECT_EQ(sender, &cab);
        events.emplace_back(pos, tot);
    };
    ASSERT_EQ(cab.Build(), 0);
    // One event per block, not per file: the third block holds the last 4464 bytes of a.bin and
    // the 5 of b.txt, which share a folder.
    std::vector<std::pair<int, int>> expected = {{32768, 70005}, {65536, 70005}, {70005, 70005}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(cab.UncompressedSoFar(), 70005);
    EXPECT_GT(cab.CompressedSoFar(), 0);
}

TEST_F(CabFileTest, CompressionCodes)
{
    TCABFile cab;
    struct Row {
        TCompressionType type;
        TLZXMemory memory;
        // For LZX the window bits are the high byte and 3 is the low one: 18 bits are 0x12, so
        // lzxMedium gives 0x1203.
        uint16_t code;
    } rows[] = {
        {typNone, lzxHigh, 0},         {typMSZIP, lzxHigh, 1},        {typLZX, lzxLowest, 0x0F03},
        {typLZX, lzxMedium, 0x1203},   {typLZX, lzxHigh, 0x1303},     {typLZX, lzxHighest, 0x1503},
    };
    for (const Row& row : rows) {
        cab.CompressionType = row.type;
        cab.LZXMemory = row.memory;
        EXPECT_EQ(cab.CompressionCode(), row.code) << row.type << "/" << row.memory;
    }
}

TEST_F(CabFileTest, FailuresRaiseTheirTextAndLeaveNothingBehind)
{
    writeFile("present.txt", "here\n");
    struct Row {
        const char* label;
        std::string cabinet;
        // "tmp" is the folder made by SetUp, so it exists but cannot be packed as a file. In the
        // first row present.txt is good, so the failure comes with the second entry.
        std::vector<std::string> entries;
        TCompressionType type;
        const char* message;
    } rows[] = {
        {"missing entry", "m.cab", {"present.txt", "absent.txt"}, typMSZIP,
         "Failure opening file to be stored in cabinet"},
        {"folder as entry", "f.cab", {"tmp"}, typMSZIP, "Failure opening file to be stored in cabinet"},
        {"unwritable cabinet folder", "no/such/folder/c.cab", {"present.txt"}, typMSZIP,
         "Could not create cabinet file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TCABFile cab;
        cab.CABFile = row.cabinet;
        cab.CompressionType = row.type;
        cab.LZXMemory = lzxHigh;
        for (const std::string& e : row.entries)
            cab.CABFileContents().Add(e);
        try {
            cab.Execute();
            ADD_FAILURE() << "no exception";
        } catch (const ECABFileError& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
        EXPECT_FALSE(std::filesystem::exists(row.cabinet));
        EXPECT_TRUE(TempFolderEmpty());
    }
    EXPECT_EQ(CabinetErrorText(0), "No error");
    EXPECT_EQ(CabinetErrorText(7), "Client requested abort");
    EXPECT_EQ(CabinetErrorText(42), "Unknown error");
}

TEST_F(CabFileTest, BuilderRejectsCompressionItCannotWrite)
{
    writeFile("present.txt", "here\n");
    // Quantum, LZX windows out of range, and an LZX window with a foreign type.
    for (uint16_t code : {uint16_t(2), uint16_t(0x0E03), uint16_t(0x1603), uint16_t(0x1513)}) {
        // The high byte is the window: 0x0E is 14 and 0x16 is 22, one beyond each end of 15 to 21.
        // 0x13 in the last code shares its low four bits with LZX, so a look at those bits alone
        // would let it through.
        SCOPED_TRACE(code);
        TCabinetParameters p;
        p.CabinetName = "rejected.cab";
        TCabinetBuilder builder(p);
        try {
            builder.AddFile("present.txt", "present.txt", code);
            ADD_FAILURE() << "accepted";
        } catch (const TCabinetFailure& failure) {
            EXPECT_EQ(failure.ErrorNumber, cabErrBadCompressionType);
        }
    }
    EXPECT_EQ(CabinetErrorText(cabErrBadCompressionType), "Unknown compression type");
}

TEST_F(CabFileTest, HandlerExceptionLeavesNoTemporaryFiles)
{
    writeFile("a.bin", extlib_test::sampleBytes(100000, 6));
    TCABFile cab;
    cab.CABFile = "abandoned.cab";
    cab.CABFileContents().Add("a.bin");
    // Thrown from inside the packing; it must come out of Build with its type unchanged, and the
    // half-done work must be cleaned up on the way.
    cab.OnCompressProgress = [](TObject*, int, int) { throw std::runtime_error("stop"); };
    EXPECT_THROW(cab.Build(), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists("abandoned.cab"));
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(CabFileTest, StampsCarryDosTimeAndAttributes)
{
    writeFile("old.txt", "x");
    writeFile("ro.txt", "y");
    ::chmod("ro.txt", 0444);
    // 2003-04-05 06:07:08 local time.
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0; tm_isdst = -1 lets mktime find out about
    // daylight saving time.
    tm.tm_year = 103, tm.tm_mon = 3, tm.tm_mday = 5, tm.tm_hour = 6, tm.tm_min = 7, tm.tm_sec = 8, tm.tm_isdst = -1;
    std::time_t when = std::mktime(&tm);
    std::filesystem::last_write_time("old.txt", std::filesystem::file_time_type::clock::from_sys(
                                                    std::chrono::system_clock::from_time_t(when)));
    TCabinetFileStamp stamp;
    ASSERT_TRUE(CabinetFileStamp("old.txt", stamp));
    // DOS dates count years from 1980, so 2003 is 23, with the month in bits 5 to 8 and the day
    // below.
    EXPECT_EQ(stamp.Date, (23 << 9) | (4 << 5) | 5);
    // DOS times keep seconds in steps of two: 8 is stored as 4. An odd second could not come back
    // in the listing below.
    EXPECT_EQ(stamp.Time, (6 << 11) | (7 << 5) | 4);
    EXPECT_EQ(stamp.Attributes, 0x20);
    ASSERT_TRUE(CabinetFileStamp("ro.txt", stamp));
    // 0x20 is the archive attribute; mode 0444 adds read-only, 0x01.
    EXPECT_EQ(stamp.Attributes, 0x21);
    EXPECT_FALSE(CabinetFileStamp("absent.txt", stamp));

    TCABFile cab;
    cab.CABFile = "stamps.cab";
    cab.CABFileContents().Add("old.txt");
    ASSERT_TRUE(cab.Execute());
    auto listing = runCommand("cabextract -l stamps.cab");
    EXPECT_NE(listing.output.find("05.04.2003 06:07:08"), std::string::npos) << listing.output;
}

TEST(CabinetChecksum, FoldsWordsAndTail)
{
    // The tail puts its first byte highest, unlike the little-endian words; the first result is
    // 0x04060406.
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7};
    // Words 0x04030201, then the tail 5, 6, 7 taken as 0x050607.
    EXPECT_EQ(CabinetChecksum(bytes, 7, 0), 0x04030201u ^ 0x00050607u);
    // The seed is combined by XOR as well, giving 0xFBFCFDFE here, so a sum can go on from an
    // earlier one whose length was a multiple of four.
    EXPECT_EQ(CabinetChecksum(bytes, 4, 0xFFFFFFFFu), 0x04030201u ^ 0xFFFFFFFFu);
    EXPECT_EQ(CabinetChecksum(bytes, 0, 0x1234u), 0x1234u);
}

} // namespace
