// Sorting, filtering and locating 1,000,000 dataset records beside the plain C++ loop over the same
// values in the same run: std::sort on extracted keys for the sorts, a loop comparing the values read in
// place from the stored records for the filter (found as a walk finds them, tested one by one, walked with
// First/Next through a window of rows, and walked asking RecNo and RecordCount at every step as a record
// counter does), a loop over the rows for Locate. Prints our time, the reference time and their ratio
// (median of a few rounds).
//
// The rows come from an in-memory cursor, so no server is needed: what is measured is the dataset's own
// work on records already held.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/common/memory_dataset.h"
#include "data/engine/record_buffer.h"
#include "data/engine/zdataset.h"
#include "platform/db/data_source.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kRounds = 3;

struct Row {
    int id;
    std::string name;
    int qty;
};

std::vector<Row> MakeRows()
{
    std::vector<Row> rows;
    rows.reserve(kRows);
    unsigned state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFFFF;
    };
    for (int i = 1; i <= kRows; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%07u", next() % 900000);
        rows.push_back({i, name, static_cast<int>(next() % 1000)});
    }
    return rows;
}

class RowCursor : public bench::MemoryCursor {
public:
    explicit RowCursor(const std::vector<Row>& rows) : MemoryCursor(static_cast<int>(rows.size())), rows_(rows) {}
    int FieldCount() override { return 3; }
    std::string FieldName(int i) override { return i == 0 ? "id" : (i == 1 ? "name" : "qty"); }
    int FieldMaxSize(int i) override { return i == 1 ? 10 : 11; }
    TFieldType FieldDataType(int i) override { return i == 1 ? ftString : ftInteger; }
    std::string Field(int i) override
    {
        const Row& row = rows_[static_cast<std::size_t>(RecNo)];
        return i == 0 ? std::to_string(row.id) : (i == 1 ? row.name : std::to_string(row.qty));
    }

private:
    const std::vector<Row>& rows_;
};

class BenchDataset : public bench::MemoryDataset<RowCursor> {
public:
    explicit BenchDataset(const std::vector<Row>& rows) : MemoryDataset(std::make_unique<RowCursor>(rows)) {}
    // Visible records that pass the filter, found as a walk finds them: the rule over runs of records.
    int CountPassing()
    {
        int count = 0;
        const int total = SqlBuffer().Count();
        for (int p = FindPassingRecord(0, total); p < total; p = FindPassingRecord(p + 1, total))
            ++count;
        return count;
    }
    // The same, one record at a time (as Locate and FindNext ask).
    int CountPassingOneByOne()
    {
        int count = 0;
        for (int i = 0; i < SqlBuffer().Count(); ++i)
            count += RecordPassesFilter(i) ? 1 : 0;
        return count;
    }

protected:
    void FetchOneRow() override
    {
        char* record = AddNextRecord();
        if (record == nullptr)
            return;
        TSqlBuffer& buffer = SqlBuffer();
        for (int i = 0; i < buffer.SqlFields().Count(); ++i) {
            const TSqlField* field = buffer.SqlFields().Items(i);
            buffer.SetFieldText(field, Rows().Field(field->FieldNo), record);
        }
    }
    void GetFieldsInfo(const std::string&, TSqlFields&) override {}
    void GetIndicesInfo(const std::string&, TSqlFields&, TSqlIndices&) override {}
};

using bench::Seconds;

// Median of kRounds timings of Work, each after Prepare (not timed).
double Median(const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        prepare();
        times.push_back(Seconds(work));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Report(const char* what, double ours, double reference, double target)
{
    const double ratio = ours / reference;
    std::printf("%-34s ours %9.2f ms   reference %9.2f ms   ratio %6.2fx   (target %s%.1fx)\n", what, ours * 1e3,
                reference * 1e3, ratio, target > 0 ? "within " : "none, ", target > 0 ? target : 0.0);
}

} // namespace

int main()
{
    const std::vector<Row> rows = MakeRows();
    BenchDataset ds(rows);
    TStringList sql;
    sql.Add("SELECT id, name, qty FROM t");
    ds.SetSql(sql);
    ds.Options.Include(doQueryAllRecords);
    ds.Options.Exclude(doHourGlass);
    ds.Open();
    std::printf("records: %d\n", ds.SqlBuffer().Count());

    // --- sort by one column
    std::vector<std::pair<std::string, int>> keys;
    const double sortOne = Median([&] { ds.ClearSort(); }, [&] { ds.SortAscending("name"); });
    const double sortOneRef = Median(
        [&] {
            keys.clear();
            for (const Row& r : rows)
                keys.emplace_back(r.name, r.id);
        },
        [&] { std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; }); });
    Report("sort by one column (name)", sortOne, sortOneRef, 2);

    // --- sort by two columns
    std::vector<std::pair<int, std::string>> keys2;
    const double sortTwo = Median([&] { ds.ClearSort(); }, [&] { ds.SortAscending("qty;name"); });
    const double sortTwoRef = Median(
        [&] {
            keys2.clear();
            for (const Row& r : rows)
                keys2.emplace_back(r.qty, r.name);
        },
        [&] { std::sort(keys2.begin(), keys2.end()); });
    Report("sort by two columns (qty, name)", sortTwo, sortTwoRef, 2);
    ds.ClearSort();

    // --- a filter expression over every record
    ds.SetFilter("(qty > 500) AND (qty < 900)");
    ds.SetFiltered(true);
    const TSqlField* qty = ds.SqlBuffer().SqlFields().FindByAlias("qty");
    const int qtyAt = RecordHeaderSize + qty->Offset;   // the null flag; the value follows
    // A window reads through a data link with a window of rows, as a grid showing 30 of them.
    TDataSource source;
    source.SetDataSet(&ds);
    TDataLink window;
    window.SetBufferCount(30);
    window.SetDataSource(&source);
    TField* qtyField = ds.FieldByName("qty");
    int passingScan = 0, passingOne = 0, passingWalk = 0, passingDirect = 0, passingNumbered = 0;
    // the first pass over freshly filled records costs the memory system more than any later one: a
    // pass outside the rounds, so that no loop pays for it
    ds.CountPassing();
    // The loops take turns within each round (the machine's load then weighs on all alike); the median of
    // the rounds counts.
    std::vector<double> scanTimes, oneTimes, walkTimes, numberedTimes, directTimes;
    for (int round = 0; round < 7; ++round) {
        scanTimes.push_back(Seconds([&] { passingScan = ds.CountPassing(); }));
        oneTimes.push_back(Seconds([&] { passingOne = ds.CountPassingOneByOne(); }));
        walkTimes.push_back(Seconds([&] {
            int count = 0;
            for (ds.First(); !ds.Eof(); ds.Next())
                count += qtyField->AsInteger() > 500 ? 1 : 0;
            passingWalk = count;
        }));
        // a record counter "N of M" beside the rows asks for both at every step
        numberedTimes.push_back(Seconds([&] {
            int last = 0;
            for (ds.First(); !ds.Eof(); ds.Next())
                last = ds.RecNo() <= ds.RecordCount() ? ds.RecNo() : -1;
            passingNumbered = last;
        }));
        // the reference: the same test over the dataset's stored records, each value read in place
        directTimes.push_back(Seconds([&] {
            int count = 0;
            const TSqlBuffer& buffer = ds.SqlBuffer();
            for (int i = 0; i < buffer.Count(); ++i) {
                const char* record = static_cast<const char*>(buffer.ItemAtChecked(i));
                if (record[qtyAt] != 0)
                    continue;
                std::int32_t value;
                std::memcpy(&value, record + qtyAt + 1, sizeof value);
                count += (value > 500 && value < 900) ? 1 : 0;
            }
            passingDirect = count;
        }));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double direct = median(directTimes);
    if (passingScan != passingDirect || passingOne != passingDirect || passingWalk != passingDirect ||
        passingNumbered != passingDirect)
        std::printf("filter counts differ: %d, %d, %d, %d vs %d\n", passingScan, passingOne, passingWalk,
                    passingNumbered, passingDirect);
    Report("filter (qty > 500) AND (qty < 900)", median(scanTimes), direct, 1.5);
    Report("  tested record by record", median(oneTimes), direct, 0);
    Report("  walked with First/Next", median(walkTimes), direct, 0);
    Report("  walked, RecNo and RecordCount", median(numberedTimes), direct, 0);
    std::printf("%-34s (reference: a loop over the stored records, each value read in place)\n", "");
    ds.SetFiltered(false);
    window.SetDataSource(nullptr);

    // --- Locate of the last record
    bool found = false;
    int foundRef = -1;
    const double locate = Median([&] { ds.First(); }, [&] { found = ds.Locate("id", kRows, {}); });
    const double locateRef = Median([] {}, [&] {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == kRows) {
                foundRef = static_cast<int>(i);
                break;
            }
    });
    if (!found || foundRef != kRows - 1)
        std::printf("locate missed the last record\n");
    Report("Locate of the last record (id)", locate, locateRef, 0);
    return 0;
}
