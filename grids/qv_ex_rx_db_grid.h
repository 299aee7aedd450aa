#pragma once
// TQvExRxDBGrid: the data grid of the table and query windows. BLOB cells show their bitmap, GIF or JPEG
// picture, decoded once and kept in a bounded cache keyed by the value's content and the cell size; a
// double-click on a memo or BLOB cell opens the popup editor TQvExDBGridCtlsForm. Its settings (fourteen
// display options and the memo editor kind) live under the maker's key "\Software\Norvane\" +
// RegistrySaveName. Its print commands open the program's print preview.
#include <cstdint>
#include <memory>
#include <vector>

#include "grids/ex_rx_db_grid.h"

class TPictureCellCache;

class TQvExRxDBGrid : public TExRxDBGrid {
public:
    explicit TQvExRxDBGrid(QWidget* Parent = nullptr);
    ~TQvExRxDBGrid() override;

    // Writes the settings in their order; nothing when RegistrySaveName is empty.
    void SaveToRegistry() override;
    // Turns the fourteen options off, then reads the settings in their order, each applied at once; a
    // value that is missing or of another kind ends the reading, leaving the rest off.
    void LoadFromRegistry() override;
    // With DisplayPopupEditors on and the grid editable, a memo or BLOB cell opens the popup editor
    // (captioned "Field: " and the field's display label) modally; otherwise the base grid's double-click.
    void DblClick() override;
    // The grid's columns, or its dataset's fields, in the program's print preview (left open).
    void PrintGrid() override;
    void PrintDataSet() override;

    // The decoded pictures of the cells.
    TPictureCellCache& PictureCache() { return *pictureCache_; }
    // The picture a cell of Size shows for the field's value in the active record (a null image when the
    // value is no picture); memo fields are never tested.
    const QImage& CellPicture(TField* Field, QSize Size);

protected:
    void DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State) override;
    bool LoadPicture(TField* Field, QImage& Image) override;

private:
    void DrawPictureCell(const TRect& Rect, TColumn* Column, const QImage& Picture, TGridDrawState State);
    std::unique_ptr<TPictureCellCache> pictureCache_;
    std::vector<std::uint8_t> blobBytes_;  // the value being tested, reused between cells
    TField* testedWithoutPicture_ = nullptr;  // the cell being painted was tested and holds no picture
};
