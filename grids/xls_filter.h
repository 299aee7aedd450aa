#pragma once
// The spreadsheet export filter: the texts of a report's pages as label cells of a minimal BIFF
// worksheet (BOF, DIMENSIONS, LABEL per text, EOF). The pages follow one another down the sheet: a
// page's first line comes after the previous page's last, and DIMENSIONS, rewritten when the file is
// closed, holds one past the last used row and column.
#include <cstdint>
#include <string>

#include "platform/core/component.h"
#include "platform/report/export_filters.h"

class TQRXLSFilter : public TQRAbstractExportFilter {
public:
    using TQRAbstractExportFilter::TQRAbstractExportFilter;
    std::string Description() const override;
    std::string FileExtension() const override { return "XLS"; }
    std::string FilterName() const override;
    bool Streaming() const override { return true; }
    // Writes one cell; only the text kind (3) writes anything. The text is cut to 255 bytes.
    virtual void WriteCell(int Kind, int Row, const std::string& Text, int Column);

protected:
    void CreateStream() override;
    void CloseStream() override;
    void WritePage() override;

private:
    int rowBase_ = 0;   // sheet row of the current page's first line
    int rowEnd_ = 0;    // one past the last used row
    int colEnd_ = 0;    // one past the last used column
};

// While one exists, the spreadsheet filter is among the export filters known by extension.
class TQRExcelFilter : public TComponent {
public:
    explicit TQRExcelFilter(TComponent* owner = nullptr);
    ~TQRExcelFilter() override;
    static bool Registered();
};

// BIFF record helpers (little-endian), exposed for the tests.
std::string XlsRecord(std::uint16_t Number, const std::string& Data);
std::string XlsLabel(int Row, int Column, const std::string& Text);
