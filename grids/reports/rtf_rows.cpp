// TEkRTF: table rows repeated once per record of the dataset their field markers name.
#include "grids/reports/rtf_run.h"
#include "platform/core/sysutils.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"

namespace {
const char* const CutRowText = "Table row not closed before the end of the template";
}  // namespace

void TEkRTF::Run::TableRow(int MarkerAt)
{
    // capture: from the row start to the end of "\row", then on until the row's braces balance
    const int start = rowStart;
    const int depthAtStart = rowDepth;
    int rowEnd = 0;
    for (int p = Find("\\row", pos); p; p = Find("\\row", p + 4)) {
        if (p + 4 > len || !std::isalpha(At(p + 4))) {
            rowEnd = p + 4;
            break;
        }
    }
    if (!rowEnd)
        throw EBadRtfFormat(CutRowText);  // a row cut by the end of the template is no document
    std::string row = buf.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(rowEnd - start));
    pos = rowEnd;
    int open = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '\\') { ++i; continue; }
        open += row[i] == '{' ? 1 : row[i] == '}' ? -1 : 0;
    }
    while (open > 0) {
        if (End())
            throw EBadRtfFormat(CutRowText);
        const char c = static_cast<char>(At(pos++));
        row += c;
        if (c == '\\' && !End()) {
            row += static_cast<char>(At(pos++));
            continue;
        }
        open += c == '{' ? 1 : c == '}' ? -1 : 0;
    }
    rowStart = 0;

    // items: the variable and field markers of the row text, read by the body's own reader confined to
    // the row, so that the marker that brought the body here is the first one found
    const int after = pos, savedLen = len;
    len = after - 1;
    pos = start;
    std::vector<TEkRowContent> items;
    std::size_t prevEnd = 0;  // in the row text, just after the last item's marker
    while (!End()) {
        if (!DelimiterAhead()) {
            Next();
            continue;
        }
        int at = pos;
        while (!Read(at))
            ++at;
        for (int n = DelimiterLength(); n > 0; --n)
            Next();
        std::string raw;
        if (ReadMarker(raw) == Unterminated)
            continue;  // text, as for the body
        std::string name, codes;
        SplitMarker(raw, name, codes);
        const int result = Classify(name);
        if (result > 0 || result == -1 || result == -2) {
            TEkRowContent item;
            item.MarkerText = "\\\\" + raw + "\\\\";
            item.Before = row.substr(prevEnd, static_cast<std::size_t>(at - start) - prevEnd);
            item.Codes = codes;
            TEkRTF::ParseValueFormat(name, item.Format);
            if (result > 0) {
                item.Kind = TEkRowContent::VariableItem;
                item.Variable = result;
                item.FieldName = std::to_string(result);
            } else {
                item.Colon = result == -2;
                const std::size_t sep = name.find(item.Colon ? ':' : '.');
                const std::string q = name.substr(0, sep);
                item.UpperQualifier = q.size() == 1 && q[0] >= 'A' && q[0] <= 'Z';
                const char letter = LetterOf(q);
                item.Qualifier = letter ? std::string(1, letter) : std::string();
                item.FieldName = name.substr(sep + 1);
            }
            items.push_back(std::move(item));
            prevEnd = static_cast<std::size_t>(pos - start);
        }
    }
    len = savedLen;
    pos = after;
    if (items.empty() || items[0].Before.size() != static_cast<std::size_t>(MarkerAt - start)) {
        // the reader found another first marker than the body did (it should never): the rest of the row
        // goes out once, as it stands, rather than its start twice
        Write(row.substr(static_cast<std::size_t>(MarkerAt - start)));
        return;
    }
    const std::string tail = row.substr(std::min(prevEnd, row.size()));

    // resolve the field items
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const char letter = static_cast<char>('a' + s);
        for (TEkRowContent& it : items)
            if (it.Kind == TEkRowContent::Unresolved && it.Qualifier.size() == 1 && it.Qualifier[0] == letter)
                if (TField* f = sets[s]->FindField(it.FieldName)) {
                    it.Kind = TEkRowContent::FieldItem;
                    it.DataSet = static_cast<int>(s);
                    it.FieldIndex = f->Index();
                }
    }
    for (TEkRowContent& it : items)
        if (it.Kind == TEkRowContent::Unresolved) {
            it.Kind = TEkRowContent::Literal;
            it.LiteralText = it.MarkerText;
        }

    // the dataset the row repeats over
    int repeat = -1;
    for (const TEkRowContent& it : items)
        if (it.Kind == TEkRowContent::FieldItem && !it.Colon && it.UpperQualifier)
            repeat = it.DataSet;
    if (repeat < 0)
        for (const TEkRowContent& it : items)
            if (!it.Colon && it.Qualifier.size() == 1 && SetOfLetter(it.Qualifier[0]) >= 0) {
                repeat = SetOfLetter(it.Qualifier[0]);
                break;
            }

    auto value = [&](TEkRowContent& it) {
        switch (it.Kind) {
        case TEkRowContent::FieldItem:
            WriteField(sets[static_cast<std::size_t>(it.DataSet)]->Fields()[it.FieldIndex], it.Format, it.Codes);
            break;
        case TEkRowContent::VariableItem:
            WriteVariable(it.Variable, it.Format, it.Codes);
            break;
        default:
            Write(it.LiteralText);
        }
    };
    TDataSet* d = repeat >= 0 ? sets[static_cast<std::size_t>(repeat)] : nullptr;
    if (d) {
        // the whole result first: one that cannot be read to its end fails here rather than reporting a part
        d->Last();
        d->First();
        if (d->Eof())
            for (TEkRowContent& it : items)
                if (it.Kind == TEkRowContent::FieldItem && it.DataSet == repeat) {
                    it.Kind = TEkRowContent::Literal;
                    it.LiteralText = " " + BracesKept(it.Codes);
                }
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0)
            Write(items[k].Before);
        value(items[k]);
    }
    Write(tail);
    if (d && !d->Eof())
        for (d->Next(); !d->Eof(); d->Next()) {
            // every copy starts in the groups the row started in, whatever groups the row text closes
            BalanceTo(depthAtStart);
            for (TEkRowContent& it : items) {
                Write(it.Before);
                value(it);
            }
            Write(tail);
        }
}
