#pragma once
// TFb09View: debug information in the layout of fb09_layout.h, read where it lies in memory (a mapped
// file). Every read is checked against the region, so a truncated or corrupt file answers "none" and never
// reads outside it. Nothing allocates and nothing raises: the fatal-signal report reads the information
// of a module it maps itself, and the fuzz target reads plain bytes.
#include <cstdint>

class TFb09View {
public:
    struct Entry {
        uint16_t Kind;  // 0 for an entry whose subsection passes the end of the region
        uint16_t ModuleIndex;
        uint32_t Offset;  // from the region's start (the base position)
        uint32_t Size;
    };

    // Reads the trailer of a whole file: the position of the signature that starts its debug
    // information, or -1 when the last 8 bytes carry no signature or their distance leads to none.
    static int64_t Locate(const uint8_t* File, uint64_t FileSize) noexcept;
    // Takes the region from that signature to the end of the file: checks the directory's header and
    // entries and the name table (the last names subsection). False leaves the view empty.
    bool Open(const uint8_t* Region, uint64_t RegionSize) noexcept;
    void Close() noexcept { *this = TFb09View(); }

    bool Valid() const { return data_ != nullptr; }
    uint32_t Signature() const { return signature_; }
    uint32_t DirectoryOffset() const { return directoryOffset_; }
    uint32_t EntryCount() const { return entries_; }
    Entry EntryAt(uint32_t Index) const noexcept;
    uint32_t NameCount() const { return nameCount_; }
    // Offset (from the region's start) of the length byte of each name, in order, into Positions (room for
    // NameCount values): an index that makes names quick to find.
    void IndexNames(uint32_t* Positions) const noexcept;
    // Name Index (from 1) into Buffer, zero-terminated, cut to Size-1; false when there is no such name.
    // Positions is the index of IndexNames, or null to walk the table.
    bool CopyName(int Index, char* Buffer, int Size, const uint32_t* Positions) const noexcept;

    // Unit and procedure name indexes of the code segment holding RelAddress (-1 = none).
    bool FindUnit(uint32_t RelAddress, int& UnitIndex, int& ProcIndex) const noexcept;
    int FindProcedure(uint32_t RelAddress, int ModuleIndex) const noexcept;
    // Source file name index and line of RelAddress (-1 = none). A line block without pairs has no line.
    bool FindLine(uint32_t RelAddress, int& FileIndex, int& Line) const noexcept;

private:
    // The subsection of an entry, or null when it lies outside the region.
    const uint8_t* subsection(const Entry& e) const noexcept;

    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    uint32_t signature_ = 0;
    uint32_t directoryOffset_ = 0;
    uint32_t entries_ = 0;
    const uint8_t* names_ = nullptr;  // the name table's first name (after its count)
    uint32_t namesSize_ = 0;          // bytes from names_ to the end of the subsection
    uint32_t nameCount_ = 0;
};
