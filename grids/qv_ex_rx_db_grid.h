#pragma once
// TQvExRxDBGrid: the data grid of the table and query windows. Its settings (fourteen display options
// and the memo editor kind) live under the maker's key "\Software\Norvane\" + RegistrySaveName.
#include "grids/ex_rx_db_grid.h"

class TQvExRxDBGrid : public TExRxDBGrid {
public:
    explicit TQvExRxDBGrid(QWidget* Parent = nullptr) : TExRxDBGrid(Parent) {}

    // Writes the settings in their order; nothing when RegistrySaveName is empty.
    void SaveToRegistry() override;
    // Turns the fourteen options off, then reads the settings in their order, each applied at once; a
    // value that is missing or of another kind ends the reading, leaving the rest off.
    void LoadFromRegistry() override;
};
