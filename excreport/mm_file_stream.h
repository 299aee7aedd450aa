#pragma once
// TMMFileStream: a read-only stream over a memory-mapped file that maps only the window a read needs.
#include "platform/core/exceptions.h"
#include "platform/core/streams.h"

#include <cstdint>
#include <string>

class EMMFileError : public Exception { public: using Exception::Exception; };

class TMMFileStream : public TStream {
public:
    // Views start at multiples of this and span whole multiples of it: neighbouring lookups share a view
    // instead of mapping again (the system's allocation granularity where it is larger).
    static constexpr int64_t ViewGranularity = 64 * 1024;

    // Opens an existing file. Mode: fmOpenRead or fmOpenReadWrite with any share bits (sharing is not
    // enforced here); fmOpenWrite raises "Invalid file mode: fmOpenWrite". Failures raise EMMFileError
    // "Can't open file <name>: <error>". MapName is kept for the caller; mappings here are private.
    TMMFileStream(const std::string& FileName, const std::string& MapName, uint16_t Mode);
    ~TMMFileStream() override;
    TMMFileStream(const TMMFileStream&) = delete;
    TMMFileStream& operator=(const TMMFileStream&) = delete;

    // Copies up to Count bytes from the position; a read that would pass the end of the file stops there
    // and returns what it copied.
    int64_t Read(void* Buffer, int64_t Count) override;
    // Writes nothing: advances the position by Count and returns Count.
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Origin 0 from the start, 1 from the position, 2 from the end; not clamped.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return size_; }

    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadDWord();

    // Makes the view cover [Offset, Offset+Size); raises "Can't create file view: <error>" on failure or
    // for a range outside the file.
    void MapView(int64_t Offset, int64_t Size);
    // Address of file offset Offset inside the current view (nullptr when outside it).
    const uint8_t* PointerTo(int64_t Offset) const;
    const uint8_t* MapPointer(int64_t Offset, int64_t Size);
    // The same without raising: nullptr when the range lies outside the file or cannot be mapped. Safe in
    // a signal handler (no allocation).
    const uint8_t* TryMapPointer(int64_t Offset, int64_t Size) noexcept;
    void Unmap() noexcept;

    int64_t FileSize() const { return size_; }
    int64_t ViewOffset() const { return viewOffset_; }
    int64_t ViewSize() const { return viewSize_; }
    int64_t Granularity() const { return granularity_; }
    const std::string& MapName() const { return mapName_; }

private:
    bool mapView(int64_t Offset, int64_t Size) noexcept;
    int fd_ = -1;
    uint16_t mode_;
    int64_t size_ = 0;
    int64_t position_ = 0;
    std::string mapName_;
    uint8_t* view_ = nullptr;
    int64_t viewOffset_ = 0;
    int64_t viewSize_ = 0;
    int64_t granularity_;
};
