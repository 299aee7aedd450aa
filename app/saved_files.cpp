#include "app/saved_files.h"

#include "platform/core/exceptions.h"
#include "platform/os/program_folder.h"

bool SafeSavedNamePart(const std::string& Part) { return Part.find('/') == std::string::npos && Part.find('\0') == std::string::npos; }

std::string ScriptsFolder() { return ProgramFolder() + "scripts/"; }

// Host "h", database "d" and name "q.qry" give "scripts/h;d;q.qry" under the program folder. The
// parts are checked before any path is built.
std::string SavedFilePath(const std::string& Host, const std::string& Database, const std::string& Name)
{
    if (!SafeSavedNamePart(Host) || !SafeSavedNamePart(Database) || !SafeSavedNamePart(Name))
        throw Exception("Invalid file name");
    return ScriptsFolder() + Host + ";" + Database + ";" + Name;
}
