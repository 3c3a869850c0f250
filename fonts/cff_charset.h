// What an embedded OpenType font needs of its "CFF " table: whether the program is CID-keyed (a ROS in its Top
// DICT) and, if so, the CID of every glyph through the program's charset, and the program cut down to the glyphs
// a document shows. Every read is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct CffGlyphCids {
  bool cidKeyed = false;
  // Glyph count of the program (its CharStrings index).
  std::uint32_t glyphCount = 0;
  // CID of each glyph, index = glyph; filled only for a CID-keyed program. Glyph 0 is always CID 0.
  std::vector<std::uint16_t> cids;
};

// Nothing when the table cannot be read: a broken header or index, a Top DICT without CharStrings, or a CID-keyed
// program whose charset is missing, predefined, out of bounds or gives one CID to two glyphs.
std::optional<CffGlyphCids> ReadCffGlyphCids(const std::uint8_t* data, std::size_t size);

// The program cut down to glyph 0 and `glyphs` (indices; those past the glyph count are left out), each glyph
// keeping its CID through a new charset and its font DICT through a new FDSelect; strings, subroutines, font and
// Private DICTs stay whole. Nothing when the program is not CID-keyed or cannot be read.
std::optional<std::vector<std::uint8_t>> CutCidKeyedCff(const std::uint8_t* data, std::size_t size,
                                                        const std::vector<std::uint32_t>& glyphs);
