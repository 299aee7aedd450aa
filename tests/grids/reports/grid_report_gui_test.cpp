// The grid report over a real data grid: its columns, widths, fonts and a column without a field.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include "grids/print_preview.h"
#include "grids/report_builder.h"
#include "platform/db/data_source.h"
#include "platform/report/page_store.h"
#include "platform/report/report.h"
#include "platform/ui/db_grid.h"
#include "tests/grids/reports/report_fixture.h"

namespace {

TEST(GridReportOfADataGrid, ReadsTheGridsColumns)
{
    auto d = PeopleDataSet(10);
    TDataSource source;
    source.SetDataSet(d.get());
    TDBGrid grid;
    grid.SetDataSource(&source);
    grid.resize(500, 300);
    TColumn* name = grid.Columns().Add();
    name->SetFieldName("NAME");
    name->SetWidth(150);
    TColumn* gone = grid.Columns().Add();
    gone->SetFieldName("NO_SUCH_FIELD");
    TColumn* id = grid.Columns().Add();
    id->SetFieldName("ID");
    id->SetWidth(40);
    id->Font.Name = "Wingdings";
    TColumn* hidden = grid.Columns().Add();
    hidden->SetFieldName("PRICE");
    hidden->SetVisible(false);

    const TGridReportColumns columns(grid);
    EXPECT_EQ(columns.ReportDataSet(), d.get());
    TBuiltReport b = MakeReport(nullptr, &columns, "Data Printout");
    std::vector<std::pair<std::string, double>> placed;
    for (TQRPrintable* p : b.Report->BandOfType(rbDetail)->Printables()) {
        auto* t = dynamic_cast<TQRDBText*>(p);
        placed.emplace_back(t->DataField, t->Left);
    }
    EXPECT_EQ(placed, (std::vector<std::pair<std::string, double>>{{"NAME", 1}, {"ID", 154}}));
    EXPECT_EQ(b.Report->BandOfType(rbDetail)->Printables()[1]->EffectiveFont().Charset, SYMBOL_CHARSET);

    QPointer<TPregledFrm> p = BuildGridReport(grid, "Data Printout");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->QRPregled->QRPrinter()->PageCount(), 1);
    p->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(p);
}

}  // namespace
