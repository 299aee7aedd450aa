#pragma once
// TFilesScan walks a folder (optionally its subfolders) for files whose names match one of the
// comma-separated masks of FileMask and whose attributes include Attributes; TFilesScanner also keeps the
// files it found in a list, sorted as Sorted says.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A file found by a scan. Dir ends with "/".
struct TFileObject {
    TFileObject(std::string name, std::string dir, uint32_t size, uint32_t attr, uint32_t time)
        : Name(std::move(name)), Dir(std::move(dir)), Size(size), Attr(attr), Time(time) {}
    std::string Name;
    std::string Dir;
    uint32_t Size;
    uint32_t Attr;
    uint32_t Time;  // packed date and time: date in the high word, time in the low word
};

enum TSortOptions { soUnsort, soByName, soBySize, soByTime };

// Attribute bits as the file search reports them. A regular file carries faArchive; a name starting with
// "." is hidden; a file the user may not write is read-only.
enum TFileAttribute : uint8_t {
    faReadOnly = 1, faHidden = 2, faSysFile = 4, faVolumeID = 8, faDirectory = 16, faArchive = 32
};

// An owning list of files, kept in order while it fills when a sort order is set.
class TFilesList {
public:
    // Inserts Item where Find says (before its equals) when sorted, at the end otherwise; returns the index.
    int Add(std::unique_ptr<TFileObject> Item);
    // Whether an item equal to Item exists; Index is where Item belongs (binary search).
    bool Find(const TFileObject& Item, int& Index) const;
    void Delete(int Index);  // an index outside the list does nothing
    void Clear();
    void Sort();
    int Compare(const TFileObject& Item1, const TFileObject& Item2) const;

    TSortOptions SortOrder() const { return order_; }
    void SetSortOrder(TSortOptions Order);
    int Count() const { return int(items_.size()); }
    const TFileObject& operator[](int Index) const { return *items_.at(size_t(Index)); }

private:
    void quickSort(int left, int right);
    std::vector<std::unique_ptr<TFileObject>> items_;
    TSortOptions order_ = soUnsort;
};

enum TScanOptions { soGlobal, soSpecifiedDisk, soSpecifiedDir };

// Splits a FileMask text into its masks: commas separate, leading blanks of a piece are skipped and
// trailing blanks dropped; an empty piece gives no mask.
std::vector<std::string> SplitFileMasks(const std::string& FileMask);
// The class library's wildcard file-name match: "*" any run, "?" one character, "[a-z]" a set; letter case
// is ignored.
bool MatchesMask(const std::string& Name, const std::string& Mask);

class TFilesScan {
public:
    virtual ~TFilesScan() = default;

    std::string FileMask = "*";
    uint8_t Attributes = faArchive;
    bool UpdateList = true;
    TScanOptions ScanOptions = soGlobal;
    // The folder of soSpecifiedDir ("/" or "\" separators both work).
    std::string ScanDir = "/";
    bool Recursive = true;
    bool ProcessMsg = true;
    std::function<void(TFilesScan* Sender, const std::string& Dir, int FilesCount, int FilesSize)> OnProcess;
    std::function<void(TFilesScan* Sender, int FilesCount, int FilesSize)> OnChanged;

    virtual void Execute();
    // Ends the running scan at the next file.
    virtual void Stop() { stop_ = true; }
    int FilesCount() const { return count_; }
    int FilesSize() const { return size_; }

protected:
    virtual void FileFound(const std::string& Dir, const TFileObject& Entry) = 0;

private:
    void scan(const std::string& dir, const std::vector<std::string>& masks);
    bool stop_ = false;
    int count_ = 0;
    int size_ = 0;
};

class TFilesScanner : public TFilesScan {
public:
    void Execute() override;  // empties the list first
    const TFilesList& Files() const { return files_; }
    TSortOptions Sorted() const { return files_.SortOrder(); }
    void SetSorted(TSortOptions Order);

protected:
    void FileFound(const std::string& Dir, const TFileObject& Entry) override;

private:
    TFilesList files_;
};
