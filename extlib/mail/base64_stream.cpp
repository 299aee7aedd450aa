/*
 * Encodes bytes as base64, three bytes to four characters, with EncodeGroup serving both the
 * stream and the one-piece function. The stream gathers an incomplete group in FPending across
 * calls and hands the target one encoded batch per Write. The target therefore holds the complete
 * text only once the stream has been destroyed.
 */
#include "extlib/mail/base64_stream.h"

#include <algorithm>

#include "platform/core/exceptions.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kLineLength = 76;
constexpr char kInvalidOperation[] = "Invalid stream operation";

// Needs a count from 1 to 3. The single byte 0x4D gives v = 0x4D0000, whose top two sixes of bits
// are 19 and 16, so the output is "TQ==".
void EncodeGroup(const uint8_t* in, int count, char* out)
{
    uint32_t v = uint32_t(in[0]) << 16 | (count > 1 ? uint32_t(in[1]) << 8 : 0) | (count > 2 ? in[2] : 0);
    out[0] = kAlphabet[v >> 18 & 63];
    out[1] = kAlphabet[v >> 12 & 63];
    out[2] = count > 1 ? kAlphabet[v >> 6 & 63] : '=';
    out[3] = count > 2 ? kAlphabet[v & 63] : '=';
}

} // namespace

TBase64EncodingStream::TBase64EncodingStream(TStream* Target) : FTarget(Target) {}

TBase64EncodingStream::~TBase64EncodingStream()
{
    if (FPendingCount == 0)
        return;
    char out[4];
    EncodeGroup(FPending, FPendingCount, out);
    try {
        FTarget->Write(out, 4);
    } catch (...) {
        // A destructor cannot report it; the target's owner sees the short output.
    }
}

int64_t TBase64EncodingStream::Read(void*, int64_t)
{
    throw EStreamError(kInvalidOperation);
}

int64_t TBase64EncodingStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    FTotal += Count;
    const auto* in = static_cast<const uint8_t*>(Buffer);
    int64_t left = Count;
    // Room for every group this write can complete and a line break after each 76 characters.
    int64_t groups = (FPendingCount + Count) / 3;
    // For 57 bytes with nothing pending there are 19 groups and 76 characters; 80 are reserved and
    // 78 used. The extra break covers a line that earlier writes had already partly filled.
    std::string out(static_cast<size_t>(groups * 4 + (groups * 4 / kLineLength + 1) * 2), '\0');
    char* o = out.data();
    auto emit = [&](const uint8_t* g) {
        EncodeGroup(g, 3, o);
        o += 4;
        FOutputCount += 4;
        // 76 is a multiple of 4, so a line always ends between groups. The break itself is not
        // counted, which keeps this test correct for later lines.
        if (FOutputCount % kLineLength == 0) {
            *o++ = '\r';
            *o++ = '\n';
        }
    };
    // Earlier bytes must go out first to keep the order. Afterwards either nothing is pending or
    // the input is used up, so the next loop can encode straight from the buffer.
    while (FPendingCount > 0 && left > 0) {
        FPending[FPendingCount++] = *in++;
        --left;
        if (FPendingCount == 3) {
            emit(FPending);
            FPendingCount = 0;
        }
    }
    for (; left >= 3; in += 3, left -= 3)
        emit(in);
    // At most two bytes remain here, so FPending cannot fill up.
    while (left > 0) {
        FPending[FPendingCount++] = *in++;
        --left;
    }
    int64_t size = o - out.data();
    if (size > 0 && FTarget->Write(out.data(), size) != size)
        FOutputCount = 0;
    return Count;
}

int64_t TBase64EncodingStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    if ((Offset == 0 && (Origin == soCurrent || Origin == soEnd))
        || (Origin == soBeginning && Offset == FOutputCount))
        return FOutputCount;
    throw EStreamError(kInvalidOperation);
}

std::string Base64Encode(const std::string& Bytes)
{
    std::string out;
    out.reserve((Bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const uint8_t*>(Bytes.data());
    size_t n = Bytes.size();
    char chars[4];
    for (size_t i = 0; i < n; i += 3) {
        EncodeGroup(p + i, static_cast<int>(std::min<size_t>(3, n - i)), chars);
        out.append(chars, 4);
    }
    return out;
}
