#pragma once
// The grid report builder: a printable listing of a grid's columns or a dataset's fields, with a title,
// column headings, a line per record and page numbers, prepared and shown in the print preview.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/db_types.h"

#include <QObject>
class TDataSet;
class TField;
class TQuickRep;
class TPregledFrm;

// What the builder reads of a grid column.
struct TReportColumn {
    TField* Field = nullptr;     // nullptr: the column shows no field and is left out
    std::string FieldName;
    int Width = 64;              // pixels
    TAlignment Alignment = taLeftJustify;
    std::string FontName;
};

// What the builder reads of a grid: its dataset and its columns in column order.
class TReportColumnSource {
public:
    virtual ~TReportColumnSource() = default;
    virtual TDataSet* ReportDataSet() const = 0;
    virtual std::vector<TReportColumn> ReportColumns() const = 0;
};

class TCustomDBGrid;

// The columns of a data grid, for the builder: each column's field, width (0 for a hidden column),
// alignment and font name; the dataset of the grid's data source.
class TGridReportColumns : public TReportColumnSource {
public:
    explicit TGridReportColumns(TCustomDBGrid& Grid) : grid_(Grid) {}
    TDataSet* ReportDataSet() const override;
    std::vector<TReportColumn> ReportColumns() const override;

private:
    TCustomDBGrid& grid_;
};

// A built report and its never-shown host, which owns the report; Notice names the columns that did not
// fit across the page (empty when all of them did).
struct TBuiltReport {
    std::unique_ptr<QObject> Host;
    TQuickRep* Report = nullptr;
    std::string Notice;
};

// Builds the report without preparing or showing it: from the grid's columns (Grid set) or from the
// dataset's fields (Grid null). Raises the dataset's PartialResult() when its records are not the whole
// result; every function below builds through this one, so it then shows nothing.
TBuiltReport MakeReport(TDataSet* DataSet, const TReportColumnSource* Grid, const std::string& Title);

// Builds the report, opens the program's print preview on it (the preview then owns the report) and
// prepares its pages; the preview stays open when the call returns.
TPregledFrm* BuildReport(TDataSet* DataSet, const TReportColumnSource* Grid, const std::string& Title);
TPregledFrm* BuildGridReport(const TReportColumnSource& Grid, const std::string& Title);
TPregledFrm* BuildGridReport(TCustomDBGrid& Grid, const std::string& Title);
TPregledFrm* BuildDataSetReport(TDataSet* DataSet, const std::string& Title);
// The same report shown in the report engine's own modal preview: returns when that window closes,
// and the report is freed.
void PreviewReportModal(TDataSet* DataSet, const TReportColumnSource* Grid, const std::string& Title);
