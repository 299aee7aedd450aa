#pragma once
// A folder on a full disk, for tests of writers that must survive one: a tmpfs of Capacity bytes mounted
// over the folder, so that writing more than fits fails with ENOSPC exactly as on a real disk. Where the
// process may not mount (not root), the process's file-size limit stands in: a write that takes a file past
// Capacity then fails with EFBIG. Either way the failure is real, made by the kernel in the write call.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace testing_support {

class TFullFolder {
public:
    static constexpr size_t Capacity = 64 * 1024;

    // Path is made when missing; whatever it held is hidden while the tmpfs lies over it.
    explicit TFullFolder(std::string Path) : path_(std::move(Path))
    {
        std::filesystem::create_directories(path_);
        const std::string options = "size=" + std::to_string(Capacity);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (mounted_) {
            ::chmod(path_.c_str(), 0755);
            return;
        }
        ::getrlimit(RLIMIT_FSIZE, &oldLimit_);
        rlimit limit = oldLimit_;
        limit.rlim_cur = Capacity;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~TFullFolder()
    {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        } else {
            ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
            std::signal(SIGXFSZ, oldSignal_);
        }
    }
    TFullFolder(const TFullFolder&) = delete;
    TFullFolder& operator=(const TFullFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Takes the last free byte, so that even a small write fails: a file "filler" in the folder that uses
    // up the tmpfs, or a file-size limit of nothing.
    void FillUp()
    {
        if (!mounted_) {
            rlimit limit = oldLimit_;
            limit.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return;
        }
        std::FILE* filler = std::fopen((path_ + "/filler").c_str(), "wb");
        if (!filler) return;
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {}
        std::fclose(filler);
    }
    // The reason a write that does not fit gives.
    std::string FullReason() const { return std::strerror(mounted_ ? ENOSPC : EFBIG); }
    // Text that cannot fit: twice the capacity.
    static std::string TooMuch(char Fill = 'x') { return std::string(2 * Capacity, Fill); }

private:
    std::string path_;
    bool mounted_ = false;
    rlimit oldLimit_{};
    void (*oldSignal_)(int) = SIG_DFL;
};

} // namespace testing_support
