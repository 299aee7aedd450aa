#pragma once
// TLzxEncoder compresses the data of one cabinet folder into LZX, frame by frame, for TCabinetBuilder.
//
// What a decoder of the folder can rely on:
// - Each call to EncodeFrame gives the complete compressed bytes of one 32768-byte frame (the folder's
//   last frame may be shorter); they are the payload of exactly one data block of the cabinet and end on a
//   16-bit boundary, so that the decoder's bit reader starts afresh at each block.
// - Matches reach back over the whole window (1 << windowBits bytes, less 3), across earlier frames, but
//   never past the end of their own frame. The three repeated offsets, the main and length trees (sent as
//   differences from the previous block's, through a pretree) carry over from frame to frame.
// - Each frame is one block: verbatim or aligned-offset, whichever is smaller, or stored uncompressed
//   when neither beats the raw bytes (noise, packed files).
// - A cabinet reader learns the size of the folder's short last frame only from that frame's data block,
//   and sizes each frame as it starts it; readers fetch their input in chunks (cabextract: 4096 bytes) and
//   read nothing past a stored frame. A stored frame that ended on a chunk boundary right before the short
//   last frame made the reader take that frame for a full one and run past the folder's end. So the frame
//   before a short last frame is never stored, and its bits end short of a 16-bit boundary: the reader's
//   realignment at its end reads on into the last block before that frame starts.
// - Matches are chosen for the least estimated size (a shortest-path parse priced with the codes of the
//   frame before), and every match is compared against the window before it goes out.
// - The call-instruction (E8) translation is switched off in the stream header: the folder holds logs and
//   texts, where it gains nothing, and a stream without it can never be mistranslated.
// - The encoder keeps no file or global state; one encoder serves one folder, a new folder needs a new one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TLzxEncoder {
public:
    static constexpr int MinWindowBits = 15;
    static constexpr int MaxWindowBits = 21;
    static constexpr size_t FrameSize = 32768;

    // The compression code of a cabinet folder holding LZX with this window: (windowBits << 8) | 3.
    static constexpr uint16_t CompressionCode(int windowBits) { return static_cast<uint16_t>(windowBits << 8 | 3); }
    // The window bits of an LZX compression code; 0 when the code is no LZX with a window of 15 to 21 bits.
    static int WindowBitsOf(uint16_t compressionCode);

    // Raises std::invalid_argument for window bits outside 15..21. Holds about twice the window plus 3 MB.
    explicit TLzxEncoder(int windowBits);
    ~TLzxEncoder();
    TLzxEncoder(const TLzxEncoder&) = delete;
    TLzxEncoder& operator=(const TLzxEncoder&) = delete;

    // Appends to out the compressed bytes of the next frame, size bytes at data: 1 to FrameSize bytes, and
    // FrameSize for every frame but the last. beforeShortLast says that the next frame is the folder's last
    // and shorter than FrameSize (see above). Raises std::logic_error for an empty or oversized frame, for
    // a frame after a short one, when the folder would pass 4 GB, and when a match fails its comparison
    // (a fault of the encoder, never of the data); out is then incomplete and the folder lost.
    void EncodeFrame(const uint8_t* data, size_t size, std::vector<uint8_t>& out, bool beforeShortLast = false);

    int WindowBits() const;

private:
    struct State;
    std::unique_ptr<State> F;
};
