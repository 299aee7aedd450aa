/*
 * Packs the listed files into a cabinet through TCabinetBuilder and turns its failures into
 * ECABFileError with a readable text. Build goes through the list twice, first to add up the sizes
 * for the progress report and then to add the files. The cabinet name, compression and entries
 * must be set before it starts. Since failures are thrown, Execute either returns true or does not
 * return.
 */
#include "extlib/mail/cab_file.h"

#include <filesystem>
#include <sys/stat.h>

#include "extlib/mail/cabinet_builder.h"
#include "extlib/mail/mime_utils.h"
#include "extlib/message_pump.h"

namespace {

struct TErrorText {
    int Number;
    const char* Text;
};

constexpr TErrorText kErrorTexts[] = {
    {cabErrNone, "No error"},
    {cabErrOpenSource, "Failure opening file to be stored in cabinet"},
    {cabErrReadSource, "Failure reading file to be stored in cabinet"},
    {cabErrAllocFail, "Insufficient memory in FCI"},
    {cabErrTempFile, "Could not create a temporary file"},
    {cabErrBadCompressionType, "Unknown compression type"},
    {cabErrCabinetFile, "Could not create cabinet file"},
    {cabErrUserAbort, "Client requested abort"},
    {cabErrCompressionFailed, "Failure compressing data"},
};
constexpr char kUnknownError[] = "Unknown error";

std::string Expanded(const std::string& name)
{
    // A relative name is resolved against the current directory, and "." and ".." are removed from
    // the text alone, without looking at links: "/a/b/../c.txt" becomes "/a/c.txt". The file need
    // not exist.
    return std::filesystem::absolute(std::filesystem::path(name)).lexically_normal().string();
}

int64_t FileSizeOrZero(const std::string& path)
{
    struct stat st {};
    // A missing file or a directory counts as 0, so adding up the sizes never fails.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return st.st_size;
}

int ClampToInt(int64_t v)
{
    // The progress event takes int, so a total of 3,000,000,000 bytes is reported as 2147483647.
    // Only the upper end is limited, as sizes and counts are not negative.
    return v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

} // namespace

std::string CabinetErrorText(int ErrorNumber)
{
    for (const TErrorText& e : kErrorTexts)
        if (e.Number == ErrorNumber)
            return e.Text;
    return kUnknownError;
}

TCABFileEntry* TCABFileContents::Add()
{
    // Each entry has its own allocation, so the returned pointer stays valid while the list grows,
    // until the entry is deleted or the list ends.
    FItems.push_back(std::make_unique<TCABFileEntry>());
    return FItems.back().get();
}

TCABFileEntry* TCABFileContents::Add(const std::string& Name)
{
    TCABFileEntry* entry = Add();
    entry->Name = Name;
    return entry;
}

TCABFileEntry* TCABFileContents::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(ListIndexErrorText(Index));
    return FItems[static_cast<size_t>(Index)].get();
}

void TCABFileContents::Delete(int Index)
{
    // Called only for its range check, which throws EListError before erase could get an invalid
    // position.
    Items(Index);
    FItems.erase(FItems.begin() + Index);
}

TCABFile::TCABFile(TComponent* AOwner) : TComponent(AOwner), FContents(this) {}

uint16_t TCABFile::CompressionCode() const
{
    switch (CompressionType) {
    case typNone: return cabCompressNone;
    case typMSZIP: return cabCompressMsZip;
    // The high byte holds 15 plus LZXMemory and the low byte 3: a LZXMemory of 0 gives 0x0F03, and
    // each step up adds 0x100.
    case typLZX: return static_cast<uint16_t>((15 + static_cast<int>(LZXMemory)) << 8 | 3);
    }
    return cabCompressNone;
}

bool TCABFile::Execute()
{
    return Build() == 0;
}

int TCABFile::Build()
{
    std::filesystem::path cabinet(CABFile);
    TCabinetParameters parameters;
    parameters.CabinetName = cabinet.filename().string();
    parameters.CabinetPath = cabinet.parent_path().string();
    parameters.TempFolder = TempFolder();

    // Cleared on every run, so a second Build does not add to the figures of the first.
    FTotalSize = FCompressed = FUncompressed = 0;
    for (int i = 0; i < FContents.Count(); ++i)
        FTotalSize += FileSizeOrZero(Expanded(FContents.Items(i)->Name));

    auto blockDone = [this](uint32_t compressed, uint32_t uncompressed) {
        // The builder reports amounts per block, while the event receives the running sum.
        FCompressed += compressed;
        FUncompressed += uncompressed;
        if (OnCompressProgress)
            OnCompressProgress(this, ClampToInt(FUncompressed), ClampToInt(FTotalSize));
        // Pending events are handled after each block, so other code of the program can run while
        // Build is still at work.
        KivProcessMessages();
    };
    try {
        TCabinetBuilder builder(parameters, blockDone);
        for (int i = 0; i < FContents.Count(); ++i) {
            std::string path = Expanded(FContents.Items(i)->Name);
            // Only the last part of the path is stored as the name, so the source folders do not
            // appear in the cabinet.
            builder.AddFile(path, std::filesystem::path(path).filename().string(), CompressionCode());
        }
        // Stays inside the try block so that a failure while finishing the cabinet is translated
        // as well.
        builder.Flush();
    } catch (const TCabinetFailure& failure) {
        throw ECABFileError(CabinetErrorText(failure.ErrorNumber));
    } catch (const std::bad_alloc&) {
        throw ECABFileError(CabinetErrorText(cabErrAllocFail));
    }
    return 0;
}
