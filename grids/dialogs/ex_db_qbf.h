#pragma once
// The query-by-form and sort-by-form commands of the extended grid. They filter or sort a BDE table by
// values typed per field; this system's datasets are no such tables, so on them the commands stop at the
// checks with a warning and change nothing.
#include <string>

class TExRxDBGrid;

enum TQbfMode { qbfQuery, qbfSort };

// The warning that stops the command for this grid ("" when the grid could run the dialog), by the checks
// in their order: fields, a data source, a dataset, a table.
std::string QbfCheck(TExRxDBGrid& Grid);
// Runs the checks and shows the first failure as a warning with an OK button; false when one failed.
bool RunQbf(TExRxDBGrid& Grid, TQbfMode Mode);
