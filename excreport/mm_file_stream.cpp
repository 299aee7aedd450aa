/*
 * Gives access to a file through one mmap window at a time, either as a stream or by pointer.
 * Reads go through MapPointer, which has mapView cover the range and then turns the file offset
 * into an address. A request outside the current window replaces it, so an address handed out
 * earlier holds only until the next mapping call or Unmap. Seek and Write just move the position.
 */
#include "excreport/mm_file_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string errorText(int err) { return std::strerror(err); }
} // namespace

TMMFileStream::TMMFileStream(const std::string& FileName, const std::string& MapName, uint16_t Mode)
    : mode_(Mode), granularity_(std::max<int64_t>(sysconf(_SC_PAGESIZE), ViewGranularity))
{
    if ((Mode & 3) == fmOpenWrite) throw EMMFileError("Invalid file mode: fmOpenWrite");
    mapName_ = MapName;
    std::replace(mapName_.begin(), mapName_.end(), '\\', '_');
    const bool write = (Mode & 3) == fmOpenReadWrite;
    fd_ = ::open(FileName.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd_ < 0) throw EMMFileError("Can't open file " + FileName + ": " + errorText(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // Keep the error before close, which may overwrite errno. The descriptor is closed by hand
        // because the destructor does not run when a constructor throws.
        const int err = errno;
        ::close(fd_);
        throw EMMFileError("Can't create file mapping for " + FileName + ": " + errorText(err));
    }
    size_ = st.st_size;
}

TMMFileStream::~TMMFileStream()
{
    Unmap();
    if (fd_ >= 0) ::close(fd_);
}

bool TMMFileStream::mapView(int64_t Offset, int64_t Size) noexcept
{
    // Subtracting from size_ instead of adding to Offset keeps a huge Size from overflowing the
    // check.
    if (Offset < 0 || Size < 0 || Offset > size_ || Size > size_ - Offset) return false;
    if (view_ && Offset >= viewOffset_ && Offset + Size <= viewOffset_ + viewSize_) return true;
    Unmap();
    const int64_t g = granularity_;
    int64_t start = Offset / g * g;
    // Offset 70000, Size 100 and g 65536 give start 65536 and len 65536. A range ending exactly on
    // a boundary takes one granule more; the next line cuts len at the end of the file.
    int64_t len = g * ((Size + Offset % g) / g + 1);
    if (start + len > size_) len = size_ - start;
    // Nothing is left when Offset is the file's end and a multiple of g; an empty range then
    // succeeds with no view.
    if (len <= 0) return Size == 0;
    const bool write = (mode_ & 3) == fmOpenReadWrite;
    void* p = ::mmap(nullptr, size_t(len), PROT_READ | (write ? PROT_WRITE : 0), write ? MAP_SHARED : MAP_PRIVATE,
                     fd_, start);
    if (p == MAP_FAILED) return false;
    view_ = static_cast<uint8_t*>(p);
    viewOffset_ = start;
    viewSize_ = len;
    return true;
}

void TMMFileStream::MapView(int64_t Offset, int64_t Size)
{
    if (!mapView(Offset, Size))
        throw EMMFileError("Can't create file view: " + (errno ? errorText(errno) : std::string("outside the file")));
}

const uint8_t* TMMFileStream::PointerTo(int64_t Offset) const
{
    if (!view_ || Offset < viewOffset_ || Offset > viewOffset_ + viewSize_) return nullptr;
    return view_ + (Offset - viewOffset_);
}

const uint8_t* TMMFileStream::MapPointer(int64_t Offset, int64_t Size)
{
    MapView(Offset, Size);
    return PointerTo(Offset);
}

const uint8_t* TMMFileStream::TryMapPointer(int64_t Offset, int64_t Size) noexcept
{
    return mapView(Offset, Size) ? PointerTo(Offset) : nullptr;
}

void TMMFileStream::Unmap() noexcept
{
    if (view_) ::munmap(view_, size_t(viewSize_));
    view_ = nullptr;
    viewOffset_ = viewSize_ = 0;
}

int64_t TMMFileStream::Read(void* Buffer, int64_t Count)
{
    // Seek may leave the position outside the file; such a read copies nothing and leaves it
    // there.
    if (Count <= 0 || position_ < 0 || position_ >= size_) return 0;
    Count = std::min(Count, size_ - position_);
    std::memcpy(Buffer, MapPointer(position_, Count), size_t(Count));
    position_ += Count;
    return Count;
}

int64_t TMMFileStream::Write(const void*, int64_t Count)
{
    position_ += Count;
    return Count;
}

int64_t TMMFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    switch (Origin) {
    case soBeginning: position_ = Offset; break;
    case soCurrent: position_ += Offset; break;
    case soEnd: position_ = size_ + Offset; break;
    }
    return position_;
}

uint8_t TMMFileStream::ReadByte()
{
    uint8_t v = 0;
    ReadBuffer(&v, 1);
    return v;
}

uint16_t TMMFileStream::ReadWord()
{
    uint16_t v = 0;
    ReadBuffer(&v, 2);
    return v;
}

uint32_t TMMFileStream::ReadDWord()
{
    uint32_t v = 0;
    ReadBuffer(&v, 4);
    return v;
}
