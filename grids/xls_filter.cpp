/*
 * Turns the text grid of each report page into spreadsheet records and writes them to the filter's
 * stream as they are made. CreateStream resets the counters and writes the leading records with an
 * empty size, WritePage passes texts to WriteCell, which tracks the used area, and CloseStream
 * seeks back to fill that area in. The stream must therefore be seekable, and the calls must come
 * in this order. Separately, a count shared by the file records how many TQRExcelFilter objects
 * exist.
 */
#include "grids/xls_filter.h"

namespace {

constexpr std::uint16_t BIFF_BOF = 0x0809, BIFF_DIMENSIONS = 0x0200, BIFF_LABEL = 0x0004, BIFF_EOF = 0x000A;
// The result is 14; it must follow any change to the records written ahead of the size.
constexpr int DimensionsDataOffset = 4 + 6 + 4;  // after BOF and the DIMENSIONS record header

void Put16(std::string& s, unsigned v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

// The result is 10 bytes whatever the values, so the final size overwrites the first one exactly.
// A single cell at row 4, column 2 gives ends of 5 and 3.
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

// A count rather than a flag, so destroying one object leaves Registered true while another
// exists.
int registrations = 0;

}  // namespace

std::string XlsRecord(std::uint16_t Number, const std::string& Data)
{
    std::string r;
    Put16(r, Number);
    Put16(r, static_cast<unsigned>(Data.size()));
    return r + Data;
}

std::string XlsLabel(int Row, int Column, const std::string& Text)
{
    // The length is stored in a single byte below, hence the limit of 255.
    const std::string t = Text.substr(0, 255);
    std::string d;
    Put16(d, static_cast<unsigned>(Row));
    Put16(d, static_cast<unsigned>(Column));
    d.append(3, '\0');
    d += static_cast<char>(t.size());
    return XlsRecord(BIFF_LABEL, d + t);
}

std::string TQRXLSFilter::Description() const { return "Excel file format"; }
std::string TQRXLSFilter::FilterName() const { return "Excel spreadsheet"; }

void TQRXLSFilter::CreateStream()
{
    TQRAbstractExportFilter::CreateStream();
    rowBase_ = rowEnd_ = colEnd_ = 0;
    std::string bof;
    Put16(bof, 0);
    Put16(bof, 0x0010);
    Put16(bof, 0);
    Write(XlsRecord(BIFF_BOF, bof));
    Write(XlsRecord(BIFF_DIMENSIONS, DimensionsData(0, 0)));
}

void TQRXLSFilter::WriteCell(int Kind, int Row, const std::string& Text, int Column)
{
    if (Kind != 3)
        return;
    // BIFF rows and columns are 16-bit: cells beyond the sheet are left out
    if (Row > 0xFFFF || Column > 0xFF)
        return;
    Write(XlsLabel(Row, Column, Text));
    rowEnd_ = std::max(rowEnd_, Row + 1);
    colEnd_ = std::max(colEnd_, Column + 1);
}

void TQRXLSFilter::WritePage()
{
    for (int i = 0; i < LineCount(); ++i)
        for (int j = 0; j < ColumnCount(); ++j) {
            // GridText counts from 1, sheet rows and columns from 0.
            const std::string text = GridText(i + 1, j + 1);
            if (!text.empty())
                WriteCell(3, rowBase_ + i, text, j);
        }
    // Blank lines count too, which keeps the vertical spacing: after a 60-line first page, the
    // second starts at row 60.
    rowBase_ += LineCount();
}

void TQRXLSFilter::CloseStream()
{
    // The end record must be written before the seek, while the stream is still positioned after
    // the last cell.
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
