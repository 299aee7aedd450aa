#pragma once
// TReplaceFileStream writes a new version of a file without putting the old one at risk: the bytes go to a
// temporary file in the same folder, and Commit() flushes them to the disk and renames the temporary file
// over the target. The old file stays exactly as it was until that rename, so a full disk, a failing
// medium or an exception halfway through the writer leaves it intact; a stream destroyed without a
// successful Commit removes its temporary file.
//
// Every failure raises with the target's path and the system's reason: "Cannot write <path>: <reason>"
// (EFCreateError when the temporary file cannot be made, EWriteError for the writing, flushing and
// renaming). Every writer of a file that may already exist goes through this class.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/streams.h"

class TReplaceFileStream : public TStream {
public:
    // NewFileMode is the mode of a file that did not exist (the umask applies). An existing file keeps its
    // own mode unless KeepMode is false: then NewFileMode is set exactly, e.g. 0600 for a file of secrets.
    // A symbolic link stays a link: the file it points to is replaced.
    explicit TReplaceFileStream(const std::string& FileName, unsigned NewFileMode = 0644, bool KeepMode = true);
    ~TReplaceFileStream() override;                  // without a successful Commit: removes the temporary file
    TReplaceFileStream(const TReplaceFileStream&) = delete;
    TReplaceFileStream& operator=(const TReplaceFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;  // all of Count, or raises EWriteError
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;

    // Flushes the bytes to the disk and puts the new file in place of the old one. After it the stream
    // takes no more writes. Raises EWriteError; the old file then is unchanged.
    void Commit();
    bool Committed() const { return committed_; }
    // The file the stream replaces, as given.
    const std::string& FileName() const { return fileName_; }

private:
    [[noreturn]] void Fail(int Error);
    void Discard();
    std::string fileName_;
    std::string target_;  // the file that the rename replaces (a link's destination)
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// Replaces FileName's contents with Bytes through a TReplaceFileStream (same modes and errors).
void ReplaceFile(const std::string& FileName, std::string_view Bytes, unsigned NewFileMode = 0644,
                 bool KeepMode = true);

// The text of a failed write: "Cannot write <FileName>: <the reason for Error>".
std::string CannotWriteText(const std::string& FileName, int Error);
