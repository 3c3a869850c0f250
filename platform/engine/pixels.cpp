/*
 * Reads and writes pixel values in the bits of an uncompressed DDI bitmap, and evaluates ternary
 * raster operations on those values. Pixels::Of checks a SURFOBJ and keeps its scan start, row
 * delta, size and depth. Fill, ReadRow and WriteRow have byte-level fast paths for 8, 24 and 32
 * bpp and fall back to Get and Set for the other depths. Rop3 and Rop3Row handle common operation
 * codes directly and build any other code as a union of minterms. Rop3OfRop2 maps a binary
 * operation onto the ternary codes.
 */
#include "pixels.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kq::engine {

ULONG BitsPerPixel(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

std::optional<Pixels> Pixels::Of(const SURFOBJ* so) {
  // Null surfaces, surfaces without bits and surfaces with a non-positive size give no Pixels.
  if (!so || !so->pvScan0 || so->sizlBitmap.cx <= 0 || so->sizlBitmap.cy <= 0) return std::nullopt;
  const ULONG bpp = BitsPerPixel(so->iBitmapFormat);
  if (bpp == 0) return std::nullopt;
  Pixels p;
  p.scan0_ = static_cast<BYTE*>(so->pvScan0);
  p.bits_ = static_cast<const BYTE*>(so->pvBits);
  // Row multiplies by this signed delta, so a negative delta walks rows upward from scan0.
  p.delta_ = so->lDelta;
  p.width_ = so->sizlBitmap.cx;
  p.height_ = so->sizlBitmap.cy;
  p.bpp_ = bpp;
  p.format_ = so->iBitmapFormat;
  return p;
}

void Pixels::Fill(LONG y, LONG x0, LONG x1, ULONG v) const {
  if (x0 >= x1) return;
  BYTE* row = Row(y);
  switch (bpp_) {
    // Only v's low byte is written.
    case 8: std::memset(row + x0, static_cast<BYTE>(v), static_cast<std::size_t>(x1 - x0)); return;
    case 24: {
      const BYTE b[3] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16)};
      BYTE* p = row + 3 * static_cast<std::ptrdiff_t>(x0);
      const std::size_t n = 3 * static_cast<std::size_t>(x1 - x0);
      // A value whose three bytes match, such as 0x808080, needs only one memset.
      if (b[0] == b[1] && b[1] == b[2]) {
        std::memset(p, b[0], n);
        return;
      }
      // Four pixels are 12 bytes: whole blocks of them, then the pixels left.
      BYTE block[12];
      // The block is b0 b1 b2 repeated four times.
      for (int i = 0; i < 12; ++i) block[i] = b[i % 3];
      std::size_t i = 0;
      for (; i + 12 <= n; i += 12) std::memcpy(p + i, block, 12);
      // For example, 5 pixels make n = 15: one 12-byte block, then one 3-byte pixel.
      for (; i < n; i += 3) std::memcpy(p + i, b, 3);
      return;
    }
    case 32:
      // This copies v's bytes in memory order, which the little-endian static_assert makes the
      // pixel's byte order.
      for (LONG x = x0; x < x1; ++x) std::memcpy(row + 4 * x, &v, 4);  // little-endian, as the bits are
      return;
    default:
      // 1, 4 and 16 bpp go pixel by pixel through Set.
      for (LONG x = x0; x < x1; ++x) Set(x, y, v);
  }
}

static_assert(std::endian::native == std::endian::little, "a pixel's bytes are the value's from its low end");
static_assert(sizeof(ULONG) == 4, "rows of values are copied as 32-bit pixels");

void Pixels::ReadRow(LONG y, LONG x0, LONG n, ULONG* out) const {
  const BYTE* p = Row(y);
  switch (bpp_) {
    case 8:
      for (LONG i = 0; i < n; ++i) out[i] = p[x0 + i];
      return;
    case 24:
      // Whole 32-bit loads but for the last pixel, which may end the bits.
      p += 3 * static_cast<std::ptrdiff_t>(x0);
      // For example, n = 3 loads bytes 0 to 3 and 3 to 6, then reads bytes 6, 7 and 8 one at a
      // time, never touching byte 9.
      for (LONG i = 0; i + 1 < n; ++i, p += 3) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        // The mask drops the fourth byte, which belongs to the next pixel.
        out[i] = v & 0xFFFFFF;
      }
      if (n > 0) out[n - 1] = p[0] | (ULONG{p[1]} << 8) | (ULONG{p[2]} << 16);
      return;
    case 32: std::memcpy(out, p + 4 * static_cast<std::ptrdiff_t>(x0), 4 * static_cast<std::size_t>(n)); return;
    default:
      for (LONG i = 0; i < n; ++i) out[i] = Get(x0 + i, y);
  }
}

void Pixels::WriteRow(LONG y, LONG x0, LONG n, const ULONG* v, const BYTE* keep) const {
  BYTE* p = Row(y);
  // The mask applies only on the default path; the other depths narrow the value by their casts or
  // byte counts.
  const ULONG mask = ValueMask();
  switch (bpp_) {
    case 8:
      for (LONG i = 0; i < n; ++i)
        if (!keep || keep[i]) p[x0 + i] = static_cast<BYTE>(v[i]);
      return;
    case 24:
      p += 3 * static_cast<std::ptrdiff_t>(x0);
      if (!keep) {
        // Whole 32-bit stores: a pixel's fourth byte is the next pixel's first, written over next.
        for (LONG i = 0; i + 1 < n; ++i, p += 3) std::memcpy(p, v + i, 4);
        // The last pixel gets exactly 3 bytes, so the byte after the run is left unchanged.
        if (n > 0) std::memcpy(p, v + n - 1, 3);
        return;
      }
      // With keep, each kept pixel is written byte by byte, so the pixels around a skipped one
      // keep their bytes.
      for (LONG i = 0; i < n; ++i, p += 3)
        if (keep[i]) {
          p[0] = static_cast<BYTE>(v[i]);
          p[1] = static_cast<BYTE>(v[i] >> 8);
          p[2] = static_cast<BYTE>(v[i] >> 16);
        }
      return;
    case 32:
      p += 4 * static_cast<std::ptrdiff_t>(x0);
      if (!keep) {
        std::memcpy(p, v, 4 * static_cast<std::size_t>(n));  // little-endian, as the bits are
        return;
      }
      for (LONG i = 0; i < n; ++i)
        if (keep[i]) std::memcpy(p + 4 * i, v + i, 4);
      return;
    default:
      for (LONG i = 0; i < n; ++i)
        if (!keep || keep[i]) Set(x0 + i, y, v[i] & mask);
  }
}

void Rop3Row(BYTE rop, const ULONG* p, const ULONG* s, const ULONG* d, ULONG* out, std::size_t n) {
  const auto each = [&](auto op) {
    for (std::size_t i = 0; i < n; ++i) out[i] = op(p[i], s[i], d[i]);
  };
  switch (rop) {
    case 0xCC: each([](ULONG, ULONG s1, ULONG) { return s1; }); return;
    case 0xF0: each([](ULONG p1, ULONG, ULONG) { return p1; }); return;
    case 0xAA: each([](ULONG, ULONG, ULONG d1) { return d1; }); return;
    case 0x33: each([](ULONG, ULONG s1, ULONG) { return ~s1; }); return;
    case 0x55: each([](ULONG, ULONG, ULONG d1) { return ~d1; }); return;
    case 0x88: each([](ULONG, ULONG s1, ULONG d1) { return s1 & d1; }); return;
    case 0xEE: each([](ULONG, ULONG s1, ULONG d1) { return s1 | d1; }); return;
    case 0x66: each([](ULONG, ULONG s1, ULONG d1) { return s1 ^ d1; }); return;
    case 0x5A: each([](ULONG p1, ULONG, ULONG d1) { return p1 ^ d1; }); return;
    case 0x44: each([](ULONG, ULONG s1, ULONG d1) { return s1 & ~d1; }); return;
    case 0xBB: each([](ULONG, ULONG s1, ULONG d1) { return ~s1 | d1; }); return;
    // Codes 0x00 and 0xFF fall through here too: no minterms give 0, and all eight give every bit
    // set.
    default: break;
  }
  // Any other operation: the union of its minterms, each a pass over the row.
  std::fill(out, out + n, 0);
  for (int k = 0; k < 8; ++k) {
    if (!((rop >> k) & 1)) continue;
    // A flip of 0 keeps the operand and ~0 inverts it. For example, 0xC0 has minterms 6 (p, s, ~d)
    // and 7 (p, s, d), whose union is p & s.
    const ULONG fp = (k & 4) ? 0 : ~0u, fs = (k & 2) ? 0 : ~0u, fd = (k & 1) ? 0 : ~0u;
    for (std::size_t i = 0; i < n; ++i) out[i] |= (p[i] ^ fp) & (s[i] ^ fs) & (d[i] ^ fd);
  }
}

ULONG Rop3(BYTE rop, ULONG p, ULONG s, ULONG d) {
  switch (rop) {
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFF;
    case 0xCC: return s;
    case 0xF0: return p;
    case 0xAA: return d;
    case 0x33: return ~s;
    case 0x0F: return ~p;
    case 0x55: return ~d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x5A: return p ^ d;
    case 0xC0: return p & s;
    case 0x44: return s & ~d;
    case 0x11: return ~(s | d);
    case 0xBB: return ~s | d;
    case 0xA0: return p & d;
    case 0xFA: return p | d;
    default: break;
  }
  ULONG r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((rop >> i) & 1)) continue;
    // This is the same minterm union as in Rop3Row, done for a single value.
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

bool Rop3OfRop2(ULONG rop2, BYTE* rop) {
  // An out-of-range code returns false and leaves *rop untouched.
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return false;
  const ULONG table = rop2 - 1;  // bit (pen * 2 + destination)
  *rop = 0;
  for (int i = 0; i < 8; ++i) {
    const int pen = (i >> 2) & 1, dst = i & 1;
    // Only the pattern bit (i >> 2) and the destination bit (i & 1) are read, so the result
    // ignores the source. For example, table 5 sets the bits where dst is 0 (i = 0, 2, 4, 6),
    // giving 0x55.
    if ((table >> (pen * 2 + dst)) & 1) *rop = static_cast<BYTE>(*rop | (1 << i));
  }
  return true;
}

}  // namespace kq::engine
