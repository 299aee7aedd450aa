// A dataset whose middle one of three rows holds a 100 MB text, read through a window of 30 rows as a grid
// keeps one: opening it, moving over it (First, Next, Prior, Last, twenty steps), and an edit of the id of
// its row posted (with cached updates, so that the update log keeps the row as it was). Beside it in the
// same run the reference: the value's bytes copied once into fresh memory, as reading the row costs at
// least. Prints our time, the reference time and their ratio (median of a few rounds); every copy of the
// value costs about one reference.
//
// The rows come from an in-memory cursor, so no server is needed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/memory_dataset.h"
#include "data/engine/record_buffer.h"
#include "data/engine/zdataset.h"
#include "platform/db/data_source.h"

namespace {

constexpr std::size_t kValueBytes = 100u << 20;
constexpr int kRounds = 5;

class NoteCursor : public bench::MemoryCursor {
public:
    explicit NoteCursor(const std::vector<std::string>& notes)
        : MemoryCursor(static_cast<int>(notes.size())), notes_(notes)
    {
    }
    int FieldCount() override { return 2; }
    std::string FieldName(int i) override { return i == 0 ? "id" : "note"; }
    int FieldMaxSize(int i) override { return i == 0 ? 11 : 0; }
    TFieldType FieldDataType(int i) override { return i == 0 ? ftInteger : ftMemo; }
    std::string Field(int i) override { return i == 0 ? std::to_string(RecNo + 1) : std::string(); }
    const std::string& Note() const { return notes_[static_cast<std::size_t>(RecNo)]; }

private:
    const std::vector<std::string>& notes_;
};

class BenchDataset : public bench::MemoryDataset<NoteCursor> {
public:
    explicit BenchDataset(const std::vector<std::string>& notes) : MemoryDataset(std::make_unique<NoteCursor>(notes))
    {
        RequestLive = true;
        CachedUpdates = true;
    }

protected:
    void FetchOneRow() override
    {
        char* record = AddNextRecord();
        if (record == nullptr)
            return;
        TSqlBuffer& buffer = SqlBuffer();
        const TSqlFields& fields = buffer.SqlFields();
        buffer.SetFieldText(fields.Items(0), Rows().Field(0), record);
        // the value's bytes copied once into the record, as the MySQL dataset reads a row
        const std::string& note = Rows().Note();
        TBlobDescriptor blob;
        blob.Size = static_cast<std::int32_t>(note.size());
        blob.Data = NewBlobData(blob.Size);
        std::memcpy(blob.Data, note.data(), note.size());
        buffer.SetBlobDescriptor(fields.Items(1), record, blob);
    }
    // a table of its own, so that its fields may be edited
    void GetFieldsInfo(const std::string& Table, TSqlFields& Fields) override
    {
        Fields.Add(Table, "id", "", ftInteger, 11, 0, false, true, "");
        Fields.Add(Table, "note", "", ftMemo, 0, 0, false, true, "");
    }
    void GetIndicesInfo(const std::string& Table, TSqlFields&, TSqlIndices& Indices) override
    {
        TSqlIndices::AppendColumn(Indices.AppendIndex("PRIMARY", Table, ktPrimary, sdAscending), "id");
    }
};

using bench::Seconds;

using bench::Median;

void Report(const char* what, double ours, double reference)
{
    std::printf("%-40s ours %9.2f ms   reference %9.2f ms   ratio %7.2fx\n", what, ours * 1e3, reference * 1e3,
                ours / reference);
}

} // namespace

int main()
{
    const std::vector<std::string> notes = {"short", std::string(kValueBytes, 'x'), "short too"};
    std::vector<double> openTimes, moveTimes, postTimes, copyTimes;
    for (int round = 0; round < kRounds; ++round) {
        // the reference: the value's bytes once into fresh memory, as fetching the row copies them
        copyTimes.push_back(Seconds([&] {
            char* copy = static_cast<char*>(std::malloc(kValueBytes + 1));
            std::memcpy(copy, notes[1].data(), kValueBytes);
            copy[kValueBytes] = '\0';
            volatile char last = copy[kValueBytes - 1];
            (void)last;
            std::free(copy);
        }));

        BenchDataset ds(notes);
        TStringList sql;
        sql.Add("SELECT id, note FROM t");
        ds.SetSql(sql);
        ds.Options.Include(doQueryAllRecords);
        ds.Options.Exclude(doHourGlass);
        TDataSource source;
        source.SetDataSet(&ds);
        TDataLink window;   // the rows a grid shows
        window.SetBufferCount(30);
        window.SetDataSource(&source);
        openTimes.push_back(Seconds([&] { ds.Open(); }));
        moveTimes.push_back(Seconds([&] {
            ds.First();
            for (int step = 0; step < 5; ++step) {
                ds.Next();
                ds.Next();
                ds.Prior();
                ds.Prior();
            }
            ds.Last();
            ds.First();
        }));
        postTimes.push_back(Seconds([&] {
            ds.First();
            ds.Next();
            ds.Edit();
            ds.FieldByName("id")->SetAsInteger(7);
            ds.Post();
        }));
        if (ds.SqlBuffer().Count() != 3)
            std::printf("the dataset holds %d records\n", ds.SqlBuffer().Count());
        window.SetDataSource(nullptr);
    }
    const double reference = Median(copyTimes);
    std::printf("3 rows, the middle one holding %zu MB of text, read through a window of 30 rows; median of %d "
                "rounds\n",
                kValueBytes >> 20, kRounds);
    Report("open (every row fetched)", Median(openTimes), reference);
    Report("22 moves over the long value", Median(moveTimes), reference);
    Report("edit of its row (the id) posted", Median(postTimes), reference);
    std::printf("%-40s (reference: the value copied once into fresh memory; targets: open within 1.5x, the moves\n"
                "%-40s and the edit within 0.1x, as a copy of the value costs 1x each)\n",
                "", "");
    return 0;
}
