/*
 * Checks how an encoding stream turns written bytes into Base64 text in a target stream.
 * EncodeInChunks feeds one input in pieces of a chosen size, and the tests compare the text with
 * known vectors or with Base64Encode, whose result has no line breaks. The last test keeps an
 * encoder open and looks at its position, its refused reads and its refused moves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extlib/mail/base64_stream.h"
#include "platform/core/exceptions.h"
#include "tests/extlib/test_support.h"

namespace {

// Everything the encoder puts out for Bytes written in pieces of Chunk bytes.
std::string EncodeInChunks(const std::string& Bytes, size_t Chunk)
{
    TStringStream target;
    {
        // The inner scope destroys the encoder before the target is read; a leftover group of one
        // or two bytes is padded only then, so without it "f" would lack its "Zg==".
        TBase64EncodingStream encoder(&target);
        for (size_t pos = 0; pos < Bytes.size(); pos += Chunk)
            encoder.WriteBuffer(Bytes.data() + pos, static_cast<int64_t>(std::min(Chunk, Bytes.size() - pos)));
    }
    return target.DataString();
}

TEST(Base64EncodingStream, KnownVectorsWhateverTheWriteSizes)
{
    struct Row {
        std::string in, out;
    } rows[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\xff\xfe", 3), "AP/+"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Base64Encode(row.in), row.out) << "input \"" << row.in << "\"";
        // 1 and 2 split the groups of three, 4 leaves a byte over, and 7 is longer than any input
        // and so a single write.
        for (size_t chunk : {1, 2, 3, 4, 7})
            EXPECT_EQ(EncodeInChunks(row.in, chunk), row.out) << "input \"" << row.in << "\" chunk " << chunk;
    }
}

TEST(Base64EncodingStream, BreaksLinesAfter76CharactersOnly)
{
    // 57 bytes are 19 groups of three, or 76 characters; the 58th byte starts a second line.
    std::string bytes = extlib_test::sampleBytes(58, 7);
    std::string one = EncodeInChunks(bytes.substr(0, 57), 57);
    ASSERT_EQ(one.size(), 78u);
    EXPECT_EQ(one.substr(76), "\r\n");
    EXPECT_EQ(one.substr(0, 76), Base64Encode(bytes.substr(0, 57)));

    std::string two = EncodeInChunks(bytes, 58);
    EXPECT_EQ(two.substr(0, 78), one);
    ASSERT_EQ(two.size(), 82u);
    EXPECT_EQ(two.substr(80), "==") << "a last group of one byte, no line break after it";
}

TEST(Base64EncodingStream, LongInputMatchesOneWriteForEveryChunking)
{
    std::string bytes = extlib_test::sampleBytes(5000, 11);
    std::string expected;
    std::string plain = Base64Encode(bytes);
    // 5000 bytes give 6668 characters: 87 full lines with a break, then 56 characters without one.
    for (size_t pos = 0; pos < plain.size(); pos += 76) {
        expected += plain.substr(pos, 76);
        if (pos + 76 <= plain.size())
            expected += "\r\n"; // after every complete line, also a last complete one
    }
    for (size_t chunk : {1, 2, 56, 57, 58, 1024, 5000})
        EXPECT_EQ(EncodeInChunks(bytes, chunk), expected) << "chunk " << chunk;
}

TEST(Base64EncodingStream, ReadAndRealSeeksRaiseQueriesAnswer)
{
    TStringStream target;
    TBase64EncodingStream encoder(&target);
    encoder.WriteBuffer("abcdef", 6);
    char buf[4];
    EXPECT_THROW(encoder.Read(buf, 4), EStreamError);
    // The position counts characters put out, 8 for the 6 bytes; a seek passes only when it ends
    // where the stream already stands.
    EXPECT_EQ(encoder.Seek(0, soCurrent), 8);
    EXPECT_EQ(encoder.Seek(0, soEnd), 8);
    EXPECT_EQ(encoder.Seek(8, soBeginning), 8);
    EXPECT_THROW(encoder.Seek(0, soBeginning), EStreamError);
    EXPECT_THROW(encoder.Seek(1, soCurrent), EStreamError);
    try {
        encoder.Seek(-1, soEnd);
        FAIL() << "no exception";
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), "Invalid stream operation");
    }
}

} // namespace
