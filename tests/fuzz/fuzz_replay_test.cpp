// Every fuzz target replays its saved crashing inputs (fuzz/crashers/<target>) and its seed corpus
// (fuzz/corpus/<target>) in every build, so that a fault once found stays found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/fuzz_targets.h"
#include "platform/core/exceptions.h"

namespace {

namespace fs = std::filesystem;

// Lists the regular files directly in the folder, without descending into subfolders. A folder
// that does not exist gives an empty list instead of an exception.
std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    if (fs::is_directory(folder))
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    // Directory iteration has no specified order; sorting makes the runs and their failure
    // messages come in the same order everywhere.
    std::sort(files.begin(), files.end());
    return files;
}

// Binary mode keeps the input byte for byte, since a translated line end could hide the fault the
// file was saved for.
std::vector<std::uint8_t> Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the target on every file of the folder; returns how many there were.
int Replay(const FuzzTarget& target, const fs::path& folder)
{
    int count = 0;
    for (const fs::path& file : FilesIn(folder)) {
        ++count;
        const std::vector<std::uint8_t> bytes = Bytes(file);
        // The try block sits inside the loop, so a file that fails is reported by name and the
        // remaining files still run.
        try {
            target.run(bytes.data(), bytes.size());
        } catch (const FuzzFailure& failure) {
            ADD_FAILURE() << target.name << " " << file.filename() << ": " << failure.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << target.name << " " << file.filename() << " raised " << e.what();
        }
    }
    return count;
}

// One instance of the test runs for each target, which it gets from GetParam.
class FuzzReplay : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplay, SavedCrashersAndSeedsKeepEveryInvariant)
{
    const FuzzTarget& target = GetParam();
    const fs::path data = QUORVEX_FUZZ_DATA;
    // The count is ignored here because a target may have no saved crashers. The corpus below must
    // hold at least one file, or a wrong data path would pass unnoticed.
    Replay(target, data / "crashers" / target.name);
    EXPECT_GT(Replay(target, data / "corpus" / target.name), 0) << "every target has seeds";
}

// The target's name becomes the test's suffix, so names have to be unique and made of characters
// GoogleTest accepts in test names.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(FuzzTargets()),
                         [](const ::testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

TEST(FuzzTargets, ABrokenInvariantIsReported)
{
    EXPECT_THROW(FuzzCheck(false, "x"), FuzzFailure);
    EXPECT_NO_THROW(FuzzCheck(true, "x"));
    // The length 5 is given explicitly because the text holds a zero byte. Text(10) stops at that
    // byte and consumes it, so Rest starts at "cd"; once the input is used up, Byte gives 0
    // instead of reading on.
    FuzzBytes in(reinterpret_cast<const std::uint8_t*>("ab\0cd"), 5);
    EXPECT_EQ(in.Text(10), "ab");
    EXPECT_EQ(in.Rest(), "cd");
    EXPECT_TRUE(in.Empty());
    EXPECT_EQ(in.Byte(), 0);
}

} // namespace
