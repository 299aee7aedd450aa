#pragma once
// The navigator's button pictures: for each resource name ("DBX_FIRST" ... "DBX_CLRBM", matched without
// regard to case) a strip of two 13x13 glyphs, the normal and the disabled look, on a fuchsia background
// that the button leaves out.
#include "platform/ui/graphics/graphics.h"

#include <memory>
#include <string>

// The strip for Name, or nullptr when no picture has that name.
std::unique_ptr<TBitmap> LoadNavGlyph(const std::string& Name);
