/*
 * Builds one cabinet in two stages, because the tables at its front hold counts, sizes and offsets
 * known only at the end. AddFile reads a source file and passes its bytes through AppendData,
 * which cuts them into blocks; WriteBlock compresses a block, puts its checksum and sizes before
 * it and appends it to an unnamed staging file. FFolders and FEntries collect the tables
 * meanwhile. Flush closes the open folder, works out where the data will start, and writes header,
 * tables and staged blocks to the target.
 */
#include "extlib/mail/cabinet_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "extlib/mail/lzx_encoder.h"
#include "platform/core/exceptions.h"
#include "platform/core/replace_file_stream.h"

namespace {

// Each block of a folder except its last holds exactly this many uncompressed bytes; AppendData
// and CloseFolder keep to that.
constexpr size_t kBlockSize = 32768;
constexpr size_t kHeaderSize = 36;
constexpr size_t kFolderSize = 8;
constexpr size_t kFileFixedSize = 16;
constexpr uint16_t kAttrReadOnly = 0x01;
constexpr uint16_t kAttrHidden = 0x02;
constexpr uint16_t kAttrArchive = 0x20;
constexpr uint16_t kAttrNameIsUtf8 = 0x80;
// Upper limit of the 16-bit counts in the tables; it also bounds a block's payload, whose size
// field is 16 bits wide too.
constexpr uint16_t kMaxCount = 0xFFFF;

// Throws a plain struct that is not derived from Exception, so handlers for Exception do not catch
// it.
[[noreturn]] void Fail(int number, std::string detail)
{
    throw TCabinetFailure{number, std::move(detail)};
}

// Low byte first whatever the host's byte order: 0x1234 goes out as 34 12.
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

z_stream* Z(void* p) { return static_cast<z_stream*>(p); }

std::string SystemTempFolder()
{
    const char* t = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return t && *t ? t : "/tmp";
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool HasNonAscii(const std::string& s)
{
    // The loop variable is unsigned on purpose: where plain char is signed, bytes from 0x80 up
    // would be negative and the test would miss them.
    for (unsigned char c : s)
        if (c >= 0x80)
            return true;
    return false;
}

} // namespace

uint32_t CabinetChecksum(const uint8_t* data, size_t size, uint32_t seed)
{
    uint32_t sum = seed;
    size_t words = size / 4;
    const uint8_t* p = data;
    for (size_t i = 0; i < words; ++i, p += 4)
        sum ^= uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    // The tail bytes go in with the first one highest, unlike the whole words.
    uint32_t tail = 0;
    // The cases fall through so that each remaining byte lands one position lower: a tail of 01 02
    // 03 gives 0x010203, while the whole word 01 02 03 04 gives 0x04030201.
    switch (size % 4) {
    case 3: tail |= uint32_t(*p++) << 16; [[fallthrough]];
    case 2: tail |= uint32_t(*p++) << 8; [[fallthrough]];
    case 1: tail |= uint32_t(*p++); break;
    default: break;
    }
    return sum ^ tail;
}

bool CabinetFileStamp(const std::string& path, TCabinetFileStamp& stamp)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    std::tm local{};
    time_t t = st.st_mtime;
    if (!localtime_r(&t, &local))
        return false;
    // The DOS date covers 1980 to 2107; other times are clamped to its ends.
    int year = local.tm_year, month = local.tm_mon + 1, day = local.tm_mday;
    int hour = local.tm_hour, minute = local.tm_min, second = local.tm_sec;
    // tm_year counts from 1900, so 80 is 1980. A file from 1975 gets 1980-01-01 00:00:00, which
    // makes Date 33 (month 1 << 5 | day 1) and Time 0.
    if (year < 80) {
        year = 80, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    } else if (year > 80 + 127) {
        year = 80 + 127, month = 12, day = 31, hour = 23, minute = 59, second = 58;
    }
    // Seven bits of year, four of month, five of day: 2024-03-15 is 44 << 9 | 3 << 5 | 15 =
    // 0x586F.
    stamp.Date = static_cast<uint16_t>((year - 80) << 9 | month << 5 | day);
    // Seconds are halved to fit five bits, so odd ones round down: 13:45:30 is 13 << 11 | 45 << 5
    // | 15 = 0x6DAF.
    stamp.Time = static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is taken
    // as the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    stamp.Attributes = kAttrArchive;
    if (!(st.st_mode & S_IWUSR))
        stamp.Attributes |= kAttrReadOnly;
    if (!name.empty() && name[0] == '.')
        stamp.Attributes |= kAttrHidden;
    return true;
}

TCabinetBuilder::TCabinetBuilder(TCabinetParameters parameters, TBlockDone blockDone)
    : FParameters(std::move(parameters)), FBlockDone(std::move(blockDone))
{
    FBlock.reserve(kBlockSize);
    FHeld.reserve(kBlockSize);
}

TCabinetBuilder::~TCabinetBuilder()
{
    if (FDeflate) {
        deflateEnd(Z(FDeflate));
        delete Z(FDeflate);
    }
    if (FStaging)
        std::fclose(FStaging);
}

std::string TCabinetBuilder::CabinetFileName() const
{
    return JoinPath(FParameters.CabinetPath, FParameters.CabinetName);
}

void TCabinetBuilder::OpenStaging()
{
    std::string folder = FParameters.TempFolder.empty() ? SystemTempFolder() : FParameters.TempFolder;
    std::string pattern = JoinPath(folder, "CABXXXXXX");
    // mkstemp replaces the X characters in place, so it needs a writable, zero-terminated copy of
    // the pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        Fail(cabErrTempFile, pattern + ": " + std::strerror(errno));
    // The name goes at once: the staging data lives only as long as the open handle, whatever happens.
    ::unlink(name.data());
    FStaging = ::fdopen(fd, "w+b");
    // Until fdopen succeeds no FILE owns the descriptor, so it has to be closed by hand here.
    if (!FStaging) {
        ::close(fd);
        Fail(cabErrTempFile, std::strerror(errno));
    }
    // Kept for error messages only; the name no longer exists in the folder.
    FStagingName = name.data();
}

void TCabinetBuilder::StageBytes(const void* data, size_t size)
{
    if (size && std::fwrite(data, 1, size, FStaging) != size)
        Fail(cabErrTempFile, FStagingName + ": " + std::strerror(errno));
    // The running size is also the position of the next block, which StartFolder records as the
    // folder's DataOffset.
    FStagingSize += size;
}

void TCabinetBuilder::StartFolder(uint16_t compression)
{
    // Files refer to their folder by a 16-bit index, and the header's folder count is 16 bits wide
    // as well.
    if (FFolders.size() >= kMaxCount)
        Fail(cabErrCabinetFile, "too many folders");
    // Opened with the first folder, so a cabinet without files needs no staging file; Flush checks
    // for that.
    if (!FStaging)
        OpenStaging();
    Folder folder;
    folder.DataOffset = FStagingSize;
    folder.Compression = compression;
    FFolders.push_back(folder);
    FFolderOpen = true;
    // One deflate state serves all MSZIP folders: it is created for the first and reset by
    // WriteBlock before each block. Negative window bits select raw deflate without the zlib
    // header and trailer.
    if (compression == cabCompressMsZip && !FDeflate) {
        auto* z = new z_stream{};
        if (deflateInit2(z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            delete z;
            Fail(cabErrAllocFail, "deflateInit2");
        }
        FDeflate = z;
    }
    // A folder's LZX stream starts afresh: empty window, initial repeated offsets, empty trees.
    FLzx.reset();
    // WindowBitsOf gives 0 for codes that are not LZX, so FLzx stays null for stored and MSZIP
    // folders; AppendData and WriteBlock use that to tell the cases apart.
    if (int windowBits = TLzxEncoder::WindowBitsOf(compression))
        FLzx = std::make_unique<TLzxEncoder>(windowBits);
}

void TCabinetBuilder::WriteBlock(std::vector<uint8_t>& block, bool beforeShortLast)
{
    Folder& folder = FFolders.back();
    // At 65535 blocks of 32768 bytes a folder ends at 2147450880 bytes, well before the 32-bit
    // offset checks in AddFile take effect.
    if (folder.BlockCount >= kMaxCount)
        Fail(cabErrCabinetFile, "too many data blocks in one folder");
    // For a stored folder neither branch below applies, and the block itself is the payload.
    const uint8_t* payload = block.data();
    size_t payloadSize = block.size();
    if (folder.Compression == cabCompressMsZip) {
        // Every block is a complete deflate stream of its own, so each can be inflated without the others.
        z_stream* z = Z(FDeflate);
        if (deflateReset(z) != Z_OK)
            Fail(cabErrCompressionFailed, "deflateReset");
        // deflateBound gives the worst case for one pass, so a single deflate call with Z_FINISH
        // must reach Z_STREAM_END; the 2 is for the "CK" mark.
        FOut.assign(2 + deflateBound(z, block.size()) + 64, 0);
        FOut[0] = 'C';
        FOut[1] = 'K';
        z->next_in = block.data();
        z->avail_in = static_cast<uInt>(block.size());
        z->next_out = FOut.data() + 2;
        z->avail_out = static_cast<uInt>(FOut.size() - 2);
        if (deflate(z, Z_FINISH) != Z_STREAM_END)
            Fail(cabErrCompressionFailed, "deflate");
        payload = FOut.data();
        payloadSize = FOut.size() - z->avail_out; // "CK" and the deflate stream
    } else if (FLzx) {
        FOut.clear();
        try {
            FLzx->EncodeFrame(block.data(), block.size(), FOut, beforeShortLast);
        } catch (const std::logic_error& e) {
            Fail(cabErrCompressionFailed, e.what());
        }
        payload = FOut.data();
        payloadSize = FOut.size();
    }
    // Checked before the cast to 16 bits below, which would otherwise cut the size silently.
    if (payloadSize > kMaxCount)
        Fail(cabErrCompressionFailed, "block too large");
    std::vector<uint8_t> header;
    std::vector<uint8_t> sizes;
    Put16(sizes, static_cast<uint16_t>(payloadSize));
    Put16(sizes, static_cast<uint16_t>(block.size()));
    // The inner call runs over the payload first and its result seeds the pass over the two size
    // fields. The sizes therefore have to be encoded before the checksum, though they follow it in
    // the header.
    uint32_t sum = CabinetChecksum(sizes.data(), sizes.size(), CabinetChecksum(payload, payloadSize, 0));
    Put32(header, sum);
    header.insert(header.end(), sizes.begin(), sizes.end());
    StageBytes(header.data(), header.size());
    StageBytes(payload, payloadSize);
    ++folder.BlockCount;
    folder.Compressed += payloadSize;
    // Taken before clear(), since the callback still needs the count; clearing keeps the capacity
    // for the next block.
    uint32_t uncompressed = static_cast<uint32_t>(block.size());
    block.clear();
    if (FBlockDone)
        FBlockDone(static_cast<uint32_t>(payloadSize), uncompressed);
}

// Fills FBlock and sends it on when full. Blocks ignore file borders: the end of one file and the
// start of the next share a block, and FolderOffset tells them apart.
void TCabinetBuilder::AppendData(const uint8_t* data, size_t size)
{
    while (size) {
        size_t take = std::min(size, kBlockSize - FBlock.size());
        FBlock.insert(FBlock.end(), data, data + take);
        data += take;
        size -= take;
        if (FBlock.size() < kBlockSize)
            continue;
        if (!FLzx) {
            WriteBlock(FBlock);
            continue;
        }
        // An LZX frame waits until the next one is full too: only then is it known not to come right
        // before a short last frame.
        if (!FHeld.empty())
            WriteBlock(FHeld);
        // FHeld is empty at this point, so the swap holds back the full frame and leaves an empty
        // FBlock to fill.
        std::swap(FHeld, FBlock);
    }
}

void TCabinetBuilder::CloseFolder()
{
    if (!FFolderOpen)
        return;
    // FBlock is shorter than a full block here. For 70000 LZX bytes the first frame is already
    // written, the second is held and 4464 bytes wait in FBlock, so the held frame goes out
    // flagged as coming before a short last one.
    if (!FHeld.empty())
        WriteBlock(FHeld, !FBlock.empty());
    if (!FBlock.empty())
        WriteBlock(FBlock);
    FFolderOpen = false;
}

void TCabinetBuilder::AddFile(const std::string& sourcePath, const std::string& nameInCabinet,
                              uint16_t compressionCode)
{
    if (compressionCode != cabCompressNone && compressionCode != cabCompressMsZip
        && !TLzxEncoder::WindowBitsOf(compressionCode))
        Fail(cabErrBadCompressionType, "compression code " + std::to_string(compressionCode));
    if (FEntries.size() >= kMaxCount)
        Fail(cabErrCabinetFile, "too many files");
    Entry entry;
    entry.Name = nameInCabinet;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(sourcePath.c_str(), "rb"), &std::fclose);
    // The directory test is needed because fopen can open a directory for reading on some systems,
    // where only the later read would fail.
    struct stat st {};
    if (!in || ::fstat(fileno(in.get()), &st) != 0 || S_ISDIR(st.st_mode)
        || !CabinetFileStamp(sourcePath, entry.Stamp))
        Fail(cabErrOpenSource, sourcePath);
    if (HasNonAscii(nameInCabinet))
        entry.Stamp.Attributes |= kAttrNameIsUtf8;

    // A folder has a single compression code, so a file with another code starts a new folder.
    if (FFolderOpen && FFolders.back().Compression != compressionCode)
        CloseFolder();
    if (!FFolderOpen)
        StartFolder(compressionCode);
    // This reference stays valid while the file is read, because only StartFolder adds to
    // FFolders.
    Folder& folder = FFolders.back();
    entry.FolderIndex = static_cast<uint16_t>(FFolders.size() - 1);
    if (folder.Uncompressed > UINT32_MAX)
        Fail(cabErrCabinetFile, "folder too large");
    // Position of the file's first byte in the folder's uncompressed data, taken before the file's
    // own bytes are added.
    entry.FolderOffset = static_cast<uint32_t>(folder.Uncompressed);

    uint64_t size = 0;
    std::vector<uint8_t> buffer(kBlockSize);
    for (;;) {
        size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (got) {
            size += got;
            if (size > UINT32_MAX || folder.Uncompressed + got > UINT32_MAX)
                Fail(cabErrReadSource, sourcePath + ": too large for a cabinet");
            AppendData(buffer.data(), got);
            FFolders.back().Uncompressed += got;
        }
        // A short read means end of file or an error, and ferror separates the two. A file of
        // exactly 32768 bytes takes a second read that returns 0.
        if (got < buffer.size()) {
            if (std::ferror(in.get()))
                Fail(cabErrReadSource, sourcePath);
            break;
        }
    }
    // Counts the bytes really read, not the size from fstat, so the entry matches the staged data
    // even if the file changed meanwhile.
    entry.Size = static_cast<uint32_t>(size);
    FEntries.push_back(entry);
    // The bytes still waiting for their block count as they are: they will hardly shrink the folder much.
    if (FFolders.back().Compressed + FHeld.size() + FBlock.size() >= FParameters.FolderThreshold)
        CloseFolder();
}

void TCabinetBuilder::Flush()
{
    // Must come first: it stages the waiting blocks, and the sizes and block counts below depend
    // on them.
    CloseFolder();
    uint64_t filesSize = 0;
    for (const Entry& e : FEntries)
        filesSize += kFileFixedSize + e.Name.size() + 1;
    // For one folder and one file named "a.txt" the data starts at 36 + 8 + (16 + 5 + 1) = 66.
    uint64_t dataStart = kHeaderSize + kFolderSize * FFolders.size() + filesSize;
    uint64_t total = dataStart + FStagingSize;
    // MaxCabinetSize is a 32-bit value, so passing this test also makes the 32-bit casts of the
    // sizes and offsets below lossless.
    if (total > FParameters.MaxCabinetSize)
        Fail(cabErrCabinetFile, "cabinet larger than " + std::to_string(FParameters.MaxCabinetSize) + " bytes");

    std::vector<uint8_t> head;
    head.reserve(dataStart);
    head.insert(head.end(), {'M', 'S', 'C', 'F'});
    Put32(head, 0);
    Put32(head, static_cast<uint32_t>(total));
    Put32(head, 0);
    // Offset of the first file entry, right behind the folder table: 44 with one folder.
    Put32(head, static_cast<uint32_t>(kHeaderSize + kFolderSize * FFolders.size()));
    Put32(head, 0);
    head.push_back(3); // format version 1.3
    head.push_back(1);
    Put16(head, static_cast<uint16_t>(FFolders.size()));
    Put16(head, static_cast<uint16_t>(FEntries.size()));
    Put16(head, 0); // no previous or next cabinet, no reserved areas
    Put16(head, FParameters.SetId);
    Put16(head, static_cast<uint16_t>(FParameters.CabinetNumber ? FParameters.CabinetNumber - 1 : 0));
    for (const Folder& f : FFolders) {
        // DataOffset counts from the start of the staging file; adding dataStart turns it into a
        // position in the cabinet.
        Put32(head, static_cast<uint32_t>(dataStart + f.DataOffset));
        Put16(head, static_cast<uint16_t>(f.BlockCount));
        Put16(head, f.Compression);
    }
    for (const Entry& e : FEntries) {
        Put32(head, e.Size);
        Put32(head, e.FolderOffset);
        Put16(head, e.FolderIndex);
        Put16(head, e.Stamp.Date);
        Put16(head, e.Stamp.Time);
        Put16(head, e.Stamp.Attributes);
        head.insert(head.end(), e.Name.begin(), e.Name.end());
        head.push_back(0);
    }

    // An older cabinet of the name stays until this one is whole.
    const std::string target = CabinetFileName();
    try {
        TReplaceFileStream out(target);
        out.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
        if (FStaging) {
            // The stream was only written so far; it has to be flushed and moved back to the start
            // before it can be read.
            if (std::fflush(FStaging) != 0 || std::fseek(FStaging, 0, SEEK_SET) != 0)
                Fail(cabErrTempFile, FStagingName + ": " + std::strerror(errno));
            std::vector<uint8_t> buffer(1 << 16);
            for (;;) {
                const size_t got = std::fread(buffer.data(), 1, buffer.size(), FStaging);
                out.WriteBuffer(buffer.data(), static_cast<int64_t>(got));
                if (got < buffer.size())
                    break;
            }
            // Tested before Commit, so a failed read of the staging file cannot put a shortened
            // cabinet in place of the old one.
            if (std::ferror(FStaging))
                Fail(cabErrTempFile, FStagingName + ": " + std::strerror(errno));
        }
        out.Commit();
    } catch (const EStreamError& e) {
        // Turns stream errors into the numbered failure; a TCabinetFailure raised inside the try
        // block is no EStreamError and passes through unchanged.
        Fail(cabErrCabinetFile, e.Message());
    }
}
