#pragma once
// The class library's streams: TStream (abstract), TMemoryStream, TFileStream, TStringStream.
// Sizes and positions are 64-bit byte counts.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/object.h"

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };
// The class library's older origin constants, same values.
constexpr int soFromBeginning = 0;
constexpr int soFromCurrent = 1;
constexpr int soFromEnd = 2;

class TStream : public TObject {
public:
    ~TStream() override = default;
    // Reads up to Count bytes into Buffer; returns the number read (0 at the end).
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    // Writes up to Count bytes; returns the number written.
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    // Moves the position; returns the new position. A position before 0 raises EStreamError where the
    // stream cannot hold it.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    // Reads exactly Count bytes or raises EReadError "Stream read error".
    void ReadBuffer(void* Buffer, int64_t Count);
    // Writes exactly Count bytes or raises EWriteError "Stream write error".
    void WriteBuffer(const void* Buffer, int64_t Count);
    // Copies Count bytes from Source's position; Count 0 copies all of Source from its beginning.
    // Returns the bytes copied; a short source raises EReadError.
    int64_t CopyFrom(TStream& Source, int64_t Count);

    int64_t Position();
    void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
    virtual int64_t Size();
    // Streams that cannot change size ignore it.
    virtual void SetSize(int64_t NewSize) {}
};

// A stream over one growable memory block that it owns.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;   // grows the block; fills gaps with 0
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;   // beyond the end is allowed, below 0 not
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t NewSize) override;                       // keeps contents; position clamped
    void Clear();                                                  // size and position 0
    // Replaces the contents with all of Stream (from its beginning); position 0 afterwards.
    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream);                            // the whole block
    // Raises EFOpenError "Cannot open file %s" / EFCreateError "Cannot create file %s".
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName);
    uint8_t* Memory() { return data_.data(); }
    const uint8_t* Memory() const { return data_.data(); }

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};

// File open modes (access in the low bits; share modes are accepted and ignored).
constexpr uint16_t fmCreate = 0xFFFF;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

class TFileStream : public TStream {
public:
    // fmCreate creates or truncates (mode 0644 before umask) and raises EFCreateError
    // "Cannot create file %s"; the open modes raise EFOpenError "Cannot open file %s".
    TFileStream(const std::string& FileName, uint16_t Mode);
    ~TFileStream() override;                                      // closes the file
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;                        // truncates or extends the file
    const std::string& FileName() const { return fileName_; }
    int Handle() const { return fd_; }

private:
    std::string fileName_;
    int fd_ = -1;
};

// A memory stream over a byte string.
class TStringStream : public TStream {
public:
    explicit TStringStream(const std::string& AString = std::string()) : data_(AString) {}
    int64_t Read(void* Buffer, int64_t Count) override;
    // Overwrites from the position and extends the string.
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;    // clamped to 0..Size
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t NewSize) override;
    // Up to Count bytes from the position.
    std::string ReadString(int64_t Count);
    void WriteString(const std::string& AString);
    const std::string& DataString() const { return data_; }

private:
    std::string data_;
    int64_t position_ = 0;
};
