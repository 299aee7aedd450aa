#pragma once
// Settings stores of the class library: TIniFile (an INI file of sections and Name=Value lines) and
// TRegIniFile (a registry key whose subkeys are the sections).
//
// TIniFile follows the system's INI rules: section and key names compare without regard to case, values
// are trimmed, and a value enclosed in one pair of matching quotes (" or ') reads without them. Each write
// goes to the file at once. A bare file name (no folder) is kept in the current folder.
// TRegIniFile keeps values as the registry store's strings; integers are written as decimal text and read
// from either a text or an integer value. No quoting rule applies to it.
#include <string>
#include <vector>

#include "platform/core/object.h"

class TIniFile : public TObject {
public:
    explicit TIniFile(const std::string& FileName);
    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    // A value that is not a decimal (or $hex / 0x hex) integer gives Default.
    int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
    void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
    bool SectionExists(const std::string& Section) const;
    bool ValueExists(const std::string& Section, const std::string& Ident) const;
    std::vector<std::string> ReadSection(const std::string& Section) const;  // key names
    std::vector<std::string> ReadSections() const;
    void EraseSection(const std::string& Section);
    void DeleteKey(const std::string& Section, const std::string& Ident);
    void UpdateFile() {}

private:
    struct Entry {
        std::string key, value;
    };
    struct IniSection {
        std::string name;
        std::vector<Entry> entries;
    };
    void Load();
    void Save() const;
    const IniSection* FindSection(const std::string& name) const;
    const Entry* FindEntry(const std::string& section, const std::string& ident) const;
    std::string fileName_;
    std::vector<IniSection> sections_;
};

class TRegIniFile : public TObject {
public:
    // FileName: the key path below the root ("Software\\Norvane\\..."; "\" or "/" separate levels).
    explicit TRegIniFile(const std::string& FileName);
    const std::string& FileName() const { return key_; }

    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
    void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
    bool SectionExists(const std::string& Section) const;
    std::vector<std::string> ReadSection(const std::string& Section) const;  // value names
    std::vector<std::string> ReadSections() const;                           // subkey names
    // Deletes the section's subkey with everything below it.
    void EraseSection(const std::string& Section);
    void DeleteKey(const std::string& Section, const std::string& Ident);

private:
    std::string SectionPath(const std::string& Section) const;
    std::string key_;
};
