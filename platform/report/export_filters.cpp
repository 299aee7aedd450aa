/*
 * Turns finished report pages into a file: ExportToFilter walks the pages and hands each text to a
 * filter, whose output is buffered before it reaches the stream. The grid formats collect a page's
 * texts and, at its end, place them in 1-based lines and columns found by clustering their
 * positions. The HTML, plain text and CSV writers then print those cells in line, then column
 * order. Start opens the stream and Finish commits it; output written while none is open is
 * dropped.
 */
#include "platform/report/export_filters.h"

#include <algorithm>

#include "platform/core/display_width.h"

TQRExportFilter::TQRExportFilter(std::string FileName) : fileName_(std::move(FileName)) {}
TQRExportFilter::~TQRExportFilter() = default;

void TQRExportFilter::CreateStream()
{
    pending_.clear();
    stream_ = std::make_unique<TReplaceFileStream>(fileName_);
}

void TQRExportFilter::CloseStream()
{
    // Nearly 64 KiB may still wait in memory, so the flush must come first or the committed file
    // would lack its end.
    Flush();
    if (stream_) stream_->Commit();
    stream_.reset();
}

void TQRExportFilter::Write(std::string_view Bytes)
{
    if (!stream_)
        return;
    pending_ += Bytes;
    if (pending_.size() >= (1 << 16))
        Flush();
}

void TQRExportFilter::Flush()
{
    if (stream_ && !pending_.empty())
        stream_->WriteBuffer(pending_.data(), static_cast<int64_t>(pending_.size()));
    pending_.clear();
}

TStream* TQRExportFilter::Stream()
{
    // Waiting bytes go out first, so whatever the caller writes directly lands after them. The
    // result is null when no stream is open.
    Flush();
    return stream_.get();
}

void TQRExportFilter::Start(const TQRPrinter& Printer)
{
    // Only the address is kept, so the printer must outlive the export.
    printer_ = &Printer;
    CreateStream();
}

void TQRExportFilter::NewPage(const TQRPage&) {}
void TQRExportFilter::TextOut(const TQRTextItem&, const TQRFont&) {}
void TQRExportFilter::EndPage() {}
void TQRExportFilter::Finish() { CloseStream(); }

void ExportToFilter(const TQRPrinter& Printer, TQRExportFilter& Filter)
{
    Filter.Start(Printer);
    for (int n = 1; n <= Printer.PageCount(); ++n) {
        const TQRPage& page = *Printer.Page(n);
        Filter.NewPage(page);
        for (const TQRTextItem& t : page.Texts)
            if (!t.Continued)  // a text that goes on over pages is exported whole where it starts
                Filter.TextOut(t, Printer.Font(t.Font));
        Filter.EndPage();
    }
    Filter.Finish();
}

int Utf8Length(std::string_view s)
{
    int n = 0;
    // Continuation bytes (10xxxxxx) are skipped, so each code point counts once: the two bytes C3
    // A9 give 1.
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// ---------------------------------------------------------------------------------------------------------
namespace {
// Texts whose tops (left edges) lie this close belong to one line (column).
constexpr float LineTolerance = 3.0f;
constexpr float ColumnTolerance = 4.0f;

// The starts of the clusters of sorted values; each value's cluster index (0-based) via `of`.
std::vector<float> Clusters(std::vector<float> v, float tol)
{
    std::sort(v.begin(), v.end());
    std::vector<float> starts;
    // Distance is measured from the cluster's start, not from the previous value, so a chain of
    // close values cannot stretch one cluster: 10, 12, 14 with tolerance 3 give starts 10 and 14.
    for (float x : v)
        if (starts.empty() || x - starts.back() > tol)
            starts.push_back(x);
    return starts;
}

int ClusterOf(const std::vector<float>& starts, float x)
{
    auto it = std::upper_bound(starts.begin(), starts.end(), x);
    return static_cast<int>(it - starts.begin());  // 1-based: the last start not above x
}
}  // namespace

void TQRAbstractExportFilter::NewPage(const TQRPage&)
{
    texts_.clear();
    cells_.clear();
    lineCount_ = columnCount_ = 0;
}

void TQRAbstractExportFilter::TextOut(const TQRTextItem& Item, const TQRFont&) { texts_.push_back(Item); }

void TQRAbstractExportFilter::EndPage()
{
    std::vector<float> ys, xs;
    ys.reserve(texts_.size());
    xs.reserve(texts_.size());
    for (const TQRTextItem& t : texts_) {
        ys.push_back(t.Y);
        xs.push_back(t.X);
    }
    const std::vector<float> lines = Clusters(std::move(ys), LineTolerance), cols = Clusters(std::move(xs), ColumnTolerance);
    lineCount_ = static_cast<int>(lines.size());
    columnCount_ = static_cast<int>(cols.size());
    struct Place {
        int line, column;
        std::size_t text;
    };
    std::vector<Place> places;
    places.reserve(texts_.size());
    for (std::size_t i = 0; i < texts_.size(); ++i)
        places.push_back({ClusterOf(lines, texts_[i].Y + LineTolerance / 2), ClusterOf(cols, texts_[i].X + ColumnTolerance / 2), i});
    // stable: the texts of one place keep the order the page drew them in
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    for (const Place& p : places) {
        const TQRTextItem& t = texts_[p.text];
        // Sorting made texts of one place neighbours, so checking the last cell is enough. The
        // merged cell keeps the span and alignment of its first text.
        if (!cells_.empty() && cells_.back().Line == p.line && cells_.back().Column == p.column) {
            cells_.back().Text += ' ';
            cells_.back().Text += t.Text;
            continue;
        }
        // The right edge, drawn in by the tolerance, decides the last column reached. With columns
        // at 0, 100 and 200, a text at 0 of width 150 spans 2, while width 102 barely overlaps and
        // spans 1.
        const int span = std::max(1, ClusterOf(cols, t.X + t.W - ColumnTolerance) - p.column + 1);
        cells_.push_back({p.line, p.column, span, t.Alignment, t.Text});
    }
    WritePage();
}

// ---------------------------------------------------------------------------------------------------------
namespace {
std::string HtmlEscape(std::string_view s)
{
    std::string o;
    for (char c : s) {
        switch (c) {
        case '&': o += "&amp;"; break;
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '"': o += "&quot;"; break;
        default: o += c;
        }
    }
    return o;
}
}  // namespace

void TQRHTMLDocumentFilter::Start(const TQRPrinter& Printer)
{
    // The base call opens the stream, so it must precede the first Write; Finish likewise writes
    // its closing tags before the base closes it.
    TQRAbstractExportFilter::Start(Printer);
    Write("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    Write(HtmlEscape(Printer.Title));
    Write("</title>\n<style>table{border-collapse:collapse;margin-bottom:2em}"
          "td{padding:1px 6px;font-family:sans-serif;font-size:10pt}"
          ".r{text-align:right}.c{text-align:center}</style>\n</head>\n<body>\n");
}

void TQRHTMLDocumentFilter::WritePage()
{
    Write("<table>\n");
    const auto& cells = Cells();
    std::size_t i = 0;
    for (int line = 1; line <= LineCount(); ++line) {
        Write("<tr>");
        // The next free column of this row. Empty cells fill the gap up to a text's own column,
        // which keeps columns aligned between rows.
        int col = 1;
        for (; i < cells.size() && cells[i].Line == line; ++i) {
            const Cell& c = cells[i];
            if (c.Column < col)  // covered by the span of a text before it
                continue;
            for (; col < c.Column; ++col)
                Write("<td></td>");
            std::string td = "<td";
            if (c.Span > 1)
                td += " colspan=\"" + std::to_string(c.Span) + "\"";
            if (c.Alignment == taRightJustify)
                td += " class=\"r\"";
            else if (c.Alignment == taCenter)
                td += " class=\"c\"";
            Write(td + ">" + HtmlEscape(c.Text) + "</td>");
            col += c.Span;
        }
        Write("</tr>\n");
    }
    Write("</table>\n");
}

void TQRHTMLDocumentFilter::Finish()
{
    Write("</body>\n</html>\n");
    TQRAbstractExportFilter::Finish();
}

// ---------------------------------------------------------------------------------------------------------
void TQRAsciiExportFilter::WritePage()
{
    // The form feed goes before a later page, so none trails the last one.
    if (pages_++ > 0)
        Write("\f");
    const auto& cells = Cells();
    // The extra entry lets start also hold the position past the last column. Spanning texts are
    // left out, or a long heading would widen its first column.
    std::vector<int> width(static_cast<std::size_t>(ColumnCount() + 1), 0);
    for (const Cell& c : cells)
        if (c.Span == 1)
            width[c.Column - 1] = std::max(width[c.Column - 1], DisplayWidth(c.Text));
    std::vector<int> start(width.size(), 0);
    // Two blanks follow each column that has a width; the others take no room. Widths 5, 0, 3 give
    // starts 0, 7, 7, 12 and a total of 10.
    for (std::size_t c = 1; c < width.size(); ++c)
        start[c] = start[c - 1] + width[c - 1] + (width[c - 1] ? 2 : 0);
    const int total = std::max(1, start[static_cast<std::size_t>(ColumnCount())] - 2);
    std::size_t i = 0;
    for (int line = 1; line <= LineCount(); ++line) {
        std::string out;
        int at = 0;  // columns written: a wide character takes two, as a fixed-pitch font shows it
        for (; i < cells.size() && cells[i].Line == line; ++i) {
            const Cell& c = cells[i];
            const int len = DisplayWidth(c.Text);
            const int c0 = start[c.Column - 1];
            // A spanning text is aligned in the room up to the end of its last column. The room is
            // never narrower than the text, so w - len cannot be negative.
            const int w = c.Span > 1 ? std::max(len, (c.Column + c.Span - 1 >= ColumnCount() ? total : start[c.Column - 1 + c.Span] - 2) - c0)
                                     : width[c.Column - 1];
            int pos = c0;
            if (c.Alignment == taRightJustify)
                pos = c0 + w - len;
            else if (c.Alignment == taCenter)
                pos = c0 + (w - len) / 2;
            // A text that overran its column pushes the next one right: with 9 columns written, a
            // text due at 7 starts at 10. This also keeps pos - at from going negative.
            pos = std::max(pos, at + (at ? 1 : 0));
            out.append(static_cast<std::size_t>(pos - at), ' ');
            out += c.Text;
            at = pos + len;
        }
        Write(out + "\n");
    }
}

// ---------------------------------------------------------------------------------------------------------
namespace {
std::string CsvField(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    // The field is wrapped in quotes and each quote inside is doubled, so a"b becomes "a""b".
    std::string o = "\"";
    for (char c : s) {
        if (c == '"')
            o += '"';
        o += c;
    }
    return o + "\"";
}
}  // namespace

void TQRCommaSeparatedFilter::WritePage()
{
    const auto& cells = Cells();
    std::size_t i = 0;
    for (int line = 1; line <= LineCount(); ++line) {
        std::string out;
        for (int col = 1; col <= ColumnCount(); ++col) {
            if (col > 1)
                out += ',';
            // Cells are sorted with one per place, so i advances only on a match. Other columns
            // stay empty, giving every row of a page the same number of fields.
            if (i < cells.size() && cells[i].Line == line && cells[i].Column == col)
                out += CsvField(cells[i++].Text);
        }
        Write(out + "\r\n");
    }
}
