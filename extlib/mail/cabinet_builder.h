#pragma once
// TCabinetBuilder writes one cabinet file (the "MSCF" layout) from a sequence of added files. It plays the
// part of the system's file-compression interface for TCABFile: files are added in order, their data goes
// into folders of 32768-byte data blocks (stored; MSZIP, i.e. "CK" plus a raw deflate stream; or LZX, one
// frame per block, see TLzxEncoder), and the cabinet is written by Flush. All failures raise
// TCabinetFailure with the interface's error number.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TLzxEncoder;

// Error numbers of the file-compression interface (TCABFile turns them into its texts).
enum TCabinetErrorNumber : int {
    cabErrNone = 0,
    cabErrOpenSource = 1,
    cabErrReadSource = 2,
    cabErrAllocFail = 3,
    cabErrTempFile = 4,
    cabErrBadCompressionType = 5,
    cabErrCabinetFile = 6,
    cabErrUserAbort = 7,
    cabErrCompressionFailed = 8,
};

struct TCabinetFailure {
    int ErrorNumber;   // one of TCabinetErrorNumber
    std::string Detail; // what failed, for diagnostics (the system's error text, a path)
};

// The cabinet's fixed parameters.
struct TCabinetParameters {
    uint32_t MaxCabinetSize = 0x7FFFFFF;     // a larger cabinet fails with cabErrCabinetFile (no spanning)
    uint32_t FolderThreshold = 900000;       // a folder is closed after the file that reaches this size
    uint16_t SetId = 12345;
    uint16_t CabinetNumber = 1;              // 1-based; the header stores it 0-based
    std::string CabinetPath;                 // folder, with or without trailing "/"; empty: current folder
    std::string CabinetName;                 // file name of the cabinet
    std::string TempFolder;                  // where the data blocks are staged; empty: the system's
};

// Compression codes of the interface: 0 none, 1 MSZIP, (window bits << 8) | 3 for LZX.
constexpr uint16_t cabCompressNone = 0;
constexpr uint16_t cabCompressMsZip = 1;

// The DOS date, time and attribute word of a file as a cabinet records them.
struct TCabinetFileStamp {
    uint16_t Date = 0;
    uint16_t Time = 0;
    uint16_t Attributes = 0;
};

// Stamp of a file from the file system: last-write time in local time as DOS date and time (clamped to
// 1980-01-01 for older files), attributes read-only (not writable by its owner), hidden (name starting
// with "."), archive. False when the file cannot be examined.
bool CabinetFileStamp(const std::string& path, TCabinetFileStamp& stamp);

// The checksum of a data block: over the block's data, then seeded with it over the 4 bytes of its two
// size fields (little-endian).
uint32_t CabinetChecksum(const uint8_t* data, size_t size, uint32_t seed);

class TCabinetBuilder {
public:
    // Called after each data block with its compressed and uncompressed byte counts.
    using TBlockDone = std::function<void(uint32_t compressed, uint32_t uncompressed)>;

    explicit TCabinetBuilder(TCabinetParameters parameters, TBlockDone blockDone = {});
    ~TCabinetBuilder(); // releases the staging file
    TCabinetBuilder(const TCabinetBuilder&) = delete;
    TCabinetBuilder& operator=(const TCabinetBuilder&) = delete;

    // Stores the file at sourcePath under nameInCabinet. cabErrOpenSource when it cannot be opened or
    // examined, cabErrReadSource on a read error, cabErrBadCompressionType for anything but none, MSZIP and
    // LZX with a window of 15 to 21 bits.
    void AddFile(const std::string& sourcePath, const std::string& nameInCabinet, uint16_t compressionCode);

    // Writes the cabinet file (also with no files added); cabErrCabinetFile when it cannot be written, and
    // then an older file of the name stays as it was.
    void Flush();

    // Full path of the cabinet that Flush writes.
    std::string CabinetFileName() const;

private:
    struct Folder {
        uint64_t DataOffset = 0; // of its first block in the staging file
        uint32_t BlockCount = 0;
        uint16_t Compression = 0;
        uint64_t Uncompressed = 0;
        uint64_t Compressed = 0;
    };
    struct Entry {
        std::string Name;
        uint32_t Size = 0;
        uint32_t FolderOffset = 0;
        uint16_t FolderIndex = 0;
        TCabinetFileStamp Stamp;
    };

    void OpenStaging();
    void StartFolder(uint16_t compression);
    void CloseFolder();
    void AppendData(const uint8_t* data, size_t size);
    // Compresses and stages block, then empties it.
    void WriteBlock(std::vector<uint8_t>& block, bool beforeShortLast = false);
    void StageBytes(const void* data, size_t size);

    TCabinetParameters FParameters;
    TBlockDone FBlockDone;
    std::vector<Folder> FFolders;
    std::vector<Entry> FEntries;
    bool FFolderOpen = false;
    std::vector<uint8_t> FBlock; // uncompressed bytes of the block being filled
    std::vector<uint8_t> FHeld;  // a full LZX frame held back until it is known what follows it
    std::vector<uint8_t> FOut;   // compressed block
    void* FDeflate = nullptr;    // z_stream of the open MSZIP folder
    std::unique_ptr<TLzxEncoder> FLzx; // of the open LZX folder: its window spans the folder's blocks
    std::FILE* FStaging = nullptr;
    std::string FStagingName;
    uint64_t FStagingSize = 0;
};
