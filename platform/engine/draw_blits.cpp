// Blits into bitmaps: EngBitBlt, EngCopyBits, EngStretchBlt, EngStretchBltROP, EngPlgBlt, EngTransparentBlt.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "blend.h"
#include "blit.h"
#include "clip_object.h"
#include "draw_record.h"

namespace kq::engine {

SourceReader::SourceReader(const Pixels& pixels, const RECTL& area, bool copy) : pixels_(pixels), area_(area) {
  if (!copy || RectEmpty(area)) return;
  copy_.reserve(static_cast<std::size_t>(area.right - area.left) * (area.bottom - area.top));
  for (LONG y = area.top; y < area.bottom; ++y)
    for (LONG x = area.left; x < area.right; ++x) copy_.push_back(pixels.Get(x, y));
}

void SourceReader::ReadRow(LONG y, ULONG* out) const {
  const LONG width = area_.right - area_.left;
  if (copy_.empty()) {
    pixels_.ReadRow(y, area_.left, width, out);
    return;
  }
  const ULONG* row = copy_.data() + static_cast<std::size_t>(y - area_.top) * width;
  std::copy(row, row + width, out);
}

RowWriter::RowWriter(const BlitOps& ops)
    : ops_(ops), readsDestination_(RopUsesDestination(ops.rop) || (ops.mask && RopUsesDestination(ops.background))) {}

void RowWriter::Write(LONG y, LONG x0, LONG n, ULONG* source, BYTE* kinds) {
  const Pixels& px = ops_.target->pixels;
  const auto count = static_cast<std::size_t>(n);
  const bool twoOps = ops_.mask && ops_.background != ops_.rop;
  // An operation that gives the destination back leaves the pixel as it is.
  if (ops_.rop == 0xAA || (twoOps && ops_.background == 0xAA))
    for (std::size_t i = 0; i < count; ++i) {
      const BYTE op = kinds[i] == kBackground && twoOps ? ops_.background : ops_.rop;
      if (op == 0xAA) kinds[i] = kStays;
    }
  if (ops_.rop == 0xCC && !twoOps) {
    px.WriteRow(y, x0, n, source, kinds);
    return;
  }
  // Without a brush or a destination read their values are 0, as the buffers are when they grow.
  if (pattern_.size() < count) {
    pattern_.resize(count);
    destination_.resize(count);
    out_.resize(count);
  }
  if (ops_.brush) ops_.brush->Row(x0, y, count, pattern_.data());
  if (readsDestination_) px.ReadRow(y, x0, n, destination_.data());
  Rop3Row(ops_.rop, pattern_.data(), source, destination_.data(), out_.data(), count);
  if (twoOps) {
    if (between_.size() < count) between_.resize(count);
    Rop3Row(ops_.background, pattern_.data(), source, destination_.data(), between_.data(), count);
    for (std::size_t i = 0; i < count; ++i)
      if (kinds[i] == kBackground) out_[i] = between_[i];
  }
  px.WriteRow(y, x0, n, out_.data(), kinds);
}

GridMap GridMap::Shift(POINTL shift, const RECTL& extents) {
  GridMap map(extents);
  for (LONG x = extents.left; x < extents.right; ++x) map.columns_.push_back(x + shift.x);
  for (LONG y = extents.top; y < extents.bottom; ++y) map.rows_.push_back(y + shift.y);
  return map;
}

GridMap GridMap::Stretch(const RECTL& to, const RECTL& from, const RECTL& extents) {
  GridMap map(extents);
  bool toFlipX, toFlipY, fromFlipX, fromFlipY;
  const RECTL dst = Ordered(to, &toFlipX, &toFlipY), src = Ordered(from, &fromFlipX, &fromFlipY);
  const auto axis = [](LONG dstLo, LONG dstSize, LONG srcLo, LONG srcSize, bool flip, LONG lo, LONG hi,
                       std::vector<LONG>& out) {
    for (LONG v = lo; v < hi; ++v) {
      LONGLONG k = LONGLONG{v} - dstLo;
      if (flip) k = dstSize - 1 - k;
      // The source pixel under the target pixel's centre.
      out.push_back(static_cast<LONG>(srcLo + (2 * k + 1) * srcSize / (2 * LONGLONG{dstSize})));
    }
  };
  axis(dst.left, dst.right - dst.left, src.left, src.right - src.left, toFlipX != fromFlipX, extents.left,
       extents.right, map.columns_);
  axis(dst.top, dst.bottom - dst.top, src.top, src.bottom - src.top, toFlipY != fromFlipY, extents.top,
       extents.bottom, map.rows_);
  return map;
}

void ComposeGrid(const BlitOps& ops, const Region& region, const GridMap& map) {
  if (region.Empty()) return;
  const Pixels& px = ops.target->pixels;
  const SourceReader* source = ops.source;
  const RECTL area = source ? source->Area() : RECTL{0, 0, 0, 0};
  const LONG areaWidth = area.right - area.left;
  const RECTL ext = region.Extents();
  const LONG width = ext.right - ext.left;
  // A source row far wider than the target's is read pixel by pixel instead: a shrink reads few of its pixels.
  const bool wholeRows = source && areaWidth <= 2 * std::max<LONG>(width, 16);
  std::vector<ULONG> raw(wholeRows ? areaWidth : 0), translated(raw.size()), values(width);
  std::vector<BYTE> kinds(width);
  std::optional<LONG> rowRead;
  // Target rows whose pixels the source row alone decides: one showing the same source row as the row above it
  // is a copy of that row.
  const bool copyRows = source && !ops.key && !ops.mask && !RopUsesDestination(ops.rop) &&
                        (!ops.brush || ops.brush->Solid()) && px.Bits() % 8 == 0;
  const std::size_t pixelBytes = px.Bits() / 8;
  // Each column's source pixel within the area's row, or -1 where the source has none.
  std::vector<LONG> column(width);
  for (LONG x = ext.left; x < ext.right; ++x) {
    const LONG sx = map.Column(x);
    column[x - ext.left] = !source || (sx >= area.left && sx < area.right) ? sx - area.left : -1;
  }
  RowWriter writer(ops);
  for (const RECTL& r : region.Rects()) {
    const LONG n = r.right - r.left;
    const LONG* columns = column.data() + (r.left - ext.left);
    const bool everyColumn = std::all_of(columns, columns + n, [](LONG c) { return c >= 0; });
    std::optional<LONG> gathered;  // the source row whose pixels `values` and `kinds` hold for this rectangle
    for (LONG y = r.top; y < r.bottom; ++y) {
      const LONG sy = map.Row(y);
      if (source && (sy < area.top || sy >= area.bottom)) continue;
      if (copyRows && everyColumn && y > r.top && map.Row(y - 1) == sy) {
        std::memcpy(px.Row(y) + r.left * pixelBytes, px.Row(y - 1) + r.left * pixelBytes, n * pixelBytes);
        continue;
      }
      if (gathered != sy || ops.mask) {
        if (wholeRows && rowRead != sy) {
          source->ReadRow(sy, raw.data());
          ops.xlate.Row(raw.data(), translated.data(), raw.size());
          rowRead = sy;
        }
        if (wholeRows && everyColumn && !ops.mask) {
          // The common case in loops of their own: the values, then the pixels the key leaves.
          for (LONG i = 0; i < n; ++i) values[i] = translated[columns[i]];
          if (ops.key)
            for (LONG i = 0; i < n; ++i) kinds[i] = raw[columns[i]] != *ops.key;
          else
            std::fill(kinds.begin(), kinds.begin() + n, BYTE{RowWriter::kForeground});
        } else {
          for (LONG i = 0; i < n; ++i) {
            const LONG c = columns[i], sx = c + area.left;
            kinds[i] = RowWriter::kStays;
            values[i] = 0;
            if (source) {
              if (c < 0) continue;
              const ULONG s = wholeRows ? raw[c] : source->At(sx, sy);
              if (ops.key && s == *ops.key) continue;
              values[i] = wholeRows ? translated[c] : ops.xlate(s);
            }
            kinds[i] = ops.mask && !MaskSet(ops, sx, sy) ? RowWriter::kBackground : RowWriter::kForeground;
          }
        }
        gathered = sy;
      }
      writer.Write(y, r.left, n, values.data(), kinds.data());
    }
  }
}

}  // namespace kq::engine

namespace {

using namespace kq::engine;

bool SameBits(const SURFOBJ* a, const SURFOBJ* b) { return a && b && a->pvBits && a->pvBits == b->pvBits; }

// The one-bit mask of a blit, when given.
bool MaskOf(SURFOBJ* psoMask, std::optional<Pixels>* mask) {
  if (!psoMask) return true;
  *mask = SourceOf(psoMask);
  if (*mask && (*mask)->Bits() == 1) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// The raster operations where the mask's bit is 1 and 0: the low and high bytes of the code, or the low byte
// everywhere without a mask.
void SetRops(BlitOps& ops, ROP4 rop4, bool masked) {
  ops.rop = static_cast<BYTE>(rop4);
  ops.background = masked ? static_cast<BYTE>(rop4 >> 8) : ops.rop;
}

// The mask is read where the source is, its pixel at `pptlMask` (or 0, 0) matching the source pixel `origin`.
void UseMask(BlitOps& ops, const Pixels& mask, const POINTL* pptlMask, POINTL origin) {
  const POINTL at = pptlMask ? *pptlMask : POINTL{0, 0};
  ops.mask = &mask;
  ops.maskShift = {at.x - origin.x, at.y - origin.y};
}

BOOL BitBlt(RecordCall& call, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
            RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  if (!prclTrg) return call.Fail(ERROR_INVALID_PARAMETER);
  const RECTL trg = Ordered(*prclTrg);
  call.Bounds(trg);
  const auto target = TargetOf(psoTrg);
  if (!target) return call.Fail(ERROR_INVALID_PARAMETER);
  std::optional<Pixels> mask;
  if (!MaskOf(psoMask, &mask)) return call.Result(FALSE);
  BlitOps ops;
  ops.target = &*target;
  SetRops(ops, rop4, mask.has_value());
  const bool readsSource = RopUsesSource(ops.rop) || RopUsesSource(ops.background);

  // The source pixel of a target pixel, and where the source may be read.
  const POINTL origin = readsSource && pptlSrc ? *pptlSrc : POINTL{trg.left, trg.top};
  RECTL area = RectIntersect(trg, target->pixels.Bounds());
  std::optional<Pixels> source;
  if (readsSource) {
    source = SourceOf(psoSrc);
    const auto xlate = Translator::Of(pxlo);
    if (!source || !pptlSrc || !xlate) return call.Fail(ERROR_INVALID_PARAMETER);
    ops.xlate = *xlate;
    const RECTL readable = source->Bounds();
    const RECTL shifted{readable.left - origin.x + trg.left, readable.top - origin.y + trg.top,
                        readable.right - origin.x + trg.left, readable.bottom - origin.y + trg.top};
    area = RectIntersect(area, shifted);
  }
  std::optional<BrushSampler> brush;
  if (!BrushFor(pbo, pptlBrush, ops.rop, ops.background, &brush)) return call.Result(FALSE);
  ops.brush = brush ? &*brush : nullptr;
  auto region = VisibleRegion(pco, area);
  if (!region) return call.Result(FALSE);
  if (region->Empty()) return call.Result(TRUE);

  const POINTL shift{origin.x - trg.left, origin.y - trg.top};
  const RECTL ext = region->Extents();
  if (mask) UseMask(ops, *mask, pptlMask, origin);
  // A straight copy of equal formats moves whole rows.
  if (!mask && ops.rop == 0xCC && ops.xlate.Trivial() && source && source->Bits() == target->pixels.Bits() &&
      source->Bits() >= 8 && !SameBits(psoSrc, psoTrg)) {
    const std::size_t bytes = source->Bits() / 8;
    for (const RECTL& r : region->Rects())
      for (LONG y = r.top; y < r.bottom; ++y)
        std::memcpy(target->pixels.Row(y) + r.left * bytes, source->Row(y + shift.y) + (r.left + shift.x) * bytes,
                    static_cast<std::size_t>(r.right - r.left) * bytes);
    return call.Result(TRUE);
  }
  if (!readsSource && !mask) {
    PaintBrush(*target, *region, nullptr, ops.brush, ops.rop, ops.rop);
    return call.Result(TRUE);
  }
  std::optional<SourceReader> reader;
  if (source) {
    const RECTL read{ext.left + shift.x, ext.top + shift.y, ext.right + shift.x, ext.bottom + shift.y};
    reader.emplace(*source, read, SameBits(psoSrc, psoTrg));
    ops.source = &*reader;
  }
  ComposeGrid(ops, *region, GridMap::Shift(shift, ext));
  return call.Result(TRUE);
}

// Stretching blits share this: source rectangle onto target rectangle, with mask, brush and key.
BOOL Stretch(RecordCall& call, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
             RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, ROP4 rop4,
             std::optional<ULONG> key) {
  if (!prclDest || !prclSrc) return call.Fail(ERROR_INVALID_PARAMETER);
  const RECTL dst = Ordered(*prclDest);
  call.Bounds(dst);
  const auto target = TargetOf(psoDest);
  if (!target) return call.Fail(ERROR_INVALID_PARAMETER);
  if (iMode < BLACKONWHITE || iMode > HALFTONE) return call.Fail(ERROR_INVALID_PARAMETER);
  std::optional<Pixels> mask;
  if (!MaskOf(psoMask, &mask)) return call.Result(FALSE);
  BlitOps ops;
  ops.target = &*target;
  SetRops(ops, rop4, mask.has_value());
  ops.key = key;
  const auto source = SourceOf(psoSrc);
  const auto xlate = Translator::Of(pxlo);
  if (!source || !xlate) return call.Fail(ERROR_INVALID_PARAMETER);
  ops.xlate = *xlate;
  std::optional<BrushSampler> brush;
  if (!BrushFor(pbo, nullptr, ops.rop, ops.background, &brush)) return call.Result(FALSE);
  ops.brush = brush ? &*brush : nullptr;
  const RECTL src = Ordered(*prclSrc);
  if (RectEmpty(dst) || RectEmpty(src)) return call.Result(TRUE);
  auto region = VisibleRegion(pco, RectIntersect(dst, target->pixels.Bounds()));
  if (!region) return call.Result(FALSE);
  if (region->Empty()) return call.Result(TRUE);

  if (iMode == HALFTONE && !mask && ops.rop == 0xCC && !key) {
    // Averaged colours; the source is read whole first, so a source sharing the target's bits is safe too.
    return call.Result(Resample(*target, *region, *source, ops.xlate, *prclDest, *prclSrc));
  }
  const GridMap map = GridMap::Stretch(*prclDest, *prclSrc, region->Extents());
  const SourceReader reader(*source, RectIntersect(src, source->Bounds()), SameBits(psoSrc, psoDest));
  ops.source = &reader;
  if (mask) UseMask(ops, *mask, pptlMask, POINTL{src.left, src.top});
  ComposeGrid(ops, *region, map);
  return call.Result(TRUE);
}

}  // namespace

BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  RecordCall call("EngBitBlt");
  return BitBlt(call, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                 POINTL* pptlSrc) {
  RecordCall call("EngCopyBits");
  return BitBlt(call, psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT*, POINTL*, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
  RecordCall call("EngStretchBlt");
  return Stretch(call, psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, pptlMask, iMode, nullptr, 0xAACC,
                 std::nullopt);
}

BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT*, POINTL*, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode,
                      BRUSHOBJ* pbo, DWORD rop4) {
  RecordCall call("EngStretchBltROP");
  return Stretch(call, psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, pptlMask, iMode, pbo, rop4 & 0xFFFF,
                 std::nullopt);
}

BOOL EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                       RECTL* prclSrc, ULONG iTransColor, ULONG) {
  RecordCall call("EngTransparentBlt");
  const auto source = psoSrc ? Pixels::Of(psoSrc) : std::nullopt;
  const ULONG key = source ? iTransColor & source->ValueMask() : iTransColor;
  return Stretch(call, psoDst, psoSrc, nullptr, pco, pxlo, prclDst, prclSrc, nullptr, COLORONCOLOR, nullptr, 0xCCCC,
                 key);
}

namespace {

// Floor and ceiling of a / b for b > 0.
LONGLONG FloorDiv(LONGLONG a, LONGLONG b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
LONGLONG CeilDiv(LONGLONG a, LONGLONG b) { return -FloorDiv(-a, b); }

// Narrows [*lo, *hi) to the x with 0 <= a + b * x < d (d > 0).
void Within(LONGLONG a, LONGLONG b, LONGLONG d, LONGLONG* lo, LONGLONG* hi) {
  if (b == 0) {
    if (a < 0 || a >= d) *hi = *lo;
    return;
  }
  if (b > 0) {
    *lo = std::max(*lo, CeilDiv(-a, b));
    *hi = std::min(*hi, CeilDiv(d - a, b));
  } else {
    *lo = std::max(*lo, FloorDiv(a - d, -b) + 1);
    *hi = std::min(*hi, FloorDiv(a, -b) + 1);
  }
}

// floor(n * size / d) in integers, 0 <= n < d: a quotient and its remainder, and their growth when n grows by
// `step`.
struct Stepper {
  LONGLONG q, r, dq, dr;
  Stepper(LONGLONG n, LONGLONG step, LONGLONG size, LONGLONG d)
      : q(n * size / d), r(n * size % d), dq(FloorDiv(step * size, d)), dr(step * size - dq * d) {}
};

// floor(n * size / d) along a row in 32.32 fixed point: start and growth a pixel, each within two units of the
// last place of the exact quotient, so after k steps the fixed point is within 2 (k + 1) units of it.
struct FixedStep {
  LONGLONG start, step;
  static LONGLONG Of(LONGLONG q, LONGLONG r, LONGLONG d) {
    return q * (LONGLONG{1} << 32) + static_cast<LONGLONG>(std::floor(static_cast<double>(r) / static_cast<double>(d) * 0x1p32));
  }
  explicit FixedStep(const Stepper& s, LONGLONG d) : start(Of(s.q, s.r, d)), step(Of(s.dq, s.dr, d)) {}
};

// The translated source values of n pixels along a row from a table of the source area (sx and sy: the source
// rectangle's origin in it). A quotient whose fixed point lies within 2^-10 of an integer may be off by one, and
// pixels outside the area draw nothing: those are left to the caller, their indexes go to `later`, and their count
// is the result. A loop of its own keeps its variables in registers.
[[gnu::noinline]] LONG StepRow(FixedStep s, FixedStep t, LONGLONG sx, LONGLONG sy, LONG n, const ULONG* table,
                               LONGLONG width, LONGLONG height, ULONG* out, LONG* later) {
  constexpr ULONGLONG kNear = ULONGLONG{1} << 22, kFraction = 0xFFFFFFFF;
  LONG held = 0;
  ULONGLONG fs = static_cast<ULONGLONG>(s.start), ft = static_cast<ULONGLONG>(t.start);
  for (LONG i = 0; i < n; ++i, fs += static_cast<ULONGLONG>(s.step), ft += static_cast<ULONGLONG>(t.step)) {
    const ULONGLONG cx = static_cast<ULONGLONG>(static_cast<LONGLONG>(fs) >> 32) + sx;
    const ULONGLONG cy = static_cast<ULONGLONG>(static_cast<LONGLONG>(ft) >> 32) + sy;
    if (((fs + kNear) & kFraction) < 2 * kNear || ((ft + kNear) & kFraction) < 2 * kNear ||
        cx >= static_cast<ULONGLONG>(width) || cy >= static_cast<ULONGLONG>(height))
      later[held++] = i;
    else
      out[i] = table[cy * width + cx];
  }
  return held;
}

// A parallelogram blit a row at a time: the corners are in 28.4 fixed point, so each target pixel's centre in the
// parallelogram's coordinates, s = ns / d and t = nt / d, has integer numerators that grow by constants along a
// row. Each row's pixels inside are found from the edges and the source pixel floor(s * width) is stepped in
// integers. That is the rule of the division in doubles as long as every product stays exact there and the
// quotient is at least 1 / d from an integer; where it is an integer the doubles decide, as they may round it
// down. False when the numbers are too large for that: the caller maps pixel by pixel.
bool PlgRows(const BlitOps& ops, const Region& region, const POINTFIX* corners, const RECTL& src) {
  constexpr LONGLONG kLimit = LONGLONG{1} << 24;
  const LONGLONG ax = corners[0].x, ay = corners[0].y;
  const LONGLONG ux = corners[1].x - ax, uy = corners[1].y - ay, vx = corners[2].x - ax, vy = corners[2].y - ay;
  const LONGLONG w = src.right - src.left, h = src.bottom - src.top;
  const RECTL ext = region.Extents();
  const LONGLONG reach[] = {ux, uy, vx, vy, w, h, 16LL * ext.left + 8 - ax, 16LL * ext.right + 8 - ax,
                            16LL * ext.top + 8 - ay, 16LL * ext.bottom + 8 - ay};
  for (const LONGLONG v : reach)
    if (v <= -kLimit || v >= kLimit) return false;
  // Rows short enough for the fixed point's error to stay far below 2^-10.
  if (ext.right - ext.left > (1 << 18)) return false;
  LONGLONG d = ux * vy - uy * vx;
  const int sign = d < 0 ? -1 : 1;
  d *= sign;
  if (d == 0 || static_cast<double>(d) * static_cast<double>(std::max(w, h)) >= 0x1p50) return false;
  // The doubles' own quotient where the integers give an exact one.
  const double det = static_cast<double>(sign * d);
  const auto rounded = [sign, det](LONGLONG n, LONGLONG size) {
    return std::min(static_cast<LONGLONG>(static_cast<double>(sign * n) / det * static_cast<double>(size)), size - 1);
  };

  const SourceReader& reader = *ops.source;
  const RECTL area = reader.Area();
  const LONGLONG areaWidth = std::max<LONG>(area.right - area.left, 0);
  const LONGLONG areaHeight = std::max<LONG>(area.bottom - area.top, 0);
  const LONG width = ext.right - ext.left;
  // The source translated once, unless it is far larger than what the blit draws (a large picture shrunk).
  std::vector<ULONG> table;
  if (areaWidth * areaHeight <= 4LL * width * (ext.bottom - ext.top) + 65536) {
    table.resize(static_cast<std::size_t>(areaWidth * areaHeight));
    std::vector<ULONG> raw(static_cast<std::size_t>(areaWidth));
    for (LONG sy = area.top; sy < area.bottom; ++sy) {
      reader.ReadRow(sy, raw.data());
      ops.xlate.Row(raw.data(), table.data() + (sy - area.top) * areaWidth, raw.size());
    }
  }
  std::vector<ULONG> values(static_cast<std::size_t>(width));
  std::vector<BYTE> kinds(values.size());
  std::vector<LONG> later(values.size());
  RowWriter writer(ops);
  // Along a row, ns grows by 16 vy and nt by -16 uy a pixel.
  const LONGLONG sStep = sign * 16 * vy, tStep = -sign * 16 * uy;
  // An upright parallelogram maps each target row to one source row, the same columns on every row: a row
  // showing the same source row as the row above is a copy of it.
  const bool copyRows = uy == 0 && vx == 0 && !ops.mask && ops.target->pixels.Bits() % 8 == 0;
  const std::size_t pixelBytes = ops.target->pixels.Bits() / 8;
  for (const RECTL& r : region.Rects()) {
    LONGLONG shown = -1;  // the source row of the row above, when it was drawn
    for (LONG y = r.top; y < r.bottom; ++y) {
      const LONGLONG px = 16LL * r.left + 8 - ax, py = 16LL * y + 8 - ay;
      const LONGLONG ns = sign * (px * vy - py * vx), nt = sign * (py * ux - px * uy);
      LONGLONG lo = 0, hi = r.right - r.left;
      Within(ns, sStep, d, &lo, &hi);
      Within(nt, tStep, d, &lo, &hi);
      if (lo >= hi) {
        shown = -1;
        continue;
      }
      const Stepper s(ns + lo * sStep, sStep, w, d), t(nt + lo * tStep, tStep, h, d);
      const LONG x0 = r.left + static_cast<LONG>(lo), n = static_cast<LONG>(hi - lo);
      const LONGLONG row = copyRows ? (t.r ? t.q : rounded(nt + lo * tStep, h)) : -1;
      if (copyRows && row == shown) {
        std::memcpy(ops.target->pixels.Row(y) + x0 * pixelBytes, ops.target->pixels.Row(y - 1) + x0 * pixelBytes,
                    n * pixelBytes);
        continue;
      }
      // The pixels the integers decide in a loop of their own, the others by the rule in doubles.
      LONG count = n;
      if (!table.empty() && !ops.mask) {
        count = StepRow(FixedStep(s, d), FixedStep(t, d), src.left - area.left, src.top - area.top, n, table.data(),
                        areaWidth, areaHeight, values.data(), later.data());
      } else {
        std::iota(later.begin(), later.begin() + n, 0);
      }
      bool stays = false;
      for (LONG k = 0; k < count; ++k) {
        const LONG i = later[k];
        const LONG sx = src.left + static_cast<LONG>(rounded(ns + (lo + i) * sStep, w));
        const LONG sy = src.top + static_cast<LONG>(rounded(nt + (lo + i) * tStep, h));
        if (!reader.Inside(sx, sy)) {
          // The pixels the loop above drew are drawn.
          if (!stays && count < n) std::fill(kinds.begin(), kinds.begin() + n, BYTE{RowWriter::kForeground});
          kinds[i] = RowWriter::kStays;
          stays = true;
          continue;
        }
        values[i] = table.empty() ? ops.xlate(reader.At(sx, sy)) : table[(sy - area.top) * areaWidth + sx - area.left];
        kinds[i] = ops.mask && !MaskSet(ops, sx, sy) ? RowWriter::kBackground : RowWriter::kForeground;
      }
      if (!stays && !ops.mask)
        ops.target->pixels.WriteRow(y, x0, n, values.data(), nullptr);
      else
        writer.Write(y, x0, n, values.data(), kinds.data());
      shown = stays ? -1 : row;
    }
  }
  return true;
}

}  // namespace

BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT*,
               POINTL*, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode) {
  RecordCall call("EngPlgBlt");
  if (!pptfx || !prcl) return call.Fail(ERROR_INVALID_PARAMETER);
  // Corners A (upper left), B (upper right), C (lower left) and D = B + C - A, in pixels.
  const double ax = pptfx[0].x / 16.0, ay = pptfx[0].y / 16.0;
  const double ux = pptfx[1].x / 16.0 - ax, uy = pptfx[1].y / 16.0 - ay;  // along the source's rows
  const double vx = pptfx[2].x / 16.0 - ax, vy = pptfx[2].y / 16.0 - ay;  // down its columns
  const double xs[] = {ax, ax + ux, ax + vx, ax + ux + vx}, ys[] = {ay, ay + uy, ay + vy, ay + uy + vy};
  const RECTL box{static_cast<LONG>(std::floor(*std::min_element(xs, xs + 4))),
                  static_cast<LONG>(std::floor(*std::min_element(ys, ys + 4))),
                  static_cast<LONG>(std::ceil(*std::max_element(xs, xs + 4))),
                  static_cast<LONG>(std::ceil(*std::max_element(ys, ys + 4)))};
  call.Bounds(box);
  const auto target = TargetOf(psoTrg);
  const auto source = SourceOf(psoSrc);
  const auto xlate = Translator::Of(pxlo);
  if (!target || !source || !xlate || iMode < BLACKONWHITE || iMode > HALFTONE)
    return call.Fail(ERROR_INVALID_PARAMETER);
  std::optional<Pixels> mask;
  if (!MaskOf(psoMsk, &mask)) return call.Result(FALSE);
  const RECTL src = Ordered(*prcl);
  const double det = ux * vy - uy * vx;
  if (RectEmpty(src) || !std::isfinite(det) || std::fabs(det) < 1e-9) return call.Result(TRUE);
  auto region = VisibleRegion(pco, RectIntersect(box, target->pixels.Bounds()));
  if (!region) return call.Result(FALSE);
  if (region->Empty()) return call.Result(TRUE);

  BlitOps ops;
  ops.target = &*target;
  ops.xlate = *xlate;
  SetRops(ops, 0xAACC, mask.has_value());  // the source where the mask is set, the target elsewhere
  const SourceReader reader(*source, RectIntersect(src, source->Bounds()), SameBits(psoSrc, psoTrg));
  ops.source = &reader;
  if (mask) UseMask(ops, *mask, pptl, POINTL{src.left, src.top});
  if (PlgRows(ops, *region, pptfx, src)) return call.Result(TRUE);
  const double w = src.right - src.left, h = src.bottom - src.top;
  Compose(ops, *region, [&](LONG x, LONG y, LONG* sx, LONG* sy) {
    // The target pixel's centre in the parallelogram's own coordinates, 0..1 along each side.
    const double px = x + 0.5 - ax, py = y + 0.5 - ay;
    const double s = (px * vy - py * vx) / det, t = (py * ux - px * uy) / det;
    if (s < 0 || s >= 1 || t < 0 || t >= 1) return false;
    *sx = src.left + std::min(static_cast<LONG>(s * w), src.right - src.left - 1);
    *sy = src.top + std::min(static_cast<LONG>(t * h), src.bottom - src.top - 1);
    return true;
  });
  return call.Result(TRUE);
}
