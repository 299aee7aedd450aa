#pragma once
// The spreadsheet export filter: the texts of a report's pages as label cells of a minimal BIFF
// worksheet (BOF, CODEPAGE, DIMENSIONS, LABEL per text, EOF). The pages follow one another down the
// sheet: a page's first line comes after the previous page's last, and DIMENSIONS, rewritten when the
// file is closed, holds one past the last used row and column. The labels are single-byte texts in the
// Windows code page that CODEPAGE names: the first of the usual pages that holds every character of
// the report, else the one that changes the fewest texts, with "?" for what it lacks.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/code_page.h"
#include "platform/core/component.h"
#include "platform/report/export_filters.h"

class TQRXLSFilter : public TQRAbstractExportFilter {
public:
    using TQRAbstractExportFilter::TQRAbstractExportFilter;
    ~TQRXLSFilter() override;
    std::string Description() const override;
    std::string FileExtension() const override { return "XLS"; }
    std::string FilterName() const override;
    bool Streaming() const override { return true; }
    // Writes one cell of UTF-8 text; only the text kind (3) writes anything. The text is converted to
    // the code page (a character it lacks becomes "?", and the text is counted as changed) and cut to the
    // label's 255 bytes (and counted as cut); a cell past the sheet's last row or column is left out and
    // counted.
    virtual void WriteCell(int Kind, int Row, const std::string& Text, int Column);
    // The Windows code page of the labels.
    int CodePage() const;
    // Texts that lay past the sheet's last row or column and were not written.
    int CellsLeftOut() const { return leftOut_; }
    // Texts written with "?" for characters the code page lacks.
    int TextsChanged() const { return changed_; }
    // Texts longer than a label holds, written cut to its 255 bytes.
    int TextsCut() const { return cut_; }

    // The sheet's size in this worksheet format (that of Excel 2 to 95); its readers refuse a whole file
    // with a cell beyond it.
    static constexpr int MaxRows = 16384, MaxColumns = 256;

protected:
    // Creates the file with the code page chosen from every text of the store.
    void CreateStream() override;
    void CloseStream() override;
    void WritePage() override;

private:
    std::unique_ptr<TCodePage> codePage_;
    int rowBase_ = 0;   // sheet row of the current page's first line
    int rowEnd_ = 0;    // one past the last used row
    int colEnd_ = 0;    // one past the last used column
    int leftOut_ = 0;
    int changed_ = 0;
    int cut_ = 0;
};

// While one exists, the spreadsheet filter is among the export filters known by extension.
class TQRExcelFilter : public TComponent {
public:
    explicit TQRExcelFilter(TComponent* owner = nullptr);
    ~TQRExcelFilter() override;
    static bool Registered();
};

// The first of the Windows code pages in the order offered that holds every character of every text
// of the store; when none does, the first of those that change the fewest texts.
int ChooseCodePage(const TQRPrinter& Printer);

// BIFF record helpers (little-endian), exposed for the tests. A label's text is the code page's bytes,
// cut to 255.
std::string XlsRecord(std::uint16_t Number, const std::string& Data);
std::string XlsLabel(int Row, int Column, const std::string& Bytes);
