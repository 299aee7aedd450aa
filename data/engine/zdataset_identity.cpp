// TZDataset: the records in view listed by bookmark, and the unique key values that find a record again
// once the records have been read anew (its serial, and so its bookmark, is then another record's).
#include <cstring>

#include "data/engine/update_statements.h"
#include "data/engine/zdataset.h"

namespace {

TBookmark BookmarkOf(const char* Record)
{
    // the serial is the bookmark (GetBookmarkData copies the same four bytes)
    TBookmark bookmark(4, '\0');
    std::memcpy(bookmark.data(), Record + 1, 4);
    return bookmark;
}

void AppendLength(std::string& Key, std::size_t Length)
{
    for (int shift = 0; shift < 32; shift += 8)
        Key += static_cast<char>((Length >> shift) & 0xFF);
}

} // namespace

void TZDataset::ForEachVisiblePosition(const std::function<bool(int Position)>& Visit)
{
    if (!IsCursorOpen())
        return;
    const int count = SqlBuffer_->Count();
    for (int position = 0; position < count; ++position) {
        if (FilterActive_)
            position = FindPassingRecord(position, count);
        if (position >= count || !Visit(position))
            return;
    }
}

void TZDataset::ForEachBookmark(const std::function<bool(const TBookmark&)>& Visit)
{
    ForEachVisiblePosition([&](int Position) { return Visit(BookmarkOf(SqlBuffer_->Records(Position))); });
}

void TZDataset::ForEachRecordKey(const std::function<bool(const TBookmark&, const std::string& Key)>& Visit)
{
    // The key of every table of the statement, each its best unique index; a table without one (or a
    // query without tables) leaves every record without identity. Found once: the layout is the same for
    // every record.
    std::vector<int> positions;
    bool identified = !SqlParser_->Tables().empty();
    for (const std::string& table : SqlParser_->Tables()) {
        const TUpdateKey key = FindUpdateKey(*SqlBuffer_, table);
        identified = identified && key.Unique;
        positions.insert(positions.end(), key.Positions.begin(), key.Positions.end());
    }
    std::vector<const TSqlField*> fields;
    if (identified)
        for (int position : positions)
            fields.push_back(SqlBuffer_->SqlFields().Items(position));
    std::string key;
    ForEachVisiblePosition([&](int Position) {
        const char* record = SqlBuffer_->Records(Position);
        key.clear();
        for (const TSqlField* field : fields) {
            // two rows may both hold NULL in a unique column: such a record has no identity
            if (SqlBuffer_->IsFieldNull(field, record)) {
                key.clear();
                break;
            }
            const std::string text = SqlBuffer_->GetFieldText(field, record);
            AppendLength(key, text.size());
            key += text;
        }
        return Visit(BookmarkOf(record), key);
    });
}
