#include "glyph_composites.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace kq::engine {

namespace {

constexpr std::uint16_t kArgsAreWords = 0x0001;
constexpr std::uint16_t kHaveScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHaveXYScale = 0x0040;
constexpr std::uint16_t kHaveTwoByTwo = 0x0080;
constexpr FT_ULong kGlyphHeaderSize = 10;

std::uint16_t U16(const FT_Byte* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t U32(const FT_Byte* p) { return std::uint32_t{U16(p)} << 16 | U16(p + 2); }

std::optional<std::vector<FT_Byte>> Table(FT_Face face, FT_ULong tag) {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return std::nullopt;
  std::vector<FT_Byte> bytes(length);
  if (length > 0 && FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &length) != 0) return std::nullopt;
  return bytes;
}

// The glyph table, each glyph where loca places it.
class Glyphs {
 public:
  Glyphs(std::vector<FT_Byte> glyf, std::vector<FT_Byte> loca, bool longLoca, std::uint32_t count)
      : glyf_(std::move(glyf)), loca_(std::move(loca)), longLoca_(longLoca), count_(count) {}

  std::uint32_t Count() const { return count_; }

  // The component records of glyph `g` (its bytes after the header), empty for a simple or empty glyph. A glyph
  // that loca places past glyf's end or backwards runs to the table's end: FreeType may read it so.
  std::span<const FT_Byte> Components(std::uint32_t g) const {
    const std::size_t entry = longLoca_ ? 4 : 2;
    if ((std::size_t{g} + 2) * entry > loca_.size()) return {};
    const auto at = [&](std::uint32_t i) -> std::size_t {
      return longLoca_ ? U32(&loca_[i * entry]) : std::size_t{2} * U16(&loca_[i * entry]);
    };
    const std::size_t start = at(g);
    std::size_t end = at(g + 1);
    if (start >= glyf_.size()) return {};
    if (end > glyf_.size() || end < start) end = glyf_.size();
    if (end - start < kGlyphHeaderSize || static_cast<std::int16_t>(U16(&glyf_[start])) >= 0) return {};
    return std::span<const FT_Byte>(glyf_).subspan(start + kGlyphHeaderSize, end - start - kGlyphHeaderSize);
  }

 private:
  std::vector<FT_Byte> glyf_;
  std::vector<FT_Byte> loca_;
  bool longLoca_;
  std::uint32_t count_;
};

// The glyph of each component record in turn, up to a record that runs past the glyph's end.
class ComponentReader {
 public:
  explicit ComponentReader(std::span<const FT_Byte> records) : records_(records) {}
  std::optional<std::uint16_t> Next() {
    if (done_ || at_ + 4 > records_.size()) return std::nullopt;
    const std::uint16_t flags = U16(&records_[at_]);
    const std::uint16_t glyph = U16(&records_[at_ + 2]);
    at_ += 4 + ((flags & kArgsAreWords) ? 4 : 2);
    if (flags & kHaveScale)
      at_ += 2;
    else if (flags & kHaveXYScale)
      at_ += 4;
    else if (flags & kHaveTwoByTwo)
      at_ += 8;
    done_ = (flags & kMoreComponents) == 0;
    return glyph;
  }

 private:
  std::span<const FT_Byte> records_;
  std::size_t at_ = 0;
  bool done_ = false;
};

}  // namespace

bool CompositesWithinBounds(FT_Face face) {
  if (!FT_IS_SFNT(face)) return true;
  const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  auto glyf = Table(face, TTAG_glyf);
  auto loca = Table(face, TTAG_loca);
  if (!head || !glyf || !loca) return true;  // no glyph of such a face is loaded from glyf
  const Glyphs glyphs(std::move(*glyf), std::move(*loca), head->Index_To_Loc_Format != 0,
                      static_cast<std::uint32_t>(std::max<FT_Long>(face->num_glyphs, 0)));

  // Each glyph is walked once: its depth (0 for a simple glyph) and its components counted as often as loading it
  // meets them, kept for the composites that use it.
  enum : std::uint8_t { kNew, kWalking, kDone };
  struct Walked {
    std::uint8_t state = kNew;
    std::uint8_t depth = 0;
    std::uint32_t components = 0;
  };
  std::vector<Walked> walked(glyphs.Count());
  struct Frame {
    std::uint32_t glyph;
    ComponentReader reader;
    std::uint32_t depth = 0;
    std::uint64_t components = 0;
  };
  std::vector<Frame> stack;
  std::uint64_t total = 0;
  // Adds a walked component to the composite being walked; false past a bound.
  const auto add = [&](Frame& into, const Walked& component) {
    into.depth = std::max<std::uint32_t>(into.depth, component.depth + 1u);
    into.components += 1 + std::uint64_t{component.components};
    return into.depth <= kMaxCompositeDepth && into.components <= kMaxGlyphComponents;
  };
  for (std::uint32_t root = 0; root < glyphs.Count(); ++root) {
    if (walked[root].state != kNew) continue;
    walked[root].state = kWalking;
    stack.push_back(Frame{root, ComponentReader(glyphs.Components(root))});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (const auto next = top.reader.Next()) {
        if (*next >= glyphs.Count()) continue;  // FreeType refuses the glyph
        Walked& component = walked[*next];
        if (component.state == kWalking) return false;  // it refers to itself
        if (component.state == kDone) {
          if (!add(top, component)) return false;
          continue;
        }
        if (stack.size() > kMaxCompositeDepth) return false;
        component.state = kWalking;
        stack.push_back(Frame{*next, ComponentReader(glyphs.Components(*next))});
        continue;
      }
      Walked& done = walked[top.glyph];
      done = Walked{kDone, static_cast<std::uint8_t>(top.depth), static_cast<std::uint32_t>(top.components)};
      if ((total += top.components) > kMaxFontComponents) return false;
      stack.pop_back();
      if (!stack.empty() && !add(stack.back(), done)) return false;
    }
  }
  return true;
}

}  // namespace kq::engine
