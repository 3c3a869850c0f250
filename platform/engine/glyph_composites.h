// The composite glyphs of a TrueType face, walked once without FreeType: FreeType follows a composite's components
// recursively on every load, so a face whose composites nest too deeply, fan out into too many components or refer
// back to themselves would cost it unbounded time, stack and memory.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

namespace kq::engine {

// Past these a face is refused. Real fonts nest accents and marks a few levels deep and place a few dozen
// components at most; a whole font's expanded composites stay within a few hundred thousand components.
inline constexpr std::uint32_t kMaxCompositeDepth = 16;
inline constexpr std::uint32_t kMaxGlyphComponents = 4096;
inline constexpr std::uint64_t kMaxFontComponents = std::uint64_t{1} << 21;

// Whether every composite glyph of the face stays within the bounds above and none refers to itself through its
// components. A face without glyf (CFF outlines, Type 1) has none and passes.
bool CompositesWithinBounds(FT_Face face);

}  // namespace kq::engine
