// Blits: each target pixel of a region takes a source pixel through a mapping, a mask bit and the raster operation
// with the brush, a row at a time. Shared by the blit services.
#pragma once

#include <optional>
#include <vector>

#include "draw_target.h"
#include "xlate_object.h"

namespace kq::engine {

// The source pixels a blit reads, as raw values. When the source shares the target's bits the area it may read is
// copied first, so the blit reads what was there before it began.
class SourceReader {
 public:
  SourceReader(const Pixels& pixels, const RECTL& area, bool copy);
  ULONG At(LONG x, LONG y) const {
    return copy_.empty() ? pixels_.Get(x, y)
                         : copy_[static_cast<std::size_t>(y - area_.top) * (area_.right - area_.left) + (x - area_.left)];
  }
  bool Inside(LONG x, LONG y) const { return x >= area_.left && x < area_.right && y >= area_.top && y < area_.bottom; }
  const RECTL& Area() const { return area_; }
  // The values of row y of the area, all its columns.
  void ReadRow(LONG y, ULONG* out) const;

 private:
  Pixels pixels_;
  RECTL area_;
  std::vector<ULONG> copy_;
};

struct BlitOps {
  const Target* target = nullptr;
  const SourceReader* source = nullptr;  // null when the operations read no source
  Translator xlate;
  const Pixels* mask = nullptr;  // one bit; a mask pixel is the source pixel moved by maskShift
  POINTL maskShift{0, 0};
  const BrushSampler* brush = nullptr;
  BYTE rop = 0xCC, background = 0xCC;  // where the mask's bit is 1 and 0
  std::optional<ULONG> key;              // source value that leaves the target as it is
};

// Writes the pixels of a blit a row at a time: the pattern, the destination and each operation in a loop of its
// own over the row.
class RowWriter {
 public:
  // What a pixel of a row takes.
  enum Kind : BYTE { kStays = 0, kForeground = 1, kBackground = 2 };
  explicit RowWriter(const BlitOps& ops);
  // Pixels [x0, x0 + n) of row y from the translated source values `source` (ignored when the operations read
  // none) by their kinds; `source` and `kinds` have room for n values.
  void Write(LONG y, LONG x0, LONG n, ULONG* source, BYTE* kinds);

 private:
  const BlitOps& ops_;
  bool readsDestination_;
  std::vector<ULONG> pattern_, destination_, out_, between_;
};

// Whether the mask's bit of source pixel (sx, sy) is set: the foreground operation there, else the background one.
inline bool MaskSet(const BlitOps& ops, LONG sx, LONG sy) {
  const LONG mx = sx + ops.maskShift.x, my = sy + ops.maskShift.y;
  return mx >= 0 && my >= 0 && mx < ops.mask->Width() && my < ops.mask->Height() && ops.mask->Get(mx, my);
}

// `map(x, y, &sx, &sy)` gives the source pixel of a target pixel, false for none (the pixel stays).
template <class Map>
void Compose(const BlitOps& ops, const Region& region, Map&& map) {
  RowWriter writer(ops);
  std::vector<ULONG> values;
  std::vector<BYTE> kinds;
  for (const RECTL& r : region.Rects()) {
    const LONG n = r.right - r.left;
    values.resize(static_cast<std::size_t>(n));
    kinds.resize(static_cast<std::size_t>(n));
    for (LONG y = r.top; y < r.bottom; ++y) {
      for (LONG x = r.left; x < r.right; ++x) {
        const LONG i = x - r.left;
        LONG sx = 0, sy = 0;
        kinds[i] = RowWriter::kStays;
        values[i] = 0;
        if (!map(x, y, &sx, &sy)) continue;
        if (ops.source) {
          if (!ops.source->Inside(sx, sy)) continue;
          const ULONG s = ops.source->At(sx, sy);
          if (ops.key && s == *ops.key) continue;
          values[i] = ops.xlate(s);
        }
        kinds[i] = ops.mask && !MaskSet(ops, sx, sy) ? RowWriter::kBackground : RowWriter::kForeground;
      }
      writer.Write(y, r.left, n, values.data(), kinds.data());
    }
  }
}

// Which source pixel each target pixel reads when the source column depends on the target column alone and the
// source row on the target row alone: a shift, or a stretch of source rectangle `from` onto target rectangle `to`
// (either may be inverted: mirrored) by the nearest source pixel of each target pixel's centre.
class GridMap {
 public:
  static GridMap Shift(POINTL shift, const RECTL& extents);
  static GridMap Stretch(const RECTL& to, const RECTL& from, const RECTL& extents);
  // x and y within the extents.
  LONG Column(LONG x) const { return columns_[x - extents_.left]; }
  LONG Row(LONG y) const { return rows_[y - extents_.top]; }

 private:
  explicit GridMap(const RECTL& extents) : extents_(extents) {}
  RECTL extents_;
  std::vector<LONG> columns_, rows_;
};

// A blit through a grid map within `region` (inside the map's extents). The source is read a row at a time, each
// row translated once however many target rows show it, and a target row that shows the same source row as the
// one above it, with nothing but the source deciding its pixels, is a copy of that row.
void ComposeGrid(const BlitOps& ops, const Region& region, const GridMap& map);

}  // namespace kq::engine
