/*
 * Builds a text grid on QTableWidget, whose cells start without items. Resizing, changing the
 * fixed counts and writing text go through styleCell, which creates a missing item and sets its
 * look. Callers give column then row, while Qt's item calls take row then column.
 */
#include "platform/ui/string_grid.h"

#include "platform/ui/qt_text.h"

#include <QHeaderView>

TStringGrid::TStringGrid(QWidget* Parent) : QTableWidget(5, 5, Parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Cells show what fits and clip the rest, as a plain grid does.
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    SetDefaultRowHeight(24);
}

void TStringGrid::SetColCount(int Value)
{
    const int old = columnCount();
    setColumnCount(std::max(0, Value));
    // Only added columns need styling: 5 to 7 styles columns 5 and 6, and shrinking styles none.
    for (int c = old; c < columnCount(); ++c)
        for (int r = 0; r < rowCount(); ++r) styleCell(c, r);
}

void TStringGrid::SetRowCount(int Value)
{
    const int old = rowCount();
    setRowCount(std::max(0, Value));
    for (int r = old; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c) styleCell(c, r);
}

void TStringGrid::SetFixedCols(int Value)
{
    fixedCols_ = Value;
    // A new count can turn cells fixed or plain, so the whole grid is restyled.
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c) styleCell(c, r);
}

void TStringGrid::SetFixedRows(int Value)
{
    fixedRows_ = Value;
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c) styleCell(c, r);
}

void TStringGrid::SetDefaultRowHeight(int Height)
{
    // The header's own minimum could otherwise keep rows taller than Height.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(Height);
}

std::string TStringGrid::Cells(int Col, int Row) const
{
    const QTableWidgetItem* i = item(Row, Col);
    return i ? StdStr(i->text()) : std::string();
}

void TStringGrid::SetCells(int Col, int Row, const std::string& Text)
{
    if (Col < 0 || Row < 0 || Col >= columnCount() || Row >= rowCount()) return;
    // Makes sure the item exists before it is dereferenced.
    styleCell(Col, Row);
    item(Row, Col)->setText(QStr(Text));
}

void TStringGrid::styleCell(int Col, int Row)
{
    QTableWidgetItem* i = item(Row, Col);
    if (!i) {
        i = new QTableWidgetItem;
        setItem(Row, Col, i);
    }
    // With both counts 1, column 0 row 3 is fixed, column 1 row 1 is not.
    const bool fixed = Col < fixedCols_ || Row < fixedRows_;
    i->setFlags(fixed ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    i->setBackground(fixed ? palette().button() : palette().base());
}
