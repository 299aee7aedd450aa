// The query-by-form and sort-by-form commands: their checks and warnings.
#include "grids/dialogs/ex_db_qbf.h"

#include "grids/ex_rx_db_grid.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/ui/dialogs.h"

namespace {
const char* const kNoFields = "QBF called for a DbGrid without any Fields";
const char* const kNoDataSource = "QBF called for a DbGrid without a DataSource";
const char* const kNoDataSet = "QBF called for a DbGrid with a DataSource without a DataSet";
const char* const kNoTable = "QBF called for a DbGrid with a DataSource that is not a Table";
}  // namespace

std::string QbfCheck(TExRxDBGrid& Grid)
{
    bool fields = false;
    for (const auto& column : Grid.Columns())
        fields = fields || column->Field();
    if (!fields)
        return kNoFields;
    if (!Grid.DataSource())
        return kNoDataSource;
    if (!Grid.DataSource()->DataSet())
        return kNoDataSet;
    // Only the class library's BDE table takes an index and a range by field values; none of this
    // system's datasets is one.
    return kNoTable;
}

bool RunQbf(TExRxDBGrid& Grid, TQbfMode Mode)
{
    (void)Mode;  // both modes share the checks, and the checks always stop them here
    const std::string warning = QbfCheck(Grid);
    if (warning.empty())
        return true;
    Dialogs().MessageDlg(warning, mtWarning, mbOK);
    return false;
}
