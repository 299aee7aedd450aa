#pragma once
// The program's one exception-reporting object and the exception log it writes.
//
// Log entries are plain 8-bit text with CR LF line ends, only ever appended to. A note is the banner line
// (when asked for), the text and CR LF; the banner is 27 "-", the local time as "hh:mm:ss dd/mm/yyyy" and
// 27 "-".
#include <functional>
#include <string>
#include <vector>

enum TExcMagicOption : unsigned {
    excDlgDetailed = 1, excDlgCallStack = 2, excDlgRegisters = 4, excDlgCustomInfo = 8, excDlgTerminate = 16,
    excShowDialog = 32
};

class TExcMagic {
public:
    bool Enabled = true;
    bool LogEnabled = true;
    bool LogHandled = false;
    // A name without folder names a file in the current folder at the moment of writing.
    std::string LogFile = "ExcMagic.Log";
    int MaxCallStack = 100;
    bool SuppressRecursion = true;
    unsigned Options = excDlgDetailed | excDlgCallStack | excDlgRegisters | excDlgCustomInfo | excDlgTerminate | excShowDialog;
    std::string CustomTab = "Custom";

    std::vector<std::string> CustomInfo;
    std::function<void(std::vector<std::string>& CustomInfo)> OnCustomInfo;
    std::function<void(bool& CloseDialog)> OnTerminate;

    // Appends a note to the log when logging is on and a log file is named; a file that cannot be opened
    // loses the note silently.
    void Log(const std::string& Text, bool WithHeader);
    // Appends a report of Message (with the custom lines) to the log.
    void LogReport(const std::string& Message);
};

// The local time as the banner shows it: "hh:mm:ss dd/mm/yyyy" (19 characters).
std::string FormatLogTime();
// The banner line of a log entry, with its CR LF.
std::string LogBanner();

// The program's one reporting object.
TExcMagic& ExcMagic();
