// The LZX encoder's guards: a folder's frames are 32 KB each but the last, so any other sequence would
// give a decoder frames it cannot place, and is refused before a byte is written.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "extlib/mail/lzx_encoder.h"

namespace {

TEST(LzxEncoder, RefusesWindowsAndFramesTheFormatCannotHold)
{
    EXPECT_THROW(TLzxEncoder(14), std::invalid_argument);
    EXPECT_THROW(TLzxEncoder(22), std::invalid_argument);

    const std::vector<uint8_t> full(TLzxEncoder::FrameSize, 'a'), longer(TLzxEncoder::FrameSize + 1, 'a');
    struct Row {
        const char* label;
        std::vector<size_t> accepted; // frame sizes that go first
        size_t refused;
    } rows[] = {
        {"empty frame", {}, 0},
        {"frame longer than 32 KB", {}, longer.size()},
        {"frame after a short one", {100}, 100},
        {"full frame after a short one", {TLzxEncoder::FrameSize, 1}, TLzxEncoder::FrameSize},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TLzxEncoder encoder(16);
        std::vector<uint8_t> out;
        for (size_t size : row.accepted)
            encoder.EncodeFrame(full.data(), size, out);
        const size_t written = out.size();
        EXPECT_THROW(encoder.EncodeFrame(longer.data(), row.refused, out), std::logic_error);
        EXPECT_EQ(out.size(), written);
    }
}

} // namespace
