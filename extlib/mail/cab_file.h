#pragma once
// TCABFile: packs a list of files into one cabinet file (create, add each file, flush), with the
// parameters of the system's file-compression interface; the writing itself is TCabinetBuilder's.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/exceptions.h"

class ECABFileError : public Exception {
public:
    using Exception::Exception;
};

enum TCompressionType { typNone, typMSZIP, typLZX };
enum TLZXMemory { lzxLowest, lzxLower, lzxLow, lzxMedium, lzxHigh, lzxHigher, lzxHighest };

// sender, uncompressed bytes so far, total size of all files.
using TCompressProgress = std::function<void(TObject* sender, int pos, int tot)>;

class TCABFile;

class TCABFileEntry {
public:
    std::string Name; // the file's path; a relative one is taken from the current folder
};

// The files to store, in order; owns its items and knows its cabinet.
class TCABFileContents {
public:
    explicit TCABFileContents(TCABFile* Owner) : FOwner(Owner) {}
    TCABFileEntry* Add();
    TCABFileEntry* Add(const std::string& Name);
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EListError "List index out of bounds (%d)" outside 0..Count-1.
    TCABFileEntry* Items(int Index) const;
    void Delete(int Index);
    void Clear() { FItems.clear(); }
    TCABFile* Owner() const { return FOwner; }

private:
    TCABFile* FOwner;
    std::vector<std::unique_ptr<TCABFileEntry>> FItems;
};

class TCABFile : public TComponent {
public:
    explicit TCABFile(TComponent* AOwner = nullptr);

    std::string CABFile;    // the cabinet's path: its folder part is where it goes, its name part its name
    std::string TargetPath; // stored only
    TCompressionType CompressionType = typMSZIP;
    TLZXMemory LZXMemory = lzxLowest;
    TCompressProgress OnCompressProgress;

    TCABFileContents& CABFileContents() { return FContents; }

    // Build() returned 0.
    bool Execute();
    // Writes the cabinet; 0 when it was written. Failures raise ECABFileError with the text of the
    // failing step's error number; no temporary file and no partial cabinet is left behind.
    int Build();

    // The compression code of the current settings: 0 none, 1 MSZIP, (window bits << 8) | 3 for LZX.
    uint16_t CompressionCode() const;

    int64_t TotalSize() const { return FTotalSize; }
    int64_t CompressedSoFar() const { return FCompressed; }
    int64_t UncompressedSoFar() const { return FUncompressed; }

private:
    TCABFileContents FContents;
    int64_t FTotalSize = 0;
    int64_t FCompressed = 0;
    int64_t FUncompressed = 0;
};

// The text of an error number of the file-compression interface ("Unknown error" for others).
std::string CabinetErrorText(int ErrorNumber);
