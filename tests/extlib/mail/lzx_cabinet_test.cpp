// LZX cabinets as a reader meets them: cabextract must test clean and take out every file byte for byte,
// also where the folder's short last frame follows a stored frame or starts right on the reader's input
// chunk boundary, and over random mixes of compressible and incompressible data for every window.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "extlib/mail/cab_file.h"
#include "extlib/mail/cabinet_builder.h"
#include "extlib/mail/lzx_encoder.h"
#include "tests/common/test_server.h"
#include "tests/extlib/test_support.h"

namespace {

namespace fs = std::filesystem;
using extlib_test::readFile;
using extlib_test::runCommand;
using extlib_test::shellQuote;
using extlib_test::writeFile;

using Files = std::vector<std::pair<std::string, std::string>>;  // name, contents

const std::pair<TLZXMemory, int> Windows[] = {{lzxLowest, 15}, {lzxLower, 16},  {lzxLow, 17},    {lzxMedium, 18},
                                              {lzxHigh, 19},   {lzxHigher, 20}, {lzxHighest, 21}};

// One data block of a cabinet: its sizes and the kind of the LZX block it starts with (1 verbatim,
// 2 aligned offsets, 3 stored).
struct Block {
    unsigned compressed, uncompressed;
    int kind;
};

// The data blocks of each folder.
std::vector<std::vector<Block>> FolderBlocks(const std::string& cab)
{
    auto u16 = [&](size_t at) { return unsigned(uint8_t(cab.at(at))) | unsigned(uint8_t(cab.at(at + 1))) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<std::vector<Block>> folders;
    for (unsigned folder = 0; folder < u16(26); ++folder) {
        folders.emplace_back();
        size_t at = u32(36 + 8 * folder);
        for (unsigned block = 0; block < u16(36 + 8 * folder + 4); ++block) {
            // Bits go most significant first in little-endian words; the folder's first block follows the
            // one bit of the stream header.
            const unsigned word = u16(at + 8);
            folders.back().push_back({u16(at + 4), u16(at + 6), int(block == 0 ? word >> 12 & 7 : word >> 13 & 7)});
            at += 8 + u16(at + 4);
        }
    }
    return folders;
}

class LzxCabinet : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldCwd_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override { fs::current_path(oldCwd_); }

    // Packs the files into Cabinet as the bug report does, then has cabextract test the cabinet and take
    // every file out; returns the cabinet's bytes.
    std::string PackAndExtract(const std::string& Cabinet, TLZXMemory Memory, const Files& Contents)
    {
        const fs::path in = dir_.path() / ("in-" + Cabinet);
        fs::create_directory(in);
        TCABFile cab;
        cab.CABFile = Cabinet;
        cab.CompressionType = typLZX;
        cab.LZXMemory = Memory;
        for (const auto& [name, bytes] : Contents) {
            writeFile((in / name).string(), bytes);
            cab.CABFileContents().Add((in / name).string());
        }
        EXPECT_TRUE(cab.Execute());
        fs::remove_all(in);
        const auto test = runCommand("cabextract -t " + shellQuote(Cabinet));
        EXPECT_EQ(test.exitCode, 0) << test.output;
        const fs::path out = dir_.path() / ("out-" + Cabinet);
        fs::create_directory(out);
        const auto extract = runCommand("cabextract -q -d " + shellQuote(out.string()) + " " + shellQuote(Cabinet));
        EXPECT_EQ(extract.exitCode, 0) << extract.output;
        for (const auto& [name, bytes] : Contents) {
            const std::string back = readFile((out / name).string());
            EXPECT_TRUE(back == bytes) << name << ": " << back.size() << " of " << bytes.size() << " bytes come out right";
        }
        fs::remove_all(out);
        return readFile(Cabinet);
    }

    // A reader sizes the short last frame from its data block, and reads nothing past a stored frame: the
    // frame before a short last frame is never stored.
    static void ExpectNoStoredFrameBeforeAShortLastOne(const std::string& cab)
    {
        for (const std::vector<Block>& blocks : FolderBlocks(cab))
            if (blocks.size() >= 2 && blocks.back().uncompressed < TLzxEncoder::FrameSize) {
                EXPECT_NE(blocks[blocks.size() - 2].kind, 3) << "stored frame before a short last frame";
            }
    }

    extlib_test::TempDir dir_;
    fs::path oldCwd_;
};

// Three files of mostly noise at window 20: frame 0 compressed, frames 1 to 6 noise, and a last frame of
// 26,112 bytes. With frame 6 stored, the blocks before the last one ended on cabextract's 4096-byte input
// chunk, and it took the last frame for a full one: "file2.bin failed (error in CAB data format)".
TEST_F(LzxCabinet, NoiseWithAShortLastFrameAfterNoiseFramesExtracts)
{
    const fs::path fixture = fs::path(testing_support::sourceRoot()) / "tests/extlib/mail/data/lzx-cabinet";
    Files files;
    for (const char* name : {"file0.bin", "file1.bin", "file2.bin"})
        files.emplace_back(name, readFile((fixture / name).string()));
    ASSERT_EQ(files[0].second.size() + files[1].second.size() + files[2].second.size(), 255488u);

    const std::string cab = PackAndExtract("fixture.cab", lzxHigher, files);
    const auto folders = FolderBlocks(cab);
    ASSERT_EQ(folders.size(), 1u);
    ASSERT_EQ(folders[0].size(), 8u);
    EXPECT_EQ(folders[0][7].uncompressed, 26112u);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(folders[0][size_t(i)].kind, 3) << "noise frame " << i << " stays stored";
    ExpectNoStoredFrameBeforeAShortLastOne(cab);
    // The frame before the last costs little more than stored would.
    EXPECT_LT(folders[0][6].compressed, 32784u + 400);
}

// The short last block starting exactly on a multiple of 4096 bytes of block data, after a compressed
// frame: the reader must still read on into it before it starts the last frame. Found by trying text
// lengths at the start of a two-frame folder until its first block comes out at such a size.
TEST_F(LzxCabinet, ShortLastFrameStartingOnTheReadersChunkBoundaryExtracts)
{
    const std::string text = extlib_test::textBytes(32768, 21);
    const std::string noise = extlib_test::noiseBytes(32768 + 5000, 22);
    auto folderOf = [&](size_t textLength) { return text.substr(0, textLength) + noise.substr(textLength); };
    auto firstBlock = [&](size_t textLength) {
        unsigned first = 0;
        TCabinetParameters p;
        p.CabinetName = "probe.cab";
        TCabinetBuilder builder(p, [&](uint32_t compressed, uint32_t) { first = first ? first : compressed; });
        writeFile("probe.bin", folderOf(textLength));
        builder.AddFile("probe.bin", "probe.bin", TLzxEncoder::CompressionCode(15));
        builder.Flush();
        return first;
    };
    int found = 0;
    for (unsigned target : {16384u, 20480u, 24576u, 28672u}) {
        if (found == 2) break;
        // The first block shrinks as the text in it grows: close in on where it passes the target.
        size_t lo = 0, hi = 32768;
        while (hi - lo > 16) {
            const size_t mid = (lo + hi) / 2;
            (firstBlock(mid) > target ? lo : hi) = mid;
        }
        for (size_t length = lo > 64 ? lo - 64 : 0; length < hi + 64; ++length) {
            if (firstBlock(length) != target) continue;
            ++found;
            SCOPED_TRACE("text of " + std::to_string(length) + " bytes, first block of " + std::to_string(target));
            ExpectNoStoredFrameBeforeAShortLastOne(PackAndExtract("boundary.cab", lzxLowest, {{"data.bin", folderOf(length)}}));
            break;
        }
    }
    EXPECT_EQ(found, 2);
}

// Random mixes of text, table records, runs, sampled bytes and noise, in one to four files, for every
// window: the reader takes every one out, whatever frames and blocks they make.
TEST_F(LzxCabinet, RandomMixesExtractForEveryWindow)
{
    int n = 0;
    for (auto [memory, bits] : Windows) {
        std::mt19937 gen(unsigned(1000 + bits));
        for (int mix = 0; mix < 8; ++mix) {
            std::string data;
            const size_t total = 1 + gen() % 260000;
            while (data.size() < total) {
                const size_t length = std::min<size_t>(total - data.size(), 1 + gen() % 70000);
                const unsigned seed = gen();
                switch (gen() % 5) {
                case 0: data += extlib_test::textBytes(length, seed).substr(0, length); break;
                case 1: data += extlib_test::tableRecords(length, seed).substr(0, length); break;
                case 2: data += std::string(length, char(seed)); break;
                case 3: data += extlib_test::sampleBytes(length, seed).substr(0, length); break;
                default: data += extlib_test::noiseBytes(length, seed); break;
                }
            }
            Files files;
            const int count = 1 + int(gen() % 4);
            size_t at = 0;
            for (int i = 0; i < count; ++i) {
                const size_t take = i + 1 < count ? std::min<size_t>(data.size() - at, gen() % 100000) : data.size() - at;
                files.emplace_back("part" + std::to_string(i) + ".bin", data.substr(at, take));
                at += take;
            }
            SCOPED_TRACE("window bits " + std::to_string(bits) + ", mix " + std::to_string(mix) + " of " +
                         std::to_string(total) + " bytes");
            ExpectNoStoredFrameBeforeAShortLastOne(PackAndExtract("mix" + std::to_string(++n) + ".cab", memory, files));
        }
    }
}

} // namespace
