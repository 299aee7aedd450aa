#pragma once
// TFilterVerdicts: what a dataset's filter said about each stored record, and how many records pass at the
// visible positions before a given one: the record number and record count shown under a filter, at the
// cost of a lookup once the positions are counted.
//
// Verdicts are kept by serial, so that a sort, a deletion or an edit of one record never makes the filter
// look at the other records again (its event may be slow, or count its calls). Positions are counted again,
// from the verdicts kept, when the visible order changes otherwise than by records appended at its end.
#include <cstdint>
#include <vector>

#include "data/engine/item_list.h"
#include "data/engine/record_buffer.h"

class TFilterVerdicts {
public:
    // Forgets every verdict and every counted position.
    void Clear();
    // -1 when no verdict is kept for Serial, else 1 (passes) or 0 (fails).
    int Verdict(std::int32_t Serial) const;
    // Keeps a verdict; one that overturns the verdict kept has the positions counted again.
    void Keep(std::int32_t Serial, bool Passes);
    // Forgets the verdict on Serial (its record was written).
    void Forget(std::int32_t Serial);

    // Counts the first Count visible positions of Records. The positions counted before stay counted while
    // Reorders (the list's Reorders()) is what it was; a record without a verdict gets one from
    // Decide(position). When Decide raises, the positions counted until then stay counted.
    template <class DecideFunction>
    void CountPositions(TZItemList::TPositions Records, int Count, std::uint64_t Reorders, DecideFunction&& Decide)
    {
        if (recount_ || Reorders != reorders_ || Count < counted_)
            StartCounting(Reorders);
        while (counted_ < Count) {
            const std::int32_t serial = TSqlBuffer::RecordSerial(Records[counted_]);
            int verdict = Verdict(serial);
            if (verdict < 0) {
                verdict = Decide(counted_) ? 1 : 0;
                Keep(serial, verdict != 0);
            }
            AppendPosition(verdict != 0);
        }
    }
    // After CountPositions: the passing records at the counted positions below Position.
    int PassingBefore(int Position) const;
    // After CountPositions: the passing records at all counted positions.
    int Passing() const { return passing_; }
    // After CountPositions: the position of the Number-th passing record (from 1); -1 when fewer pass.
    int PositionOfPassing(int Number) const;

private:
    void StartCounting(std::uint64_t Reorders);
    void AppendPosition(bool Passes);

    // By serial, one bit each.
    std::vector<std::uint64_t> known_;
    std::vector<std::uint64_t> passes_;
    // By counted position, one bit each (passes); before_[w]: the passing positions below word w.
    std::vector<std::uint64_t> positions_;
    std::vector<int> before_;
    int counted_ = 0;
    int passing_ = 0;
    std::uint64_t reorders_ = 0;
    bool recount_ = true;
};
