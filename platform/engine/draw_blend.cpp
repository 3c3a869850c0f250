// Averaged stretching and EngAlphaBlend, composited with pixman in 8-bit RGB.
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "blend.h"
#include "blit.h"
#include "clip_object.h"
#include "draw_record.h"

namespace kq::engine {

namespace {

struct ImageDeleter {
  void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using Image = std::unique_ptr<pixman_image_t, ImageDeleter>;

std::uint32_t Argb(ULONG rgb, ULONG alpha) {
  return (alpha << 24) | (ULONG{Red(rgb)} << 16) | (ULONG{Green(rgb)} << 8) | Blue(rgb);
}
ULONG RgbOf(std::uint32_t argb) { return MakeRgb(argb >> 16, argb >> 8, argb); }

// The part of the source rectangle inside the source, as 32-bit pixels made by `pixel(raw)`.
struct SourceImage {
  RECTL area{};
  std::vector<std::uint32_t> bits;
  Image image;
};

template <class Pixel>
bool MakeSource(const Pixels& source, const RECTL& rect, pixman_format_code_t format, Pixel&& pixel,
                SourceImage* out) {
  out->area = RectIntersect(rect, source.Bounds());
  if (RectEmpty(out->area)) return false;
  const LONG w = out->area.right - out->area.left, h = out->area.bottom - out->area.top;
  out->bits.resize(static_cast<std::size_t>(w) * h);
  std::uint32_t* p = out->bits.data();
  std::vector<ULONG> row(static_cast<std::size_t>(w));
  for (LONG y = out->area.top; y < out->area.bottom; ++y) {
    source.ReadRow(y, out->area.left, w, row.data());
    for (LONG i = 0; i < w; ++i) *p++ = pixel(row[i]);
  }
  out->image.reset(pixman_image_create_bits(format, w, h, out->bits.data(), w * 4));
  return out->image != nullptr;
}

// The inverse mapping pixman samples through: from a tile's pixels to the source image's, for a stretch of
// `from` onto `to` (inverted rectangles mirror), for the band of the tile that starts `row` rows down. The band's
// mapping is the tile's moved by whole rows in fixed point, so each pixel samples where it does in the tile.
pixman_transform TileTransform(const RECTL& to, const RECTL& from, const RECTL& imageArea, const RECTL& tile,
                               LONG row) {
  bool toFlipX, toFlipY, fromFlipX, fromFlipY;
  const RECTL dst = Ordered(to, &toFlipX, &toFlipY), src = Ordered(from, &fromFlipX, &fromFlipY);
  const double kx = double(src.right - src.left) / (dst.right - dst.left);
  const double ky = double(src.bottom - src.top) / (dst.bottom - dst.top);
  pixman_f_transform f;
  pixman_f_transform_init_identity(&f);
  const double ox = (tile.left - dst.left) * kx, oy = (tile.top - dst.top) * ky;
  const bool flipX = toFlipX != fromFlipX, flipY = toFlipY != fromFlipY;
  f.m[0][0] = flipX ? -kx : kx;
  f.m[0][2] = (flipX ? (src.right - src.left) - ox : ox) - (imageArea.left - src.left);
  f.m[1][1] = flipY ? -ky : ky;
  f.m[1][2] = (flipY ? (src.bottom - src.top) - oy : oy) - (imageArea.top - src.top);
  pixman_transform t;
  pixman_transform_from_pixman_f_transform(&t, &f);
  for (int i = 0; i < 3; ++i)
    t.matrix[i][2] = static_cast<pixman_fixed_t>(std::clamp<std::int64_t>(
        t.matrix[i][2] + std::int64_t{t.matrix[i][1]} * row, INT32_MIN, INT32_MAX));
  return t;
}

void SetTransform(pixman_image_t* image, const RECTL& to, const RECTL& from, const RECTL& imageArea,
                  const RECTL& tile, LONG row) {
  const pixman_transform t = TileTransform(to, from, imageArea, tile, row);
  pixman_image_set_transform(image, &t);
  pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
}

// Rows of a tile composited together, each band through a mapping of its own.
constexpr LONG kBand = 16;

// Composites tile by tile into 8-bit RGB copies of the target and writes the region's pixels back, a band of rows
// at a time (`composite(image, tile, row)`: the band's image, `row` rows down the tile), each band read, composited
// and written back while it is in the cache.
template <class Composite>
bool ThroughTiles(const Target& target, const Region& region, Composite&& composite) {
  const Pixels& px = target.pixels;
  std::vector<std::uint32_t> bits;
  std::vector<ULONG> row, old;
  // A 32-bit target keeps its top byte; the others take the nearest value of their format.
  const ULONG keep = px.Bits() == 32 && !target.colors.Indexed() ? 0xFF000000 : 0;
  // The page's own format, red, green and blue bytes, goes to and from the 32-bit pixels in one step.
  const bool rgbBytes = px.Bits() == 24 && target.colors.Palette().mode == PAL_RGB;
  return ForEachTile(region.Extents(), [&](const RECTL& tile) {
    Region part = region;
    part.Intersect(tile);
    if (part.Empty()) return true;
    const LONG w = tile.right - tile.left;
    for (LONG top = tile.top; top < tile.bottom; top += kBand) {
      const LONG bottom = std::min(tile.bottom, top + kBand);
      bits.assign(static_cast<std::size_t>(w) * (bottom - top), 0);
      Image image(pixman_image_create_bits(PIXMAN_x8r8g8b8, w, bottom - top, bits.data(), w * 4));
      if (!image) return false;
      // The rows of the part's rectangles within the band: f(rect, y, pixel of the band's bits).
      const auto rows = [&](auto&& f) {
        for (const RECTL& r : part.Rects())
          for (LONG y = std::max(r.top, top); y < std::min(r.bottom, bottom); ++y)
            f(r, y, &bits[static_cast<std::size_t>(y - top) * w + (r.left - tile.left)]);
      };
      // Whole rows of the target through its colours to opaque 8-bit RGB, and back.
      rows([&](const RECTL& r, LONG y, std::uint32_t* out) {
        const LONG n = r.right - r.left;
        if (rgbBytes) {
          const BYTE* p = px.Row(y) + 3 * static_cast<std::ptrdiff_t>(r.left);
          for (LONG i = 0; i < n; ++i, p += 3) out[i] = 0xFF000000u | (ULONG{p[0]} << 16) | (ULONG{p[1]} << 8) | p[2];
          return;
        }
        row.resize(static_cast<std::size_t>(n));
        px.ReadRow(y, r.left, n, row.data());
        target.colors.ToRgbRow(row.data(), row.data(), row.size());
        for (LONG i = 0; i < n; ++i) out[i] = Argb(row[i], 0xFF);
      });
      composite(image.get(), tile, top - tile.top);
      rows([&](const RECTL& r, LONG y, const std::uint32_t* in) {
        const LONG n = r.right - r.left;
        if (rgbBytes) {
          BYTE* p = px.Row(y) + 3 * static_cast<std::ptrdiff_t>(r.left);
          for (LONG i = 0; i < n; ++i, p += 3) {
            p[0] = static_cast<BYTE>(in[i] >> 16);
            p[1] = static_cast<BYTE>(in[i] >> 8);
            p[2] = static_cast<BYTE>(in[i]);
          }
          return;
        }
        row.resize(static_cast<std::size_t>(n));
        for (LONG i = 0; i < n; ++i) row[i] = RgbOf(in[i]);
        target.colors.FromRgbRow(row.data(), row.data(), row.size());
        if (keep) {
          old.resize(row.size());
          px.ReadRow(y, r.left, n, old.data());
          for (LONG i = 0; i < n; ++i) row[i] = (row[i] & ~keep) | (old[i] & keep);
        }
        px.WriteRow(y, r.left, n, row.data(), nullptr);
      });
    }
    return true;
  });
}

// pixman's product of two 8-bit values over 255, rounded.
constexpr unsigned Times(unsigned a, unsigned b) {
  const unsigned t = a * b + 0x80;
  return (t + (t >> 8)) >> 8;
}

// The nearest source pixel along one axis of an image of `size` pixels for target pixel i (from 0) of a mapping
// that starts at `origin` and grows by `unit` (16.16 fixed point): the pixel under the target pixel's centre, a
// centre on an edge taken to the lower pixel, and pixels beyond the image's edges padded with them.
LONG NearestPixel(std::int64_t origin, std::int64_t unit, LONG i, LONG size) {
  const std::int64_t v = origin + ((unit * 0x8000 + 0x8000) >> 16) - 1 + unit * i;
  return static_cast<LONG>(std::clamp<std::int64_t>(v >> 16, 0, size - 1));
}

// A blend over a page of red, green and blue bytes, composited in place with pixman's rounding and nearest
// sampling (the bytes of compositing through 32-bit pixels): each page byte d becomes s' + d * k / 255, where s'
// is the source channel times the constant alpha and k is 255 less the source alpha times the constant alpha,
// each product rounded as pixman rounds. Rows of the source's s' and k under the target's columns are made once
// for each source row a tile shows, and the row loop works on bytes.
void BlendIntoRgbBytes(const Target& target, const Region& region, const SourceImage& src, const RECTL& to,
                       const RECTL& from, BYTE constant) {
  const Pixels& px = target.pixels;
  const LONG sw = src.area.right - src.area.left, sh = src.area.bottom - src.area.top;
  // Each source pixel's s' in the page's byte order (red first), and its k.
  std::vector<std::array<BYTE, 4>> premixed(src.bits.size());
  for (std::size_t i = 0; i < src.bits.size(); ++i) {
    const std::uint32_t v = src.bits[i];
    premixed[i] = {static_cast<BYTE>(Times((v >> 16) & 0xFF, constant)),
                   static_cast<BYTE>(Times((v >> 8) & 0xFF, constant)), static_cast<BYTE>(Times(v & 0xFF, constant)),
                   static_cast<BYTE>(255 - Times(v >> 24, constant))};
  }
  std::vector<LONG> columns;
  std::vector<BYTE> adds, keeps;
  ForEachTile(region.Extents(), [&](const RECTL& tile) {
    Region part = region;
    part.Intersect(tile);
    if (part.Empty()) return true;
    const LONG w = tile.right - tile.left;
    const pixman_transform t = TileTransform(to, from, src.area, tile, 0);
    columns.resize(static_cast<std::size_t>(w));
    for (LONG i = 0; i < w; ++i) columns[i] = NearestPixel(t.matrix[0][2], t.matrix[0][0], i, sw);
    adds.resize(3 * static_cast<std::size_t>(w));
    keeps.resize(adds.size());
    LONG made = -1;  // the source row `adds` and `keeps` hold
    LONG bandAt = -1;   // the band whose mapping starts at `origin`
    std::int64_t origin = 0;
    for (const RECTL& r : part.Rects())
      for (LONG y = r.top; y < r.bottom; ++y) {
        const LONG row = y - tile.top, band = row / kBand * kBand;
        if (band != bandAt) {
          origin = TileTransform(to, from, src.area, tile, band).matrix[1][2];
          bandAt = band;
        }
        const LONG sy = NearestPixel(origin, t.matrix[1][1], row - band, sh);
        if (sy != made) {
          const std::array<BYTE, 4>* line = premixed.data() + static_cast<std::size_t>(sy) * sw;
          for (LONG i = 0; i < w; ++i) {
            const std::array<BYTE, 4>& p = line[columns[i]];
            for (int c = 0; c < 3; ++c) {
              adds[3 * i + c] = p[c];
              keeps[3 * i + c] = p[3];
            }
          }
          made = sy;
        }
        const std::size_t at = 3 * static_cast<std::size_t>(r.left - tile.left);
        BYTE* d = px.Row(y) + 3 * static_cast<std::ptrdiff_t>(r.left);
        const BYTE* add = adds.data() + at;
        const BYTE* keep = keeps.data() + at;
        // The sum stays within a byte: s' is at most the source alpha's share, d * k / 255 at most k.
        const std::size_t n = 3 * static_cast<std::size_t>(r.right - r.left);
        for (std::size_t j = 0; j < n; ++j) {
          const unsigned p = d[j] * keep[j] + 0x80u;
          d[j] = static_cast<BYTE>(add[j] + ((p + (p >> 8)) >> 8));
        }
      }
    return true;
  });
}

}  // namespace

bool Resample(const Target& target, const Region& region, const Pixels& source, const Translator& xlate,
              const RECTL& to, const RECTL& from) {
  SourceImage src;
  const auto pixel = [&](ULONG raw) { return Argb(target.colors.ToRgb(xlate(raw)), 0xFF); };
  if (!MakeSource(source, Ordered(from), PIXMAN_x8r8g8b8, pixel, &src)) return true;
  const RECTL dst = Ordered(to), s = Ordered(from);
  const double kx = double(s.right - s.left) / (dst.right - dst.left);
  const double ky = double(s.bottom - s.top) / (dst.bottom - dst.top);
  if (kx > 1 || ky > 1) {
    // Shrinking averages the source pixels each target pixel covers.
    int n = 0;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, pixman_double_to_fixed(std::max(kx, 1.0)), pixman_double_to_fixed(std::max(ky, 1.0)), PIXMAN_KERNEL_BOX,
        PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 2, 2);
    if (!params) return false;
    pixman_image_set_filter(src.image.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    std::free(params);
  } else {
    pixman_image_set_filter(src.image.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
  }
  return ThroughTiles(target, region, [&](pixman_image_t* band, const RECTL& at, LONG row) {
    SetTransform(src.image.get(), to, from, src.area, at, row);
    pixman_image_composite32(PIXMAN_OP_SRC, src.image.get(), nullptr, band, 0, 0, 0, 0, 0, 0,
                             pixman_image_get_width(band), pixman_image_get_height(band));
  });
}

}  // namespace kq::engine

using namespace kq::engine;

BOOL EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                   RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  RecordCall call("EngAlphaBlend");
  if (!prclDest || !prclSrc || !pBlendObj) return call.Fail(ERROR_INVALID_PARAMETER);
  const RECTL dst = Ordered(*prclDest);
  call.Bounds(dst);
  const auto target = TargetOf(psoDest);
  const auto source = SourceOf(psoSrc);
  const auto xlate = Translator::Of(pxlo);
  const BLENDFUNCTION blend = pBlendObj->BlendFunction;
  if (!target || !source || !xlate || blend.BlendOp != AC_SRC_OVER) return call.Fail(ERROR_INVALID_PARAMETER);
  if (RectEmpty(dst) || RectEmpty(Ordered(*prclSrc))) return call.Result(TRUE);
  auto region = VisibleRegion(pco, RectIntersect(dst, target->pixels.Bounds()));
  if (!region) return call.Result(FALSE);
  if (region->Empty() || blend.SourceConstantAlpha == 0) return call.Result(TRUE);

  // Premultiplied source colours: a per-pixel alpha source already is; others are opaque.
  const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) && source->Bits() == 32;
  const auto pixel = [&](ULONG raw) {
    const ULONG alpha = perPixel ? raw >> 24 : 0xFF;
    const ULONG rgb = target->colors.ToRgb(xlate->operator()(raw));
    return Argb(MakeRgb(std::min<ULONG>(Red(rgb), alpha), std::min<ULONG>(Green(rgb), alpha),
                        std::min<ULONG>(Blue(rgb), alpha)),
                alpha);
  };
  SourceImage src;
  if (!MakeSource(*source, Ordered(*prclSrc), PIXMAN_a8r8g8b8, pixel, &src)) return call.Result(TRUE);
  if (target->pixels.Bits() == 24 && target->colors.Palette().mode == PAL_RGB) {
    BlendIntoRgbBytes(*target, *region, src, *prclDest, *prclSrc, blend.SourceConstantAlpha);
    return call.Result(TRUE);
  }
  pixman_image_set_filter(src.image.get(), PIXMAN_FILTER_NEAREST, nullptr, 0);
  const pixman_color_t constant{0, 0, 0, static_cast<std::uint16_t>(blend.SourceConstantAlpha * 257)};
  Image alpha(pixman_image_create_solid_fill(&constant));
  if (!alpha) return call.Fail(ERROR_NOT_ENOUGH_MEMORY);
  return call.Result(ThroughTiles(*target, *region, [&](pixman_image_t* band, const RECTL& at, LONG row) {
    SetTransform(src.image.get(), *prclDest, *prclSrc, src.area, at, row);
    pixman_image_composite32(PIXMAN_OP_OVER, src.image.get(), alpha.get(), band, 0, 0, 0, 0, 0, 0,
                             pixman_image_get_width(band), pixman_image_get_height(band));
  }));
}
