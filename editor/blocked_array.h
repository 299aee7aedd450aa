#pragma once
// An indexed sequence kept in blocks of a few thousand elements, so that inserting or erasing in the
// middle of millions of elements moves one block's worth, never the whole sequence, and growing never
// copies everything at once. Access by index finds the block by a remembered hint (sequential access)
// or a binary search over the blocks' first indexes.
#include <algorithm>
#include <cstddef>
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
        if (block.size() >= 2 * kBlock) {
            // Split the full block in two halves.
            std::vector<T> upper(block.begin() + static_cast<std::ptrdiff_t>(kBlock), block.end());
            block.resize(kBlock);
            blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(upper));
            starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(b + 1), starts_[b] + kBlock);
        }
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
