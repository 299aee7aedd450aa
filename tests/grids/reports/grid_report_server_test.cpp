// A grid report over a live table of the sandbox server, shown in the print preview.
#include <gtest/gtest.h>

#include <QApplication>

#include "data/components/mysql_database.h"
#include "data/components/mysql_dataset.h"
#include "data/components/mysql_transact.h"
#include "grids/reports/print_preview.h"
#include "grids/reports/report_builder.h"
#include "platform/report/page_store.h"
#include "tests/data/driver/server_fixture.h"

namespace {

// Runs one report from a real MySQL table through to the preview form. The test fills a scratch
// database over a raw connection, opens the table through the data components, and hands it to the
// report builder by way of a small column source. It then checks the stored pages and the
// preview's buttons. The application object is made on first use and shared from then on, and must
// exist before the preview, a widget, is built.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "grid_report_server_test";
    static char* argv[] = {name, nullptr};
    // never destroyed: a QApplication torn down among the static destructors crashes the exit
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A grid showing every field of its dataset in columns 80 pixels wide.
class Columns : public TReportColumnSource {
public:
    // Not owned; set it before the report is built, since ReportColumns dereferences it unchecked.
    TDataSet* data = nullptr;
    TDataSet* ReportDataSet() const override { return data; }
    std::vector<TReportColumn> ReportColumns() const override
    {
        std::vector<TReportColumn> out;
        for (TField* f : data->Fields())
            out.push_back({f, f->FieldName(), 80, f->Alignment, "Tahoma"});
        return out;
    }
};

TEST(GridReportServerTest, PreviewOfALiveTable)
{
    QUORVEX_REQUIRE_SERVER(server);
    App();
    driver_test::ScratchDatabase scratch(server, "report");
    driver_test::RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE `price list` (id INT PRIMARY KEY, article VARCHAR(30), price DECIMAL(10,2), notes TEXT)");
    std::string values;
    // A comma precedes each row but the first; i = 2 appends ,(2,'Article 2',2.75,'long notes').
    for (int i = 1; i <= 150; ++i)
        values += (i > 1 ? "," : "") + std::string("(") + std::to_string(i) + ",'Article " + std::to_string(i) +
                  "'," + std::to_string(i) + ".75,'long notes')";
    raw.Exec("INSERT INTO `price list` VALUES " + values);
    driver_test::ConnectedComponents c(server, scratch.Name());
    TZMySqlTable table;
    table.SetDatabase(&c.database);
    table.SetTransaction(&c.transaction);
    table.SetTableName("price list");
    table.Open();

    Columns grid;
    grid.data = &table;
    TPregledFrm* p = BuildGridReport(grid, "Price list");
    const TQRPrinter& store = *p->QRPregled->QRPrinter();
    ASSERT_EQ(store.PageCount(), 3);
    // the TEXT column is no column of the report
    std::vector<std::string> first;
    for (const TQRTextItem& t : store.Page(1)->Texts)
        first.push_back(t.Text);
    // Title, three headings, then the first record: "1" straight after "price" shows that notes
    // was dropped, though Columns offers it.
    EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 7),
              (std::vector<std::string>{"Price list", "id", "article", "price", "1", "Article 1", "1.75"}));
    EXPECT_EQ(first.back(), "Page: 1");
    p->SpeedButton9Click();
    EXPECT_EQ(p->Panel[2]->text(), "3/3");
    EXPECT_EQ(store.Page(3)->Texts.back().Text, "Page: 3");
    // Sets a known zoom first, so the 90 expected below does not depend on the opening zoom.
    p->Zoom100Click();
    p->SpeedButton2Click();
    EXPECT_EQ(p->QRPregled->Zoom(), 90);
    p->close();
    // Closing only schedules the deletion; this carries it out while grid and table still exist.
    // After it, p and store dangle.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    table.Close();
}

}  // namespace
