/*
 * Turns the collected report pages into a BIFF worksheet, written record by record as the pages
 * arrive. CreateStream first scans all the texts to choose one code page, then writes the header
 * records with an empty size. Each page passes its texts through WriteCell, which converts them,
 * counts what was lost and widens the used range. CloseStream appends the end record and goes back
 * to fill in that range, so the header's layout and DimensionsDataOffset must change together.
 */
#include "grids/reports/xls_filter.h"

#include <algorithm>
#include <unordered_set>

#include "platform/report/page_store.h"

namespace {

constexpr std::uint16_t BIFF_BOF = 0x0809, BIFF_CODEPAGE = 0x0042, BIFF_DIMENSIONS = 0x0200, BIFF_LABEL = 0x0004,
                        BIFF_EOF = 0x000A;
// Adds up to 20: a 4-byte header and 6 data bytes for BOF, 4 and 2 for CODEPAGE, then the 4-byte
// DIMENSIONS header.
constexpr int DimensionsDataOffset = 4 + 6 + 4 + 2 + 4;  // after BOF, CODEPAGE and the DIMENSIONS record header

// The pages a report's texts are tried in: Western first, then Central European (the program's own
// users), Cyrillic, Greek, Turkish, Baltic, Hebrew, Arabic, Vietnamese and Thai.
constexpr int OfferedCodePages[] = {1252, 1250, 1251, 1253, 1254, 1257, 1255, 1256, 1258, 874};

// Writes the low byte first and drops everything above 16 bits, so callers must keep their values
// below 65536.
void Put16(std::string& s, unsigned v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

// Gives 10 bytes whatever the values are, which lets CloseStream overwrite the first version in
// place.
std::string DimensionsData(int rowEnd, int colEnd)
{
    std::string d;
    Put16(d, 0);
    Put16(d, static_cast<unsigned>(rowEnd));
    Put16(d, 0);
    Put16(d, static_cast<unsigned>(colEnd));
    Put16(d, 0);
    return d;
}

int registrations = 0;

}  // namespace

std::string XlsRecord(std::uint16_t Number, const std::string& Data)
{
    std::string r;
    Put16(r, Number);
    Put16(r, static_cast<unsigned>(Data.size()));
    return r + Data;
}

std::string XlsLabel(int Row, int Column, const std::string& Bytes)
{
    // The length below is stored in one byte, so a longer text could not be described.
    const std::string t = Bytes.substr(0, 255);
    std::string d;
    Put16(d, static_cast<unsigned>(Row));
    Put16(d, static_cast<unsigned>(Column));
    // With these three bytes the text starts after 8 bytes of data: "Hi" makes 10 bytes of data
    // and a record of 14.
    d.append(3, '\0');
    d += static_cast<char>(t.size());
    return XlsRecord(BIFF_LABEL, d + t);
}

int ChooseCodePage(const TQRPrinter& Printer)
{
    // the distinct characters beyond ASCII of each text that has any
    std::vector<std::vector<char32_t>> texts;
    std::unordered_set<char32_t> seen;
    for (int n = 1; n <= Printer.PageCount(); ++n)
        for (const TQRTextItem& t : Printer.Page(n)->Texts) {
            if (t.Continued)
                continue;  // exported where it starts
            std::vector<char32_t> chars;
            for (std::size_t i = 0; i < t.Text.size();) {
                // ASCII plays no part in the choice, so it is passed over without decoding.
                if (static_cast<unsigned char>(t.Text[i]) < 0x80) {
                    ++i;
                    continue;
                }
                bool ok = true;
                const char32_t c = DecodeUtf8(t.Text, i, ok);
                if (ok && std::find(chars.begin(), chars.end(), c) == chars.end())
                    chars.push_back(c);
            }
            if (!chars.empty()) {
                seen.insert(chars.begin(), chars.end());
                texts.push_back(std::move(chars));
            }
        }
    if (texts.empty())
        return OfferedCodePages[0];
    // the first page that holds everything; else the one that changes the fewest texts
    int best = OfferedCodePages[0];
    // One more than can be reached, so the first page tried is always accepted.
    std::size_t fewest = texts.size() + 1;
    for (int number : OfferedCodePages) {
        const TCodePage page(number);
        // Each distinct character is looked up once per page; the texts are then checked against
        // this set alone.
        std::unordered_set<char32_t> lacking;
        for (char32_t c : seen)
            if (page.BytesOf(c).empty())
                lacking.insert(c);
        const auto changed = static_cast<std::size_t>(std::count_if(texts.begin(), texts.end(), [&](const auto& chars) {
            return std::any_of(chars.begin(), chars.end(), [&](char32_t c) { return lacking.count(c) > 0; });
        }));
        // The strict comparison keeps the earlier page on a tie. With two Greek texts and one
        // Cyrillic, 1252 and 1250 change three, 1251 two and 1253 one, so 1253 wins.
        if (changed < fewest) {
            best = number;
            fewest = changed;
        }
        if (changed == 0)
            break;
    }
    return best;
}

TQRXLSFilter::~TQRXLSFilter() = default;

std::string TQRXLSFilter::Description() const { return "Excel file format"; }
std::string TQRXLSFilter::FilterName() const { return "Excel spreadsheet"; }
int TQRXLSFilter::CodePage() const { return codePage_ ? codePage_->Number() : OfferedCodePages[0]; }

void TQRXLSFilter::CreateStream()
{
    TQRAbstractExportFilter::CreateStream();
    codePage_ = std::make_unique<TCodePage>(ChooseCodePage(*Printer()));
    // Resets the counters so that a second export with the same filter starts from zero.
    rowBase_ = rowEnd_ = colEnd_ = leftOut_ = changed_ = cut_ = 0;
    std::string bof, codePage;
    Put16(bof, 0);
    Put16(bof, 0x0010);
    Put16(bof, 0);
    Put16(codePage, static_cast<unsigned>(codePage_->Number()));
    Write(XlsRecord(BIFF_BOF, bof));
    Write(XlsRecord(BIFF_CODEPAGE, codePage));
    Write(XlsRecord(BIFF_DIMENSIONS, DimensionsData(0, 0)));
}

void TQRXLSFilter::WriteCell(int Kind, int Row, const std::string& Text, int Column)
{
    if (Kind != 3)
        return;
    if (Row >= MaxRows || Column >= MaxColumns) {
        ++leftOut_;
        return;
    }
    // the cut at the label's 255 bytes never splits a character, nor a letter from its mark
    int replaced = 0;
    bool cut = false;
    Write(XlsLabel(Row, Column, codePage_->FromUtf8(Text, '?', 255, &replaced, &cut)));
    if (replaced > 0)
        ++changed_;
    if (cut)
        ++cut_;
    rowEnd_ = std::max(rowEnd_, Row + 1);
    colEnd_ = std::max(colEnd_, Column + 1);
}

void TQRXLSFilter::WritePage()
{
    for (const Cell& c : Cells())
        if (!c.Text.empty())
            WriteCell(3, rowBase_ + c.Line - 1, c.Text, c.Column - 1);
    rowBase_ += LineCount();
}

void TQRXLSFilter::CloseStream()
{
    // The end record must go out before the seek, while the position is still at the end of the
    // file.
    Write(XlsRecord(BIFF_EOF, {}));
    if (TStream* s = Stream()) {
        const std::string d = DimensionsData(rowEnd_, colEnd_);
        s->Seek(DimensionsDataOffset, soBeginning);
        s->WriteBuffer(d.data(), static_cast<int64_t>(d.size()));
    }
    TQRAbstractExportFilter::CloseStream();
}

TQRExcelFilter::TQRExcelFilter(TComponent* owner) : TComponent(owner) { ++registrations; }
TQRExcelFilter::~TQRExcelFilter() { --registrations; }
bool TQRExcelFilter::Registered() { return registrations > 0; }
