/*
 * Turns an engine surface into the pixels and colour format that drawing uses, and paints brush
 * spans over a clip region. TargetOf and SourceOf look the surface up in the engine's shared state
 * while holding its mutex, and fail with ERROR_INVALID_PARAMETER when the surface is unknown or
 * yields no pixels. SpanPainter decides once, when it is built, whether every pixel gets the same
 * value. If so, spans are filled directly; otherwise each span is worked out from the pattern, the
 * existing pixels and the raster operation. PaintBrush runs a painter over each rectangle's rows,
 * through a mask's runs when one is given, and MixRops and BrushFor prepare the operations and the
 * brush it takes.
 */
#include "draw_target.h"

#include <algorithm>
#include <cmath>

#include "engine_state.h"

namespace kq::engine {

// The surface lookup and the reads of its palette and style steps all happen under the state's
// lock, so the Target is built from one consistent view of the surface.
std::optional<Target> TargetOf(SURFOBJ* pso) {
  auto& state = EngineState::Current();
  std::lock_guard lock(state.Mutex());
  const Surface* surface = pso ? state.FindSurface(pso) : nullptr;
  auto pixels = surface ? Pixels::Of(pso) : std::nullopt;
  if (!pixels) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // A surface without a palette of its own takes the default colour format for its bitmap format.
  Target target{pso, *pixels,
                surface->palette ? ColorFormat::Of(*surface->palette) : ColorFormat::Default(pso->iBitmapFormat),
                {surface->styleStep[0], surface->styleStep[1], surface->styleStep[2]}};
  return target;
}

std::optional<Pixels> SourceOf(SURFOBJ* pso) {
  auto& state = EngineState::Current();
  std::lock_guard lock(state.Mutex());
  auto pixels = pso && state.FindSurface(pso) ? Pixels::Of(pso) : std::nullopt;
  if (!pixels) SetLastError(ERROR_INVALID_PARAMETER);
  return pixels;
}

// A pixel is constant when it depends neither on the pattern nor on the destination, and no hatch
// background applies. Then value_ is the operation worked once with the brush colour as pattern
// and zeros for source and destination. The zero destination is harmless because such an operation
// does not read it.
SpanPainter::SpanPainter(const Target& target, const BrushSampler* brush, BYTE rop, BYTE background)
    : px_(target.pixels),
      brush_(brush),
      rop_(rop),
      background_(background),
      valueMask_(target.pixels.ValueMask()),
      hatch_(brush && !brush->Solid() && rop != background),
      constant_((!brush || brush->Solid()) && !RopUsesDestination(rop) && !hatch_),
      value_(Rop3(rop, brush ? brush->Color() : 0, 0, 0) & valueMask_) {
  const ULONG bits = px_.Bits();
  // pattern_ is filled only for whole-byte pixels, with the value's bytes repeated from its low
  // end; for example, a 24-bit value of 0x112233 gives 33 22 11 33 22 11 and so on.
  if (!constant_ || bits % 8 != 0) return;
  pixelBytes_ = bits / 8;
  for (std::size_t i = 0; i < sizeof pattern_; ++i) pattern_[i] = static_cast<BYTE>(value_ >> (8 * (i % pixelBytes_)));
}

void SpanPainter::PaintPixels(LONG y, LONG x0, LONG x1) const {
  if (constant_) {
    px_.Fill(y, x0, x1, value_);
    return;
  }
  // A row at a time in pieces: the pattern, the pixels and the operation each in a loop of its own.
  constexpr LONG kPiece = 256;
  // These operations have no source, so they are given a row of zeros.
  static constexpr ULONG kNoSource[kPiece] = {};
  ULONG pattern[kPiece], pixels[kPiece], out[kPiece], between[kPiece];
  BYTE background[kPiece];
  // The buffers hold kPiece pixels, so a longer span is done in pieces: for example, 600 pixels
  // are done as 256, 256 and 88.
  for (LONG x = x0; x < x1; x += kPiece) {
    const LONG n = std::min(kPiece, x1 - x);
    const auto count = static_cast<std::size_t>(n);
    if (brush_)
      brush_->Row(x, y, count, pattern);
    else
      std::fill(pattern, pattern + n, ULONG{0});
    px_.ReadRow(y, x, n, pixels);
    Rop3Row(rop_, pattern, kNoSource, pixels, out, count);
    // Where the brush's background row is non-zero, the pixel takes the background operation's
    // result instead of the foreground one.
    if (hatch_) {
      brush_->BackgroundRow(x, y, count, background);
      Rop3Row(background_, pattern, kNoSource, pixels, between, count);
      for (LONG i = 0; i < n; ++i)
        if (background[i]) out[i] = between[i];
    }
    px_.WriteRow(y, x, n, out, nullptr);
  }
}

void PaintBrush(const Target& target, const Region& region, const Mask* mask, const BrushSampler* brush, BYTE rop,
                BYTE background) {
  const SpanPainter painter(target, brush, rop, background);
  for (const RECTL& r : region.Rects()) {
    for (LONG y = r.top; y < r.bottom; ++y) {
      if (mask)
        mask->Runs(y, r.left, r.right, [&](LONG x0, LONG x1) { painter.Paint(y, x0, x1); });
      else
        painter.Paint(y, r.left, r.right);
    }
  }
}

// The low byte of mix is the foreground ROP2 and the next byte is the background ROP2. A
// background that does not convert falls back to the foreground, so only a bad foreground makes
// this fail.
bool MixRops(MIX mix, BYTE* foreground, BYTE* background) {
  if (!Rop3OfRop2(mix & 0xFF, foreground)) return false;
  if (!Rop3OfRop2((mix >> 8) & 0xFF, background)) *background = *foreground;
  return true;
}

bool BrushFor(BRUSHOBJ* pbo, const POINTL* origin, BYTE foreground, BYTE background,
              std::optional<BrushSampler>* brush) {
  // This returns true with no sampler, so callers must accept an empty brush whenever neither
  // operation reads a pattern.
  if (!RopUsesPattern(foreground) && !RopUsesPattern(background)) {
    brush->reset();  // the brush is not read, so any will do
    return true;
  }
  *brush = BrushSampler::Of(pbo, origin);
  return brush->has_value();
}

// FIX is 28.4 fixed point, so the division by 16 gives pixels, rounded outward; for example, xLeft
// = -24 (-1.5) gives -2 and xRight = 40 (2.5) gives 3.
RECTL RecordBounds(const RECTFX& b) {
  const auto lo = [](FIX v) { return static_cast<LONG>(std::floor(v / 16.0)); };
  const auto hi = [](FIX v) { return static_cast<LONG>(std::ceil(v / 16.0)); };
  return RECTL{lo(b.xLeft), lo(b.yTop), hi(b.xRight), hi(b.yBottom)};
}

}  // namespace kq::engine
