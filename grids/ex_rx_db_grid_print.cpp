// TExRxDBGrid: the print commands of the grid's menu.
#include "grids/ex_rx_db_grid.h"

#include "grids/reports/report_builder.h"
#include "platform/db/data_source.h"

namespace {
const char* const DefaultReportTitle = "Data Printout";
}

std::string TExRxDBGrid::ReportTitle() const { return ReportCaption.empty() ? DefaultReportTitle : ReportCaption; }

void TExRxDBGrid::PrintGrid()
{
    // Only the grid's columns are handed over, with a null data set; PrintDataSet does the
    // reverse.
    const TGridReportColumns columns(*this);
    PreviewReportModal(nullptr, &columns, ReportTitle());
}

void TExRxDBGrid::PrintDataSet()
{
    // Without a data source the preview is still called, with both arguments null.
    PreviewReportModal(DataSource() ? DataSource()->DataSet() : nullptr, nullptr, ReportTitle());
}
