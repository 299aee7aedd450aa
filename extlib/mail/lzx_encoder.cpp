#include "extlib/mail/lzx_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr int kNumChars = 256;
constexpr int kMinMatch = 2;
constexpr int kMaxMatch = 257;
constexpr int kNumPrimaryLengths = 7; // a length header of 7 means: the length tree says the rest
constexpr int kNumLengthSymbols = 249;
constexpr int kPretreeSymbols = 20;
constexpr int kAlignedSymbols = 8;
constexpr int kMaxPositionSlots = 50;
constexpr int kMaxMainSymbols = kNumChars + 8 * kMaxPositionSlots;
constexpr int kTreeMaxBits = 16;    // main and length trees: their lengths are sent modulo 17
constexpr int kPretreeMaxBits = 15; // a pretree length is a 4-bit field
constexpr int kAlignedMaxBits = 7;  // an aligned length is a 3-bit field

enum TBlockType : uint32_t { blockVerbatim = 1, blockAligned = 2, blockUncompressed = 3 };

// Match finder tuning: tree nodes visited per position, the reach of the tree, and the length that is
// taken as it stands without weighing the alternatives.
constexpr int kHashBits = 16;
constexpr int kMaxDepth = 16;
constexpr int kNearBits = 17;
constexpr int kNiceLength = 64;
constexpr uint32_t kNoPosition = UINT32_MAX;

struct TSlotTables {
    std::array<uint8_t, kMaxPositionSlots> Extra{};
    std::array<uint32_t, kMaxPositionSlots + 1> Base{};
    constexpr TSlotTables()
    {
        for (int s = 0; s < kMaxPositionSlots; ++s) {
            Extra[s] = static_cast<uint8_t>(s < 4 ? 0 : std::min((s - 2) >> 1, 17));
            Base[s + 1] = Base[s] + (1u << Extra[s]);
        }
    }
};
constexpr TSlotTables kSlots;

int PositionSlots(int windowBits)
{
    return windowBits == 21 ? 50 : windowBits == 20 ? 42 : 2 * windowBits;
}

// The position slot of a formatted offset (0 to 2 name the repeated offsets, 3 and up are offset + 2).
int SlotOf(uint32_t formatted)
{
    if (formatted < 4)
        return static_cast<int>(formatted);
    if (formatted >= (1u << 18)) // from here on every slot spans 17 extra bits
        return 34 + static_cast<int>(formatted >> 17);
    int top = 31 - __builtin_clz(formatted);
    return 2 * top + static_cast<int>(formatted >> (top - 1) & 1);
}

// Bits go out most significant first, gathered into 16-bit little-endian words.
class TBitWriter {
public:
    explicit TBitWriter(std::vector<uint8_t>& out) : FOut(out) {}
    void Put(uint32_t value, int bits)
    {
        FAcc = FAcc << bits | (value & ((1u << bits) - 1));
        FCount += bits;
        while (FCount >= 16) {
            FCount -= 16;
            auto word = static_cast<uint16_t>(FAcc >> FCount);
            FOut.push_back(static_cast<uint8_t>(word));
            FOut.push_back(static_cast<uint8_t>(word >> 8));
        }
    }
    // Zero bits up to the next 16-bit boundary; none when already there.
    void Align()
    {
        if (FCount)
            Put(0, 16 - FCount);
    }
    int Pending() const { return FCount; }

private:
    std::vector<uint8_t>& FOut;
    uint64_t FAcc = 0;
    int FCount = 0;
};

// Code lengths of a prefix code for the frequencies, none longer than maxBits. At least two symbols always
// get a code (unused ones stand in), so the code is complete: decoders reject incomplete tables.
void BuildLengths(const uint32_t* freq, int n, int maxBits, uint8_t* lens)
{
    std::vector<uint32_t> f(freq, freq + n);
    int used = static_cast<int>(std::count_if(f.begin(), f.end(), [](uint32_t v) { return v != 0; }));
    for (int s = 0; s < n && used < 2; ++s)
        if (!f[s]) {
            f[s] = 1;
            ++used;
        }
    std::vector<std::pair<uint64_t, int>> leaves;
    std::vector<uint64_t> weight;
    std::vector<int> parent;
    std::vector<uint8_t> depth;
    for (;;) {
        leaves.clear();
        for (int s = 0; s < n; ++s)
            if (f[s])
                leaves.emplace_back(f[s], s);
        std::sort(leaves.begin(), leaves.end());
        const int m = static_cast<int>(leaves.size());
        const int nodes = 2 * m - 1;
        weight.assign(nodes, 0);
        parent.assign(nodes, 0);
        depth.assign(nodes, 0);
        for (int i = 0; i < m; ++i)
            weight[i] = leaves[i].first;
        // Two queues: the sorted leaves, and the inner nodes, which are made in rising weight.
        int leaf = 0, inner = m;
        auto lightest = [&](int next) {
            if (leaf < m && (inner >= next || weight[leaf] <= weight[inner]))
                return leaf++;
            return inner++;
        };
        for (int next = m; next < nodes; ++next) {
            int a = lightest(next);
            int b = lightest(next);
            weight[next] = weight[a] + weight[b];
            parent[a] = parent[b] = next;
        }
        int longest = 0;
        for (int i = nodes - 2; i >= 0; --i) {
            depth[i] = static_cast<uint8_t>(depth[parent[i]] + 1);
            longest = std::max<int>(longest, depth[i]);
        }
        if (longest <= maxBits) {
            std::fill(lens, lens + n, 0);
            for (int i = 0; i < m; ++i)
                lens[leaves[i].second] = depth[i];
            return;
        }
        // Too deep: flatten the distribution and build again (rare, and it converges within a few rounds).
        for (uint32_t& v : f)
            if (v)
                v = (v + 1) / 2;
    }
}

// Canonical codes: shorter codes first, and within one length in symbol order.
void MakeCodes(const uint8_t* lens, int n, uint16_t* codes)
{
    std::array<uint32_t, kTreeMaxBits + 2> count{}, next{};
    for (int s = 0; s < n; ++s)
        ++count[lens[s]];
    count[0] = 0;
    uint32_t code = 0;
    for (int bits = 1; bits <= kTreeMaxBits; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int s = 0; s < n; ++s)
        codes[s] = lens[s] ? static_cast<uint16_t>(next[lens[s]]++) : 0;
}

struct TPretreeItem {
    uint8_t Symbol;
    uint8_t Extra;
    uint8_t ExtraBits;
};

// The pretree symbols that turn the previous lengths of a tree section into the next ones: 0-16 a length
// as a difference modulo 17, 17 and 18 runs of zeros, 19 a short run of one length.
void PretreeItems(const uint8_t* prev, const uint8_t* next, int n, std::vector<TPretreeItem>& items)
{
    items.clear();
    auto delta = [&](int i) { return static_cast<uint8_t>((prev[i] - next[i] + 17) % 17); };
    for (int i = 0; i < n;) {
        int run = 1;
        while (i + run < n && next[i + run] == next[i])
            ++run;
        if (next[i] == 0 && run >= 20) {
            int k = std::min(run, 51);
            items.push_back({18, static_cast<uint8_t>(k - 20), 5});
            i += k;
        } else if (next[i] == 0 && run >= 4) {
            items.push_back({17, static_cast<uint8_t>(run - 4), 4});
            i += run;
        } else if (run >= 4) {
            int k = std::min(run, 5);
            items.push_back({19, static_cast<uint8_t>(k - 4), 1});
            items.push_back({delta(i), 0, 0});
            i += k;
        } else {
            items.push_back({delta(i), 0, 0});
            ++i;
        }
    }
}

void WriteTreeSection(TBitWriter& w, const uint8_t* prev, const uint8_t* next, int n,
                      std::vector<TPretreeItem>& items)
{
    PretreeItems(prev, next, n, items);
    uint32_t freq[kPretreeSymbols] = {};
    for (const TPretreeItem& it : items)
        ++freq[it.Symbol];
    uint8_t lens[kPretreeSymbols];
    uint16_t codes[kPretreeSymbols];
    BuildLengths(freq, kPretreeSymbols, kPretreeMaxBits, lens);
    MakeCodes(lens, kPretreeSymbols, codes);
    for (uint8_t len : lens)
        w.Put(len, 4);
    for (const TPretreeItem& it : items) {
        w.Put(codes[it.Symbol], lens[it.Symbol]);
        if (it.ExtraBits)
            w.Put(it.Extra, it.ExtraBits);
    }
}

// A literal (Length 0) or a match with its formatted offset.
struct TItem {
    uint32_t Value; // the byte, or the formatted offset
    uint16_t Length;
};

struct TFoundMatch {
    uint32_t Length;
    uint32_t Distance;
};

// The cheapest known way to reach a place in the frame: its cost in bits, the last step taken (a literal
// when Length is 1), and the repeated offsets after it (set once the place is settled).
struct TNode {
    uint32_t Cost;
    uint32_t Length;
    uint32_t Formatted;
    uint32_t R[3];
};

inline size_t CommonLength(const uint8_t* a, const uint8_t* b, size_t limit)
{
    size_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y)
            return n + static_cast<size_t>(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

void ApplyToRepeats(uint32_t* r, uint32_t formatted)
{
    if (formatted == 1)
        std::swap(r[0], r[1]);
    else if (formatted == 2)
        std::swap(r[0], r[2]);
    else if (formatted > 2) {
        r[2] = r[1];
        r[1] = r[0];
        r[0] = formatted - 2;
    }
}

} // namespace

struct TLzxEncoder::State {
    int WindowBits;
    uint32_t WindowSize;
    uint32_t MaxOffset; // the largest offset the position slots can express
    int MainSymbols;

    // The window before the current frame and the frame itself; Buffer[0] is folder position Base.
    std::vector<uint8_t> Buffer;
    uint64_t Base = 0;
    uint64_t Total = 0; // folder bytes received so far
    bool Short = false; // a frame shorter than FrameSize came, so the folder ends
    bool HeaderWritten = false;

    // Match finder: the newest position of each 3-byte hash, of each 4-byte hash the root of a tree, and
    // beyond the tree's reach a sample of positions by 8-byte hash.
    uint32_t NearRange; // the tree's reach: a node's place is reused only by a position that far ahead
    uint32_t TreeMask;
    std::vector<uint32_t> Head3;
    std::vector<uint32_t> Head4;
    std::vector<uint32_t> FarHead;
    std::vector<uint32_t> Tree; // per position (modulo the near range): its two subtrees
    uint64_t Inserted = 0;      // positions below this are in the tree, or were passed over
    uint64_t Retired = 0;       // positions below this have been offered to the far table

    uint32_t R[3] = {1, 1, 1};
    uint8_t MainLens[kMaxMainSymbols] = {};
    uint8_t LengthLens[kNumLengthSymbols] = {};

    // Estimated bit costs of the symbols, learnt from the previous frame.
    uint8_t MainCost[kMaxMainSymbols];
    uint8_t LengthCost[kNumLengthSymbols];

    std::vector<TNode> Nodes;
    std::vector<TFoundMatch> Found;
    std::vector<TItem> Items;
    std::vector<TPretreeItem> PretreeScratch;

    explicit State(int windowBits)
        : WindowBits(windowBits), WindowSize(1u << windowBits), MaxOffset(WindowSize - 3),
          MainSymbols(kNumChars + 8 * PositionSlots(windowBits))
    {
        // Room for a window of history and at least 1 MB more, so that sliding it down stays rare.
        Buffer.reserve(size_t(WindowSize) + std::max<size_t>(WindowSize, 1 << 20));
        Head3.assign(size_t(1) << kHashBits, kNoPosition);
        Head4.assign(size_t(1) << kHashBits, kNoPosition);
        TreeMask = std::min(WindowSize, 1u << kNearBits) - 1;
        NearRange = std::min(MaxOffset, TreeMask);
        Tree.assign(2 * (size_t(TreeMask) + 1), kNoPosition);
        if (NearRange < MaxOffset)
            FarHead.assign(size_t(1) << FarBits(), kNoPosition);
        std::fill(std::begin(MainCost), std::end(MainCost), 12);
        std::fill(MainCost, MainCost + kNumChars, 8);
        std::fill(std::begin(LengthCost), std::end(LengthCost), 8);
        Nodes.resize(FrameSize + 1);
        Items.reserve(FrameSize);
    }

    const uint8_t* At(uint64_t position) const { return Buffer.data() + (position - Base); }

    static uint32_t Hash3(const uint8_t* p)
    {
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    static uint32_t Hash4(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return (v * 2246822519u) >> (32 - kHashBits);
    }
    // The far table holds one position in eight, chosen by its bytes, so that the same string is chosen
    // wherever it occurs: a long repeat meets a chosen position within its first bytes.
    int FarBits() const { return WindowBits - 3; }
    // The far table's slot for the 8 bytes at p, or -1 when they are not chosen.
    int64_t FarSlot(const uint8_t* p) const
    {
        uint64_t v;
        std::memcpy(&v, p, 8);
        v *= 0x9E3779B97F4A7C15ull;
        if (v >> (61 - FarBits()) & 7)
            return -1;
        return static_cast<int64_t>(v >> (64 - FarBits()));
    }
    uint32_t* Children(uint32_t position) { return &Tree[2 * size_t(position & TreeMask)]; }

    // Gathers the matches at position into Found when collect is set, each longer and farther than the
    // one before, and puts position into the match finder when insert is set.
    //
    // Positions of one 4-byte hash within the near range form a binary search tree ordered by the bytes
    // that follow, newest at the root: walking down from the root meets the longest matches first, while
    // a new position takes the root's place and splits the tree beneath it. The walk trusts the tree's
    // order (it skips the bytes that both bounds share), so every insertion compares the same number of
    // bytes, kNiceLength: a position with fewer bytes before the end of the data so far only looks, and
    // joins the tree once more data has come. Beyond the near range (large windows only) a table keeps, by
    // the hash of its 8 bytes, the newest of a sample of the positions: far matches pay off only when
    // long, and the tree stays small enough to be walked from the cache.
    void TreeStep(uint64_t position, bool collect, bool insert)
    {
        // Only a length to report needs comparing beyond kNiceLength.
        const uint64_t reach = collect ? kMaxMatch : kNiceLength;
        const size_t limit = static_cast<size_t>(std::min<uint64_t>(reach, Total - position));
        const uint8_t* cur = At(position);
        const auto here = static_cast<uint32_t>(position);
        size_t best = 2;
        // The tables are too large for the cache: fetch the next positions' slots, and the root of the
        // next one's tree, while this one is served.
        if (limit >= 10) {
            __builtin_prefetch(&Head3[Hash3(cur + 2)]);
            __builtin_prefetch(&Head4[Hash4(cur + 2)]);
            uint32_t next = Head4[Hash4(cur + 1)];
            if (next < position && position - next <= NearRange) {
                __builtin_prefetch(Children(next));
                __builtin_prefetch(At(next));
            }
            if (!FarHead.empty())
                if (int64_t slot = FarSlot(cur + 1); slot >= 0)
                    __builtin_prefetch(&FarHead[size_t(slot)]);
        }
        auto take = [&](uint32_t candidate, size_t length) {
            Found.push_back({uint32_t(length), uint32_t(position - candidate)});
            best = length;
        };
        uint32_t& head3 = Head3[Hash3(cur)];
        if (collect && head3 < position && position - head3 <= NearRange) {
            size_t length = CommonLength(cur, At(head3), limit);
            if (length >= 3)
                take(head3, length);
        }
        uint32_t& head4 = Head4[Hash4(cur)];
        uint32_t candidate = head4;
        uint32_t dummy[2];
        uint32_t* smaller = dummy; // where the next node below the new one goes
        uint32_t* larger = dummy + 1;
        if (insert) {
            head3 = head4 = here;
            smaller = Children(here);
            larger = smaller + 1;
        }
        size_t smallerLength = 0, largerLength = 0; // bytes known to be shared with those nodes
        for (int depth = kMaxDepth;; --depth) {
            if (depth == 0 || candidate >= position || position - candidate > NearRange) {
                *smaller = *larger = kNoPosition;
                break;
            }
            uint32_t* children = Children(candidate);
            const uint8_t* ref = At(candidate);
            size_t length = std::min(smallerLength, largerLength);
            // One of the two subtrees comes next: fetch both while this node is compared.
            for (int c = 0; c < 2; ++c)
                if (children[c] < position && position - children[c] <= NearRange) {
                    __builtin_prefetch(Children(children[c]));
                    __builtin_prefetch(At(children[c]) + length);
                }
            length += CommonLength(cur + length, ref + length, limit - length);
            if (collect && length > best)
                take(candidate, length);
            if (length >= kNiceLength || length == limit) {
                // As good as equal: the candidate's subtrees become the new node's.
                *smaller = children[0];
                *larger = children[1];
                break;
            }
            if (ref[length] < cur[length]) {
                *smaller = candidate;
                smaller = insert ? &children[1] : dummy;
                smallerLength = length;
                candidate = children[1];
            } else {
                *larger = candidate;
                larger = insert ? &children[0] : dummy + 1;
                largerLength = length;
                candidate = children[0];
            }
        }

        if (collect && NearRange < MaxOffset && best < kNiceLength && limit >= 8) {
            int64_t slot = FarSlot(cur);
            uint32_t far = slot >= 0 ? FarHead[size_t(slot)] : kNoPosition;
            if (far < position && position - far <= MaxOffset && position - far > NearRange) {
                size_t length = CommonLength(cur, At(far), limit);
                if (length > best)
                    take(far, length);
            }
        }
    }

    bool Insertable(uint64_t position) const { return position + kNiceLength <= Total; }

    // Puts the positions before end into the match finder, as far as enough of their bytes have come,
    // and those that the tree no longer reaches into the far table.
    void CatchUp(uint64_t end)
    {
        for (; Inserted < end && Insertable(Inserted); ++Inserted)
            TreeStep(Inserted, false, true);
        if (NearRange < MaxOffset && end > NearRange + 1)
            for (; Retired < end - NearRange - 1; ++Retired)
                if (int64_t slot = FarSlot(At(Retired)); slot >= 0)
                    FarHead[size_t(slot)] = static_cast<uint32_t>(Retired);
    }

    // Leaves the positions before end out of the tree: the inside of a long match repeats what the
    // tree already holds, and walking the tree for each of them would cost more than the rest.
    void PassOver(uint64_t end)
    {
        Inserted = std::max(Inserted, end);
    }

    // The matches at position into Found, after the positions before it have joined the match finder.
    void FindMatches(uint64_t position)
    {
        Found.clear();
        CatchUp(position);
        if (Inserted == position && Insertable(position)) {
            TreeStep(position, true, true);
            ++Inserted;
        } else if (position + 4 <= Total) {
            TreeStep(position, true, false);
        }
    }

    void Relax(size_t to, uint32_t cost, uint32_t length, uint32_t formatted)
    {
        TNode& node = Nodes[to];
        if (cost >= node.Cost)
            return;
        node.Cost = cost;
        node.Length = length;
        node.Formatted = formatted;
    }

    // The repeated offsets at a place, once its last step is settled: those of the step's start, moved
    // on by the step.
    void SettleRepeats(size_t at)
    {
        TNode& node = Nodes[at];
        const TNode& start = Nodes[at - node.Length];
        std::copy(start.R, start.R + 3, node.R);
        if (node.Length > 1)
            ApplyToRepeats(node.R, node.Formatted);
    }

    // Offers the steps from place at with a match of every length from shortest to longest.
    void RelaxMatches(size_t at, const TNode& from, uint32_t shortest, uint32_t longest, uint32_t formatted)
    {
        const int slot = SlotOf(formatted);
        const uint32_t base = from.Cost + (formatted > 2 ? kSlots.Extra[slot] : 0);
        const uint8_t* header = MainCost + kNumChars + slot * 8;
        const uint32_t lastHeader = kMinMatch + kNumPrimaryLengths; // from here on the length tree adds
        uint32_t l = shortest;
        for (; l <= longest && l < lastHeader; ++l)
            Relax(at + l, base + header[l - kMinMatch], l, formatted);
        for (; l <= longest; ++l)
            Relax(at + l, base + header[kNumPrimaryLengths] + LengthCost[l - lastHeader], l, formatted);
    }

    // Appends the cheapest path from one place of the frame to another as items, and makes its repeated
    // offsets the current ones.
    void TakePath(const uint8_t* frame, size_t from, size_t to)
    {
        size_t first = Items.size();
        for (size_t at = to; at > from; at -= Nodes[at].Length) {
            const TNode& node = Nodes[at];
            if (node.Length == 1)
                Items.push_back({frame[at - 1], 0});
            else
                Items.push_back({node.Formatted, static_cast<uint16_t>(node.Length)});
        }
        std::reverse(Items.begin() + first, Items.end());
        std::copy(Nodes[to].R, Nodes[to].R + 3, R);
    }

    // Splits the frame into literals and matches of the least estimated cost. A match of kNiceLength or
    // more is taken as it stands, which keeps long runs fast.
    void Parse(uint64_t frameStart, size_t size)
    {
        Items.clear();
        const uint8_t* frame = At(frameStart);
        constexpr uint32_t unreached = UINT32_MAX;
        size_t from = 0; // where the path being built starts
        Nodes[0].Cost = 0;
        std::copy(R, R + 3, Nodes[0].R);
        for (size_t i = 1; i <= std::min(size, size_t(kMaxMatch)); ++i)
            Nodes[i].Cost = unreached;
        for (size_t i = 0; i < size;) {
            const uint64_t position = frameStart + i;
            const size_t limit = std::min(size - i, size_t(kMaxMatch));
            FindMatches(position);
            if (i > from)
                SettleRepeats(i);
            const TNode here = Nodes[i];
            auto repeatOf = [&](uint32_t distance) -> int {
                for (int k = 0; k < 3; ++k)
                    if (here.R[k] == distance)
                        return k;
                return -1;
            };
            if (!Found.empty() && Found.back().Length >= kNiceLength) {
                const TFoundMatch m = Found.back();
                int k = repeatOf(m.Distance);
                uint32_t formatted = k >= 0 ? uint32_t(k) : m.Distance + 2;
                if (Inserted == position + 1)
                    PassOver(position + m.Length);
                Nodes[i + m.Length].Cost = unreached;
                Relax(i + m.Length, 0, m.Length, formatted);
                SettleRepeats(i + m.Length);
                TakePath(frame, from, i);
                TakePath(frame, i, i + m.Length);
                from = i += m.Length;
                std::copy(R, R + 3, Nodes[i].R);
                for (size_t j = i + 1; j <= std::min(size, i + kMaxMatch); ++j)
                    Nodes[j].Cost = unreached;
                continue;
            }
            if (i + kMaxMatch <= size)
                Nodes[i + kMaxMatch].Cost = unreached;
            Relax(i + 1, here.Cost + MainCost[frame[i]], 1, 0);
            if (limit >= kMinMatch) {
                for (uint32_t k = 0; k < 3; ++k) {
                    uint32_t d = here.R[k];
                    if (d > position || (k > 0 && d == here.R[0]) || (k == 2 && d == here.R[1]))
                        continue;
                    const uint8_t* cur = frame + i;
                    RelaxMatches(i, here, kMinMatch, uint32_t(CommonLength(cur, cur - d, limit)), k);
                }
            }
            uint32_t shorter = kMinMatch;
            for (const TFoundMatch& m : Found) {
                // A repeated offset was priced above, for every length it reaches.
                if (repeatOf(m.Distance) < 0)
                    RelaxMatches(i, here, shorter + 1, m.Length, m.Distance + 2);
                shorter = m.Length;
            }
            ++i;
        }
        if (size > from)
            SettleRepeats(size);
        TakePath(frame, from, size);
        CatchUp(frameStart + size);
    }

    // Costs for the next frame: the code lengths of this frame's symbols, every symbol counted once more so
    // that those unused so far get a long code instead of none.
    void LearnCosts(const uint32_t* mainFreq, const uint32_t* lengthFreq)
    {
        uint32_t freq[kMaxMainSymbols];
        for (int s = 0; s < MainSymbols; ++s)
            freq[s] = 2 * mainFreq[s] + 1;
        BuildLengths(freq, MainSymbols, kTreeMaxBits, MainCost);
        for (int s = 0; s < kNumLengthSymbols; ++s)
            freq[s] = 2 * lengthFreq[s] + 1;
        BuildLengths(freq, kNumLengthSymbols, kTreeMaxBits, LengthCost);
    }

    void WriteCompressedBlock(TBitWriter& w, const uint8_t* mainLens, const uint8_t* lengthLens,
                              const uint8_t* alignedLens, bool aligned, size_t size)
    {
        uint16_t mainCodes[kMaxMainSymbols], lengthCodes[kNumLengthSymbols], alignedCodes[kAlignedSymbols];
        MakeCodes(mainLens, MainSymbols, mainCodes);
        MakeCodes(lengthLens, kNumLengthSymbols, lengthCodes);
        MakeCodes(alignedLens, kAlignedSymbols, alignedCodes);
        w.Put(aligned ? blockAligned : blockVerbatim, 3);
        w.Put(static_cast<uint32_t>(size), 24);
        if (aligned)
            for (int s = 0; s < kAlignedSymbols; ++s)
                w.Put(alignedLens[s], 3);
        WriteTreeSection(w, MainLens, mainLens, kNumChars, PretreeScratch);
        WriteTreeSection(w, MainLens + kNumChars, mainLens + kNumChars, MainSymbols - kNumChars, PretreeScratch);
        WriteTreeSection(w, LengthLens, lengthLens, kNumLengthSymbols, PretreeScratch);
        for (const TItem& it : Items) {
            if (it.Length == 0) {
                w.Put(mainCodes[it.Value], mainLens[it.Value]);
                continue;
            }
            int slot = SlotOf(it.Value);
            int header = std::min(it.Length - kMinMatch, kNumPrimaryLengths);
            int symbol = kNumChars + slot * 8 + header;
            w.Put(mainCodes[symbol], mainLens[symbol]);
            if (header == kNumPrimaryLengths) {
                int l = it.Length - kMinMatch - kNumPrimaryLengths;
                w.Put(lengthCodes[l], lengthLens[l]);
            }
            if (it.Value <= 2)
                continue;
            int extra = kSlots.Extra[slot];
            uint32_t bits = it.Value - kSlots.Base[slot];
            if (aligned && extra >= 3) {
                if (extra > 3)
                    w.Put(bits >> 3, extra - 3);
                w.Put(alignedCodes[bits & 7], alignedLens[bits & 7]);
            } else if (extra) {
                w.Put(bits, extra);
            }
        }
    }

    void WriteStoredBlock(TBitWriter& w, std::vector<uint8_t>& out, const uint8_t* data, size_t size)
    {
        w.Put(blockUncompressed, 3);
        w.Put(static_cast<uint32_t>(size), 24);
        // The decoder skips 1 to 16 bits here: a whole word when the header happens to end on a boundary.
        if (w.Pending() == 0)
            w.Put(0, 16);
        w.Align();
        for (uint32_t r : R)
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<uint8_t>(r >> (8 * i)));
        out.insert(out.end(), data, data + size);
        if (size & 1)
            out.push_back(0);
    }

    // A match that does not repeat its bytes would spoil the folder without a trace, so every one is
    // compared before it goes out (a small cost beside finding it).
    void CheckMatches(uint64_t frameStart, const uint32_t* repeats) const
    {
        uint32_t r[3] = {repeats[0], repeats[1], repeats[2]};
        uint64_t position = frameStart;
        for (const TItem& it : Items) {
            if (it.Length == 0) {
                ++position;
                continue;
            }
            uint32_t distance = it.Value <= 2 ? r[it.Value] : it.Value - 2;
            if (distance > position || distance > MaxOffset
                || std::memcmp(At(position), At(position - distance), it.Length) != 0)
                throw std::logic_error("LZX match at " + std::to_string(position) + " does not repeat its bytes");
            ApplyToRepeats(r, it.Value);
            position += it.Length;
        }
        if (position != Total)
            throw std::logic_error("LZX frame items do not cover the frame");
    }

    void CountSymbols(uint32_t* mainFreq, uint32_t* lengthFreq, uint32_t* alignedFreq) const
    {
        std::fill(mainFreq, mainFreq + kMaxMainSymbols, 0);
        std::fill(lengthFreq, lengthFreq + kNumLengthSymbols, 0);
        std::fill(alignedFreq, alignedFreq + kAlignedSymbols, 0);
        for (const TItem& it : Items) {
            if (it.Length == 0) {
                ++mainFreq[it.Value];
                continue;
            }
            int slot = SlotOf(it.Value);
            int header = std::min(it.Length - kMinMatch, kNumPrimaryLengths);
            ++mainFreq[kNumChars + slot * 8 + header];
            if (header == kNumPrimaryLengths)
                ++lengthFreq[it.Length - kMinMatch - kNumPrimaryLengths];
            if (it.Value > 2 && kSlots.Extra[slot] >= 3)
                ++alignedFreq[(it.Value - kSlots.Base[slot]) & 7];
        }
    }

    // The same frame in other codes, until its bits end short of a word: main trees built with one symbol
    // counted once more (a few tries in practice: each lands on a word boundary one time in sixteen), and
    // at last the other kind of compressed block. mainLens is left as the codes that were written.
    template <class Write>
    void PadByOtherCodes(Write& writeCompressed, bool& aligned, const uint32_t* mainFreq, uint8_t* mainLens)
    {
        uint32_t freq[kMaxMainSymbols];
        for (int s = 0; s < MainSymbols; ++s) {
            std::copy(mainFreq, mainFreq + MainSymbols, freq);
            ++freq[s];
            BuildLengths(freq, MainSymbols, kTreeMaxBits, mainLens);
            if (writeCompressed(aligned))
                return;
        }
        BuildLengths(mainFreq, MainSymbols, kTreeMaxBits, mainLens);
        aligned = !aligned;
        if (!writeCompressed(aligned))
            throw std::logic_error("LZX frame before the last one ends on a word boundary in every code");
    }

    void EncodeFrame(const uint8_t* data, size_t size, std::vector<uint8_t>& out, bool beforeShortLast)
    {
        if (size == 0 || size > FrameSize)
            throw std::logic_error("LZX frame of " + std::to_string(size) + " bytes");
        if (Short)
            throw std::logic_error("LZX frame after the folder's last one");
        if (Total + size > UINT32_MAX)
            throw std::logic_error("LZX folder larger than 4 GB");
        Short = size < FrameSize;

        // Keep one window of history before the new frame.
        if (Buffer.size() + size > Buffer.capacity()) {
            size_t keep = WindowSize;
            size_t drop = Buffer.size() - keep;
            std::memmove(Buffer.data(), Buffer.data() + drop, keep);
            Buffer.resize(keep);
            Base += drop;
        }
        const uint64_t frameStart = Total;
        Buffer.insert(Buffer.end(), data, data + size);
        Total += size;

        const uint32_t savedR[3] = {R[0], R[1], R[2]};
        uint32_t mainFreq[kMaxMainSymbols], lengthFreq[kNumLengthSymbols], alignedFreq[kAlignedSymbols];
        if (!HeaderWritten) {
            // Nothing is known of the data yet: a trial parse of the first frame teaches the costs, and
            // the match finder starts empty again.
            Parse(frameStart, size);
            CountSymbols(mainFreq, lengthFreq, alignedFreq);
            LearnCosts(mainFreq, lengthFreq);
            std::fill(Head3.begin(), Head3.end(), kNoPosition);
            std::fill(Head4.begin(), Head4.end(), kNoPosition);
            std::fill(FarHead.begin(), FarHead.end(), kNoPosition);
            Inserted = Retired = 0;
            std::copy(savedR, savedR + 3, R);
        }
        Parse(frameStart, size);
        CheckMatches(frameStart, savedR);
        CountSymbols(mainFreq, lengthFreq, alignedFreq);
        LearnCosts(mainFreq, lengthFreq);

        uint8_t mainLens[kMaxMainSymbols] = {}, lengthLens[kNumLengthSymbols], alignedLens[kAlignedSymbols];
        BuildLengths(mainFreq, MainSymbols, kTreeMaxBits, mainLens);
        BuildLengths(lengthFreq, kNumLengthSymbols, kTreeMaxBits, lengthLens);
        BuildLengths(alignedFreq, kAlignedSymbols, kAlignedMaxBits, alignedLens);
        // Aligned offsets pay off when their codes save more than the 24 bits of their tree.
        int64_t alignedSaving = -3 * kAlignedSymbols;
        for (int s = 0; s < kAlignedSymbols; ++s)
            alignedSaving += int64_t(alignedFreq[s]) * (3 - alignedLens[s]);

        const size_t start = out.size();
        // Writes the frame as one compressed block; true when its bits end short of a 16-bit boundary.
        auto writeCompressed = [&](bool aligned) {
            out.resize(start);
            TBitWriter w(out);
            if (!HeaderWritten)
                w.Put(0, 1); // no call-instruction translation
            WriteCompressedBlock(w, mainLens, lengthLens, alignedLens, aligned, size);
            const bool padded = w.Pending() != 0;
            w.Align();
            return padded;
        };
        bool aligned = alignedSaving > 0;
        if (!writeCompressed(aligned) && beforeShortLast)
            PadByOtherCodes(writeCompressed, aligned, mainFreq, mainLens);
        const size_t storedSize = 4 + 12 + size + (size & 1);
        if (beforeShortLast || out.size() - start < storedSize) {
            std::copy(mainLens, mainLens + MainSymbols, MainLens);
            std::copy(lengthLens, lengthLens + kNumLengthSymbols, LengthLens);
        } else {
            // The decoder takes the repeated offsets from the stored block's header and keeps its trees.
            out.resize(start);
            std::copy(savedR, savedR + 3, R);
            TBitWriter stored(out);
            if (!HeaderWritten)
                stored.Put(0, 1);
            WriteStoredBlock(stored, out, data, size);
        }
        HeaderWritten = true;
    }
};

int TLzxEncoder::WindowBitsOf(uint16_t compressionCode)
{
    int bits = compressionCode >> 8;
    if ((compressionCode & 0xFF) != 3 || bits < MinWindowBits || bits > MaxWindowBits)
        return 0;
    return bits;
}

TLzxEncoder::TLzxEncoder(int windowBits)
{
    if (windowBits < MinWindowBits || windowBits > MaxWindowBits)
        throw std::invalid_argument("LZX window of " + std::to_string(windowBits) + " bits");
    F = std::make_unique<State>(windowBits);
}

TLzxEncoder::~TLzxEncoder() = default;

void TLzxEncoder::EncodeFrame(const uint8_t* data, size_t size, std::vector<uint8_t>& out, bool beforeShortLast)
{
    if (beforeShortLast && size != FrameSize)
        throw std::logic_error("LZX frame before the last one is short");
    F->EncodeFrame(data, size, out, beforeShortLast);
}

int TLzxEncoder::WindowBits() const
{
    return F->WindowBits;
}
