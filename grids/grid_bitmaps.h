#pragma once
// The grids' bitmap resources, drawn by the program itself and looked up by their resource names:
// field-type glyphs ("DBG_BLOB", "DBG_MEMO", "DBG_PICT", "DBG_OLE", "DBG_OBJECT", "DBG_DATA",
// "DBG_NOTEMPTY"; 18 x 14 on clOlive, the key colour), sort markers ("DBG_SMDOWN", "DBG_SMUP"; 10 x 9 on
// clFuchsia) and the multi-selection marks ("DBG_MSDOT", "DBG_MSARROW"; 6 x 11 on white).
#include <memory>
#include <string>

#include "platform/ui/graphics/graphics.h"

// A new bitmap of the named resource; nullptr for an unknown name.
std::unique_ptr<TBitmap> LoadGridBitmap(const std::string& Name);

// The process's shared glyph cache, by index: 0 DBG_BLOB, 1 DBG_MEMO, 2 DBG_PICT, 3 DBG_OLE, 4 DBG_OBJECT,
// 5 DBG_DATA, 6 DBG_NOTEMPTY, 7 DBG_SMDOWN, 8 DBG_SMUP. Loaded on first use; nullptr outside 0..8.
TBitmap* GridGlyph(int Index);
