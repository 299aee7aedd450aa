#pragma once
// The registry store: the user's settings tree kept in one file in the ".reg" export style.
//
// Location: $QUORVEX_REGISTRY when set, else $XDG_CONFIG_HOME/Norvane/registry.reg (~/.config/...).
// Key and value names compare without regard to case. Every write re-reads the file, applies the change and
// replaces the file atomically (temporary file + rename) while holding an exclusive lock on "<file>.lock",
// so two programs (Quorvex and the Lindqor library, or two running copies) never lose each other's writes.
// The file is created with mode 0600: it holds saved passwords.
#include "platform/core/exceptions.h"

#include <cstdint>
#include <string>
#include <vector>

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// Kind of a stored value; rdUnknown marks a value that the store kept but cannot interpret.
enum TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

// The path of the registry file in force (reads the environment each call, so tests may switch files).
std::string RegistryFileName();

class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Root of every path; only "HKEY_CURRENT_USER" is kept by the store.
    std::string RootKey = "HKEY_CURRENT_USER";

    // Opens Key: a path starting with "\" counts from the root, otherwise from the current key.
    // Returns false (and keeps the current key) when the key is missing and CanCreate is false.
    bool OpenKey(const std::string& Key, bool CanCreate);
    bool OpenKeyReadOnly(const std::string& Key);
    void CloseKey();
    // Full path of the open key below the root, without a leading "\"; empty when none is open.
    const std::string& CurrentPath() const { return current_; }

    bool KeyExists(const std::string& Key) const;
    bool CreateKey(const std::string& Key);
    // Deletes Key with all its subkeys; false when it did not exist.
    bool DeleteKey(const std::string& Key);
    // Moves OldName (with its subkeys and values) to NewName below the current key.
    void MoveKey(const std::string& OldName, const std::string& NewName);
    bool HasSubKeys() const;
    std::vector<std::string> GetKeyNames() const;
    std::vector<std::string> GetValueNames() const;

    bool ValueExists(const std::string& Name) const;
    bool DeleteValue(const std::string& Name);
    TRegDataType GetDataType(const std::string& Name) const;

    // A missing string reads as empty; a value of another type raises ERegistryException.
    std::string ReadString(const std::string& Name) const;
    // A missing value or one of another type raises ERegistryException.
    int32_t ReadInteger(const std::string& Name) const;
    bool ReadBool(const std::string& Name) const { return ReadInteger(Name) != 0; }
    std::vector<uint8_t> ReadBinaryData(const std::string& Name) const;

    // Writes raise ERegistryException when no key is open or the file cannot be written.
    void WriteString(const std::string& Name, const std::string& Value);
    void WriteInteger(const std::string& Name, int32_t Value);
    void WriteBool(const std::string& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }
    void WriteBinaryData(const std::string& Name, const std::vector<uint8_t>& Value);

private:
    std::string resolve(const std::string& key) const;
    std::string current_;
    bool open_ = false;
    bool readOnly_ = false;
};
