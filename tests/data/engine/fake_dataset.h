/*
 * Hands hand-written rows to the dataset code under test. A test fills the cursor's vectors and
 * the two description maps, then opens the dataset. FetchOneRow copies cursor rows into the record
 * buffer, which applies the filter, while GetFieldsInfo and GetIndicesInfo answer from the maps.
 * The cursor's position and the buffer's stored count move in step, one stored record per row
 * read.
 */
#pragma once
// A dataset engine over a scripted cursor: rows and columns in memory, table descriptions from a map, no
// server. It reads rows the way the MySQL dataset does, so the engine's open, fetch and navigation rules
// can be watched row by row.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/driver/dir_query.h"
#include "data/engine/zdataset.h"

namespace dataset_test {

using Cell = std::optional<std::string>;

class FakeCursor : public TDirQuery {
public:
    // names, types and sizes run parallel, and each row lists its cells in the same order; a
    // shorter vector makes at() throw.
    std::vector<std::string> names;
    std::vector<TFieldType> types;
    std::vector<int> sizes;
    std::vector<std::vector<Cell>> rows;
    bool hasResult = true;
    int opens = 0;
    std::vector<std::string> sent;

    void Open() override
    {
        // Counted and logged before the result check, so statements without a result show up too.
        ++opens;
        sent.push_back(Sql);
        if (!hasResult) {
            Status = TDirQueryStatus::Closed;
            Active = false;
            return;
        }
        // FieldCount() and RecordCount() answer 0 until Active is set, so it is set before First()
        // positions the cursor.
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
    int FieldCount() override { return Active ? static_cast<int>(names.size()) : 0; }
    int RecordCount() override { return Active ? static_cast<int>(rows.size()) : 0; }
    std::string FieldName(int i) override { return names.at(static_cast<std::size_t>(i)); }
    int FieldMaxSize(int i) override { return sizes.at(static_cast<std::size_t>(i)); }
    TFieldType FieldDataType(int i) override { return types.at(static_cast<std::size_t>(i)); }
    bool IsNull(int i) override { return !ValueAt(i).has_value(); }
    // A null reads as empty text here; only IsNull() tells the two apart.
    std::string Field(int i) override { return ValueAt(i).value_or(""); }

private:
    std::optional<std::string> ValueAt(int i)
    {
        // RecNo counts from 0: with 3 rows, 0 to 2 give cells and any other position reads as
        // null.
        if (!Active || Eof() || RecNo < 0 || RecNo >= static_cast<int>(rows.size()))
            return std::nullopt;
        return rows[static_cast<std::size_t>(RecNo)].at(static_cast<std::size_t>(i));
    }
};

struct ColumnInfo {
    std::string name;
    TFieldType type;
    int length;
    bool autoInc = false;
};

struct IndexInfo {
    std::string name;
    std::vector<std::string> columns;
    TKeyType kind;
};

class FakeDataset : public TZDataset {
public:
    explicit FakeDataset(std::uint8_t dialect = 0)
    {
        auto owned = std::make_unique<FakeCursor>();
        // The raw pointer is taken before the move, since ownership passes to the dataset and
        // owned is empty afterwards.
        cursor = owned.get();
        SetResultCursor(std::move(owned));
        SetSqlDialect(dialect);
    }
    // Closes while this class's overrides and maps still exist; in the base destructor, virtual
    // calls would no longer reach them.
    ~FakeDataset() override { Close(); }

    FakeCursor* cursor;
    std::map<std::string, std::vector<ColumnInfo>> tables;
    std::map<std::string, std::vector<IndexInfo>> indexes;
    std::vector<std::string> described;   // tables asked for, in order

    void SetText(const std::string& text)
    {
        TStringList lines;
        lines.SetText(text);
        SetSql(lines);
    }
    void SetTableName(const std::string& name) { SetTableNameValue(name); }
    using TZDataset::RecordPassesFilter;
    using TZDataset::SetFilterCompiling;
    // Rows fetched into the record store so far.
    int Stored() { return SqlBuffer().StoredCount(); }

protected:
    void CheckConnection() override {}
    void FetchOneRow() override
    {
        TSqlBuffer& buffer = SqlBuffer();
        const int visible = buffer.Count();
        // Reads on until one row stays visible or the cursor ends. With 5 visible, an added record
        // makes 6; if the filter hides it the count is 5 again and the next row is read.
        while (!cursor->Eof() && buffer.Count() == visible) {
            // Open() already stands on the first row, so only later fetches advance. The stored
            // count includes hidden records; the visible count would read a hidden first row
            // again.
            if (buffer.StoredCount() > 0)
                cursor->Next();
            // Next() may have run off the end; without this test an empty record would be stored.
            if (cursor->Eof())
                break;
            if (OnProgress)
                OnProgress(this, psStep, ppFetching, CursorPosition(), CursorRecordCount());
            char* record = buffer.AddRecord();
            for (int i = 0; i < buffer.SqlFields().Count(); ++i) {
                const TSqlField* field = buffer.SqlFields().Items(i);
                // Skips fields without a result column, and nulls, which would otherwise be
                // written as empty text.
                if (field->FieldNo >= 0 && !cursor->IsNull(field->FieldNo))
                    buffer.SetFieldText(field, cursor->Field(field->FieldNo), record);
            }
            // The new record is the last visible one, hence Count() - 1.
            buffer.FilterItem(buffer.Count() - 1);
        }
    }
    void GetFieldsInfo(const std::string& table, TSqlFields& fields) override
    {
        described.push_back(table);
        // An unknown table gets an empty entry and so yields no fields.
        for (const ColumnInfo& c : tables[table])
            fields.Add(table, c.name, "", c.type, c.length, 0, c.autoInc, true, "");
    }
    void GetIndicesInfo(const std::string& table, TSqlFields&, TSqlIndices& indices) override
    {
        for (const IndexInfo& index : indexes[table]) {
            TSqlIndex* added = indices.AppendIndex(index.name, table, index.kind, sdAscending);
            for (const std::string& column : index.columns)
                TSqlIndices::AppendColumn(added, column);
        }
    }
};

} // namespace dataset_test
