#pragma once
// Text files that the program writes for the user to read (the status report, the structure reports, the
// privilege analysis) and then shows: a write that fails says so and shows nothing, so that an older file
// of the same name is never taken for the new one (which it keeps, untouched).
#include <string>

// Writes Text to Path, replacing an older file only once all of Text is written. On failure shows
// "Cannot write <Path>: <reason>" and returns false; an older file then stays as it was.
bool WriteUserFile(const std::string& Path, const std::string& Text);

// Shows a file the program wrote: the desktop's handler opens it, or else a read-only window of the program.
void ShowUserFile(const std::string& Path);

// Part of a file name made from a server's words (a user, a host mask such as 10.0.0.0/255.0.0.0): every
// "/" and NUL becomes "_", so that the name stays in its folder.
std::string FileNamePart(std::string Text);

// Which file a path names now (missing: an empty stamp); a stamp that changed tells a file written since.
struct TFileStamp {
    bool Exists = false;
    long long Device = 0, Inode = 0, Size = 0, ModifiedNs = 0;
    static TFileStamp Of(const std::string& Path);
    bool operator==(const TFileStamp&) const = default;
};
