// The vertical forms of a face: the glyphs that its substitutions for vertical text ('vert', 'vrt2') put in place
// of the characters' own glyphs, as HarfBuzz shapes a character set in a vertical line.
#pragma once

#include <unordered_map>

#include "win/winddi.h"

namespace kq::engine {

// Each character from U+0100 to U+FFFF whose glyph has a vertical form, to that form; empty for a face without
// such substitutions or one HarfBuzz cannot read.
std::unordered_map<WCHAR, HGLYPH> VerticalForms(const BYTE* file, ULONG size, UINT faceIndex);

}  // namespace kq::engine
