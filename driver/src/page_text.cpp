/*
 * Keeps solid-colour text drawing calls for a 24-bit page bitmap and paints them later. Keep
 * checks that a call is simple enough, copies each glyph's bitmap once into a cache keyed by font
 * and glyph handle, and records the visible glyph positions, extra rectangles and optional
 * background as index ranges into flat arrays. Paint replays one recorded Call from those ranges.
 * Drop empties the arrays and the glyph cache together, because positions and font tables hold
 * indexes into them.
 */
#include "telodrv/page_text.h"

#include <algorithm>
#include <cstring>

namespace telodrv {

namespace {

// A brush reports this iSolidColor when it is not one solid colour, and Keep refuses it.
constexpr ULONG kNotSolid = 0xFFFFFFFF;
// The engine reads at most this many extra rectangles of a string.
constexpr int kMaxExtraRects = 64;

// Swaps coordinates so left <= right and top <= bottom, e.g. {10, 5, 2, 1} becomes {2, 1, 10, 5}.
RECTL Ordered(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

// Rectangles that do not overlap give an empty or inverted result, which callers test with
// Nothing.
RECTL Intersect(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

// Inverted rectangles count as empty too, so any Intersect of disjoint rectangles tests as
// nothing.
bool Nothing(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// The sum of a position and a glyph offset or size is computed in 64 bits; this keeps it from
// wrapping when it is narrowed to LONG.
LONG ClampLong(long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

// Sets the pixels [x0, x1) of a row to a colour (the engine's 24-bit value: its low byte first).
void FillRow(BYTE* row, LONG x0, LONG x1, const BYTE (&color)[3]) {
  // Three bytes per pixel; when x0 >= x1 nothing is written.
  for (BYTE* p = row + 3 * static_cast<std::ptrdiff_t>(x0); x0 < x1; ++x0, p += 3) std::memcpy(p, color, 3);
}

void FillRect(const PageBitmap& page, const RECTL& r, const BYTE (&color)[3]) {
  // The rectangle must already lie inside the page. Successive rows are page.delta bytes apart.
  BYTE* row = page.scan0 + static_cast<std::ptrdiff_t>(r.top) * page.delta;
  for (LONG y = r.top; y < r.bottom; ++y, row += page.delta) FillRow(row, r.left, r.right, color);
}

}  // namespace

RECTL PageText::Union(const RECTL& a, const RECTL& b) {
  return RECTL{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

PageText::FontGlyphs& PageText::GlyphsOf(FONTOBJ* font) {
  // Fast path for the font that was used last time.
  if (lastFont_ < fonts_.size() && fonts_[lastFont_].uniq == font->iUniq) return fonts_[lastFont_];
  for (lastFont_ = 0; lastFont_ < fonts_.size(); ++lastFont_)
    if (fonts_[lastFont_].uniq == font->iUniq) return fonts_[lastFont_];
  // After a miss the loop leaves lastFont_ at the old size, which is this new entry's index, so
  // the next call for this font takes the fast path.
  FontGlyphs& glyphs = fonts_.emplace_back();
  glyphs.uniq = font->iUniq;
  // -1 marks a handle below kFirstGlyphs that has not been copied yet; larger handles live in the
  // rest map.
  glyphs.first.assign(kFirstGlyphs, -1);
  return glyphs;
}

std::int64_t PageText::GlyphOf(FONTOBJ* font, FontGlyphs& glyphs, HGLYPH glyph) {
  std::int32_t* slot = glyph < kFirstGlyphs ? &glyphs.first[glyph] : nullptr;
  if (slot && *slot >= 0) return *slot;
  if (!slot)
    if (const auto found = glyphs.rest.find(glyph); found != glyphs.rest.end()) return found->second;
  // Copied now: what the font hands over lives only as long as the engine keeps it.
  void* data = nullptr;
  HGLYPH asked = glyph;
  // A failed request is not cached, so the glyph is asked for again on its next use.
  if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &asked, &data) != 1 || !data) return -1;
  const GLYPHBITS* bits = static_cast<const GLYPHDATA*>(data)->gdf.pgb;
  if (!bits || bits->sizlBitmap.cx < 0 || bits->sizlBitmap.cy < 0) return -1;
  Glyph copy;
  copy.left = bits->ptlOrigin.x;
  copy.top = bits->ptlOrigin.y;
  // A glyph without pixels (zero width or height) keeps width 0 and no bits. It is still cached,
  // and Keep skips it.
  if (bits->sizlBitmap.cx > 0 && bits->sizlBitmap.cy > 0) {
    copy.width = bits->sizlBitmap.cx;
    copy.height = bits->sizlBitmap.cy;
    copy.bits = bits_.size();
    // Rows are padded to whole bytes: a glyph 10 wide and 12 high takes 2 * 12 = 24 bytes,
    // starting at offset copy.bits of bits_.
    const std::size_t bytes = static_cast<std::size_t>((copy.width + 7) / 8) * static_cast<std::size_t>(copy.height);
    bits_.insert(bits_.end(), bits->aj, bits->aj + bytes);
  }
  // glyphs_ is shared by all fonts, and this index is what Placed records.
  const auto index = static_cast<std::uint32_t>(glyphs_.size());
  glyphs_.push_back(copy);
  if (slot)
    *slot = static_cast<std::int32_t>(index);
  else
    glyphs.rest.emplace(glyph, index);
  // The 64-bit return keeps -1 apart from every uint32 index.
  return index;
}

bool PageText::Keep(const PageBitmap& page, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, const RECTL* extra,
                    const RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, MIX mix) {
  // For any of these cases Keep returns false and records nothing: a missing page or object, a
  // non-solid text brush, a mix whose low byte is not R2_COPYPEN, a vertical face, or a font
  // without metrics.
  if (!page.scan0 || !string || !font || !fore || fore->iSolidColor == kNotSolid || (mix & 0xFF) != R2_COPYPEN ||
      (font->flFontType & FO_VERT_FACE) || !FONTOBJ_pifi(font))
    return false;
  // A background is drawn only when both its rectangle and its brush are given.
  const bool opaqueShown = opaque && opaqueBrush;
  if (opaqueShown && opaqueBrush->iSolidColor == kNotSolid) return false;
  RECTL visible{0, 0, page.width, page.height};
  // A null clip or DC_TRIVIAL keeps the whole page, and DC_RECT narrows it to the clip bounds.
  // Every other complexity is refused.
  if (clip && clip->iDComplexity == DC_RECT)
    visible = Intersect(visible, clip->rclBounds);
  else if (clip && clip->iDComplexity != DC_TRIVIAL)
    return false;

  Call call{};
  call.visible = visible;
  call.fore = fore->iSolidColor;
  // The call owns placed_[firstPlaced, placedEnd) and extras_[firstExtra, extraEnd).
  call.firstPlaced = placed_.size();
  call.firstExtra = extras_.size();
  bool any = false;
  // Grows call.box over everything the call paints; the first rectangle replaces the zeroed box.
  const auto add = [&](const RECTL& r) {
    call.box = any ? Union(call.box, r) : r;
    any = true;
  };
  if (opaqueShown) {
    call.opaqueRect = Intersect(Ordered(*opaque), visible);
    call.opaque = !Nothing(call.opaqueRect);
    call.back = opaqueBrush->iSolidColor;
    if (call.opaque) add(call.opaqueRect);
  }

  FontGlyphs& glyphs = GlyphsOf(font);
  bool ok = true, more = true;
  ULONG total = 0;
  STROBJ_vEnumStart(string);
  while (more && ok) {
    ULONG count = 0;
    GLYPHPOS* positions = nullptr;
    more = STROBJ_bEnumPositionsOnly(string, &count, &positions);
    // Positions missing despite a count end the loop; total then falls short of cGlyphs and the
    // call is refused below.
    if (count && !positions) break;
    total += count;
    for (ULONG i = 0; i < count; ++i) {
      const std::int64_t index = GlyphOf(font, glyphs, positions[i].hg);
      if (index < 0) {
        ok = false;
        break;
      }
      const Glyph& glyph = glyphs_[static_cast<std::size_t>(index)];
      if (glyph.width == 0) continue;
      const POINTL at = positions[i].ptl;
      // Example: a glyph at x 100 with left -2 and width 8 covers [98, 106) before clipping.
      const long long left = static_cast<long long>(at.x) + glyph.left, top = static_cast<long long>(at.y) + glyph.top;
      const RECTL r = Intersect(RECTL{ClampLong(left), ClampLong(top), ClampLong(left + glyph.width),
                                      ClampLong(top + glyph.height)},
                                visible);
      if (Nothing(r)) continue;
      // Only the pen position is stored; Paint rebuilds the rectangle and clips it again to
      // call.visible.
      placed_.push_back(Placed{static_cast<std::uint32_t>(index), at.x, at.y});
      add(r);
    }
  }
  // Rewinds, so a later enumeration of the same string starts at its first glyph.
  STROBJ_vEnumStart(string);
  // A string the engine does not know gives fewer positions than it claims; the engine refuses it.
  if (!ok || total != string->cGlyphs) {
    // Removes only this call's positions. Glyphs already copied stay in the cache.
    placed_.resize(call.firstPlaced);
    return false;
  }
  call.placedEnd = placed_.size();

  for (int i = 0; extra && i < kMaxExtraRects; ++i) {
    const RECTL& r = extra[i];
    // An all-zero rectangle ends the list before kMaxExtraRects.
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) break;
    const RECTL shown = Intersect(Ordered(r), visible);
    if (Nothing(shown)) continue;
    extras_.push_back(shown);
    add(shown);
  }
  call.extraEnd = extras_.size();
  // Accepted, but nothing is recorded and box_ is unchanged.
  if (!any) return true;  // nothing shows
  // box_ is the union of every recorded call's box.
  box_ = calls_.empty() ? call.box : Union(box_, call.box);
  calls_.push_back(call);
  return true;
}

void PageText::Paint(const Call& call, const PageBitmap& page) const {
  // Splits the colour low byte first, e.g. 0x00112233 gives 0x33, 0x22, 0x11.
  const auto bytes = [](std::uint32_t color, BYTE (&out)[3]) {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<BYTE>(color >> (8 * i));
  };
  BYTE fore[3], back[3];
  bytes(call.fore, fore);
  bytes(call.back, back);
  // The background goes first so glyphs and extra rectangles paint over it.
  if (call.opaque) FillRect(page, call.opaqueRect, back);
  const RECTL& visible = call.visible;
  for (std::size_t i = call.firstPlaced; i < call.placedEnd; ++i) {
    const Placed& placed = placed_[i];
    const Glyph& glyph = glyphs_[placed.glyph];
    const LONG left = placed.x + glyph.left, top = placed.y + glyph.top;
    const LONG y0 = std::max(top, visible.top), y1 = std::min(top + glyph.height, visible.bottom);
    const LONG x0 = std::max(left, visible.left), x1 = std::min(left + glyph.width, visible.right);
    const auto rowBytes = static_cast<std::size_t>((glyph.width + 7) / 8);
    for (LONG y = y0; y < y1; ++y) {
      const BYTE* bits = bits_.data() + glyph.bits + rowBytes * static_cast<std::size_t>(y - top);
      BYTE* row = page.scan0 + static_cast<std::ptrdiff_t>(y) * page.delta;
      // Runs of set bits, cut to the clip.
      LONG x = x0;
      while (x < x1) {
        // Bits run most significant first: pixel left is bit 0x80 of each row's first byte, and
        // pixel left + 9 is bit 0x40 of its second.
        const auto bit = [&](LONG px) { return (bits[(px - left) / 8] & (0x80 >> ((px - left) % 8))) != 0; };
        while (x < x1 && !bit(x)) ++x;
        const LONG start = x;
        while (x < x1 && bit(x)) ++x;
        // If no set bit remains, start equals x and the call writes nothing.
        FillRow(row, start, x, fore);
      }
    }
  }
  // Extra rectangles are drawn last, in the text colour, over the glyphs.
  for (std::size_t i = call.firstExtra; i < call.extraEnd; ++i) FillRect(page, extras_[i], fore);
}

// Everything is cleared together: font slots and placed_ hold indexes into glyphs_, and glyphs
// hold offsets into bits_.
void PageText::Drop() {
  calls_.clear();
  box_ = RECTL{0, 0, 0, 0};
  placed_.clear();
  extras_.clear();
  glyphs_.clear();
  bits_.clear();
  fonts_.clear();
  lastFont_ = 0;
}

}  // namespace telodrv
