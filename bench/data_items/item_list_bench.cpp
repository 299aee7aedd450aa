// Item list and string list against the plain standard containers doing the same work: filling rows
// of a record's size, sorting the visible order, and keeping a sorted case-insensitive name list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/engine/item_list.h"
#include "platform/core/string_list.h"
#include "platform/core/sysutils.h"

namespace {

// Both sides use this size, so each row costs the same storage. Only the first sizeof(int) bytes
// carry the key, so the size must not fall below that.
constexpr int kRecordSize = 64;
using Record = std::array<char, kRecordSize>;

// The fixed seed makes every call with the same n return the same keys, so a benchmark and its
// reference work on identical input. The cast spreads the unsigned output over the whole int
// range, so negative keys occur too.
std::vector<int> Keys(int n)
{
    std::vector<int> keys(n);
    std::mt19937 rng(42);
    for (int& k : keys) k = static_cast<int>(rng());
    return keys;
}

void BM_ItemListFill(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TZItemList list(kRecordSize);
        for (int i = 0; i < n; ++i) std::memcpy(list.Add(), &i, sizeof i);
        // Reads row n - 1, so the registered size must be at least 1.
        benchmark::DoNotOptimize(list.Items(n - 1));
    }
    // Counts rows, not passes: 10 iterations at n = 100000 report 1000000 items, which gives a
    // per-row rate.
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ReferenceVectorFill(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Built anew in each pass with no reserve, so the timing includes regrowth and the moving
        // of earlier rows.
        std::vector<Record> rows;
        for (int i = 0; i < n; ++i) {
            rows.emplace_back();
            std::memcpy(rows.back().data(), &i, sizeof i);
        }
        benchmark::DoNotOptimize(rows.back().data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ItemListSort(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<int> keys = Keys(n);
    TZItemList list(kRecordSize);
    for (int k : keys) std::memcpy(list.Add(), &k, sizeof k);
    // Compares instead of returning x - y, because the keys span the int range and a difference
    // such as 2000000000 - (-2000000000) would overflow.
    list.OnCompare = [](void* a, void* b) {
        int x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        return x < y ? -1 : (x > y ? 1 : 0);
    };
    for (auto _ : state) {
        // Timed along with the sort, just as the reference refills its pointers inside its own
        // loop.
        list.ResetOrder();
        list.Sort();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The reference: std::sort over a vector of record pointers with the same comparison.
void BM_ReferencePointerSort(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<int> keys = Keys(n);
    std::vector<Record> rows(n);
    for (int i = 0; i < n; ++i) std::memcpy(rows[i].data(), &keys[i], sizeof(int));
    std::vector<Record*> order(n);
    for (auto _ : state) {
        // Undoes the previous pass's sort, which moved only pointers. They point into rows, so
        // rows must not be resized after this.
        for (int i = 0; i < n; ++i) order[i] = &rows[i];
        std::sort(order.begin(), order.end(), [](const Record* a, const Record* b) {
            int x, y;
            std::memcpy(&x, a->data(), sizeof x);
            std::memcpy(&y, b->data(), sizeof y);
            return x < y;
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

std::vector<std::string> Names(int n)
{
    std::vector<std::string> names;
    // The shared prefix makes each comparison pass six equal characters before reaching the
    // number; key -5 becomes "Table_-5".
    for (int k : Keys(n)) names.push_back("Table_" + std::to_string(k));
    return names;
}

void BM_SortedStringListAdd(benchmark::State& state)
{
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TStringList list;
        // Set before the first Add, so the cost of keeping order falls on the insertions.
        list.SetSorted(true);
        for (const auto& s : names) list.Add(s);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReferenceCaseInsensitiveSet(benchmark::State& state)
{
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    // Names for which CompareText returns 0 count as equivalent, so the set keeps just the first
    // of them.
    auto less = [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; };
    for (auto _ : state) {
        std::set<std::string, decltype(less)> set(less);
        for (const auto& s : names) set.insert(s);
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Arg arrives as state.range(0). Keep it equal within each benchmark and reference pair, or their
// times stop being comparable.
BENCHMARK(BM_ItemListFill)->Arg(100000);
BENCHMARK(BM_ReferenceVectorFill)->Arg(100000);
BENCHMARK(BM_ItemListSort)->Arg(100000);
BENCHMARK(BM_ReferencePointerSort)->Arg(100000);
BENCHMARK(BM_SortedStringListAdd)->Arg(10000);
BENCHMARK(BM_ReferenceCaseInsensitiveSet)->Arg(10000);
BENCHMARK_MAIN();
