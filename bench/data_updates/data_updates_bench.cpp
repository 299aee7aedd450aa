// Sorting, filtering and locating 1,000,000 dataset records beside the plain C++ loop over the same
// values in the same run: std::sort on extracted keys for the sorts, a loop comparing values for the filter
// and for Locate. Prints our time, the reference time and their ratio (median of a few rounds).
//
// The rows come from an in-memory cursor, so no server is needed: what is measured is the dataset's own
// work on records already held.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/dir_query.h"
#include "data/zdataset.h"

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

class MemoryCursor : public TDirQuery {
public:
    explicit MemoryCursor(const std::vector<Row>& rows) : rows_(rows) {}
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
    int FieldCount() override { return 3; }
    int RecordCount() override { return static_cast<int>(rows_.size()); }
    std::string FieldName(int i) override { return i == 0 ? "id" : (i == 1 ? "name" : "qty"); }
    int FieldMaxSize(int i) override { return i == 1 ? 10 : 11; }
    TFieldType FieldDataType(int i) override { return i == 1 ? ftString : ftInteger; }
    bool IsNull(int) override { return false; }
    std::string Field(int i) override
    {
        const Row& row = rows_[static_cast<std::size_t>(RecNo)];
        return i == 0 ? std::to_string(row.id) : (i == 1 ? row.name : std::to_string(row.qty));
    }

private:
    const std::vector<Row>& rows_;
};

class BenchDataset : public TZDataset {
public:
    explicit BenchDataset(const std::vector<Row>& rows)
    {
        auto cursor = std::make_unique<MemoryCursor>(rows);
        cursor_ = cursor.get();
        SetResultCursor(std::move(cursor));
        SetSqlDialect(0);
    }
    ~BenchDataset() override { Close(); }
    // Visible records that pass the filter, by the dataset's own filter rule.
    int CountPassing()
    {
        int count = 0;
        for (int i = 0; i < SqlBuffer().Count(); ++i)
            count += RecordPassesFilter(i) ? 1 : 0;
        return count;
    }

protected:
    void CheckConnection() override {}
    void FetchOneRow() override
    {
        TSqlBuffer& buffer = SqlBuffer();
        if (buffer.StoredCount() > 0)
            cursor_->Next();
        if (cursor_->Eof())
            return;
        char* record = buffer.AddRecord();
        for (int i = 0; i < buffer.SqlFields().Count(); ++i) {
            const TSqlField* field = buffer.SqlFields().Items(i);
            buffer.SetFieldText(field, cursor_->Field(field->FieldNo), record);
        }
    }
    void GetFieldsInfo(const std::string&, TSqlFields&) override {}
    void GetIndicesInfo(const std::string&, TSqlFields&, TSqlIndices&) override {}

private:
    MemoryCursor* cursor_;
};

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
    // The three loops take turns within each round (the machine's load then weighs on all alike); the
    // median of the rounds counts.
    int passing = 0;
    int passingRef = 0;
    int passingStored = 0;
    const TSqlField* qty = ds.SqlBuffer().SqlFields().FindByAlias("qty");
    std::vector<double> filterTimes, filterRefTimes, filterStoredTimes;
    for (int round = 0; round < 7; ++round) {
        filterTimes.push_back(Seconds([&] { passing = ds.CountPassing(); }));
        filterRefTimes.push_back(Seconds([&] {
            int count = 0;
            for (const Row& r : rows)
                count += (r.qty > 500 && r.qty < 900) ? 1 : 0;
            passingRef = count;
        }));
        // the same loop over the dataset's stored records, reading each value from its record
        filterStoredTimes.push_back(Seconds([&] {
            int count = 0;
            TSqlBuffer& buffer = ds.SqlBuffer();
            for (int i = 0; i < buffer.Count(); ++i) {
                const int value = buffer.GetFieldValue(qty, buffer.Records(i)).AsInteger();
                count += (value > 500 && value < 900) ? 1 : 0;
            }
            passingStored = count;
        }));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double filter = median(filterTimes);
    const double filterRef = median(filterRefTimes);
    const double filterStored = median(filterStoredTimes);
    if (passing != passingRef || passingStored != passingRef)
        std::printf("filter counts differ: %d, %d vs %d\n", passing, passingStored, passingRef);
    Report("filter (qty > 500) AND (qty < 900)", filter, filterRef, 0);
    std::printf("%-34s (reference: a loop over a plain vector of the rows)\n", "");
    Report("  the same over stored records", filter, filterStored, 1.5);
    std::printf("%-34s (reference: the hand loop over the stored records, each value read from its record)\n", "");
    ds.SetFiltered(false);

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
