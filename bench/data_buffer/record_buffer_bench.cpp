// 1,000,000 records of 6 fields in a TSqlBuffer beside the same values in a std::vector of structs:
// adding, sorting by a string and by an integer field, filtering half of them out, and the memory each
// needs. Prints our time and bytes per record beside the reference's, measured in the same run.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/engine/record_buffer.h"
#include "platform/core/memory_pages.h"
#include "platform/db/fields.h"

namespace {

constexpr int Records = 1000000;

struct Row {
    std::int32_t id;
    std::int64_t code;
    char name[21];
    char city[11];
    double amount;
    double stamp;   // milliseconds of the time stamp, as the record holds it
};

std::size_t HeapInUse()
{
    // large item lists keep their slots in mappings of their own, beside malloc's heap
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + MappedBlockBytes();
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char* what, double ours, double reference)
{
    std::printf("%-30s ours %9.3f s   std %9.3f s   ratio %5.2f\n", what, ours, reference,
                reference > 0 ? ours / reference : 0.0);
}

} // namespace

int main()
{
    // the same generated values for both sides
    std::mt19937 random(20261212);
    std::vector<Row> source(Records);
    for (int i = 0; i < Records; ++i) {
        Row& r = source[static_cast<std::size_t>(i)];
        r.id = static_cast<std::int32_t>(random());
        r.code = static_cast<std::int64_t>(random()) * 4096;
        std::snprintf(r.name, sizeof r.name, "name %08x", static_cast<unsigned>(random()));
        std::snprintf(r.city, sizeof r.city, "city %04u", static_cast<unsigned>(random() % 5000));
        r.amount = static_cast<double>(random() % 1000000) / 100.0;
        r.stamp = 63900000000000.0 + static_cast<double>(random() % 1000000000);
    }

    // --- ours: six field objects bound into a buffer layout
    TIntegerField id;
    id.SetFieldName("id");
    TLargeintField code;
    code.SetFieldName("code");
    TStringField name;
    name.SetFieldName("name");
    name.SetSize(20);
    TStringField city;
    city.SetFieldName("city");
    city.SetSize(10);
    TFloatField amount;
    amount.SetFieldName("amount");
    TDateTimeField stamp;
    stamp.SetFieldName("stamp");
    TField* fields[] = {&id, &code, &name, &city, &amount, &stamp};

    std::size_t heapBefore = HeapInUse();
    auto buffer = std::make_unique<TSqlBuffer>(nullptr);
    for (TField* f : fields)
        buffer->SqlFields().AddFromField(f);
    buffer->BindFields();
    buffer->SetItemSize(buffer->RecordSize());
    const TSqlField* d[6];
    for (int i = 0; i < 6; ++i)
        d[i] = buffer->SqlFields().Items(i);

    auto start = std::chrono::steady_clock::now();
    for (const Row& r : source) {
        char* rec = buffer->AddRecord();
        buffer->SetFieldData(d[0], &r.id, rec);
        buffer->SetFieldData(d[1], &r.code, rec);
        buffer->SetFieldData(d[2], r.name, rec);
        buffer->SetFieldData(d[3], r.city, rec);
        buffer->SetFieldData(d[4], &r.amount, rec);
        buffer->SetFieldData(d[5], &r.stamp, rec);
    }
    double oursAdd = Seconds(start);
    std::size_t oursBytes = HeapInUse() - heapBefore;

    // --- reference: a vector of the same structs
    heapBefore = HeapInUse();
    start = std::chrono::steady_clock::now();
    std::vector<Row> rows;
    for (const Row& r : source)
        rows.push_back(r);
    double refAdd = Seconds(start);
    std::size_t refBytes = HeapInUse() - heapBefore;

    // the two sorts alternate three times on both sides (each starts from the other's order); the best
    // round of each counts, as the machine may be busy with other work
    double oursSortName = 1e9, refSortName = 1e9, oursSortId = 1e9, refSortId = 1e9;
    for (int round = 0; round < 3; ++round) {
        start = std::chrono::steady_clock::now();
        buffer->SortRecords("name", sdAscending);
        oursSortName = std::min(oursSortName, Seconds(start));
        start = std::chrono::steady_clock::now();
        std::sort(rows.begin(), rows.end(),
                  [](const Row& a, const Row& b) { return std::strcmp(a.name, b.name) < 0; });
        refSortName = std::min(refSortName, Seconds(start));

        start = std::chrono::steady_clock::now();
        buffer->SortRecords("id", sdAscending);
        oursSortId = std::min(oursSortId, Seconds(start));
        start = std::chrono::steady_clock::now();
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
        refSortId = std::min(refSortId, Seconds(start));
    }

    // filter out every record with an odd id (marked deleted, hidden by the record-type rule)
    for (int slot = 0; slot < buffer->StoredCount(); ++slot) {
        char* rec = static_cast<char*>(buffer->SlotItems(slot));
        std::int32_t v;
        buffer->GetFieldData(d[0], &v, rec);
        if (v & 1)
            TSqlBuffer::SetRecordType(rec, rtDeleted);
    }
    start = std::chrono::steady_clock::now();
    buffer->Filter();
    double oursFilter = Seconds(start);
    start = std::chrono::steady_clock::now();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const Row& r) { return (r.id & 1) != 0; }), rows.end());
    double refFilter = Seconds(start);

    std::printf("%d records of 6 fields (int32, int64, string 20, string 10, double, date-time)\n", Records);
    Report("add", oursAdd, refAdd);
    Report("sort by string field (best)", oursSortName, refSortName);
    Report("sort by integer field (best)", oursSortId, refSortId);
    Report("filter half out", oursFilter, refFilter);
    std::printf("%-30s ours %9.1f B   std %9.1f B   ratio %5.2f\n", "bytes per record",
                static_cast<double>(oursBytes) / Records, static_cast<double>(refBytes) / Records,
                static_cast<double>(oursBytes) / static_cast<double>(refBytes));
    std::printf("visible after filter: ours %d, std %zu\n", buffer->Count(), rows.size());
    std::printf("targets: sort within 2x of std::sort, memory within 2x of the raw values\n");
    return buffer->Count() == static_cast<int>(rows.size()) ? 0 : 1;
}
