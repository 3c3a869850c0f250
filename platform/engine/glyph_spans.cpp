/*
 * Turns a glyph outline into row-by-row pixel runs and, on request, into a one-bit-per-pixel
 * bitmap. GlyphSpans::Of fills the outline into a mask and records each row's runs. SpansOf
 * computes those spans once per glyph entry and caches them. BitsOf reads the cached spans twice:
 * first to find the rows and columns that hold pixels, then to set the bits. It caches the
 * resulting bitmap in the entry as well.
 */
#include "glyph_spans.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "clip_object.h"
#include "glyph_outline.h"
#include "path_object.h"
#include "raster.h"

namespace kq::engine {

std::unique_ptr<GlyphSpans> GlyphSpans::Of(const PathData& outline) {
  auto spans = std::unique_ptr<GlyphSpans>(new GlyphSpans);
  // An empty outline gets a single row offset of 0 and no runs, so it has no rows to walk.
  if (outline.Empty()) {
    spans->rows_.push_back(0);
    return spans;
  }
  spans->bounds_ = outline.Bounds();
  spans->empty_ = false;
  const RECTL box = PixelBounds(spans->bounds_);
  // Runs are stored as 16-bit offsets from box.left, so a box wider or taller than kMaxSide gives
  // no spans at all.
  if (box.right - box.left > kMaxSide || box.bottom - box.top > kMaxSide) return nullptr;
  auto mask = Mask::Make(box);
  if (!mask) return nullptr;
  FillPath(*mask, outline, FP_WINDINGMODE);
  spans->box_ = box;
  // One start offset per row, plus a closing offset. Row y's runs are then runs_[rows_[y - top]]
  // up to runs_[rows_[y - top + 1]].
  spans->rows_.reserve(static_cast<std::size_t>(box.bottom - box.top) + 1);
  for (LONG y = box.top; y < box.bottom; ++y) {
    spans->rows_.push_back(static_cast<std::uint32_t>(spans->runs_.size()));
    mask->Runs(y, box.left, box.right, [&](LONG x0, LONG x1) {
      // Each run is stored as a pair: its start, then its end, which lies past its last pixel.
      spans->runs_.push_back(static_cast<std::uint16_t>(x0 - box.left));
      spans->runs_.push_back(static_cast<std::uint16_t>(x1 - box.left));
    });
  }
  // The closing offset lets the last row find the end of its runs the same way every other row
  // does.
  spans->rows_.push_back(static_cast<std::uint32_t>(spans->runs_.size()));
  spans->runs_.shrink_to_fit();
  return spans;
}

const GlyphSpans* SpansOf(GlyphEntry& entry) {
  if (!entry.rasterised) {
    // A null result is cached as well; rasterised stays true, so an outline that cannot be filled
    // is never filled again.
    entry.spans = GlyphSpans::Of(DataOf(entry.path));
    entry.rasterised = true;
  }
  return entry.spans.get();
}

const GLYPHDATA* BitsOf(GlyphEntry& entry) {
  // A non-empty bits vector means the bitmap has already been built.
  if (!entry.bits.empty()) return &entry.bitsData;
  const GlyphSpans* spans = SpansOf(entry);
  if (!spans) return nullptr;
  // The bitmap holds the rows and columns that have pixels, one bit a pixel, the leftmost in the high bit, each row
  // padded to a byte; a glyph without pixels gives an empty one.
  LONG left = std::numeric_limits<LONG>::max(), right = std::numeric_limits<LONG>::min();
  LONG top = 0, bottom = 0;
  spans->EachRow([&](LONG y, LONG x, const std::uint16_t* runs, const std::uint16_t* end) {
    if (runs == end) return;
    // left > right holds only until the first row with runs, so that row sets top.
    if (left > right) top = y;
    bottom = y + 1;
    // The first run's start and the last run's end bound the row.
    left = std::min<LONG>(left, x + runs[0]);
    right = std::max<LONG>(right, x + end[-1]);
  });
  // Without pixels, width and height come out 0 and top and bottom stay 0, giving a 0-by-0 bitmap.
  if (left > right) left = right = 0;
  const auto width = static_cast<std::size_t>(right - left), height = static_cast<std::size_t>(bottom - top);
  // For example, a width of 10 gives 2 bytes per row.
  const std::size_t rowBytes = (width + 7) / 8;
  // The std::max keeps at least one byte of aj, even for an empty bitmap.
  const std::size_t bytes = offsetof(GLYPHBITS, aj) + std::max<std::size_t>(rowBytes * height, 1);
  // The storage is zero-filled, so only pixels inside runs get set.
  entry.bits.assign((bytes + 7) / 8, 0);
  auto* glyph = reinterpret_cast<GLYPHBITS*>(entry.bits.data());
  glyph->ptlOrigin = POINTL{left, top};
  glyph->sizlBitmap = SIZEL{right - left, bottom - top};
  spans->EachRow([&](LONG y, LONG x, const std::uint16_t* runs, const std::uint16_t* end) {
    if (y < top || y >= bottom) return;
    BYTE* row = glyph->aj + rowBytes * static_cast<std::size_t>(y - top);
    for (; runs != end; runs += 2)
      for (LONG px = x + runs[0] - left; px < x + runs[1] - left; ++px)
        row[px / 8] |= static_cast<BYTE>(0x80 >> (px % 8));
  });
  entry.bitsDef.pgb = glyph;
  // The bitmap gets its own copy of the glyph data; the path's data in entry.data keeps pointing
  // at the path.
  entry.bitsData = entry.data;
  entry.bitsData.gdf = entry.bitsDef;
  return &entry.bitsData;
}

}  // namespace kq::engine
