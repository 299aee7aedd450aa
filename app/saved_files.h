#pragma once
// Names of saved queries and scripts in the "scripts" folder: host ";" database ";" name and ".qry" or
// ".sql". A part holding "/" or NUL would make the name leave the folder, so such parts are refused.
#include <string>

// True when Part may go into a saved file's name.
bool SafeSavedNamePart(const std::string& Part);
// The "scripts" folder of the program folder, ending with "/".
std::string ScriptsFolder();
// The full path of a saved file; raises Exception "Invalid file name" when a part is unsafe.
std::string SavedFilePath(const std::string& Host, const std::string& Database, const std::string& Name);
