#include "platform/core/replace_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/core/exceptions.h"

namespace {

std::atomic<unsigned> tempCounter{0};

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write to path lands in: a symbolic link is followed, so that the link itself stays.
std::string ReplacedFile(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string r = real;
        std::free(real);
        return r;
    }
    return path;
}

}  // namespace

std::string CannotWriteText(const std::string& FileName, int Error)
{
    return "Cannot write " + FileName + ": " + std::strerror(Error);
}

TReplaceFileStream::TReplaceFileStream(const std::string& FileName, unsigned NewFileMode, bool KeepMode)
    : fileName_(FileName), target_(ReplacedFile(FileName))
{
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    // A folder of that name would refuse the rename only after the whole file was written.
    if (exists && S_ISDIR(old.st_mode)) throw EFCreateError(CannotWriteText(fileName_, EISDIR));
    // The temporary name starts with a dot, so that a listing of the folder passes over it, and keeps well
    // within a file name's length whatever the target's name.
    const std::string prefix = FolderOf(target_) + "/." + BaseOf(target_).substr(0, NAME_MAX - 40) + ".tmp-" +
                               std::to_string(::getpid()) + "-";
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temp_ = prefix + std::to_string(tempCounter++);
        fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode & 07777);
        if (fd_ < 0 && (errno != EEXIST || attempt > 100)) {
            const int error = errno;
            temp_.clear();
            throw EFCreateError(CannotWriteText(fileName_, error));
        }
    }
    if (exists && KeepMode) {
        // The new file takes the old one's place in every respect the user set: owner and mode.
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            // only root may give a file away; the mode below still holds
        }
        ::fchmod(fd_, old.st_mode & 07777);
    } else if (!KeepMode) {
        ::fchmod(fd_, NewFileMode & 07777);
    }
}

TReplaceFileStream::~TReplaceFileStream()
{
    if (!committed_) Discard();
}

void TReplaceFileStream::Discard()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

void TReplaceFileStream::Fail(int Error)
{
    Discard();
    throw EWriteError(CannotWriteText(fileName_, Error));
}

int64_t TReplaceFileStream::Read(void* Buffer, int64_t Count)
{
    if (fd_ < 0) return 0;
    int64_t done = 0;
    char* p = static_cast<char*>(Buffer);
    while (done < Count) {
        const ssize_t n = ::read(fd_, p + done, static_cast<size_t>(Count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TReplaceFileStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0) return 0;
    if (fd_ < 0) Fail(committed_ ? EBADF : EIO);
    int64_t done = 0;
    const char* p = static_cast<const char*>(Buffer);
    while (done < Count) {
        const ssize_t n = ::write(fd_, p + done, static_cast<size_t>(Count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(errno);
        if (n == 0) Fail(ENOSPC);
        done += n;
    }
    return done;
}

int64_t TReplaceFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    const int whence = Origin == soBeginning ? SEEK_SET : (Origin == soCurrent ? SEEK_CUR : SEEK_END);
    const off_t r = fd_ < 0 ? -1 : ::lseek(fd_, static_cast<off_t>(Offset), whence);
    if (r < 0) throw EStreamError("Invalid stream position");
    return r;
}

void TReplaceFileStream::SetSize(int64_t NewSize)
{
    const int64_t pos = Position();
    if (::ftruncate(fd_, static_cast<off_t>(NewSize)) != 0) Fail(errno);
    if (pos > NewSize) Seek(NewSize, soBeginning);
}

void TReplaceFileStream::Commit()
{
    if (committed_) return;
    if (fd_ < 0) Fail(EIO);
    // A full disk may show only when the data reaches it: fsync and close report what write() could not.
    if (::fsync(fd_) != 0) Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail(errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
    temp_.clear();
    committed_ = true;
    // The rename itself reaches the disk with the folder; a failure here no longer endangers either file.
    const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void ReplaceFile(const std::string& FileName, std::string_view Bytes, unsigned NewFileMode, bool KeepMode)
{
    TReplaceFileStream stream(FileName, NewFileMode, KeepMode);
    stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    stream.Commit();
}
