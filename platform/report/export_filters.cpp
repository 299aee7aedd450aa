#include "platform/report/export_filters.h"

#include <algorithm>
#include <cmath>
#include <map>

TQRExportFilter::TQRExportFilter(std::string FileName) : fileName_(std::move(FileName)) {}
TQRExportFilter::~TQRExportFilter() = default;

void TQRExportFilter::CreateStream() { stream_ = std::make_unique<TFileStream>(fileName_, fmCreate); }
void TQRExportFilter::CloseStream() { stream_.reset(); }

void TQRExportFilter::Write(std::string_view Bytes)
{
    if (stream_ && !Bytes.empty())
        stream_->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

void TQRExportFilter::Start(const TQRPrinter& Printer)
{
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
            Filter.TextOut(t, Printer.Font(t.Font));
        Filter.EndPage();
    }
    Filter.Finish();
}

int Utf8Length(std::string_view s)
{
    int n = 0;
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
    entries_.clear();
    lineCount_ = columnCount_ = 0;
}

void TQRAbstractExportFilter::TextOut(const TQRTextItem& Item, const TQRFont&)
{
    entries_.push_back({Item, 0, 0, 1});
}

void TQRAbstractExportFilter::EndPage()
{
    std::vector<float> ys, xs;
    for (const Entry& e : entries_) {
        ys.push_back(e.Item.Y);
        xs.push_back(e.Item.X);
    }
    const std::vector<float> lines = Clusters(ys, LineTolerance), cols = Clusters(xs, ColumnTolerance);
    lineCount_ = static_cast<int>(lines.size());
    columnCount_ = static_cast<int>(cols.size());
    for (Entry& e : entries_) {
        e.Line = ClusterOf(lines, e.Item.Y + LineTolerance / 2);
        e.Column = ClusterOf(cols, e.Item.X + ColumnTolerance / 2);
        e.Span = std::max(1, ClusterOf(cols, e.Item.X + e.Item.W - ColumnTolerance) - e.Column + 1);
    }
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
    });
    WritePage();
}

std::string TQRAbstractExportFilter::GridText(int Line, int Column) const
{
    std::string out;
    for (const Entry& e : entries_)
        if (e.Line == Line && e.Column == Column) {
            if (!out.empty())
                out += ' ';
            out += e.Item.Text;
        }
    return out;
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
    const auto& es = Entries();
    std::size_t i = 0;
    for (int line = 1; line <= LineCount(); ++line) {
        Write("<tr>");
        int col = 1;
        for (; i < es.size() && es[i].Line == line; ++i) {
            const auto& e = es[i];
            if (e.Column < col) {  // a second text in an occupied place joins the cell before
                continue;
            }
            for (; col < e.Column; ++col)
                Write("<td></td>");
            std::string td = "<td";
            if (e.Span > 1)
                td += " colspan=\"" + std::to_string(e.Span) + "\"";
            if (e.Item.Alignment == taRightJustify)
                td += " class=\"r\"";
            else if (e.Item.Alignment == taCenter)
                td += " class=\"c\"";
            Write(td + ">" + HtmlEscape(GridText(e.Line, e.Column)) + "</td>");
            col += e.Span;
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
    if (pages_++ > 0)
        Write("\f");
    const auto& es = Entries();
    std::vector<int> width(static_cast<std::size_t>(ColumnCount() + 1), 0);
    for (const auto& e : es)
        if (e.Span == 1)
            width[e.Column - 1] = std::max(width[e.Column - 1], Utf8Length(GridText(e.Line, e.Column)));
    std::vector<int> start(width.size(), 0);
    for (std::size_t c = 1; c < width.size(); ++c)
        start[c] = start[c - 1] + width[c - 1] + (width[c - 1] ? 2 : 0);
    const int total = std::max(1, start[static_cast<std::size_t>(ColumnCount())] - 2);
    std::size_t i = 0;
    for (int line = 1; line <= LineCount(); ++line) {
        std::string out;
        int at = 0;  // code points written
        for (; i < es.size() && es[i].Line == line; ++i) {
            const auto& e = es[i];
            if (i > 0 && es[i - 1].Line == line && es[i - 1].Column == e.Column)
                continue;
            const std::string text = GridText(e.Line, e.Column);
            const int len = Utf8Length(text);
            const int c0 = start[e.Column - 1];
            const int w = e.Span > 1 ? std::max(len, (e.Column + e.Span - 1 >= ColumnCount() ? total : start[e.Column - 1 + e.Span] - 2) - c0)
                                     : width[e.Column - 1];
            int pos = c0;
            if (e.Item.Alignment == taRightJustify)
                pos = c0 + w - len;
            else if (e.Item.Alignment == taCenter)
                pos = c0 + (w - len) / 2;
            pos = std::max(pos, at + (at ? 1 : 0));
            out.append(static_cast<std::size_t>(pos - at), ' ');
            out += text;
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
    for (int line = 1; line <= LineCount(); ++line) {
        std::string out;
        for (int col = 1; col <= ColumnCount(); ++col) {
            if (col > 1)
                out += ',';
            out += CsvField(GridText(line, col));
        }
        Write(out + "\r\n");
    }
}
