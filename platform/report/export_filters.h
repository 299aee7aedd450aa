#pragma once
// Export filters: a prepared page store written to a file. The abstract text filter snaps each page's
// texts to a grid of lines (distinct tops) and columns (distinct left edges); the HTML, text and CSV
// filters write that grid in their standard forms:
//   HTML  an HTML5 document in UTF-8, one <table> per page, one <tr> per line; a text that spans
//         several columns (a title, a page number) is one cell with colspan
//   text  UTF-8, LF line ends, columns padded to their widest text on the page (in the columns of a
//         fixed-pitch font: a wide character takes two) and separated by two spaces, right-aligned texts right-aligned, spanning texts across the table; pages separated by FF
//   CSV   RFC 4180: UTF-8, CRLF, comma separators, quotes doubled inside quoted fields, one record per
//         line and one field per column of the grid
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/replace_file_stream.h"
#include "platform/core/streams.h"
#include "platform/report/page_store.h"

class TQRExportFilter {
public:
    explicit TQRExportFilter(std::string FileName);
    virtual ~TQRExportFilter();
    virtual std::string Description() const = 0;
    virtual std::string FileExtension() const = 0;
    virtual std::string FilterName() const = 0;
    virtual bool Streaming() const { return true; }

    // The export steps, in order: Start once, then per page NewPage, TextOut for each text and EndPage,
    // then Finish.
    virtual void Start(const TQRPrinter& Printer);
    virtual void NewPage(const TQRPage& Page);
    virtual void TextOut(const TQRTextItem& Item, const TQRFont& Font);
    virtual void EndPage();
    virtual void Finish();
    const std::string& FileName() const { return fileName_; }

protected:
    // Starts the file / puts it in place of an older one, after the last bytes written. Until CloseStream
    // an older file of the name stays as it was: a failed export (a full disk) leaves it, and no part of
    // the new one; the error names the file ("Cannot write <path>: <reason>").
    virtual void CreateStream();
    virtual void CloseStream();
    // Writes through a buffer: a file write per 64 KB, not per line or cell.
    void Write(std::string_view Bytes);
    // The file, with every byte written so far in it (nullptr before CreateStream).
    TStream* Stream();
    const TQRPrinter* Printer() const { return printer_; }

private:
    void Flush();
    std::string fileName_;
    std::unique_ptr<TReplaceFileStream> stream_;
    std::string pending_;
    const TQRPrinter* printer_ = nullptr;
};

// Runs every page of the store through the filter.
void ExportToFilter(const TQRPrinter& Printer, TQRExportFilter& Filter);

// The grid of one page's texts, by line and column (both counted from 1).
class TQRAbstractExportFilter : public TQRExportFilter {
public:
    using TQRExportFilter::TQRExportFilter;
    void NewPage(const TQRPage& Page) override;
    void TextOut(const TQRTextItem& Item, const TQRFont& Font) override;
    void EndPage() override;

    // One grid place that holds text: the texts snapped to it joined by a space, in the order the page
    // drew them, with the first one's span (the columns its rectangle covers) and alignment.
    struct Cell {
        int Line = 0, Column = 0;
        int Span = 1;
        TAlignment Alignment = taLeftJustify;
        std::string Text;
    };
    int LineCount() const { return lineCount_; }
    int ColumnCount() const { return columnCount_; }
    // The page's filled places in line and column order: writers walk them once.
    const std::vector<Cell>& Cells() const { return cells_; }

protected:
    // Writes the snapped page.
    virtual void WritePage() = 0;

private:
    std::vector<TQRTextItem> texts_;
    std::vector<Cell> cells_;
    int lineCount_ = 0, columnCount_ = 0;
};

class TQRHTMLDocumentFilter : public TQRAbstractExportFilter {
public:
    using TQRAbstractExportFilter::TQRAbstractExportFilter;
    std::string Description() const override { return "HTML document"; }
    std::string FileExtension() const override { return "HTM"; }
    std::string FilterName() const override { return "HTML"; }
    void Start(const TQRPrinter& Printer) override;
    void Finish() override;

protected:
    void WritePage() override;
};

class TQRAsciiExportFilter : public TQRAbstractExportFilter {
public:
    using TQRAbstractExportFilter::TQRAbstractExportFilter;
    std::string Description() const override { return "Text file"; }
    std::string FileExtension() const override { return "TXT"; }
    std::string FilterName() const override { return "Text"; }

protected:
    void WritePage() override;

private:
    int pages_ = 0;
};

class TQRCommaSeparatedFilter : public TQRAbstractExportFilter {
public:
    using TQRAbstractExportFilter::TQRAbstractExportFilter;
    std::string Description() const override { return "Comma separated values"; }
    std::string FileExtension() const override { return "CSV"; }
    std::string FilterName() const override { return "CSV"; }

protected:
    void WritePage() override;
};

// Code points of a UTF-8 text (for column widths).
int Utf8Length(std::string_view s);
