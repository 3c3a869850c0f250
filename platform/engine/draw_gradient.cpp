// EngGradientFill: shaded rectangles and Gouraud triangles.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "clip_object.h"
#include "draw_record.h"
#include "draw_target.h"
#include "xlate_object.h"

namespace {

using namespace kq::engine;

struct Shade {
  const Target* target;
  Translator xlate;
  bool translate;  // through the call's translation; else the target's colours decide

  // Channels of 0..0xFF00 as TRIVERTEX holds them.
  ULONG Value(double r, double g, double b) const {
    const auto byte = [](double c) {
      return std::min<ULONG>((static_cast<ULONG>(std::clamp(std::lround(c), 0L, 0xFF00L)) + 0x80) >> 8, 0xFF);
    };
    return ValueOf(MakeRgb(byte(r), byte(g), byte(b)));
  }
  ULONG ValueOf(ULONG rgb) const { return translate ? xlate(rgb) : target->colors.FromRgb(rgb); }
  // Whether a colour's value is the colour itself, in whole bytes: red, green and blue bytes in that order.
  bool RgbBytes() const {
    const ULONG bits = target->pixels.Bits();
    return (bits == 24 || bits == 32) && (translate ? xlate.Trivial() : target->colors.Palette().mode == PAL_RGB);
  }
};

// From the colour at one edge to the colour at the other, both edges' pixels taking their vertex's colour exactly.
void ShadeRect(const Shade& shade, const Region& region, const TRIVERTEX& a, const TRIVERTEX& b, bool vertical) {
  const TRIVERTEX& lo = (vertical ? a.y <= b.y : a.x <= b.x) ? a : b;
  const TRIVERTEX& hi = &lo == &a ? b : a;
  Region part = region;
  part.Intersect(RECTL{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
  if (part.Empty()) return;
  // In 64 bits: the vertices may lie at the ends of the coordinate range.
  const LONGLONG from = vertical ? lo.y : lo.x, span = (vertical ? hi.y : hi.x) - from;
  // The value depends on one coordinate only: work it out once for each.
  const RECTL ext = part.Extents();
  const LONG first = vertical ? ext.top : ext.left, last = vertical ? ext.bottom : ext.right;
  const Pixels& px = shade.target->pixels;
  std::vector<ULONG> values;
  values.reserve(static_cast<std::size_t>(last - first));
  for (LONG v = first; v < last; ++v) {
    const double t = span > 1 ? double(v - from) / double(span - 1) : 0;
    values.push_back(shade.Value(lo.Red + (double(hi.Red) - lo.Red) * t, lo.Green + (double(hi.Green) - lo.Green) * t,
                                 lo.Blue + (double(hi.Blue) - lo.Blue) * t) &
                     px.ValueMask());
  }
  const std::size_t pixelBytes = px.Bits() % 8 ? 0 : px.Bits() / 8;
  for (const RECTL& r : part.Rects())
    for (LONG y = r.top; y < r.bottom; ++y) {
      if (vertical) {
        px.Fill(y, r.left, r.right, values[y - first]);
      } else if (y > r.top && pixelBytes) {
        // Every row of the rectangle is the same.
        std::memcpy(px.Row(y) + r.left * pixelBytes, px.Row(r.top) + r.left * pixelBytes,
                    static_cast<std::size_t>(r.right - r.left) * pixelBytes);
      } else {
        px.WriteRow(y, r.left, r.right - r.left, values.data() + (r.left - first), nullptr);
      }
    }
}

// Pixels [x0, x0 + n) of row y, their channels (0..0xFF00) `at` at the first pixel's centre and growing by `step`
// a pixel. A channel c gives the byte (round(c) + 0x80) >> 8, which is floor((c + 128.5) / 256): it is stepped in
// fixed point with 24 bits below c's unit, so the byte is the top of the sum.
void ShadeSpan(const Shade& shade, LONG y, LONG x0, LONG n, const double* at, const double* step,
               std::vector<ULONG>& rgb) {
  constexpr double kUnit = 1 << 24;
  std::int64_t t[3], dt[3];
  for (int k = 0; k < 3; ++k) {
    t[k] = std::llround((std::clamp(at[k], -65536.0, 131072.0) + 128.5) * kUnit);
    dt[k] = std::llround(std::clamp(step[k], -131072.0, 131072.0) * kUnit);
  }
  const auto byte = [](std::int64_t v) { return static_cast<BYTE>(std::clamp<std::int64_t>(v >> 32, 0, 0xFF)); };
  const Pixels& px = shade.target->pixels;
  static_assert(std::endian::native == std::endian::little, "a pixel's bytes are stored from the value's low end");
  if (shade.RgbBytes()) {
    const std::size_t size = px.Bits() / 8;
    BYTE* p = px.Row(y) + static_cast<std::ptrdiff_t>(x0) * size;
    // A channel is linear along the span: when both ends give bytes, so does every pixel between them, and the
    // sums are used as they are, without clamping.
    bool bytes = true;
    for (int k = 0; k < 3; ++k) {
      const std::int64_t end = t[k] + dt[k] * (n - 1);
      bytes = bytes && t[k] >= 0 && end >= 0 && (t[k] >> 32) <= 0xFF && (end >> 32) <= 0xFF;
    }
    if (bytes) {
      auto r = static_cast<std::uint64_t>(t[0]), g = static_cast<std::uint64_t>(t[1]),
           b = static_cast<std::uint64_t>(t[2]);
      const auto dr = static_cast<std::uint64_t>(dt[0]), dg = static_cast<std::uint64_t>(dt[1]),
                 db = static_cast<std::uint64_t>(dt[2]);
      // Whole 32-bit stores: a 24-bit pixel's fourth byte is the next pixel's first, written over next.
      for (LONG i = 0; i < n - 1; ++i, p += size) {
        const auto v = static_cast<std::uint32_t>((r >> 32) | ((g >> 32) << 8) | ((b >> 32) << 16));
        std::memcpy(p, &v, 4);
        r += dr;
        g += dg;
        b += db;
      }
      const auto v = static_cast<std::uint32_t>((r >> 32) | ((g >> 32) << 8) | ((b >> 32) << 16));
      std::memcpy(p, &v, size);  // little-endian: red first
      return;
    }
    for (LONG i = 0; i < n; ++i, p += size) {
      p[0] = byte(t[0]);
      p[1] = byte(t[1]);
      p[2] = byte(t[2]);
      if (size == 4) p[3] = 0;
      t[0] += dt[0];
      t[1] += dt[1];
      t[2] += dt[2];
    }
    return;
  }
  rgb.resize(static_cast<std::size_t>(n));
  for (LONG i = 0; i < n; ++i) {
    rgb[i] = shade.ValueOf(MakeRgb(byte(t[0]), byte(t[1]), byte(t[2]))) & px.ValueMask();
    t[0] += dt[0];
    t[1] += dt[1];
    t[2] += dt[2];
  }
  px.WriteRow(y, x0, n, rgb.data(), nullptr);
}

// The pixels whose centres lie inside the triangle, shaded by their barycentric weights.
void ShadeTriangle(const Shade& shade, const Region& region, const TRIVERTEX& a, const TRIVERTEX& b,
                   const TRIVERTEX& c) {
  // In floating point: the differences of far vertices do not fit 32 bits.
  const double ax = a.x, ay = a.y, bx = b.x, by = b.y, qx = c.x, qy = c.y;
  const double det = (bx - ax) * (qy - ay) - (qx - ax) * (by - ay);
  if (det == 0) return;
  Region part = region;
  part.Intersect(RECTL{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
                       std::max({a.y, b.y, c.y})});
  // Whether a pixel's centre is inside, decided for the pixels at a span's ends exactly as the weights come out.
  const auto inside = [&](LONG x, LONG y) {
    const double cx = x + 0.5, cy = y + 0.5;
    const double wb = ((cx - ax) * (qy - ay) - (qx - ax) * (cy - ay)) / det;
    const double wc = ((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / det;
    const double wa = 1 - wb - wc;
    return !(wa < 0 || wb < 0 || wc < 0);
  };
  // Along a row each weight is w0 + slope * cx.
  const double slope[3] = {((by - ay) - (qy - ay)) / det, (qy - ay) / det, -(by - ay) / det};
  const double channel[3][3] = {{double(a.Red), double(b.Red), double(c.Red)},
                                {double(a.Green), double(b.Green), double(c.Green)},
                                {double(a.Blue), double(b.Blue), double(c.Blue)}};
  double step[3];
  for (int k = 0; k < 3; ++k) step[k] = slope[0] * channel[k][0] + slope[1] * channel[k][1] + slope[2] * channel[k][2];
  std::vector<ULONG> rgb;
  for (const RECTL& r : part.Rects())
    for (LONG y = r.top; y < r.bottom; ++y) {
      const double cy = y + 0.5;
      const double wb0 = (-ax * (qy - ay) - (qx - ax) * (cy - ay)) / det;
      const double wc0 = ((bx - ax) * (cy - ay) + ax * (by - ay)) / det;
      const double w0[3] = {1 - wb0 - wc0, wb0, wc0};
      // The centres where every weight is at least 0, then the pixels at the ends checked one by one.
      double lo = r.left, hi = r.right;
      for (int k = 0; k < 3; ++k) {
        if (slope[k] > 0)
          lo = std::max(lo, -w0[k] / slope[k] - 0.5);
        else if (slope[k] < 0)
          hi = std::min(hi, -w0[k] / slope[k] - 0.5 + 1);
        else if (w0[k] < 0)
          hi = lo;
      }
      LONG x0 = static_cast<LONG>(std::clamp(std::ceil(lo), double(r.left), double(r.right)));
      LONG x1 = std::max(x0, static_cast<LONG>(std::clamp(std::floor(hi), double(r.left), double(r.right))));
      while (x0 < x1 && !inside(x0, y)) ++x0;
      while (x1 > x0 && !inside(x1 - 1, y)) --x1;
      while (x0 > r.left && inside(x0 - 1, y)) --x0;
      while (x1 < r.right && inside(x1, y)) ++x1;
      if (x0 >= x1) continue;
      const double cx = x0 + 0.5;
      double at[3];
      for (int k = 0; k < 3; ++k)
        at[k] = (w0[0] + slope[0] * cx) * channel[k][0] + (w0[1] + slope[1] * cx) * channel[k][1] +
                (w0[2] + slope[2] * cx) * channel[k][2];
      ShadeSpan(shade, y, x0, x1 - x0, at, step, rgb);
    }
}

}  // namespace

BOOL EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                     PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL*, ULONG ulMode) {
  RecordCall call("EngGradientFill");
  const bool rects = ulMode == GRADIENT_FILL_RECT_H || ulMode == GRADIENT_FILL_RECT_V;
  if ((!rects && ulMode != GRADIENT_FILL_TRIANGLE) || (nVertex && !pVertex) || (nMesh && !pMesh))
    return call.Fail(ERROR_INVALID_PARAMETER);
  // Every index is checked before anything is drawn.
  const auto* indexes = static_cast<const ULONG*>(pMesh);
  const ULONG perMesh = rects ? 2 : 3;
  for (ULONGLONG i = 0; i < ULONGLONG{nMesh} * perMesh; ++i)
    if (indexes[i] >= nVertex) return call.Fail(ERROR_INVALID_PARAMETER);
  RECTL bounds{0, 0, 0, 0};
  if (prclExtents) {
    bounds = Ordered(*prclExtents);
  } else if (nVertex) {
    bounds = {pVertex[0].x, pVertex[0].y, pVertex[0].x, pVertex[0].y};
    for (ULONG i = 0; i < nVertex; ++i)
      bounds = {std::min(bounds.left, pVertex[i].x), std::min(bounds.top, pVertex[i].y),
                std::max(bounds.right, pVertex[i].x), std::max(bounds.bottom, pVertex[i].y)};
  }
  call.Bounds(bounds);
  const auto target = TargetOf(psoDest);
  const auto xlate = Translator::Of(pxlo);
  if (!target || !xlate) return call.Fail(ERROR_INVALID_PARAMETER);
  const RECTL area = prclExtents ? RectIntersect(bounds, target->pixels.Bounds()) : target->pixels.Bounds();
  const auto region = VisibleRegion(pco, area);
  if (!region) return call.Result(FALSE);
  const Shade shade{&*target, *xlate, pxlo != nullptr};
  for (ULONG m = 0; m < nMesh && !region->Empty(); ++m) {
    const ULONG* v = indexes + ULONGLONG{m} * perMesh;
    if (rects)
      ShadeRect(shade, *region, pVertex[v[0]], pVertex[v[1]], ulMode == GRADIENT_FILL_RECT_V);
    else
      ShadeTriangle(shade, *region, pVertex[v[0]], pVertex[v[1]], pVertex[v[2]]);
  }
  return call.Result(TRUE);
}
