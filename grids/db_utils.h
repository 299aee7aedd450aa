#pragma once
// Dataset-level layout routines: the field layout (order, display widths, visibility) of a dataset kept in
// a settings store (TRegIniFile or TIniFile), and small dataset questions.
#include <string>
#include <utility>
#include <vector>

class TDataSet;
class TObject;

// DefaultSectionName of the dataset's owner when the owner is a form, else the dataset's Name.
std::string DataSetSectionName(TDataSet* DataSet);
// One value per field: key = dataset Name followed directly by the field name, value "%d,%d,%d" (Index,
// DisplayWidth, Visible 1/0). An empty Section means DataSetSectionName.
void SaveFieldLayout(TDataSet* DataSet, TObject* IniFile, const std::string& Section);
// Reads the values back: display widths, visibility (only with RestoreVisible) and the field order.
// Missing values keep a field as it is; damaged values (not numbers, out of range) keep the current index,
// width or visibility.
void RestoreFieldLayout(TDataSet* DataSet, TObject* IniFile, const std::string& Section, bool RestoreVisible);
// True when the dataset is not active or stands at both BOF and EOF.
bool IsDataSetEmpty(TDataSet* DataSet);

// Reorders N items by saved positions: for each position p from 0 up, the first item whose saved position
// is p moves to p. Positions outside 0..N-1 are ignored. Move(item, p) performs one move.
template <class Item, class MoveFn>
void ApplySavedOrder(std::vector<std::pair<Item, int>>& Items, MoveFn Move)
{
    const int n = static_cast<int>(Items.size());
    for (int p = 0; p < n; ++p)
        for (auto& [item, saved] : Items)
            if (saved == p) {
                Move(item, p);
                saved = -1;  // placed once: a repeated position places only the first
                break;
            }
}

// Layout numbers read from a store are accepted only within these bounds.
constexpr int kMaxLayoutWidth = 32767;
