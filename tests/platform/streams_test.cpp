/*
 * Runs memory, string and file streams through one sequence of calls, then checks behaviour of
 * single kinds: filled gaps and copying between streams, overwriting in a string, and the errors a
 * file stream raises. The tests share no stream, and each builds the ones it needs. The file tests
 * write below gtest's temp folder and delete what they made as their last step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/core/exceptions.h"
#include "platform/core/streams.h"
#include "platform/core/sysutils.h"

namespace {

// The same contract on every stream kind: write, seek from each origin, read back, short reads.
TEST(Streams, SeekReadWriteContractOnEveryKind)
{
    std::string path = testing::TempDir() + "streams_test.bin";
    // Factories rather than ready streams, so the file is created only when its own row runs.
    std::vector<std::pair<const char*, std::function<std::unique_ptr<TStream>()>>> kinds = {
        {"memory", [] { return std::make_unique<TMemoryStream>(); }},
        {"string", [] { return std::make_unique<TStringStream>(); }},
        {"file", [&] { return std::make_unique<TFileStream>(path, fmCreate); }},
    };
    for (auto& [name, make] : kinds) {
        SCOPED_TRACE(name);
        auto s = make();
        s->WriteBuffer("hello world", 11);
        EXPECT_EQ(s->Size(), 11);
        EXPECT_EQ(s->Position(), 11);
        EXPECT_EQ(s->Seek(-5, soEnd), 6);
        char buf[16] = {};
        s->ReadBuffer(buf, 5);
        EXPECT_STREQ(buf, "world");
        EXPECT_EQ(s->Seek(0, soBeginning), 0);
        EXPECT_EQ(s->Seek(2, soCurrent), 2);
        // Position 2 of 11 leaves 9 bytes; the next Read gets 0 instead of an error.
        EXPECT_EQ(s->Read(buf, 100), 9);   // short read returns what there is
        EXPECT_EQ(s->Read(buf, 1), 0);
        s->SetPosition(8);
        try {
            // Position 8 leaves 3 bytes. Read would return them, but ReadBuffer must deliver all 4
            // or raise.
            s->ReadBuffer(buf, 4);
            ADD_FAILURE() << "no read error";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), "Stream read error");
        }
        s->SetSize(5);
        EXPECT_EQ(s->Size(), 5);
        // Only an upper bound is set: after the cut to 5 a position of 5 or 8 would both pass.
        EXPECT_LE(s->Position(), 8);
    }
    DeleteFile(path);
}

TEST(Streams, MemoryStreamFillsGapsAndCopies)
{
    TMemoryStream m;
    // Moving past the end is allowed. The write at 4 makes the size 5 and bytes 0 to 3 read as
    // zero.
    m.SetPosition(4);
    m.WriteBuffer("x", 1);
    ASSERT_EQ(m.Size(), 5);
    EXPECT_EQ(std::memcmp(m.Memory(), "\0\0\0\0x", 5), 0);
    EXPECT_THROW(m.Seek(-1, soBeginning), EStreamError);

    TStringStream src("abcdef");
    src.SetPosition(3);
    TMemoryStream dst;
    EXPECT_EQ(dst.CopyFrom(src, 2), 2);   // from the source's position
    EXPECT_EQ(dst.CopyFrom(src, 0), 6);   // 0 copies everything from the start
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dst.Memory()), dst.Size()), "deabcdef");
    src.SetPosition(5);
    // One byte is left after position 5, so a copy of exactly 3 raises.
    EXPECT_THROW(dst.CopyFrom(src, 3), EReadError);
}

TEST(Streams, StringStreamReadsAndOverwrites)
{
    TStringStream s("abcdef");
    EXPECT_EQ(s.ReadString(2), "ab");
    s.WriteString("XYZWV");
    EXPECT_EQ(s.DataString(), "abXYZWV");
    // Five characters written at position 2 replace "cdef" and add one, so the length is 2 + 5 =
    // 7.
    EXPECT_EQ(s.Seek(100, soBeginning), 7);   // clamped
    EXPECT_EQ(s.ReadString(3), "");
}

TEST(Streams, FileStreamErrorsNameTheFile)
{
    const std::string missing = testing::TempDir() + "no-such-dir/file.bin";
    try {
        TFileStream f(missing, fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + missing);
    }
    try {
        TFileStream f(missing, fmCreate);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + missing);
    }
    EXPECT_THROW(TFileStream(testing::TempDir(), fmOpenRead), EFOpenError);   // a folder is no file
    // A file opened for reading refuses writes with the stream's own error.
    std::string path = testing::TempDir() + "streams_ro.bin";
    { TFileStream(path, fmCreate).WriteBuffer("a", 1); }
    TFileStream ro(path, fmOpenRead);
    EXPECT_THROW(ro.WriteBuffer("b", 1), EWriteError);
    DeleteFile(path);
}

}  // namespace
