/*
 * Keeps a bounded stack of undo records and the gutter marks of an editor, and tells the editor
 * when they change. Pushing at the limit drops the oldest records, and popping hands back the
 * newest. A mark repaints its rows through its owner, which it reaches only while the owner's mark
 * list still holds it.
 */
#include "editor/undo_list.h"

#include <algorithm>

#include "editor/custom_edit.h"

// ---- TUndoList ----

void TUndoList::Push(UndoRecord record)
{
    if (locked_)
        return;
    // A limit of 0 still keeps the newest record: the list is trimmed before the push.
    while (!records_.empty() && Count() >= maxCount_)
        records_.erase(records_.begin());
    records_.push_back(std::move(record));
    if (owner_)
        owner_->RecordPushed();
}

bool TUndoList::Pop(UndoRecord& record)
{
    if (records_.empty())
        return false;
    record = std::move(records_.back());
    records_.pop_back();
    return true;
}

void TUndoList::SetMaxCount(int n)
{
    // With 5 records and n = 3, 3 < 4 holds and the 2 oldest go. With 4 records nothing goes until
    // the next push. A negative n empties the list.
    if (n < Count() - 1) {
        const int drop = Count() - std::max(n, 0);
        records_.erase(records_.begin(), records_.begin() + drop);
    }
    maxCount_ = n;
}

// ---- TMark ----

TzvCustomEdit* TMark::Owner() const
{
    // Looked up by pointer on each call, so a mark taken out of the list stops repainting the
    // editor without being told.
    if (owner_ && !owner_->Marks().Contains(this))
        return nullptr;
    return owner_;
}

void TMark::InvalidateRow(int line) const
{
    if (TzvCustomEdit* owner = Owner())
        owner->InvalidateGutterLines(line, line);
}

void TMark::SetLine(int line)
{
    if (visible_ && Owner()) {
        if (line_ > 0)
            InvalidateRow(line_);
        InvalidateRow(line);
    }
    line_ = line;
}

void TMark::SetImageIndex(int index)
{
    imageIndex_ = index;
    if (visible_)
        InvalidateRow(line_);
}

void TMark::SetVisible(bool visible)
{
    if (visible != visible_) {
        visible_ = visible;
        InvalidateRow(line_);
    }
}

void TMark::SetInternalImage(bool internal)
{
    internalImage_ = internal;
    if (visible_)
        InvalidateRow(line_);
}

// ---- TMarkList ----

bool TMarkList::Contains(const TMark* mark) const
{
    return std::any_of(marks_.begin(), marks_.end(), [mark](const auto& m) { return m.get() == mark; });
}

TMark* TMarkList::Add(std::unique_ptr<TMark> mark)
{
    marks_.push_back(std::move(mark));
    Changed();
    return marks_.back().get();
}

std::unique_ptr<TMark> TMarkList::Remove(TMark* mark)
{
    const auto at = std::find_if(marks_.begin(), marks_.end(), [mark](const auto& m) { return m.get() == mark; });
    if (at == marks_.end())
        return nullptr;
    // Moved out before the erase, which would otherwise destroy the mark.
    std::unique_ptr<TMark> removed = std::move(*at);
    marks_.erase(at);
    Changed();
    return removed;
}

void TMarkList::MarksOnLine(int line, std::array<TMark*, 16>& marks) const
{
    marks.fill(nullptr);
    std::size_t n = 0;
    for (const auto& mark : marks_) {
        if (mark->Line() == line) {
            marks[n++] = mark.get();
            if (n == marks.size())
                break;
        }
    }
}

void TMarkList::Changed()
{
    if (OnChange)
        OnChange();
}
