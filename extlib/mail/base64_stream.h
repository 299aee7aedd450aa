#pragma once
// TBase64EncodingStream: a write-only stream that writes the base64 form (RFC 2045 alphabet) of every
// byte written to it into a target stream, CR LF after each 76 characters. The last incomplete group is
// written, padded with "=", when the stream is destroyed; no line break follows it.
#include <cstdint>
#include <string>

#include "platform/core/streams.h"

class TBase64EncodingStream : public TStream {
public:
    explicit TBase64EncodingStream(TStream* Target); // Target is not owned and must outlive this stream
    ~TBase64EncodingStream() override;               // writes the padded last group
    TBase64EncodingStream(const TBase64EncodingStream&) = delete;
    TBase64EncodingStream& operator=(const TBase64EncodingStream&) = delete;

    // Raises EStreamError "Invalid stream operation".
    int64_t Read(void* Buffer, int64_t Count) override;
    // Encodes every complete 3-byte group; up to 2 bytes wait for the next write. Returns Count. A target
    // that takes less than asked ends the call and resets the output count.
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Only a query answers (offset 0 from the current position or the end, or the output count from the
    // beginning): the number of characters put out. Anything else raises "Invalid stream operation".
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    int64_t TotalWritten() const { return FTotal; }

private:
    TStream* FTarget;
    uint8_t FPending[3] = {}; // the bytes of an incomplete group (at most 2 between writes)
    int FPendingCount = 0;
    int64_t FTotal = 0;
    int64_t FOutputCount = 0;
};

// Base64 of Bytes in one piece, without line breaks.
std::string Base64Encode(const std::string& Bytes);
