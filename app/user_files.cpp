#include "app/user_files.h"

#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/text_file_window.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool WriteUserFile(const std::string& Path, const std::string& Text)
{
    int error = 0;
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
    } else {
        size_t done = 0;
        while (done < Text.size()) {
            const ssize_t n = ::write(fd, Text.data() + done, Text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? errno : ENOSPC;
                break;
            }
            done += size_t(n);
        }
        if (::close(fd) != 0 && !error) error = errno;
        // a part of the report must not pass for the whole one
        if (error) ::unlink(Path.c_str());
    }
    if (!error) return true;
    Dialogs().MessageBox("Cannot write " + Path + ": " + std::strerror(error),
                         Application ? Application->Title : std::string(), MB_OK | MB_ICONSTOP);
    return false;
}

void ShowUserFile(const std::string& Path) { OpenTextFile(Path); }

std::string FileNamePart(std::string Text)
{
    std::replace(Text.begin(), Text.end(), '/', '_');
    std::replace(Text.begin(), Text.end(), '\0', '_');
    return Text;
}

TFileStamp TFileStamp::Of(const std::string& Path)
{
    struct stat st {};
    if (::stat(Path.c_str(), &st) != 0) return {};
    return {true, (long long)st.st_dev, (long long)st.st_ino, (long long)st.st_size,
            (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}
