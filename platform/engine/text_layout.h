// The platform's text layout, as a program that uses it lays out a run before it prints: the run is put into
// visual order by the bidirectional algorithm (FriBidi) and each directional run is shaped (HarfBuzz, whatever its
// script), giving the glyphs to hand over by index, each with its advance and its own offset from the pen.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "win/enginefont.h"

namespace kq::engine {

struct LaidOutText {
  WString glyphs;                    // glyph indices, in the order they go to the driver
  std::vector<double> advances;      // device pixels, one per glyph
  std::vector<GlyphOffset> offsets;  // device pixels, one per glyph
};

// The shaper of one realised font: HarfBuzz's face of the font's file, the lines it has laid out lately and the
// words it found to need no layout (a line of such words, in a font whose lookups never reach a space, needs none).
class TextShaper {
 public:
  // Lays text out for `font`, which must outlive the shaper.
  explicit TextShaper(const RealizedFont& font);
  ~TextShaper();
  TextShaper(const TextShaper&) = delete;
  TextShaper& operator=(const TextShaper&) = delete;

  // The glyphs of the text in visual order, each placed where the font puts it. Nothing when the layout is the
  // font's own glyph of each character one after the other at its advance (the program may print the characters
  // as they are), when the text is set in an "@" face's vertical lines, or when the font's file cannot be shaped
  // (a Type 1 font).
  std::shared_ptr<const LaidOutText> LayOut(WStringView text);

 private:
  struct Faces;
  std::optional<LaidOutText> Shape(WStringView text) const;
  // Whether the line is plain, known from its words alone (each shaped once): true only where that settles it.
  bool WordsArePlain(WStringView text);

  const RealizedFont& font_;
  std::unique_ptr<Faces> faces_;
  // The same lines come again and again (headers, table rows, repeated words): each is shaped once.
  std::unordered_map<WString, std::shared_ptr<const LaidOutText>> laidOut_;
  std::size_t cachedUnits_ = 0;
  // Words (with the script they were shaped in, last) and whether each is plain.
  std::unordered_map<std::u32string, bool> plainWords_;
};

}  // namespace kq::engine
