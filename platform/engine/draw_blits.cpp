// Blits into bitmaps: EngBitBlt, EngCopyBits, EngStretchBlt, EngStretchBltROP, EngPlgBlt, EngTransparentBlt.
#include <algorithm>
#include <cmath>
#include <cstring>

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
  ops.rop = static_cast<BYTE>(rop4);
  ops.background = mask ? static_cast<BYTE>(rop4 >> 8) : ops.rop;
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
  if (mask) {
    const POINTL at = pptlMask ? *pptlMask : POINTL{0, 0};
    ops.mask = &*mask;
    ops.maskShift = {at.x - origin.x, at.y - origin.y};
  }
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
  ops.rop = static_cast<BYTE>(rop4);
  ops.background = mask ? static_cast<BYTE>(rop4 >> 8) : ops.rop;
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
  if (mask) {
    const POINTL at = pptlMask ? *pptlMask : POINTL{0, 0};
    ops.mask = &*mask;
    ops.maskShift = {at.x - src.left, at.y - src.top};
  }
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
  ops.rop = 0xCC;
  ops.background = mask ? 0xAA : 0xCC;
  const SourceReader reader(*source, RectIntersect(src, source->Bounds()), SameBits(psoSrc, psoTrg));
  ops.source = &reader;
  if (mask) {
    const POINTL at = pptl ? *pptl : POINTL{0, 0};
    ops.mask = &*mask;
    ops.maskShift = {at.x - src.left, at.y - src.top};
  }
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
