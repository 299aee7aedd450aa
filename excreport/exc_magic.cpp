#include "excreport/exc_magic.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TExcMagic& ExcMagic()
{
    static TExcMagic magic;
    return magic;
}

std::string FormatLogTime()
{
    const time_t now = time(nullptr);
    tm t {};
    localtime_r(&now, &t);
    char buf[64];
    snprintf(buf, sizeof buf, "%02d:%02d:%02d %02d/%02d/%04d", t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday, t.tm_mon + 1,
             t.tm_year + 1900);
    return buf;
}

std::string LogBanner()
{
    const std::string dashes(27, '-');
    return dashes + FormatLogTime() + dashes + "\r\n";
}

namespace {
// Appends text to the log under an exclusive lock (the log is opened without sharing).
void append(const std::string& file, const std::string& text)
{
    if (file.empty()) return;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
}
} // namespace

void TExcMagic::Log(const std::string& Text, bool WithHeader)
{
    if (!LogEnabled || LogFile.empty()) return;
    append(LogFile, (WithHeader ? LogBanner() : std::string()) + Text + "\r\n");
}

void TExcMagic::LogReport(const std::string& Message)
{
    if (!LogEnabled || LogFile.empty()) return;
    std::string entry = LogBanner() + Message + "\r\n\r\n";
    // The call stack and registers come with the capture; their sections stay empty until then.
    entry += "\r\n\r\n";
    for (const auto& line : CustomInfo) entry += line + "\r\n";
    entry += "\r\n\r\n";
    append(LogFile, entry);
}
