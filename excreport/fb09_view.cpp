/*
 * Reads FB09 and FB0A debug information in place. Locate follows the trailer at a file's end back
 * to the region's start; Open then checks the directory and the name table and fills the fields
 * the other methods rely on. The searches walk the directory through EntryAt and subsection, which
 * reject subsections that pass the region's end, and bound the tables inside by the entry's size.
 * They yield name indexes, which CopyName turns into text.
 */
#include "excreport/fb09_view.h"

#include "excreport/fb09_layout.h"

#include <cstring>

namespace {

// Copies the bytes because fields can lie at unaligned addresses. The value comes out in the
// machine's own byte order, so the reader relies on a little-endian processor.
template <class T>
T get(const uint8_t* p) noexcept
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr uint32_t SignatureFB09 = 0x39304246;  // "FB09" read as a little-endian 32-bit value
constexpr uint32_t SignatureFB0A = 0x41304246;

bool isSignature(uint32_t s) { return s == SignatureFB09 || s == SignatureFB0A; }

} // namespace

// The last 8 bytes hold a signature and the distance from the region's start to the file's end. In
// a file of 1000 bytes a distance of 200 gives 800, where a signature must stand again.
int64_t TFb09View::Locate(const uint8_t* File, uint64_t FileSize) noexcept
{
    if (!File || FileSize < 8) return -1;
    if (!isSignature(get<uint32_t>(File + FileSize - 8))) return -1;
    const uint32_t distance = get<uint32_t>(File + FileSize - 4);
    // A distance under 8 would start inside the trailer, and one above FileSize would wrap the
    // subtraction.
    if (distance < 8 || distance > FileSize) return -1;
    const uint64_t base = FileSize - distance;
    return isSignature(get<uint32_t>(File + base)) ? int64_t(base) : -1;
}

// Anything that fails after the fields are set goes through Close, so a false result leaves no
// half-open view.
bool TFb09View::Open(const uint8_t* Region, uint64_t RegionSize) noexcept
{
    Close();
    if (!Region || RegionSize < 8) return false;
    const uint32_t signature = get<uint32_t>(Region);
    if (!isSignature(signature)) return false;
    const uint32_t dir = get<uint32_t>(Region + 4);
    // The sum is taken in 64 bits, so a huge offset cannot wrap past the check. It also keeps the
    // subtraction below from going negative.
    if (uint64_t(dir) + fb09::DirectoryHeaderSize > RegionSize) return false;
    const uint8_t* header = Region + dir;
    const uint32_t count = get<uint32_t>(header + 4);
    if (get<uint16_t>(header) != fb09::DirectoryHeaderSize || get<uint16_t>(header + 2) != fb09::DirectoryEntrySize)
        return false;
    if (uint64_t(count) * fb09::DirectoryEntrySize > RegionSize - dir - fb09::DirectoryHeaderSize) return false;
    // Set before the name table is checked, because EntryAt and subsection read these fields.
    data_ = Region;
    size_ = RegionSize;
    signature_ = signature;
    directoryOffset_ = dir;
    entries_ = count;

    // The name table: the last names subsection. Each name takes at least its length byte and its zero.
    const uint8_t* table = nullptr;
    uint32_t tableSize = 0;
    for (uint32_t i = 0; i < entries_; ++i) {
        const Entry e = EntryAt(i);
        if (e.Kind == fb09::sstNames) table = subsection(e), tableSize = e.Size;
    }
    if (!table || tableSize < 4) return Close(), false;
    const uint32_t names = get<uint32_t>(table);
    if (names > (tableSize - 4) / 2) return Close(), false;
    uint64_t at = 4;
    for (uint32_t i = 0; i < names; ++i) {
        // Length byte, text and zero must all fit. A name of length 3 at offset 4 fills 4 to 8,
        // and the next starts at 9. IndexNames and CopyName walk the table without further checks
        // on the strength of this.
        if (at >= tableSize || at + 1 + table[at] + 1 > tableSize) return Close(), false;
        at += table[at] + 2u;
    }
    names_ = table + 4;
    namesSize_ = tableSize - 4;
    nameCount_ = names;
    return true;
}

TFb09View::Entry TFb09View::EntryAt(uint32_t Index) const noexcept
{
    if (!data_ || Index >= entries_) return {0, 0, 0, 0};
    const uint8_t* p = data_ + directoryOffset_ + fb09::DirectoryHeaderSize + uint64_t(Index) * fb09::DirectoryEntrySize;
    Entry e {get<uint16_t>(p), get<uint16_t>(p + 2), get<uint32_t>(p + 4), get<uint32_t>(p + 8)};
    // A subsection that passes the end is left out: it could only be read out of bounds.
    if (uint64_t(e.Offset) + e.Size > size_) e.Kind = 0;
    return e;
}

const uint8_t* TFb09View::subsection(const Entry& e) const noexcept
{
    return data_ && e.Kind != 0 && uint64_t(e.Offset) + e.Size <= size_ ? data_ + e.Offset : nullptr;
}

// Lengths 3 and 5 in a table whose first name is at 100 give positions 100 and 105. On an empty
// view nothing is written.
void TFb09View::IndexNames(uint32_t* Positions) const noexcept
{
    uint32_t at = 0;
    const uint32_t start = uint32_t(names_ - data_);
    for (uint32_t i = 0; i < nameCount_; ++i) {
        Positions[i] = start + at;
        at += names_[at] + 2u;
    }
}

bool TFb09View::CopyName(int Index, char* Buffer, int Size, const uint32_t* Positions) const noexcept
{
    if (Size > 0) Buffer[0] = 0;
    if (!data_ || Size <= 0 || Index < 1 || uint32_t(Index) > nameCount_) return false;
    const uint8_t* p = nullptr;
    if (Positions) {
        const uint64_t pos = Positions[Index - 1];
        if (pos >= size_) return false;
        p = data_ + pos;
    } else {
        uint32_t at = 0;  // Open checked that every name lies inside the table
        for (int i = 1; i < Index; ++i) at += names_[at] + 2u;
        p = names_ + at;
    }
    const int n = *p;
    if (uint64_t(p - data_) + 1 + n > size_) return false;
    // Leaves room for the zero: a name of 10 characters in a buffer of 8 is cut to 7, and the
    // result is still true.
    const int copy = n < Size - 1 ? n : Size - 1;
    std::memcpy(Buffer, p + 1, size_t(copy));
    Buffer[copy] = 0;
    return true;
}

bool TFb09View::FindUnit(uint32_t RelAddress, int& UnitIndex, int& ProcIndex) const noexcept
{
    UnitIndex = ProcIndex = -1;
    for (uint32_t i = 0; i < entries_; ++i) {
        const Entry e = EntryAt(i);
        if (e.Kind != fb09::sstModule || e.Size < fb09::ModuleHeaderSize) continue;
        const uint8_t* p = subsection(e);
        if (!p) continue;
        // The count is signed; a negative one skips the loop, and one too large is cut to the
        // records that fit.
        int segments = get<int16_t>(p + 4);
        const int fit = int((e.Size - fb09::ModuleHeaderSize) / fb09::SegmentRecordSize);
        if (segments > fit) segments = fit;
        for (int s = 0; s < segments; ++s) {
            const uint8_t* seg = p + fb09::ModuleHeaderSize + s * fb09::SegmentRecordSize;
            const uint16_t flags = get<uint16_t>(seg + 2);
            const uint32_t start = get<uint32_t>(seg + 4), size = get<uint32_t>(seg + 8);
            // Subtracting after the first test avoids the overflow that start + size could have.
            // The end is exclusive here.
            if ((flags & 1) && start <= RelAddress && RelAddress - start < size) {
                UnitIndex = int(get<uint32_t>(p + 8));
                // The unit counts as found even when no procedure matches and ProcIndex is -1.
                ProcIndex = FindProcedure(RelAddress, e.ModuleIndex);
                return true;
            }
        }
    }
    return false;
}

int TFb09View::FindProcedure(uint32_t RelAddress, int ModuleIndex) const noexcept
{
    for (uint32_t i = 0; i < entries_; ++i) {
        const Entry e = EntryAt(i);
        if (e.ModuleIndex != ModuleIndex || e.Size < 4) continue;
        const uint8_t* p = subsection(e);
        if (!p) continue;
        if (e.Kind == fb09::sstAlignSym) {
            if (get<uint32_t>(p) != 1) continue;
            uint32_t at = 4;
            while (uint64_t(at) + 4 <= e.Size) {
                const uint16_t len = get<uint16_t>(p + at);
                const uint16_t kind = get<uint16_t>(p + at + 2);
                const uint8_t* body = p + at + 4;
                const uint64_t room = e.Size - (uint64_t(at) + 4);
                if ((kind == fb09::S_LPROC32 || kind == fb09::S_GPROC32) && room >= fb09::ProcedureRecordBody) {
                    // This form stores a length, while the short forms below store an inclusive
                    // end.
                    const uint32_t length = get<uint32_t>(body + 12), start = get<uint32_t>(body + 24);
                    if (start <= RelAddress && RelAddress - start < length) return int(get<uint32_t>(body + 36));
                } else if ((kind == fb09::S_SHORT_LPROC || kind == fb09::S_SHORT_GPROC) &&
                           room >= fb09::ShortProcedureBody) {
                    const uint32_t start = get<uint32_t>(body), end = get<uint32_t>(body + 4);
                    if (start <= RelAddress && RelAddress <= end) return int(get<uint32_t>(body + 8));
                }
                if (len < 2) break;  // a record that does not move on: corrupt
                // len does not count its own two bytes: a record at 4 with len 46 is followed by
                // one at 52.
                at += uint32_t(len) + 2;
            }
        } else if (e.Kind == fb09::sstShortSymbols) {
            uint64_t count = get<uint32_t>(p);
            if (count > (e.Size - 4) / 12) count = (e.Size - 4) / 12;
            for (uint64_t r = 0; r < count; ++r) {
                const uint8_t* row = p + 4 + r * 12;
                if (get<uint32_t>(row) <= RelAddress && RelAddress <= get<uint32_t>(row + 4))
                    return int(get<uint32_t>(row + 8));
            }
        }
    }
    return -1;
}

// Narrows down from the module's address ranges to a file, a segment of that file and its line
// block. Offsets inside count from the start of the subsection, and a part that does not fit is
// skipped so the search can go on.
bool TFb09View::FindLine(uint32_t RelAddress, int& FileIndex, int& Line) const noexcept
{
    FileIndex = Line = -1;
    for (uint32_t i = 0; i < entries_; ++i) {
        const Entry e = EntryAt(i);
        if (e.Kind != fb09::sstSrcModule || e.Size < 4) continue;
        const uint8_t* p = subsection(e);
        if (!p) continue;
        const uint64_t size = e.Size;
        const uint16_t files = get<uint16_t>(p), ranges = get<uint16_t>(p + 2);
        if (4 + 4ull * files + 8ull * ranges > size) continue;
        const uint8_t* range = p + 4 + 4 * files;
        for (int r = 0; r < ranges; ++r) {
            if (!(get<uint32_t>(range + 8 * r) <= RelAddress && RelAddress <= get<uint32_t>(range + 8 * r + 4))) continue;
            for (int f = 0; f < files; ++f) {
                const uint32_t fb = get<uint32_t>(p + 4 + 4 * f);
                if (uint64_t(fb) + 6 > size) continue;
                const uint16_t segs = get<uint16_t>(p + fb);
                const uint32_t name = get<uint32_t>(p + fb + 2);
                if (uint64_t(fb) + 6 + 12ull * segs > size) continue;
                // Per segment there is first a 4-byte line block offset, then, after all of those,
                // an 8-byte pair of start and inclusive end.
                const uint8_t* lineOffsets = p + fb + 6;
                const uint8_t* segRanges = lineOffsets + 4 * segs;
                for (int s = 0; s < segs; ++s) {
                    const uint32_t start = get<uint32_t>(segRanges + 8 * s), end = get<uint32_t>(segRanges + 8 * s + 4);
                    if (!(start <= RelAddress && RelAddress <= end)) continue;
                    const uint32_t lb = get<uint32_t>(lineOffsets + 4 * s);
                    if (uint64_t(lb) + 4 > size) continue;
                    const uint16_t pairs = get<uint16_t>(p + lb + 2);
                    if (pairs == 0 || uint64_t(lb) + 4 + 6ull * pairs > size) continue;  // no line here
                    const uint8_t* offsets = p + lb + 4;
                    const uint8_t* lines = offsets + 4 * pairs;
                    // Finds the last offset at or below RelAddress. With 0x10, 0x20, 0x30 and
                    // address 0x25, lo moves to 1, then hi to 2, and entry 1 is taken. An address
                    // below the first offset gets the first line, since entry 0 is never compared.
                    unsigned lo = 0, hi = pairs;
                    while (lo + 1 < hi) {
                        const unsigned mid = (lo + hi) / 2;
                        if (get<uint32_t>(offsets + 4 * mid) > RelAddress) hi = mid;
                        else lo = mid;
                    }
                    Line = get<uint16_t>(lines + 2 * lo);
                    FileIndex = int(name);
                    return true;
                }
            }
        }
    }
    return false;
}
