#pragma once
// A folder that nobody may write into, root included: the folder bound read-only over itself while the
// object lives, so that a write fails with EROFS exactly as on a read-only disk. Where the process may not
// mount, a folder without write permission stands in, which holds only for a process that is not root;
// ReadOnly() says whether the folder is read-only now, and a test asserts it rather than passing unseen.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace testing_support {

class TReadOnlyFolder {
public:
    explicit TReadOnlyFolder(std::string Path) : path_(std::move(Path))
    {
        if (::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            mounted_ = true;
            readOnly_ = ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
            return;
        }
        struct stat st {};
        if (::geteuid() != 0 && ::stat(path_.c_str(), &st) == 0 && ::chmod(path_.c_str(), 0555) == 0) {
            mode_ = st.st_mode & 07777;
            readOnly_ = chmodded_ = true;
        }
    }
    ~TReadOnlyFolder()
    {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
        else if (chmodded_)
            ::chmod(path_.c_str(), mode_);
    }
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

    bool ReadOnly() const { return readOnly_; }

private:
    std::string path_;
    bool mounted_ = false;
    bool chmodded_ = false;
    bool readOnly_ = false;
    mode_t mode_ = 0755;
};

} // namespace testing_support
