/*
 * Builds exact transfers, size queries and copying on the virtual Read, Write and Seek, then
 * supplies those three for a byte vector, a file descriptor and a string. Read and Write may stop
 * short and report the count; ReadBuffer and WriteBuffer turn a short count into an exception.
 * Reads and writes of one stream share a single position, which the memory stream lets run past
 * its end while the string stream keeps it within 0..Size. Saving a memory stream to a file goes
 * through TReplaceFileStream and takes effect at its Commit.
 */
#include "platform/core/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/exceptions.h"
#include "platform/core/replace_file_stream.h"

namespace {

// Read of a stream that holds its bytes in memory: up to Count bytes from Position, which moves past them.
int64_t ReadHeld(const void* Data, int64_t Size, int64_t& Position, void* Buffer, int64_t Count)
{
    // A memory stream's position may lie beyond Size, where Size - Position would be negative;
    // this test keeps that out of memcpy. With Size 10, Position 8 and Count 5, two bytes are
    // copied and Position becomes 10.
    if (Count <= 0 || Position >= Size) return 0;
    int64_t n = std::min(Count, Size - Position);
    std::memcpy(Buffer, static_cast<const char*>(Data) + Position, static_cast<size_t>(n));
    Position += n;
    return n;
}

}  // namespace

// ---------------------------------------------------------------- TStream

int64_t TStream::Position()
{
    return Seek(0, soCurrent);
}

int64_t TStream::Size()
{
    // Found by seeking to the end and back, so the stream must be seekable; the saved position is
    // restored before returning.
    int64_t pos = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count)
{
    // A zero Count succeeds without calling Read. On a short read the bytes that did arrive are in
    // Buffer and the position has moved past them.
    if (Count < 0 || (Count != 0 && Read(Buffer, Count) != Count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count)
{
    if (Count < 0 || (Count != 0 && Write(Buffer, Count) != Count)) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count)
{
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    // Count is used up by the loop, so the result is kept apart. Copying 100000 bytes takes a
    // chunk of 61440 and one of 38560; if Source ends early, the chunks before that are already
    // written.
    const int64_t total = Count;
    char buffer[61440];
    while (Count > 0) {
        int64_t n = std::min<int64_t>(Count, sizeof buffer);
        Source.ReadBuffer(buffer, n);
        WriteBuffer(buffer, n);
        Count -= n;
    }
    return total;
}

// ---------------------------------------------------------------- TMemoryStream

int64_t TMemoryStream::Read(void* Buffer, int64_t Count)
{
    return ReadHeld(data_.data(), Size(), position_, Buffer, Count);
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0) return 0;
    int64_t end = position_ + Count;
    // A position past the end leaves a gap that resize fills with zeros: size 4, position 10 and
    // Count 3 give size 13, with bytes 4 to 9 zero.
    if (end > Size()) {
        try {
            data_.resize(static_cast<size_t>(end));
        } catch (const std::bad_alloc&) {
            throw EStreamError("Out of memory while expanding memory stream");
        }
    }
    std::memcpy(data_.data() + position_, Buffer, static_cast<size_t>(Count));
    position_ = end;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t base = Origin == soBeginning ? 0 : (Origin == soCurrent ? position_ : Size());
    int64_t pos = base + Offset;
    if (pos < 0) throw EStreamError("Invalid stream position");
    position_ = pos;
    return position_;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    if (NewSize < 0) NewSize = 0;
    try {
        data_.resize(static_cast<size_t>(NewSize));
    } catch (const std::bad_alloc&) {
        throw EStreamError("Out of memory while expanding memory stream");
    }
    if (position_ > NewSize) position_ = NewSize;
}

void TMemoryStream::Clear()
{
    data_.clear();
    // clear() alone keeps the capacity; this asks the vector to give the memory back.
    data_.shrink_to_fit();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream)
{
    Stream.SetPosition(0);
    int64_t count = Stream.Size();
    // The block must have its full size before ReadBuffer writes into it. The old contents are
    // given up here, so a failed read does not bring them back.
    SetSize(count);
    if (count != 0) Stream.ReadBuffer(data_.data(), count);
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& Stream)
{
    // Writes at Stream's current position and leaves this stream's own position alone.
    if (!data_.empty()) Stream.WriteBuffer(data_.data(), Size());
}

void TMemoryStream::LoadFromFile(const std::string& FileName)
{
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TMemoryStream::SaveToFile(const std::string& FileName)
{
    TReplaceFileStream stream(FileName);
    SaveToStream(stream);
    // Without this call the destructor discards the temporary file; an exception while saving
    // takes that path and the old file stays.
    stream.Commit();
}

// ---------------------------------------------------------------- TFileStream

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : fileName_(FileName)
{
    // Compared whole before the access bits are masked out: fmCreate & 3 is 3, which would fall
    // through to a read-only open below.
    if (Mode == fmCreate) {
        fd_ = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) throw EFCreateError("Cannot create file " + FileName);
        return;
    }
    int access = Mode & 3;
    int flags = access == fmOpenWrite ? O_WRONLY : (access == fmOpenReadWrite ? O_RDWR : O_RDONLY);
    fd_ = ::open(FileName.c_str(), flags | O_CLOEXEC);
    struct stat st;
    // A folder can be opened for reading, so the open alone does not rule it out. The descriptor
    // is closed here because the destructor does not run when a constructor throws.
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) throw EFOpenError("Cannot open file " + FileName);
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count)
{
    int64_t done = 0;
    char* p = static_cast<char*>(Buffer);
    // The system may deliver fewer bytes than asked, so reading goes on until Count is reached,
    // the file ends or an error occurs; a call interrupted by a signal is repeated.
    while (done < Count) {
        ssize_t n = ::read(fd_, p + done, static_cast<size_t>(Count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count)
{
    int64_t done = 0;
    const char* p = static_cast<const char*>(Buffer);
    while (done < Count) {
        ssize_t n = ::write(fd_, p + done, static_cast<size_t>(Count - done));
        if (n < 0 && errno == EINTR) continue;
        // An error ends the loop without raising; the caller sees a count below Count, which
        // WriteBuffer reports as EWriteError.
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int whence = Origin == soBeginning ? SEEK_SET : (Origin == soCurrent ? SEEK_CUR : SEEK_END);
    off_t r = ::lseek(fd_, static_cast<off_t>(Offset), whence);
    if (r < 0) throw EStreamError("Invalid stream position");
    return r;
}

void TFileStream::SetSize(int64_t NewSize)
{
    int64_t pos = Position();
    if (::ftruncate(fd_, static_cast<off_t>(NewSize)) != 0) throw EWriteError("Stream write error");
    // ftruncate leaves the file offset alone, so a position of 100 in a file cut to 40 is moved
    // back to 40.
    if (pos > NewSize) Seek(NewSize, soBeginning);
}

// ---------------------------------------------------------------- TStringStream

int64_t TStringStream::Read(void* Buffer, int64_t Count)
{
    return ReadHeld(data_.data(), Size(), position_, Buffer, Count);
}

int64_t TStringStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0) return 0;
    int64_t end = position_ + Count;
    // The position never exceeds Size, so no gap can arise: writing "XYZ" at 4 over "abcdef" gives
    // "abcdXYZ".
    if (end > Size()) data_.resize(static_cast<size_t>(end));
    std::memcpy(data_.data() + position_, Buffer, static_cast<size_t>(Count));
    position_ = end;
    return Count;
}

int64_t TStringStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t base = Origin == soBeginning ? 0 : (Origin == soCurrent ? position_ : Size());
    // Out-of-range targets are clamped instead of raising: with Size 10, soEnd plus 5 gives 10 and
    // soBeginning minus 3 gives 0.
    position_ = std::clamp<int64_t>(base + Offset, 0, Size());
    return position_;
}

void TStringStream::SetSize(int64_t NewSize)
{
    data_.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
    // Keeps the position within the string, which ReadString relies on.
    if (position_ > Size()) position_ = Size();
}

std::string TStringStream::ReadString(int64_t Count)
{
    // The upper bound must not be negative for clamp and substr to be valid; Seek and SetSize
    // ensure that. A negative Count yields an empty string.
    int64_t n = std::clamp<int64_t>(Count, 0, Size() - position_);
    std::string r = data_.substr(static_cast<size_t>(position_), static_cast<size_t>(n));
    position_ += n;
    return r;
}

void TStringStream::WriteString(const std::string& AString)
{
    Write(AString.data(), static_cast<int64_t>(AString.size()));
}
