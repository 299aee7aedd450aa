#pragma once
// What the registry store does with a settings file that cannot be read at all (a read error, or neither
// the header nor a single key: binary garbage, the zeros a crash leaves): it never writes a fresh profile
// over it, but renames it to "<file>.damaged-<yyyy-mm-dd>" (numbered on when that name is taken) and goes
// on as with no file. When the file cannot be renamed, writes to the store fail instead.
#include <functional>
#include <string>

// Hears of each file set aside, once, with both paths. Files set aside before a handler was set are told
// to the next one set. The handler runs while the store is busy and must not use the store itself.
using TRegistryDamageHandler = std::function<void(const std::string& FileName, const std::string& KeptAs)>;
void SetRegistryDamageHandler(TRegistryDamageHandler Handler);
