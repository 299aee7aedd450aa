/*
 * Puts the program's output files in place and reports a failed write to the user instead of
 * raising it. The name and stamp helpers let callers form a file name from server text and notice
 * a later change.
 */
#include "app/user_files.h"

#include "platform/core/exceptions.h"
#include "platform/core/replace_file_stream.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/text_file_window.h"

#include <algorithm>
#include <sys/stat.h>

bool WriteUserFile(const std::string& Path, const std::string& Text)
{
    try {
        ReplaceFile(Path, Text);
        return true;
    } catch (const EStreamError& e) {
        Dialogs().MessageBox(e.Message(), Application ? Application->Title : std::string(), MB_OK | MB_ICONSTOP);
        return false;
    }
}

void ShowUserFile(const std::string& Path) { OpenTextFile(Path); }

std::string FileNamePart(std::string Text)
{
    // Different inputs can end in one name: "a/b" and "a_b" both give "a_b".
    std::replace(Text.begin(), Text.end(), '/', '_');
    std::replace(Text.begin(), Text.end(), '\0', '_');
    return Text;
}

TFileStamp TFileStamp::Of(const std::string& Path)
{
    struct stat st {};
    // Two failed lookups compare equal, so a file still missing counts as unchanged.
    if (::stat(Path.c_str(), &st) != 0) return {};
    return {true, (long long)st.st_dev, (long long)st.st_ino, (long long)st.st_size,
            (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}
