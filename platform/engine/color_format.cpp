/*
 * Converts between pixel values and 0x00BBGGRR colours under a palette's mode. Indexed values look
 * up a table, and colours go back to the nearest entry. Bitfield masks scale each channel to and
 * from 8 bits. BGR values swap their outer bytes, and RGB values are the colour. Default builds
 * the palette a bitmap format implies and passes it through Of. The row forms skip per-value work
 * for BGR and RGB.
 */
#include "color_format.h"

#include <bit>

namespace kq::engine {

namespace {

// Scales a masked channel to 8 bits, rounding. For 5-bit mask 0x7C00, value 16 gives
// (16*255+15)/31 = 132. Channels of 8 bits or more keep their top 8 bits.
ULONG Channel8(ULONG pixel, ULONG mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int width = std::popcount(mask);
  const ULONGLONG v = (pixel & mask) >> shift;
  if (width >= 8) return static_cast<ULONG>(v >> (width - 8));
  const ULONGLONG max = (1ull << width) - 1;
  return static_cast<ULONG>((v * 255 + max / 2) / max);
}

// The inverse of Channel8 with rounding: 132 into a 5-bit mask gives (132*31+127)/255 = 16, so a
// 5-bit value survives the round trip.
ULONG FromChannel8(ULONG c, ULONG mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int width = std::popcount(mask);
  const ULONGLONG max = width >= 32 ? 0xFFFFFFFFull : (1ull << width) - 1;
  return static_cast<ULONG>(((c * max + 127) / 255) << shift) & mask;
}

std::vector<ULONG> StandardSixteen() {
  return {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
          0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
}

// 216 cube colours in steps of 51, then greys until there are 256: i runs 0..39, so i*255/39
// covers 0 to 255.
std::vector<ULONG> CubeAndGreys() {
  std::vector<ULONG> colors;
  for (ULONG r = 0; r < 6; ++r)
    for (ULONG g = 0; g < 6; ++g)
      for (ULONG b = 0; b < 6; ++b) colors.push_back(MakeRgb(r * 51, g * 51, b * 51));
  for (ULONG i = 0; colors.size() < 256; ++i) colors.push_back(MakeRgb(i * 255 / 39, i * 255 / 39, i * 255 / 39));
  return colors;
}

}  // namespace

ColorFormat ColorFormat::Of(const PaletteInfo& palette) {
  ColorFormat f;
  f.palette_ = palette;
  // An empty indexed palette gets one entry so it always has a colour; values past the table read
  // as black in ToRgb.
  if (f.palette_.mode == PAL_INDEXED && f.palette_.colors.empty()) f.palette_.colors.push_back(0);
  return f;
}

ColorFormat ColorFormat::Default(ULONG bitmapFormat) {
  PaletteInfo p;
  switch (bitmapFormat) {
    case BMF_1BPP: p.mode = PAL_INDEXED; p.colors = {0x000000, 0xFFFFFF}; break;
    case BMF_4BPP: p.mode = PAL_INDEXED; p.colors = StandardSixteen(); break;
    case BMF_8BPP: p.mode = PAL_INDEXED; p.colors = CubeAndGreys(); break;
    case BMF_16BPP:
      p.mode = PAL_BITFIELDS;
      p.red = 0x7C00;
      p.green = 0x03E0;
      p.blue = 0x001F;
      break;
    default: p.mode = PAL_RGB; break;
  }
  return Of(p);
}

ColorFormat ColorFormat::Rgb() {
  PaletteInfo p;
  p.mode = PAL_RGB;
  return Of(p);
}

ULONG ColorFormat::ToRgb(ULONG pixel) const {
  switch (palette_.mode) {
    case PAL_INDEXED: return pixel < palette_.colors.size() ? palette_.colors[pixel] & 0xFFFFFF : 0;
    case PAL_BITFIELDS:
      return MakeRgb(Channel8(pixel, palette_.red), Channel8(pixel, palette_.green), Channel8(pixel, palette_.blue));
    // Red comes from the value's third byte and blue from its first, the reverse of PAL_RGB.
    case PAL_BGR: return MakeRgb(pixel >> 16, pixel >> 8, pixel);
    default: return pixel & 0xFFFFFF;
  }
}

ULONG ColorFormat::FromRgb(ULONG rgb) const {
  switch (palette_.mode) {
    case PAL_INDEXED: {
      ULONG best = 0;
      LONG bestDistance = -1;
      for (ULONG i = 0; i < palette_.colors.size(); ++i) {
        const ULONG c = palette_.colors[i];
        // Squared distances reach at most 3*255*255, well inside a LONG. The strict comparison
        // keeps the first of equal entries, and an exact match ends the search.
        const LONG dr = LONG{Red(c)} - Red(rgb), dg = LONG{Green(c)} - Green(rgb), db = LONG{Blue(c)} - Blue(rgb);
        const LONG distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
          best = i;
          bestDistance = distance;
          if (distance == 0) break;
        }
      }
      return best;
    }
    case PAL_BITFIELDS:
      return FromChannel8(Red(rgb), palette_.red) | FromChannel8(Green(rgb), palette_.green) |
             FromChannel8(Blue(rgb), palette_.blue);
    case PAL_BGR: return (ULONG{Red(rgb)} << 16) | (ULONG{Green(rgb)} << 8) | Blue(rgb);
    default: return rgb & 0xFFFFFF;
  }
}

namespace {

// Values of PAL_BGR and PAL_RGB turn into colours and back alike: the first and third bytes change places, or the
// value is the colour. False for the other kinds, which convert value by value.
bool AlikeBothWays(ULONG mode, const ULONG* in, ULONG* out, std::size_t n) {
  if (mode == PAL_INDEXED || mode == PAL_BITFIELDS) return false;
  if (mode == PAL_BGR)
    for (std::size_t i = 0; i < n; ++i) out[i] = ((in[i] >> 16) & 0xFF) | (in[i] & 0xFF00) | ((in[i] & 0xFF) << 16);
  else
    for (std::size_t i = 0; i < n; ++i) out[i] = in[i] & 0xFFFFFF;
  return true;
}

}  // namespace

void ColorFormat::ToRgbRow(const ULONG* in, ULONG* out, std::size_t n) const {
  if (AlikeBothWays(palette_.mode, in, out, n)) return;
  for (std::size_t i = 0; i < n; ++i) out[i] = ToRgb(in[i]);
}

void ColorFormat::FromRgbRow(const ULONG* in, ULONG* out, std::size_t n) const {
  // Both shortcuts work element by element, so in and out may alias. The n == 0 check is needed
  // because the run lookup below reads in[0].
  if (AlikeBothWays(palette_.mode, in, out, n) || n == 0) return;
  if (palette_.mode != PAL_INDEXED) {
    for (std::size_t i = 0; i < n; ++i) out[i] = FromRgb(in[i]);
    return;
  }
  // Neighbouring pixels are often alike: the nearest colour is looked up once for each run of one value.
  ULONG last = in[0], found = FromRgb(in[0]);
  for (std::size_t i = 0; i < n; ++i) {
    if (in[i] != last) {
      last = in[i];
      found = FromRgb(last);
    }
    out[i] = found;
  }
}

bool ColorFormat::SameAs(const ColorFormat& other) const {
  const PaletteInfo& a = palette_;
  const PaletteInfo& b = other.palette_;
  if (a.mode != b.mode) return false;
  if (a.mode == PAL_INDEXED) return a.colors == b.colors;
  if (a.mode == PAL_BITFIELDS) return a.red == b.red && a.green == b.green && a.blue == b.blue;
  // PAL_RGB and PAL_BGR carry no table or masks, so equal modes are enough.
  return true;
}

}  // namespace kq::engine
