#include "platform/os/shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {
bool logRequest(const std::string& line)
{
    const char* log = std::getenv("QUORVEX_SHELL_LOG");
    if (!log || !*log) return false;
    if (FILE* f = std::fopen(log, "ab")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
    return true;
}

bool openTarget(const std::string& target)
{
    const QString t = QString::fromUtf8(target.data(), qsizetype(target.size()));
    QUrl url(t);
    // A plain path (also a relative one) is a local file; anything with a scheme goes as it is.
    if (url.scheme().size() <= 1 || QFileInfo::exists(t)) url = QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath());
    return QDesktopServices::openUrl(url);
}
} // namespace

std::function<bool(const std::string& Target)> ShellOpenHandler = openTarget;

bool ShellOpen(const std::string& Target, const std::string& Parameters)
{
    if (logRequest("open\t" + Target + "\t" + Parameters)) return true;
    // "notepad.exe <file>" style requests open the file they name.
    const std::string& target = Parameters.empty() ? Target : Parameters;
    return ShellOpenHandler ? ShellOpenHandler(target) : openTarget(target);
}

bool ShellHelp(const std::string& HelpFile, unsigned Command, unsigned long Data)
{
    if (logRequest("help\t" + HelpFile + "\t" + std::to_string(Command) + "\t" + std::to_string(Data))) return true;
    return QFileInfo::exists(QString::fromStdString(HelpFile)) && openTarget(HelpFile);
}
