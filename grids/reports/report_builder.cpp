#include "grids/reports/report_builder.h"

#include <QObject>

#include <algorithm>

#include "grids/reports/print_preview.h"
#include "platform/core/sysutils.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/report/report.h"
#include "platform/ui/db_grid.h"

namespace {

// The report's host: a plain object that owns the report for its whole life.
class TReportHost : public QObject {
public:
    std::unique_ptr<TQuickRep> Report = std::make_unique<TQuickRep>();
};

bool NeverPlaced(TFieldType t)
{
    switch (t) {
    case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo:
        return true;
    default:
        return false;
    }
}

TAlignment AlignmentForType(TFieldType t)
{
    switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftBytes:
    case ftAutoInc:
        return taRightJustify;
    case ftBoolean: case ftDate: case ftTime: case ftDateTime:
        return taCenter;
    default:
        return taLeftJustify;
    }
}

// A column is as wide as its field's display width (dataset report) or its grid column (grid report); a
// title or a value wider than that wraps in its band, which grows with it. Two bounds hold it: no column is
// narrower than a full-width character and the space beside it, so that every character of a value can be
// read (a CHAR(1) field is a millimetre wide); and none is wider than the page's band from the first
// column's left edge, so that a field wider than the page still prints, as the report's first column.
constexpr double FirstColumnLeft = 1;
constexpr double ColumnGap = 3;  // between columns, in the report's unit: millimetres or pixels

// The em of the font in report pixels: the width of a full-width character (Han, kana, Hangul).
double FullWidthPixels(const TQRFont& f) { return f.Font.Size * 96.0 / 72; }

const char* const ColumnsLeftOutText = "Not printed, as they did not fit across the page: %s (%s).";
const char* const NarrowGridColumnsText = " Narrow the grid's columns to print more of them.";
const char* const NarrowForDataSetText =
    " Print Grid prints the columns as wide as the grid shows them: narrow them there to print more.";

TQRFont Styled(TQRFont f, int style, TColor color, int size = 0)
{
    f.Font.Style = style;
    f.Font.Color = color;
    if (size)
        f.Font.Size = size;
    return f;
}

}  // namespace

TBuiltReport MakeReport(TDataSet* DataSet, const TReportColumnSource* Grid, const std::string& Title)
{
    if (Grid)
        DataSet = Grid->ReportDataSet();
    // A listing of the records read as if they were all is what a report must never be: records whose
    // reading was stopped or broke off are refused here, before any preview, page or file exists.
    if (DataSet && DataSet->Active())
        DataSet->RequireWholeResult();
    auto host = std::make_unique<TReportHost>();
    TQuickRep* rep = host->Report.get();
    rep->Font.Font.Name = "Tahoma";
    rep->Font.Font.Size = 8;
    rep->Font.Font.Color = clBlack;
    rep->Font.Charset = ANSI_CHARSET;
    rep->ReportTitle = Title;
    rep->SetDataSet(DataSet);

    auto* detail = new TQRBand(rep);
    detail->BandType = rbDetail;
    detail->Size.SetHeight(4);
    auto* columnHeader = new TQRBand(rep);
    columnHeader->BandType = rbColumnHeader;
    columnHeader->Frame.DrawBottom = true;
    columnHeader->Size.SetHeight(5);
    columnHeader->SetFont(Styled(rep->Font, fsBold, clMaroon));
    auto* pageHeader = new TQRBand(rep);
    pageHeader->BandType = rbPageHeader;
    pageHeader->Frame.DrawBottom = pageHeader->Frame.DrawTop = true;
    pageHeader->Size.SetHeight(8);
    auto* pageFooter = new TQRBand(rep);
    pageFooter->BandType = rbPageFooter;
    pageFooter->Size.SetHeight(6);

    // A field that needs more room than the portrait page turns the page for the whole report.
    auto landscapeTest = [&](double x, double widthMM) {
        if (x + widthMM > pageHeader->Size.Width() && rep->Page.Orientation == poPortrait)
            rep->Page.Orientation = poLandscape;
    };
    auto place = [&](TQRPrintable* p, double left, double top, double width, bool mm) {
        if (mm) {
            p->Size.SetLeft(left);
            p->Size.SetTop(top);
            p->Size.SetWidth(width);
        } else {
            p->Left = left;
            p->Top = top;
            p->SetWidth(width);
        }
        p->AutoSize = false;
    };

    // Columns go from left to right while they fit across the page; the rest are named to the user.
    double x = FirstColumnLeft;
    std::vector<std::string> leftOut;
    if (!Grid && DataSet) {
        const double narrowest = FullWidthPixels(rep->Font) / ReportPixelsPerMM + ColumnGap;
        for (TField* f : DataSet->Fields()) {
            if (f->DisplayWidth() == 0 || !f->Visible() || NeverPlaced(f->DataType()))
                continue;
            double width = std::max<double>(f->DisplayWidth(), narrowest);
            if (leftOut.empty()) {
                landscapeTest(x, width);
                width = std::min(width, pageHeader->Size.Width() - FirstColumnLeft);
            }
            if (!leftOut.empty() || x + width > pageHeader->Size.Width()) {
                leftOut.push_back(f->DisplayLabel());
                continue;
            }
            auto* text = new TQRDBText(detail);
            place(text, x, 0, width, true);
            text->SetDataSet(DataSet);
            text->DataField = f->FieldName();
            text->Alignment = AlignmentForType(f->DataType());
            text->AutoStretch = true;
            auto* heading = new TQRLabel(columnHeader);
            place(heading, x, 0, width, true);
            heading->Caption = f->DisplayLabel();
            heading->Alignment = AlignmentForType(f->DataType());
            heading->AutoStretch = true;
            x += width + ColumnGap;
        }
    } else if (Grid) {
        const double narrowest = FullWidthPixels(rep->Font) + ColumnGap;
        for (const TReportColumn& c : Grid->ReportColumns()) {
            // a column without a field has nothing to print
            if (c.Width == 0 || !c.Field || NeverPlaced(c.Field->DataType()))
                continue;
            double width = std::max<double>(c.Width, narrowest);
            if (leftOut.empty()) {
                // measured in pixels like the stop test below: the column's own width against the band's
                if (x + width > pageHeader->Width() && rep->Page.Orientation == poPortrait)
                    rep->Page.Orientation = poLandscape;
                width = std::min(width, pageHeader->Width() - FirstColumnLeft);
            }
            if (!leftOut.empty() || x + width > pageHeader->Width()) {
                leftOut.push_back(c.Field->DisplayLabel());
                continue;
            }
            auto* text = new TQRDBText(detail);
            place(text, x, 1, width, false);
            text->SetDataSet(DataSet);
            text->DataField = c.FieldName;
            text->Alignment = c.Alignment;
            text->AutoStretch = true;
            if (c.FontName == "Wingdings" || c.FontName == "Symbol") {
                TQRFont font = rep->Font;
                font.Font.Name = c.FontName;
                font.Charset = SYMBOL_CHARSET;
                text->SetFont(font);
            }
            // a title wider than its column wraps like the values, and the heading band grows with it
            auto* heading = new TQRLabel(columnHeader);
            place(heading, x, 1, width, false);
            heading->Caption = c.Field->DisplayLabel();
            heading->Alignment = taCenter;
            heading->AutoStretch = true;
            x += width + ColumnGap;
        }
    }
    std::string notice;
    if (!leftOut.empty()) {
        std::string names;
        for (const std::string& n : leftOut)
            names += (names.empty() ? "" : ", ") + n;
        const std::string count = std::to_string(leftOut.size()) + (leftOut.size() == 1 ? " column" : " columns");
        notice = Format(ColumnsLeftOutText, count, names) + (Grid ? NarrowGridColumnsText : NarrowForDataSetText);
    }

    auto* title = new TQRLabel(pageHeader);
    title->Left = 0;
    title->SetWidth(pageHeader->Width());
    title->Size.SetTop(1);
    title->Height = 24;
    title->Caption = Title;
    title->SetFont(Styled(rep->Font, fsBold, clBlue, 14));
    title->Alignment = taCenter;
    title->AutoSize = false;
    title->AutoStretch = true;
    auto* pageNumber = new TQRSysData(pageFooter);
    pageNumber->Left = 0;
    pageNumber->Top = 0;
    pageNumber->SetWidth(pageFooter->Width());
    pageNumber->Data = qrsPageNumber;
    pageNumber->Text = "Page: ";
    pageNumber->Alignment = taCenter;
    pageNumber->AutoSize = false;
    return {std::move(host), rep, std::move(notice)};
}

TPregledFrm* BuildReport(TDataSet* DataSet, const TReportColumnSource* Grid, const std::string& Title)
{
    TBuiltReport built = MakeReport(DataSet, Grid, Title);
    auto* preview = new TPregledFrm();
    preview->SetReport(built.Report);
    preview->AdoptReportHost(std::move(built.Host));
    preview->ShowNotice(built.Notice);
    preview->raise();
    preview->show();
    preview->raise();
    preview->Generate();
    return preview;
}

void PreviewReportModal(TDataSet* DataSet, const TReportColumnSource* Grid, const std::string& Title)
{
    MakeReport(DataSet, Grid, Title).Report->Preview();
}

TPregledFrm* BuildGridReport(const TReportColumnSource& Grid, const std::string& Title)
{
    return BuildReport(nullptr, &Grid, Title);
}

TPregledFrm* BuildDataSetReport(TDataSet* DataSet, const std::string& Title)
{
    return BuildReport(DataSet, nullptr, Title);
}

TDataSet* TGridReportColumns::ReportDataSet() const
{
    return grid_.DataSource() ? grid_.DataSource()->DataSet() : nullptr;
}

std::vector<TReportColumn> TGridReportColumns::ReportColumns() const
{
    std::vector<TReportColumn> out;
    for (const auto& c : grid_.Columns())
        out.push_back({c->Field(), c->FieldName(), c->Visible() ? c->Width() : 0, c->Alignment(), c->Font.Name});
    return out;
}

TPregledFrm* BuildGridReport(TCustomDBGrid& Grid, const std::string& Title)
{
    const TGridReportColumns columns(Grid);
    return BuildReport(nullptr, &columns, Title);
}
