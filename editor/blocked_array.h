#pragma once
// An indexed sequence kept in blocks of a few thousand elements, so that inserting or erasing in the
// middle of millions of elements moves one block's worth, never the whole sequence, and growing never
// copies everything at once. Access by index finds the block by a remembered hint (sequential access)
// or a binary search over the blocks' first indexes.
//
// A change happens whole or not at all: whatever can fail (an allocation, a copy of an element) is done before
// the array changes, so that after an exception it holds what it held, and an owner of what the elements point
// to knows what to free.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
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
            MakeRoom(1);
            std::vector<T> block;
            block.reserve(kBlock);
            block.push_back(value);
            blocks_.push_back(std::move(block));
            starts_.push_back(size_);
        } else {
            blocks_.back().push_back(value);
        }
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
        const std::size_t at = index - starts_[b];
        if (!InPlace() || block.size() + 1 >= 2 * kBlock) {
            const T copy(value);  // `value` may be one of the block's own, which the block may move or drop
            Rebuild(b, at, &copy, 1);
            return;
        }
        block.insert(block.begin() + static_cast<std::ptrdiff_t>(at), value);
        ++size_;
        for (std::size_t k = b + 1; k < starts_.size(); ++k)
            ++starts_[k];
    }

    // Inserts the `count` elements from `first` on before `index`, in order: the elements after them move
    // once, whatever the count, and a long run fills whole blocks of its own.
    template <class It>
    void insert(std::size_t index, It first, std::size_t count)
    {
        if (count == 0)
            return;
        if (index >= size_) {
            Append(first, count);
            return;
        }
        const std::size_t b = BlockOf(index);
        std::vector<T>& block = blocks_[b];
        const std::size_t at = index - starts_[b];
        if (!InPlace() || block.size() + count >= 2 * kBlock) {
            Rebuild(b, at, first, count);
            return;
        }
        block.insert(block.begin() + static_cast<std::ptrdiff_t>(at), first,
                     std::next(first, static_cast<std::ptrdiff_t>(count)));
        size_ += count;
        for (std::size_t k = b + 1; k < starts_.size(); ++k)
            starts_[k] += count;
    }

    // Erases the `count` elements from `index` on: the elements after them move once, whatever the count.
    void erase(std::size_t index, std::size_t count)
    {
        erase(index, count, [](T&) {});
    }

    // The same, handing each element that goes to `release` (which must not throw) once the erase can no longer
    // fail: what an element owns is let go only when the element is sure to go.
    template <class F>
    void erase(std::size_t index, std::size_t count, F&& release)
    {
        count = std::min(count, size_ - std::min(index, size_));
        if (count == 0)
            return;
        const std::size_t b = BlockOf(index);
        const std::size_t from = index - starts_[b];
        // The blocks b..last lose elements: b from `from` on, `last` up to `to` (b from `from` to `to` when it is
        // the last), the blocks between all theirs.
        std::size_t last = b;
        std::size_t to = from + count;
        while (to > blocks_[last].size()) {
            to -= blocks_[last].size();
            ++last;
        }
        const std::size_t kept = blocks_[last].size() - to;
        // What remains of the last block joins the first when both fit in one.
        const bool join = last > b && from + kept <= kBlock;
        const auto begin = [&](std::size_t k) { return blocks_[k].begin(); };
        const auto offset = [](std::size_t n) { return static_cast<std::ptrdiff_t>(n); };
        if constexpr (InPlace()) {
            if (join)
                blocks_[b].reserve(from + kept);
            // Nothing can fail from here on.
            Release(b, from, last, to, release);
            if (last == b) {
                blocks_[b].erase(begin(b) + offset(from), begin(b) + offset(to));
            } else {
                blocks_[b].erase(begin(b) + offset(from), blocks_[b].end());
                blocks_[last].erase(begin(last), begin(last) + offset(to));
                if (join) {
                    blocks_[b].insert(blocks_[b].end(), begin(last), blocks_[last].end());
                    blocks_[last].clear();
                }
            }
        } else {
            // What stays of the first and the last block is copied before either changes.
            std::vector<T> head;
            head.reserve(last == b || join ? from + kept : from);
            head.insert(head.end(), begin(b), begin(b) + offset(from));
            if (last == b || join)
                head.insert(head.end(), begin(last) + offset(to), blocks_[last].end());
            std::vector<T> tail;
            if (last > b && !join)
                tail.assign(begin(last) + offset(to), blocks_[last].end());
            Release(b, from, last, to, release);
            blocks_[b].swap(head);
            if (last > b)
                blocks_[last].swap(tail);
        }
        for (std::size_t k = b + 1; k < last; ++k)
            blocks_[k].clear();
        size_ -= count;
        const auto empty = std::remove_if(blocks_.begin() + offset(b), blocks_.begin() + offset(last + 1),
                                          [](const std::vector<T>& block) { return block.empty(); });
        blocks_.erase(empty, blocks_.begin() + offset(last + 1));
        Restart(b);
    }

    void erase(std::size_t index) { erase(index, 1); }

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

    // Elements that copy and move without fail are inserted and erased where they stand, once whatever must be
    // allocated is; any other element is copied into storage of its own first, and that storage takes the old
    // one's place.
    static constexpr bool InPlace()
    {
        return std::is_nothrow_copy_constructible_v<T> && std::is_nothrow_copy_assignable_v<T> &&
               std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>;
    }

    // Room for `more` blocks, so that adding them cannot fail; the vectors double as they would by themselves,
    // never growing by one block at a time.
    void MakeRoom(std::size_t more)
    {
        const std::size_t need = blocks_.size() + more;
        if (starts_.capacity() < need)
            starts_.reserve(std::max(need, 2 * starts_.capacity()));
        if (blocks_.capacity() < need)
            blocks_.reserve(std::max(need, 2 * blocks_.capacity()));
    }

    // Appends one at a time (a new block at each kBlock, as push_back does); should that fail, what came so
    // far goes again, which cannot fail.
    template <class It>
    void Append(It first, std::size_t count)
    {
        const std::size_t size = size_;
        try {
            for (std::size_t k = 0; k < count; ++k, ++first)
                push_back(*first);
        } catch (...) {
            while (size_ > size) {
                std::vector<T>& block = blocks_.back();
                const std::size_t n = std::min(size_ - size, block.size());
                block.erase(block.end() - static_cast<std::ptrdiff_t>(n), block.end());
                size_ -= n;
                if (block.empty()) {
                    blocks_.pop_back();
                    starts_.pop_back();
                }
            }
            hint_ = 0;
            throw;
        }
    }

    // Block b with the `count` elements from `first` on before its element `at`, laid out anew: one block when it
    // all fits in less than two blocks' worth, else blocks of kBlock elements, the last taking the rest. The new
    // blocks are filled before anything changes; block b keeps its storage for the first kBlock elements when
    // its elements cannot fail to copy (it is then put together in place, last), else it is made anew too.
    template <class It>
    void Rebuild(std::size_t b, std::size_t at, It first, std::size_t count)
    {
        const std::vector<T>& block = blocks_[b];
        const std::size_t total = block.size() + count;
        const std::size_t n = total < 2 * kBlock ? 1 : total / kBlock;
        const auto want = [&](std::size_t k) { return k + 1 < n ? kBlock : total - (n - 1) * kBlock; };
        const bool keep = InPlace() && n > 1;
        std::vector<std::vector<T>> made(keep ? n - 1 : n);
        for (std::size_t k = 0; k < made.size(); ++k)
            made[k].reserve(want(keep ? k + 1 : k));
        std::size_t skip = keep ? kBlock : 0;  // what block b keeps is not copied
        std::size_t into = 0;
        const auto put = [&](auto from, std::size_t left) {
            const std::size_t skipped = std::min(skip, left);
            std::advance(from, static_cast<std::ptrdiff_t>(skipped));
            skip -= skipped;
            left -= skipped;
            while (left > 0) {
                if (made[into].size() == want(keep ? into + 1 : into))
                    ++into;
                const std::size_t m = std::min(left, want(keep ? into + 1 : into) - made[into].size());
                const auto until = std::next(from, static_cast<std::ptrdiff_t>(m));
                made[into].insert(made[into].end(), from, until);
                from = until;
                left -= m;
            }
        };
        put(block.begin(), at);
        put(first, count);
        put(block.begin() + static_cast<std::ptrdiff_t>(at), block.size() - at);
        if (keep)
            blocks_[b].reserve(kBlock);
        MakeRoom(n - 1);
        // Nothing can fail from here on.
        if (keep) {
            // Block b: its elements before the run (up to kBlock), the run's first ones, then its own that follow
            // the run, as many as make kBlock.
            std::vector<T>& kept = blocks_[b];
            const std::size_t before = std::min(at, kBlock);
            const std::size_t taken = std::min(count, kBlock - before);
            const std::size_t after = kBlock - before - taken;
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(before + after), kept.end());
            kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(before), first,
                        std::next(first, static_cast<std::ptrdiff_t>(taken)));
        } else {
            blocks_[b].swap(made[0]);  // the old block's elements go with `made`
        }
        const auto added = made.begin() + (keep ? 0 : 1);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b + 1), std::make_move_iterator(added),
                       std::make_move_iterator(made.end()));
        size_ += count;
        Restart(b);
    }

    // Hands the elements that an erase takes from blocks b..last to `release`.
    template <class F>
    void Release(std::size_t b, std::size_t from, std::size_t last, std::size_t to, F& release)
    {
        for (std::size_t k = b; k <= last; ++k) {
            std::vector<T>& block = blocks_[k];
            const std::size_t end = k == last ? to : block.size();
            for (std::size_t i = k == b ? from : 0; i < end; ++i)
                release(block[i]);
        }
    }

    // Works out the blocks' first indexes again from block b on.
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
