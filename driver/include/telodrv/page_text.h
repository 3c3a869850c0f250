// The text of a transparent page that the engine has yet to draw into the page bitmap. Most pages never read their
// bitmap where text lies, so a string is not drawn when the engine hands it over: the driver copies what the call
// hands it (the glyphs' bits, their positions, the colours, the clip's rectangle and the opaque and extra
// rectangles) and paints those pixels, exactly as the engine's text out would, only when something is about to draw
// over them or read them. A page's strings that nothing read are dropped with the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "win/winddi.h"

namespace telodrv {

// The 24-bit page bitmap's pixels.
struct PageBitmap {
  BYTE* scan0 = nullptr;
  LONG delta = 0, width = 0, height = 0;
};

class PageText {
 public:
  // A page holding more glyphs than this draws what it kept and starts again.
  static constexpr std::size_t kMaxGlyphs = std::size_t{1} << 20;

  // Keeps one text-out call on `page` for later. False, keeping nothing, for a call only the engine can draw: a
  // foreground other than a solid colour copied, a patterned opaque brush, a clip that is not one rectangle, a
  // vertical face, a glyph without bits (one too large to keep as pixels), or anything the engine refuses. A call
  // that paints nothing on the page is taken and forgotten. The string's enumeration starts again after it.
  bool Keep(const PageBitmap& page, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, const RECTL* extra,
            const RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, MIX mix);

  // Paints into `page` the kept calls whose pixels meet `rect`, and before them every older kept call meeting one
  // of those, in the order they were made; `before(box)` is called with each one's box just before it is painted.
  template <class Before>
  void DrawMeeting(const RECTL& rect, const PageBitmap& page, Before&& before) {
    if (calls_.empty() || !Meet(rect, box_)) return;
    RECTL reach = rect;
    bool any = false;
    for (std::size_t i = calls_.size(); i-- > 0;) {
      Call& call = calls_[i];
      call.due = Meet(call.box, reach);
      if (call.due) reach = Union(reach, call.box), any = true;
    }
    if (any) DrawDue(page, before);
  }
  // Paints every kept call in order, as DrawMeeting.
  template <class Before>
  void DrawAll(const PageBitmap& page, Before&& before) {
    for (Call& call : calls_) call.due = true;
    DrawDue(page, before);
  }
  // Forgets what is kept, and the glyphs copied for the page.
  void Drop();

  bool Empty() const { return calls_.empty(); }
  // The page holds kMaxGlyphs glyphs: what is kept is to be drawn before more is kept.
  bool Full() const { return placed_.size() >= kMaxGlyphs; }

 private:
  struct Glyph {
    LONG left = 0, top = 0, width = 0, height = 0;  // the bits' box relative to the glyph's origin
    std::size_t bits = 0;                           // where its rows start in bits_
  };
  struct Placed {
    std::uint32_t glyph;
    LONG x, y;
  };
  struct Call {
    RECTL box;      // every pixel it paints
    RECTL visible;  // the clip on the page
    std::uint32_t fore, back;
    bool opaque, due;
    RECTL opaqueRect;
    std::size_t firstPlaced, placedEnd, firstExtra, extraEnd;
  };
  // The glyphs of one font realisation copied for the page: the first ones by handle, the rest in a map.
  struct FontGlyphs {
    ULONG uniq = 0;
    std::vector<std::int32_t> first;
    std::unordered_map<HGLYPH, std::uint32_t> rest;
  };
  static constexpr HGLYPH kFirstGlyphs = 1024;

  static bool Meet(const RECTL& a, const RECTL& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }
  static RECTL Union(const RECTL& a, const RECTL& b);

  // The index of the glyph's copy, copied now when new; -1 when the font has no bits for it.
  std::int64_t GlyphOf(FONTOBJ* font, FontGlyphs& glyphs, HGLYPH glyph);
  FontGlyphs& GlyphsOf(FONTOBJ* font);
  void Paint(const Call& call, const PageBitmap& page) const;

  template <class Before>
  void DrawDue(const PageBitmap& page, Before& before) {
    std::size_t kept = 0;
    box_ = RECTL{0, 0, 0, 0};
    for (Call& call : calls_) {
      if (call.due) {
        before(call.box);
        Paint(call, page);
        continue;
      }
      box_ = kept ? Union(box_, call.box) : call.box;
      calls_[kept++] = call;
    }
    calls_.resize(kept);
    if (calls_.empty()) {
      placed_.clear();
      extras_.clear();
    }
  }

  std::vector<Call> calls_;
  RECTL box_{0, 0, 0, 0};  // holding every kept call's box
  std::vector<Placed> placed_;
  std::vector<RECTL> extras_;
  std::vector<Glyph> glyphs_;
  std::vector<BYTE> bits_;
  std::vector<FontGlyphs> fonts_;
  std::size_t lastFont_ = 0;
};

}  // namespace telodrv
