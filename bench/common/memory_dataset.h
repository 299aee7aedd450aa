#pragma once
// A dataset over rows held in memory, for the benchmarks that measure the dataset's own work on records it
// holds: no server, no connection. A benchmark describes its columns in a MemoryCursor of its own and
// fetches its rows in a MemoryDataset of its own.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "bench/common/timing.h"
#include "data/driver/dir_query.h"
#include "data/engine/zdataset.h"

namespace bench {

// A result cursor that opens at once over Rows rows, none of them null.
class MemoryCursor : public TDirQuery {
public:
    explicit MemoryCursor(int Rows) : rows_(Rows) {}
    void Open() override
    {
        Active = true;
        Status = TDirQueryStatus::Open;
        First();
    }
    void Close() override
    {
        Active = false;
        Status = TDirQueryStatus::Closed;
    }
    std::string GetErrorMsg() override { return {}; }
    int RecordCount() override { return rows_; }
    bool IsNull(int) override { return false; }

private:
    int rows_;
};

// A dataset (SQL dialect 0, as the MySQL datasets) reading from a cursor of type Cursor that it owns.
template <class Cursor>
class MemoryDataset : public TZDataset {
public:
    explicit MemoryDataset(std::unique_ptr<Cursor> Owned) : cursor_(Owned.get())
    {
        SetResultCursor(std::move(Owned));
        SetSqlDialect(0);
    }
    ~MemoryDataset() override { Close(); }

protected:
    Cursor& Rows() { return *cursor_; }
    void CheckConnection() override {}
    // A new record for the cursor's next row (its first at the start); nullptr past the last row. A
    // benchmark's FetchOneRow fills it.
    char* AddNextRecord()
    {
        if (SqlBuffer().StoredCount() > 0)
            cursor_->Next();
        return cursor_->Eof() ? nullptr : SqlBuffer().AddRecord();
    }

private:
    Cursor* cursor_;
};

} // namespace bench
