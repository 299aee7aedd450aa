// The report model that the builder makes: placed columns, widths, alignment, orientation; preparation.
#include <gtest/gtest.h>

#include "grids/reports/report_builder.h"
#include "platform/report/report.h"
#include "tests/grids/reports/report_fixture.h"

namespace {

// Checks the report model directly, with no preview window. MakeReport takes either a dataset or a
// grid's column source, the other being null, and places the columns at once, so most tests
// inspect its bands without preparing anything. DetailColumns reduces the detail band to field,
// position and alignment for comparison. The preparation tests go on to call Prepare, which fills
// the report's page store, and then read that store's texts and the state in which the dataset was
// left.
struct Placed {
    std::string field;
    double leftMM, widthMM;
    TAlignment align;
};

// Keeps the order of the band, which the tests compare with the order of the fields. Printables
// that are not database texts are skipped. Positions come from Size, in millimetres, not from the
// pixel members Left and Width().
std::vector<Placed> DetailColumns(TQuickRep* rep)
{
    std::vector<Placed> out;
    for (TQRPrintable* p : rep->BandOfType(rbDetail)->Printables())
        if (auto* t = dynamic_cast<TQRDBText*>(p))
            out.push_back({t->DataField, t->Size.Left(), t->Size.Width(), t->Alignment});
    return out;
}

TEST(DataSetReport, PlacesFieldsByDisplayWidthAndTurnsLandscapeWhenNeeded)
{
    struct Case {
        const char* name;
        std::vector<FakeDataSet::Column> columns;
        // Entries go by field index, and an empty list changes nothing. A negative entry hides its
        // field.
        std::vector<int> widths;  // display widths to set (0: leave)
        std::vector<std::string> placed;
        TPrinterOrientation orientation;
        std::string leftOut;  // as the notice names them
    };
    // Columns start at 1 and leave 3 between them. In the third case A covers 1 to 81, B 84 to 164
    // and C 167 to 227, too far for portrait. In the fourth C ends at 267 and D would need 270 to
    // 280, which landscape lacks; E is narrower than D but is left out as well, so the printed
    // columns are an unbroken run from the first.
    const std::vector<Case> cases = {
        {"fits portrait", {{"ID", ftInteger, 0}, {"NAME", ftString, 40}, {"D", ftDate, 0}}, {}, {"ID", "NAME", "D"},
         poPortrait, ""},
        {"memo, blob and zero width leave no gap",
         {{"A", ftInteger, 0}, {"M", ftMemo, 0}, {"Z", ftString, 10}, {"B", ftBlob, 0}, {"C", ftString, 10}},
         {0, 0, -1, 0, 0}, {"A", "C"}, poPortrait, ""},
        {"a field past the portrait width turns the page",
         {{"A", ftString, 80}, {"B", ftString, 80}, {"C", ftString, 60}}, {}, {"A", "B", "C"}, poLandscape, ""},
        {"after the first misfit nothing more",
         {{"A", ftString, 90}, {"B", ftString, 90}, {"C", ftString, 80}, {"D", ftString, 10}, {"E", ftString, 5}}, {},
         {"A", "B", "C"}, poLandscape, "2 columns (D, E)"},
        // a long VARCHAR (255 mm of display width at most) turns the page and fits beside a narrow field
        {"a field declared wider than the page", {{"A", ftString, 300}, {"B", ftString, 5}}, {}, {"A", "B"},
         poLandscape, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDataSet d;
        d.columns = c.columns;
        d.Open();
        for (std::size_t i = 0; i < c.widths.size(); ++i)
            if (c.widths[i] < 0)
                d.Fields()[static_cast<int>(i)]->SetDisplayWidth(0);
        // a zero display width falls back to the type's default, so hide the field instead
        for (std::size_t i = 0; i < c.widths.size(); ++i)
            if (c.widths[i] < 0)
                d.Fields()[static_cast<int>(i)]->SetVisible(false);
        // Visibility is read here, when the columns are placed, so the fields have to be adjusted
        // before this call.
        TBuiltReport b = MakeReport(&d, nullptr, "T");
        std::vector<std::string> names;
        for (const Placed& p : DetailColumns(b.Report))
            names.push_back(p.field);
        EXPECT_EQ(names, c.placed);
        EXPECT_EQ(b.Report->Page.Orientation, c.orientation);
        if (c.leftOut.empty())
            EXPECT_EQ(b.Notice, "");
        else
            EXPECT_NE(b.Notice.find(": " + c.leftOut + "."), std::string::npos) << b.Notice;
    }
}

TEST(DataSetReport, ColumnsStartAtOneAndAdvanceByWidthPlusThree)
{
    FakeDataSet d;
    d.columns = {{"ID", ftInteger, 0}, {"NAME", ftString, 20}, {"OK", ftBoolean, 0}};
    d.Open();
    TBuiltReport b = MakeReport(&d, nullptr, "People");
    const auto cols = DetailColumns(b.Report);
    ASSERT_EQ(cols.size(), 3u);
    // Left edges add up as left + width + 3: ID at 1 with width 11 puts NAME at 1 + 11 + 3 = 15,
    // and its 20 put OK at 15 + 20 + 3 = 38.
    EXPECT_NEAR(cols[0].leftMM, 1, 1e-9);
    EXPECT_NEAR(cols[0].widthMM, 11, 1e-9);
    EXPECT_NEAR(cols[1].leftMM, 15, 1e-9);
    EXPECT_NEAR(cols[2].leftMM, 38, 1e-9);
    // With no alignment set by the test, the field type decides: integers right, strings left,
    // booleans centred.
    EXPECT_EQ(cols[0].align, taRightJustify);
    EXPECT_EQ(cols[1].align, taLeftJustify);
    EXPECT_EQ(cols[2].align, taCenter);
    TQRBand* header = b.Report->BandOfType(rbColumnHeader);
    EXPECT_TRUE(header->Frame.DrawBottom);
    EXPECT_EQ(header->EffectiveFont().Font.Style, fsBold);
    EXPECT_EQ(header->EffectiveFont().Font.Color, clMaroon);
    // at(0) throws if the band is empty, and the cast gives null if the first printable is no
    // label, so neither case goes unnoticed.
    auto* title = dynamic_cast<TQRLabel*>(b.Report->BandOfType(rbPageHeader)->Printables().at(0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Caption, "People");
    EXPECT_EQ(title->EffectiveFont().Font.Color, clBlue);
    EXPECT_EQ(title->EffectiveFont().Font.Size, 14);
}

// Hands out exactly the columns a test assigns, including ones without a field, of zero width or
// repeated. The dataset is borrowed and must outlive its use by the report.
class FakeGrid : public TReportColumnSource {
public:
    TDataSet* data = nullptr;
    std::vector<TReportColumn> columns;
    TDataSet* ReportDataSet() const override { return data; }
    std::vector<TReportColumn> ReportColumns() const override { return columns; }
};

TEST(GridReport, PlacesColumnsInPixelsSkipsFieldlessColumnsAndKeepsSymbolFonts)
{
    auto d = PeopleDataSet(3);
    FakeGrid g;
    g.data = d.get();
    // Two of the four are dropped: the one without a field and PRICE with its zero width.
    g.columns = {{d->FieldByName("ID"), "ID", 40, taRightJustify, "Arial"},
                 {nullptr, "GONE", 80, taLeftJustify, "Arial"},
                 {d->FieldByName("NAME"), "NAME", 120, taLeftJustify, "Wingdings"},
                 {d->FieldByName("PRICE"), "PRICE", 0, taLeftJustify, "Arial"}};
    TBuiltReport b = MakeReport(nullptr, &g, "Grid");
    std::vector<TQRDBText*> texts;
    for (TQRPrintable* p : b.Report->BandOfType(rbDetail)->Printables())
        texts.push_back(dynamic_cast<TQRDBText*>(p));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->DataField, "ID");
    EXPECT_DOUBLE_EQ(texts[0]->Left, 1);
    EXPECT_DOUBLE_EQ(texts[0]->Width(), 40);
    EXPECT_EQ(texts[0]->Alignment, taRightJustify);
    EXPECT_TRUE(texts[0]->ParentFont);
    EXPECT_EQ(texts[1]->DataField, "NAME");
    // 1 + 40 + 3 = 44. Had the fieldless column kept its 80 pixels, NAME would start at 127.
    EXPECT_DOUBLE_EQ(texts[1]->Left, 44);
    // A symbol font is kept on the column itself together with its charset, whereas the Arial
    // column above takes the band's font.
    EXPECT_EQ(texts[1]->EffectiveFont().Font.Name, "Wingdings");
    EXPECT_EQ(texts[1]->EffectiveFont().Charset, SYMBOL_CHARSET);
    EXPECT_EQ(b.Report->Page.Orientation, poPortrait);
}

TEST(GridReport, TurnsLandscapeByTheColumnsPixelWidths)
{
    // the wide field has no column; the columns' own pixel widths decide, in the units of the band
    FakeDataSet d;
    d.columns = {{"A", ftInteger, 0}, {"WIDE", ftString, 250}};
    d.Open();
    FakeGrid g;
    g.data = &d;
    // Three such columns end at 1 + 3 * 200 + 2 * 3 = 607 pixels and fit portrait; a fourth ends
    // at 810 and turns the page.
    TReportColumn narrow{d.FieldByName("A"), "A", 200, taLeftJustify, ""};
    g.columns = {narrow, narrow, narrow};
    TBuiltReport portrait = MakeReport(nullptr, &g, "T");
    EXPECT_EQ(portrait.Report->Page.Orientation, poPortrait);
    EXPECT_EQ(portrait.Report->BandOfType(rbDetail)->Printables().size(), 3u);
    // The source is asked again by each MakeReport, so the new list affects only the second
    // report.
    g.columns = {narrow, narrow, narrow, narrow};
    TBuiltReport landscape = MakeReport(nullptr, &g, "T");
    EXPECT_EQ(landscape.Report->Page.Orientation, poLandscape);
    EXPECT_EQ(landscape.Report->BandOfType(rbDetail)->Printables().size(), 4u);
}

TEST(ReportPreparation, FillsPagesWithHeadingsRowsAndPageNumbers)
{
    auto d = PeopleDataSet(150);
    TBuiltReport b = MakeReport(d.get(), nullptr, "People");
    int calls = 0, lastCount = 0;
    // Must be set before Prepare, which calls it while the pages are being made.
    b.Report->QRPrinter()->OnPageAvailable = [&](int n) { ++calls; lastCount = n; };
    b.Report->Prepare();
    TQRPrinter& store = *b.Report->QRPrinter();
    ASSERT_GT(store.PageCount(), 1);
    EXPECT_EQ(calls, store.PageCount() + 1);  // each page, then finished
    EXPECT_EQ(lastCount, store.PageCount());
    EXPECT_EQ(store.Status(), mpFinished);
    int rows = 0;
    for (int p = 1; p <= store.PageCount(); ++p) {
        const auto texts = PageTexts(store, p);
        EXPECT_EQ(texts.front(), "People");
        EXPECT_EQ(texts.back(), "Page: " + std::to_string(p));
        EXPECT_EQ(texts[1], "ID");
        // Five texts are not row values: the title, three headings and the page number. A page of
        // 155 texts therefore holds (155 - 5) / 3 = 50 rows.
        rows += static_cast<int>(texts.size() - 5) / 3;
        // every row lies above the footer
        for (const TQRTextItem& t : store.Page(p)->Texts)
            EXPECT_LE(t.Y + t.H, store.Page(p)->Height);
    }
    EXPECT_EQ(rows, 150);
    // Index 0 is the title and 1 to 3 are the headings, so the first record begins at 4.
    EXPECT_EQ(PageTexts(store, 1)[4], "1");
    EXPECT_EQ(PageTexts(store, 1)[5], "Name 1");
    // Preparation walks the whole dataset, then puts it back on the first record with its controls
    // enabled.
    EXPECT_EQ(d->RecNo(), 1);
    EXPECT_FALSE(d->ControlsDisabled());
}

TEST(ReportPreparation, CancelStopsAfterTheCurrentPage)
{
    auto d = PeopleDataSet(500);
    TBuiltReport b = MakeReport(d.get(), nullptr, "People");
    TQRPrinter& store = *b.Report->QRPrinter();
    // Cancels from inside the notification for page 2, so that page is kept and no third one is
    // begun.
    store.OnPageAvailable = [&](int n) { if (n == 2) store.Cancel(); };
    b.Report->Prepare();
    EXPECT_EQ(store.PageCount(), 2);
    // The controls are enabled again on the cancelled path too, not only after a full run.
    EXPECT_FALSE(d->ControlsDisabled());
}

TEST(ReportPreparation, AReportForgetsADatasetFreedBeforeIt)
{
    auto d = PeopleDataSet(5);
    TBuiltReport b = MakeReport(d.get(), nullptr, "People");
    // Frees the dataset while the report still refers to it; the report must drop its pointer, or
    // Prepare would read freed memory.
    d.reset();
    EXPECT_EQ(b.Report->DataSet(), nullptr);
    b.Report->Prepare();
    // Without a dataset there are no rows, but one page with the title is still made.
    EXPECT_EQ(b.Report->QRPrinter()->PageCount(), 1);
    EXPECT_EQ(PageTexts(*b.Report->QRPrinter(), 1).front(), "People");
}

}  // namespace
