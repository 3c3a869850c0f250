/*
 * Keeps the page bitmap's ink bookkeeping for a transparent page. Drawing goes through Add and
 * reading through Reading or ReadingAll, and both first paint the PageText calls they meet and
 * whiten the stale rectangles they overlap. Any text painted this way is passed to AddInk with its
 * box, so it counts as this page's ink too. NewPage turns this page's rectangles into the stale
 * list and files each one under the 64-row bands it covers, and WhitenStaleMeeting walks only
 * those bands. Clear forgets the bitmap, so the next KeepText takes whatever bitmap it is given.
 */
#include "telodrv/page_ink.h"

#include <algorithm>
#include <cstring>

namespace telodrv {

namespace {

RECTL Ordered(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

bool Within(const RECTL& a, const RECTL& b) {
  return a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom;
}

bool Meet(const RECTL& a, const RECTL& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// Text painted here becomes ink before r is recorded, and AddInk whitens the stale ink under it
// before anything is drawn.
void PageInk::Add(const RECTL& rect) {
  const RECTL r = Ordered(rect);
  if (r.left == r.right || r.top == r.bottom) return;
  text_.DrawMeeting(r, bitmap_, [this](const RECTL& box) { AddInk(box); });
  AddInk(r);
}

// box_ keeps growing after overflow, so NewPage can make it the single stale rectangle.
void PageInk::AddInk(const RECTL& r) {
  if (staleLeft_) WhitenStaleMeeting(r);
  if (rects_.empty() && !overflowed_) {
    box_ = r;
  } else {
    box_ = RECTL{std::min(box_.left, r.left), std::min(box_.top, r.top), std::max(box_.right, r.right),
                 std::max(box_.bottom, r.bottom)};
  }
  if (overflowed_) return;
  // A rectangle within the one recorded before it adds nothing to whiten: whatever meets it meets that one too.
  if (!rects_.empty() && Within(r, rects_.back())) return;
  // At the limit the list is freed and only box_ stands for the page's ink, so later calls do not
  // keep adding to a long list.
  if (rects_.size() == kMaxRects) {
    rects_.clear();
    rects_.shrink_to_fit();
    overflowed_ = true;
    return;
  }
  rects_.push_back(r);
}

// An empty rectangle does nothing here: it meets no text, and WhitenStaleMeeting returns at once.
void PageInk::Reading(const RECTL& rect) {
  const RECTL r = Ordered(rect);
  text_.DrawMeeting(r, bitmap_, [this](const RECTL& box) { AddInk(box); });
  if (staleLeft_) WhitenStaleMeeting(r);
}

void PageInk::ReadingAll() {
  text_.DrawAll(bitmap_, [this](const RECTL& box) { AddInk(box); });
  WhitenStale();
}

bool PageInk::KeepText(SURFOBJ& bitmap, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, const RECTL* extra,
                       const RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, MIX mix) {
  if (!textWaits_ || bitmap.iBitmapFormat != BMF_24BPP || !bitmap.pvScan0 || bitmap.sizlBitmap.cx <= 0 ||
      bitmap.sizlBitmap.cy <= 0)
    return false;
  const Bitmap page{static_cast<BYTE*>(bitmap.pvScan0), bitmap.lDelta, bitmap.sizlBitmap.cx, bitmap.sizlBitmap.cy};
  // Before the first page starts the bitmap is white and has no stale ink: it is taken as it comes.
  if (!bitmap_.scan0) bitmap_ = page;
  // A bitmap other than the one adopted (different pointer, stride or size) is left for the engine
  // to draw into now.
  if (page.scan0 != bitmap_.scan0 || page.delta != bitmap_.delta || page.width != bitmap_.width ||
      page.height != bitmap_.height)
    return false;
  // A full PageText is emptied into the bitmap first, so Keep always has room for the new call.
  if (text_.Full()) text_.DrawAll(bitmap_, [this](const RECTL& box) { AddInk(box); });
  return text_.Keep(bitmap_, string, font, clip, extra, opaque, fore, opaqueBrush, mix);
}

// Clips to the bitmap and sets three 0xFF bytes per pixel. For example, {-5, 10, 4, 12} on a
// 100-wide bitmap whitens 12 bytes in each of rows 10 and 11.
void PageInk::WhitenRect(const RECTL& rect) const {
  const LONG left = std::max<LONG>(rect.left, 0), right = std::min<LONG>(rect.right, bitmap_.width);
  const LONG top = std::max<LONG>(rect.top, 0), bottom = std::min<LONG>(rect.bottom, bitmap_.height);
  if (left >= right || top >= bottom) return;
  BYTE* row = bitmap_.scan0 + static_cast<std::ptrdiff_t>(top) * bitmap_.delta + 3 * static_cast<std::ptrdiff_t>(left);
  const std::size_t bytes = 3 * static_cast<std::size_t>(right - left);
  for (LONG y = top; y < bottom; ++y, row += bitmap_.delta) std::memset(row, 0xFF, bytes);
}

void PageInk::WhitenStaleAt(std::uint32_t index) {
  RECTL& r = stale_[index];
  // A rectangle with left equal to right is one already whitened. Skipping it keeps staleLeft_
  // from being counted down twice when the index also sits in another band.
  if (r.left == r.right) return;
  WhitenRect(r);
  r = RECTL{0, 0, 0, 0};
  --staleLeft_;
}

void PageInk::WhitenStaleMeeting(const RECTL& rect) {
  if (rect.left >= rect.right || rect.top >= rect.bottom || rect.bottom <= 0 || rect.top >= bitmap_.height) return;
  // For example, top 60 and bottom 130 on a 1000-row bitmap walk bands 0 to 2, since 129 / 64 is
  // 2.
  const auto first = static_cast<std::size_t>(std::max<LONG>(rect.top, 0) / kBandRows);
  const auto last = static_cast<std::size_t>((std::min<LONG>(rect.bottom, bitmap_.height) - 1) / kBandRows);
  for (std::size_t band = first; band <= last && staleLeft_; ++band) {
    std::vector<std::uint32_t>& list = bands_[band];
    // Whitened entries (here or through another band) leave the list as it is walked.
    std::size_t kept = 0;
    for (const std::uint32_t index : list) {
      const RECTL& r = stale_[index];
      if (r.left == r.right) continue;
      if (Meet(r, rect))
        WhitenStaleAt(index);
      else
        list[kept++] = index;
    }
    list.resize(kept);
  }
}

void PageInk::WhitenStale() {
  for (std::uint32_t i = 0; staleLeft_ && i < stale_.size(); ++i) WhitenStaleAt(i);
  stale_.clear();
  for (auto& band : bands_) band.clear();
  staleLeft_ = 0;
}

void PageInk::NewPage(SURFOBJ& bitmap) {
  text_.Drop();
  // The last page's stale ink is whitened before this page's ink takes its place.
  WhitenStale();
  if (bitmap.iBitmapFormat != BMF_24BPP || !bitmap.pvScan0 || bitmap.sizlBitmap.cx <= 0 ||
      bitmap.sizlBitmap.cy <= 0) {
    // Whitens the whole buffer only when something was drawn or is waiting.
    if (!Empty() && bitmap.pvBits && bitmap.cjBits) std::memset(bitmap.pvBits, 0xFF, bitmap.cjBits);
    Clear();
    return;
  }
  bitmap_ = Bitmap{static_cast<BYTE*>(bitmap.pvScan0), bitmap.lDelta, bitmap.sizlBitmap.cx, bitmap.sizlBitmap.cy};
  if (overflowed_) {
    rects_.assign(1, box_);
    overflowed_ = false;
  }
  box_ = RECTL{0, 0, 0, 0};
  stale_.swap(rects_);
  rects_.clear();
  // The band count rounds up, so a height of 65 rows gives two bands.
  bands_.resize(static_cast<std::size_t>((bitmap_.height + kBandRows - 1) / kBandRows));
  for (std::uint32_t i = 0; i < stale_.size(); ++i) {
    RECTL& r = stale_[i];
    // Each rectangle is clipped to the bitmap here, so WhitenStaleMeeting's band indices always
    // stay in range.
    r = RECTL{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min(r.right, bitmap_.width),
              std::min(r.bottom, bitmap_.height)};
    if (r.left >= r.right || r.top >= r.bottom) {
      r = RECTL{0, 0, 0, 0};
      continue;
    }
    ++staleLeft_;
    for (LONG band = r.top / kBandRows; band <= (r.bottom - 1) / kBandRows; ++band)
      bands_[static_cast<std::size_t>(band)].push_back(i);
  }
  // A crowded band is whitened now: a drawing call then never walks a long list.
  for (auto& list : bands_) {
    if (list.size() <= kMaxBandRects) continue;
    for (const std::uint32_t index : list) WhitenStaleAt(index);
    list.clear();
  }
}

void PageInk::Clear() {
  text_.Drop();
  rects_.clear();
  overflowed_ = false;
  box_ = RECTL{0, 0, 0, 0};
  stale_.clear();
  for (auto& band : bands_) band.clear();
  staleLeft_ = 0;
  bitmap_ = Bitmap{};
}

}  // namespace telodrv
