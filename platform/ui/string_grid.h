#pragma once
// TStringGrid: a grid of text cells addressed as Cells(column, row), with fixed (title) rows and columns
// painted as buttons, column widths and a default row height. The cell texts live in the grid; resizing
// keeps the texts of the cells that remain.
#include <QTableWidget>

#include <string>

class TStringGrid : public QTableWidget {
public:
    explicit TStringGrid(QWidget* Parent = nullptr);

    int ColCount() const { return columnCount(); }
    int RowCount() const { return rowCount(); }
    void SetColCount(int Value);
    void SetRowCount(int Value);
    int FixedCols() const { return fixedCols_; }
    int FixedRows() const { return fixedRows_; }
    void SetFixedCols(int Value);
    void SetFixedRows(int Value);
    void SetColWidths(int Col, int Width) { setColumnWidth(Col, Width); }
    void SetDefaultRowHeight(int Height);
    // "" for a cell outside the grid or never written.
    std::string Cells(int Col, int Row) const;
    // A cell outside the grid is ignored.
    void SetCells(int Col, int Row, const std::string& Text);

private:
    void styleCell(int Col, int Row);
    int fixedCols_ = 1;
    int fixedRows_ = 1;
};
