#pragma once
// An indexed sequence kept in blocks of a few thousand elements, so that inserting or erasing in the
// middle of millions of elements moves one block's worth, never the whole sequence, and growing never
// copies everything at once. Access by index finds the block by a remembered hint (sequential access)
// or a binary search over the blocks' first indexes.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

template <class T>
class TzvBlockedArray {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](std::size_t index) { return Locate(index); }
    const T& operator[](std::size_t index) const { return const_cast<TzvBlockedArray*>(this)->Locate(index); }

    void push_back(const T& value)
    {
        if (blocks_.empty() || blocks_.back().size() >= kBlock) {
            starts_.push_back(size_);
            blocks_.emplace_back();
            blocks_.back().reserve(kBlock);
        }
        blocks_.back().push_back(value);
        ++size_;
    }

    void insert(std::size_t index, const T& value)
    {
        if (index >= size_) {
            push_back(value);
            return;
        }
        const std::size_t b = BlockOf(index);
        std::vector<T>& block = blocks_[b];
        block.insert(block.begin() + static_cast<std::ptrdiff_t>(index - starts_[b]), value);
        ++size_;
        for (std::size_t k = b + 1; k < starts_.size(); ++k)
            ++starts_[k];
        if (block.size() >= 2 * kBlock)
            SplitBlock(b);
    }

    // Inserts the `count` elements from `first` on before `index`, in order: the elements after them move
    // once, whatever the count, and a long run fills whole blocks of its own.
    template <class It>
    void insert(std::size_t index, It first, std::size_t count)
    {
        if (count == 0)
            return;
        if (index >= size_) {
            for (std::size_t k = 0; k < count; ++k, ++first)
                push_back(*first);
            return;
        }
        const std::size_t b = BlockOf(index);
        std::vector<T>& block = blocks_[b];
        const auto at = block.begin() + static_cast<std::ptrdiff_t>(index - starts_[b]);
        if (block.size() + count < 2 * kBlock) {
            block.insert(at, first, std::next(first, static_cast<std::ptrdiff_t>(count)));
            size_ += count;
            for (std::size_t k = b + 1; k < starts_.size(); ++k)
                starts_[k] += count;
            return;
        }
        // The block's tail steps aside; the run fills the block up and then blocks of its own, and the tail
        // follows the run's last block (or stands alone when that is full).
        std::vector<T> tail(at, block.end());
        block.erase(at, block.end());
        std::vector<std::vector<T>> added;
        std::vector<T>* into = &block;
        for (std::size_t k = 0; k < count; ++k, ++first) {
            if (into->size() >= kBlock) {
                added.emplace_back();
                added.back().reserve(kBlock);
                into = &added.back();
            }
            into->push_back(*first);
        }
        if (!tail.empty()) {
            if (into->size() + tail.size() <= kBlock)
                into->insert(into->end(), tail.begin(), tail.end());
            else
                added.push_back(std::move(tail));
        }
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b + 1), std::make_move_iterator(added.begin()),
                       std::make_move_iterator(added.end()));
        size_ += count;
        Restart(b);
    }

    // Erases the `count` elements from `index` on: the elements after them move once, whatever the count.
    void erase(std::size_t index, std::size_t count)
    {
        count = std::min(count, size_ - std::min(index, size_));
        if (count == 0)
            return;
        if (count == 1) {
            erase(index);
            return;
        }
        const std::size_t b = BlockOf(index);
        std::size_t from = index - starts_[b];
        std::size_t left = count;
        std::size_t e = b;  // the blocks b..e-1 lose elements; the emptied ones go
        while (left > 0) {
            std::vector<T>& block = blocks_[e];
            const std::size_t n = std::min(left, block.size() - from);
            block.erase(block.begin() + static_cast<std::ptrdiff_t>(from),
                        block.begin() + static_cast<std::ptrdiff_t>(from + n));
            left -= n;
            from = 0;
            ++e;
        }
        size_ -= count;
        // What remains of the last block touched joins the first when both fit in one.
        if (e - 1 > b && blocks_[b].size() + blocks_[e - 1].size() <= kBlock) {
            blocks_[b].insert(blocks_[b].end(), blocks_[e - 1].begin(), blocks_[e - 1].end());
            blocks_[e - 1].clear();
        }
        const auto empty = std::remove_if(blocks_.begin() + static_cast<std::ptrdiff_t>(b),
                                          blocks_.begin() + static_cast<std::ptrdiff_t>(e),
                                          [](const std::vector<T>& block) { return block.empty(); });
        blocks_.erase(empty, blocks_.begin() + static_cast<std::ptrdiff_t>(e));
        Restart(b);
    }

    void erase(std::size_t index)
    {
        const std::size_t b = BlockOf(index);
        std::vector<T>& block = blocks_[b];
        block.erase(block.begin() + static_cast<std::ptrdiff_t>(index - starts_[b]));
        --size_;
        for (std::size_t k = b + 1; k < starts_.size(); ++k)
            --starts_[k];
        if (block.empty()) {
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
            starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(b));
            hint_ = 0;
        }
    }

    void clear()
    {
        blocks_.clear();
        starts_.clear();
        size_ = 0;
        hint_ = 0;
    }

    template <class F>
    void ForEach(F&& f)
    {
        for (std::vector<T>& block : blocks_)
            for (T& value : block)
                f(value);
    }

    // Calls f(index, element) from `index` on, in order, while f answers true; no search per element.
    template <class F>
    void ForEachFrom(std::size_t index, F&& f)
    {
        if (index >= size_)
            return;
        for (std::size_t b = BlockOf(index); b < blocks_.size(); ++b)
            for (std::size_t k = index - starts_[b]; k < blocks_[b].size(); ++k, ++index)
                if (!f(index, blocks_[b][k]))
                    return;
    }

private:
    static constexpr std::size_t kBlock = 2048;

    // Splits a block that grew past one block's worth: its first kBlock elements stay.
    void SplitBlock(std::size_t b)
    {
        std::vector<T>& block = blocks_[b];
        std::vector<T> upper(block.begin() + static_cast<std::ptrdiff_t>(kBlock), block.end());
        block.resize(kBlock);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(upper));
        starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(b + 1), starts_[b] + kBlock);
    }

    // Works out the blocks' first indexes again from block b on (and drops any block left empty).
    void Restart(std::size_t b)
    {
        starts_.resize(blocks_.size());
        for (std::size_t k = b; k < blocks_.size(); ++k)
            starts_[k] = k == 0 ? 0 : starts_[k - 1] + blocks_[k - 1].size();
        hint_ = std::min(b, blocks_.empty() ? 0 : blocks_.size() - 1);
    }

    std::size_t BlockOf(std::size_t index)
    {
        if (hint_ < blocks_.size() && index >= starts_[hint_] && index - starts_[hint_] < blocks_[hint_].size())
            return hint_;
        if (hint_ + 1 < blocks_.size() && index >= starts_[hint_ + 1] &&
            index - starts_[hint_ + 1] < blocks_[hint_ + 1].size())
            return ++hint_;
        const auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
        hint_ = static_cast<std::size_t>(after - starts_.begin()) - 1;
        return hint_;
    }

    T& Locate(std::size_t index)
    {
        const std::size_t b = BlockOf(index);
        return blocks_[b][index - starts_[b]];
    }

    std::vector<std::vector<T>> blocks_;
    std::vector<std::size_t> starts_;  // index of each block's first element
    std::size_t size_ = 0;
    std::size_t hint_ = 0;
};
