/*
 * Keeps filter verdicts in bitmaps by record serial, and beside them a bitmap by visible position
 * with a running total for each 64-bit word. Changes to verdicts do not touch the position data;
 * they raise recount_, and the next CountPositions starts over from the verdicts kept. The two
 * position queries are therefore valid only after CountPositions.
 */
#include "data/engine/filter_verdicts.h"

#include <algorithm>
#include <bit>

namespace {

constexpr int kWordBits = 64;

std::uint64_t Bit(int Index)
{
    return std::uint64_t{1} << (Index % kWordBits);
}

} // namespace

void TFilterVerdicts::Clear()
{
    known_.clear();
    passes_.clear();
    recount_ = true;
}

int TFilterVerdicts::Verdict(std::int32_t Serial) const
{
    const auto word = static_cast<std::size_t>(Serial / kWordBits);
    // The negative test comes first, so the wrapped word index is never used.
    if (Serial < 0 || word >= known_.size() || (known_[word] & Bit(Serial)) == 0)
        return -1;
    return (passes_[word] & Bit(Serial)) != 0 ? 1 : 0;
}

void TFilterVerdicts::Keep(std::int32_t Serial, bool Passes)
{
    if (Serial < 0)
        return;
    const auto word = static_cast<std::size_t>(Serial / kWordBits);
    if (word >= known_.size()) {
        // Both bitmaps grow together, so the bounds check on known_ covers passes_ as well.
        known_.resize(word + 1);
        passes_.resize(word + 1);
    }
    // A first verdict asks for no recount, so CountPositions can store new ones while it is
    // counting.
    const std::uint64_t bit = Bit(Serial);
    // a counted position holds the verdict it was counted with
    if ((known_[word] & bit) != 0 && ((passes_[word] & bit) != 0) != Passes)
        recount_ = true;
    known_[word] |= bit;
    passes_[word] = Passes ? passes_[word] | bit : passes_[word] & ~bit;
}

void TFilterVerdicts::Forget(std::int32_t Serial)
{
    const auto word = static_cast<std::size_t>(Serial / kWordBits);
    if (Serial < 0 || word >= known_.size() || (known_[word] & Bit(Serial)) == 0)
        return;
    // The passes_ bit may stay behind: it is read only while the known_ bit is set.
    known_[word] &= ~Bit(Serial);
    recount_ = true;
}

void TFilterVerdicts::StartCounting(std::uint64_t Reorders)
{
    positions_.clear();
    before_.clear();
    counted_ = 0;
    passing_ = 0;
    reorders_ = Reorders;
    recount_ = false;
}

void TFilterVerdicts::AppendPosition(bool Passes)
{
    if (counted_ % kWordBits == 0) {
        positions_.push_back(0);
        before_.push_back(passing_);
    }
    if (Passes) {
        positions_.back() |= Bit(counted_);
        ++passing_;
    }
    ++counted_;
}

int TFilterVerdicts::PassingBefore(int Position) const
{
    // Must precede the lookup: with 64 counted positions, position 64 would index a word that does
    // not exist.
    if (Position >= counted_)
        return passing_;
    if (Position <= 0)
        return 0;
    const auto word = static_cast<std::size_t>(Position / kWordBits);
    // For position 70 this is before_[1] plus the bits set among the lowest 6 of word 1, positions
    // 64 to 69.
    return before_[word] + std::popcount(positions_[word] & (Bit(Position) - 1));
}

int TFilterVerdicts::PositionOfPassing(int Number) const
{
    if (Number < 1 || Number > passing_)
        return -1;
    // the last word with fewer passing positions before it than Number holds the one wanted
    const auto after = std::upper_bound(before_.begin(), before_.end(), Number - 1);
    // With before_ {0, 40, 40, 50} and Number 41, upper_bound stops at index 3 and word 2 is
    // taken, passing over word 1, which has no passing position. before_[0] is 0, so the index
    // cannot fall below 0.
    const auto word = static_cast<std::size_t>(after - before_.begin() - 1);
    std::uint64_t bits = positions_[word];
    // Each step clears the lowest set bit, leaving the wanted one lowest.
    for (int skip = Number - 1 - before_[word]; skip > 0; --skip)
        bits &= bits - 1;
    return static_cast<int>(word) * kWordBits + std::countr_zero(bits);
}
