#pragma once
// TStrings (abstract list of strings with an object slot each) and TStringList, with the class library's
// semantics: case-insensitive comparison by default, Sorted with Duplicates, CR LF Text, Names/Values,
// CommaText quoting, OnChange/OnChanging bracketed by BeginUpdate/EndUpdate.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.h"

class TStream;

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
public:
    ~TStrings() override = default;

    // --- the storage contract a descendant implements ---
    virtual std::string Get(int Index) const = 0;
    virtual int GetCount() const = 0;
    virtual TObject* GetObject(int Index) const { return nullptr; }
    virtual void Put(int Index, const std::string& S);          // default: Delete + Insert
    virtual void PutObject(int Index, TObject* AObject) {}
    virtual void Insert(int Index, const std::string& S) = 0;   // Index may equal Count
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;

    // --- common behaviour ---
    virtual int Add(const std::string& S);                          // position of the new string
    virtual int AddObject(const std::string& S, TObject* AObject);
    void InsertObject(int Index, const std::string& S, TObject* AObject);
    void Append(const std::string& S) { Add(S); }
    virtual void AddStrings(const TStrings& Strings);              // strings and objects, in order
    void Assign(const TPersistent* Source) override;               // from another TStrings
    virtual int IndexOf(const std::string& S) const;               // first match by CompareStrings, -1
    int IndexOfName(const std::string& Name) const;                // first "Name=..." entry, -1
    int IndexOfObject(TObject* AObject) const;
    virtual void Exchange(int Index1, int Index2);
    virtual void Move(int CurIndex, int NewIndex);
    bool Equals(const TStrings& Strings) const;                   // same count and strings (case-sensitive)

    int Count() const { return GetCount(); }
    std::string operator[](int Index) const { return Get(Index); }
    std::string Strings(int Index) const { return Get(Index); }
    void SetStrings(int Index, const std::string& S) { Put(Index, S); }
    TObject* Objects(int Index) const { return GetObject(Index); }
    void SetObjects(int Index, TObject* AObject) { PutObject(Index, AObject); }

    // Name part of entry Index: the text before the first "=", empty when the entry has none.
    std::string Names(int Index) const;
    // Value part of the first entry named Name (case-insensitive), empty when there is none.
    std::string Values(const std::string& Name) const;
    // Sets the value of entry Name, appending "Name=Value" when absent; an empty Value deletes the entry.
    void SetValues(const std::string& Name, const std::string& Value);

    // All lines each followed by CR LF.
    virtual std::string Text() const;
    // Replaces the contents with the lines of Value, split at CR LF, LF or CR; a final line break adds no
    // empty line.
    virtual void SetText(const std::string& Value);
    // Entries separated by ","; an entry holding a blank, a comma, a quote or a control character is
    // double-quoted with inner quotes doubled; a list of one empty entry is "\"\"".
    std::string CommaText() const;
    // Parses entries separated by "," or blanks; a double-quoted entry may hold them, "" in it is one
    // quote; "a,,b" holds an empty middle entry, a trailing comma adds none.
    void SetCommaText(const std::string& Value);

    // Changes between BeginUpdate and the matching EndUpdate fire no OnChanging/OnChange of their own.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    // Lines of a file or stream; LoadFromFile raises EFOpenError "Cannot open file %s", SaveToFile raises
    // EFCreateError "Cannot create file %s". SaveTo* write Text (CR LF line ends).
    virtual void LoadFromFile(const std::string& FileName);
    virtual void SaveToFile(const std::string& FileName) const;
    virtual void LoadFromStream(TStream& Stream);
    virtual void SaveToStream(TStream& Stream) const;

protected:
    // Called when the update count goes from 0 to 1 (Updating true) and back to 0 (false).
    virtual void SetUpdateState(bool Updating) {}
    // Compares two strings as IndexOf and the Names lookup do; case-insensitive here.
    virtual int CompareStrings(const std::string& S1, const std::string& S2) const;
    // Raises EStringListError with Format filled with Data ("List index out of bounds (%d)").
    [[noreturn]] void Error(const char* Format, int Data) const;

private:
    int updateCount_ = 0;
};

class TStringList;
// Negative, zero or positive for the entries Index1 and Index2 of List.
using TStringListSortCompare = std::function<int(TStringList& List, int Index1, int Index2)>;

class TStringList : public TStrings {
public:
    TStringList() = default;
    ~TStringList() override;   // fires no events; the objects are not owned

    std::string Get(int Index) const override;
    int GetCount() const override { return static_cast<int>(items_.size()); }
    // The lines joined, sized once (a saved query may hold a hundred megabytes).
    std::string Text() const override;
    TObject* GetObject(int Index) const override;
    // On a sorted list raises EStringListError "Operation not allowed on sorted string list".
    void Put(int Index, const std::string& S) override;
    void PutObject(int Index, TObject* AObject) override;
    // On a sorted list raises "Operation not allowed on sorted string list".
    void Insert(int Index, const std::string& S) override;
    void Delete(int Index) override;
    void Clear() override;
    // A sorted list inserts at the sorted place; a duplicate is then dropped (dupIgnore, returning the
    // existing position), added (dupAccept) or refused with EStringListError
    // "String list does not allow duplicates" (dupError).
    int Add(const std::string& S) override;
    int AddObject(const std::string& S, TObject* AObject) override;
    int IndexOf(const std::string& S) const override;    // binary search when sorted
    void Exchange(int Index1, int Index2) override;

    // Binary search of a sorted list: true when found; Index is the match (the first one of equals) or
    // the place where S would be inserted. On an unsorted list the result is meaningless, as in the
    // class library.
    virtual bool Find(const std::string& S, int& Index) const;
    virtual void Sort();                                  // by CompareStrings
    virtual void CustomSort(const TStringListSortCompare& Compare);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool Value);                           // true sorts at once
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates Value) { duplicates_ = Value; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool Value);                    // re-sorts a sorted list

    // Fired before and after every change of contents, but not inside BeginUpdate/EndUpdate; EndUpdate
    // of the outermost bracket fires OnChange once (OnChanging fired at BeginUpdate).
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool Updating) override;
    int CompareStrings(const std::string& S1, const std::string& S2) const override;
    virtual void Changed();
    virtual void Changing();
    void InsertItem(int Index, const std::string& S, TObject* AObject);

private:
    struct Item {
        std::string text;
        TObject* object = nullptr;
    };
    void QuickSort(int L, int R, const TStringListSortCompare& Compare);
    // Entries are held by pointer so that inserting into a long sorted list moves pointers, not strings.
    std::vector<std::unique_ptr<Item>> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    TDuplicates duplicates_ = dupIgnore;
};
