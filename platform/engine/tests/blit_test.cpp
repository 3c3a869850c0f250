/*
 * Tests for the engine's blit calls (bit block transfers, copies, stretches, parallelograms,
 * colour-keyed copies, alpha blends and gradient fills), drawing into small drawtest::Bitmap
 * surfaces and reading the pixels back. Each test runs inside a fresh machine that the fixture
 * creates and enters, so engine state and the recorded call list start new for every test. The
 * early tests check a few exact pixels or ASCII pictures. The later ones rebuild every expected
 * pixel from a reference rule computed in the test: nearest-pixel sampling, barycentric weights, a
 * parallelogram mapping in doubles, or the same blend through a 32-bit bitmap. They report at most
 * three mismatching pixels per case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "draw_fixture.h"

namespace {

using drawtest::Bitmap;
using drawtest::kBlue;
using drawtest::kRed;
using drawtest::kWhite;

// Takes the operation byte from bits 16 to 23 of a three-operand raster code and repeats it in
// both bytes of a ROP4, so the masked and unmasked operations are the same; SRCCOPY, 0x00CC0020,
// becomes 0xCC * 0x101 = 0xCCCC.
constexpr ROP4 Rop4(DWORD rop3) { return ((rop3 >> 16) & 0xFF) * 0x101; }

// The scope is declared after the machine, so it is built once the machine exists and destroyed
// before it.
class Blits : public ::testing::Test {
 protected:
  // Builds a palette description from a mode and an optional colour list; an empty list suits
  // modes such as PAL_RGB that take no entries.
  static kq::PaletteInfo Palette(ULONG mode, std::vector<ULONG> colors = {}) {
    kq::PaletteInfo p;
    p.mode = mode;
    p.colors = std::move(colors);
    return p;
  }

  kq::TemporaryMachine machine;
  kq::MachineScope scope{machine.Get()};
};

// Pattern 0xF0, source 0xCC and destination 0xAA give, bit by bit, every combination: the result is the
// operation's own code.
TEST_F(Blits, EveryTernaryOperation) {
  Bitmap source(1, 1, BMF_8BPP);
  source.Set(0, 0, 0xCC);
  auto pattern = kq::BrushObject::Solid(0xF0);
  // Multiplying by 0x101 puts the same operation in both bytes of the ROP4, so no mask is needed
  // to choose between them.
  for (ULONG rop = 0; rop < 256; ++rop) {
    // The target is two pixels wide, but only pixel 0 is in the rectangle; pixel 1 must keep 0xAA,
    // which shows the blit stays inside its bounds.
    Bitmap target(2, 1, BMF_8BPP);
    target.FillAll(0xAA);
    RECTL trg{0, 0, 1, 1};
    POINTL at{0, 0};
    ASSERT_TRUE(EngBitBlt(target.so(), source.so(), nullptr, nullptr, nullptr, &trg, &at, nullptr,
                          pattern->Object(), nullptr, rop * 0x101))
        << rop;
    EXPECT_EQ(target.Get(0, 0), rop) << "rop " << std::hex << rop;
    EXPECT_EQ(target.Get(1, 0), 0xAAu);
  }
}

TEST_F(Blits, NamedOperationsOnThePage) {
  struct Case {
    DWORD rop;
    ULONG want;  // source 0x00FF33 over 0x0F0F0F, pattern 0x123456
  };
  // Expected values are bitwise on the two colours: SRCAND gives 0x00FF33 & 0x0F0F0F = 0x000F03,
  // SRCPAINT gives the OR 0x0FFF3F, and SRCINVERT gives the XOR 0x0FF03C.
  const Case cases[] = {{SRCCOPY, 0x00FF33},   {PATCOPY, 0x123456},   {BLACKNESS, 0x000000}, {WHITENESS, 0xFFFFFF},
                        {SRCAND, 0x000F03},    {SRCPAINT, 0x0FFF3F},  {SRCINVERT, 0x0FF03C}};
  for (const auto& c : cases) {
    // Page and source are rebuilt for each case, so no operation sees the previous one's output.
    Bitmap page(4, 4, BMF_24BPP);
    page.FillAll(0x0F0F0F);
    Bitmap source(4, 4, BMF_24BPP);
    source.FillAll(0x00FF33);
    auto brush = kq::BrushObject::Solid(0x123456);
    // The rectangle covers (1,1) to (2,2); the corners (0,0) and (3,3) lie outside it and must
    // keep the fill colour.
    RECTL trg{1, 1, 3, 3};
    POINTL at{0, 0};
    ASSERT_TRUE(EngBitBlt(page.so(), source.so(), nullptr, nullptr, nullptr, &trg, &at, nullptr, brush->Object(),
                          nullptr, Rop4(c.rop)));
    EXPECT_EQ(page.Get(1, 1), c.want) << std::hex << c.rop;
    EXPECT_EQ(page.Get(2, 2), c.want);
    EXPECT_EQ(page.Get(0, 0), 0x0F0F0Fu);
    EXPECT_EQ(page.Get(3, 3), 0x0F0F0Fu);
  }
}

TEST_F(Blits, MaskChoosesForegroundOrBackgroundOperation) {
  Bitmap page(8, 2, BMF_24BPP);
  page.FillAll(kWhite);
  Bitmap source(8, 2, BMF_24BPP);
  source.FillAll(kRed);
  Bitmap mask(12, 2, BMF_1BPP);
  for (LONG x = 0; x < 12; x += 2) mask.Set(x, 1, 1);  // the mask is read from its point (2, 1)
  RECTL trg{0, 0, 8, 1};
  POINTL at{0, 0}, maskAt{2, 1};
  // In 0xAACC the low byte 0xCC (copy source) applies where the mask bit is set and the high byte
  // 0xAA (keep destination) where it is clear; with the mask offset of 2, target x reads mask x+2,
  // which is set for even x.
  ASSERT_TRUE(EngBitBlt(page.so(), source.so(), mask.so(), nullptr, nullptr, &trg, &at, &maskAt, nullptr, nullptr,
                        0xAACC));
  EXPECT_EQ(page.Picture(kRed), "#.#.#.#.\n........\n");
  // A mask over a pattern: 0xAAF0 paints the brush where the mask is set.
  auto blue = kq::BrushObject::Solid(kBlue);
  RECTL row2{0, 1, 8, 2};
  // With the mask read from x+3, set bits fall on odd target x, so the blue pattern lands one
  // pixel to the right of the red.
  POINTL maskAt2{3, 1};
  ASSERT_TRUE(EngBitBlt(page.so(), nullptr, mask.so(), nullptr, nullptr, &row2, nullptr, &maskAt2, blue->Object(),
                        nullptr, 0xAAF0));
  EXPECT_EQ(page.Picture(kBlue), "........\n.#.#.#.#\n");
}

TEST_F(Blits, OneBitSourceThroughATranslation) {
  Bitmap page(8, 1, BMF_24BPP);
  Bitmap glyph(8, 1, BMF_1BPP);
  glyph.Row(0)[0] = 0xB4;  // 1011 0100
  // The one-bit glyph is translated through a two-entry table: bit 0 becomes white and bit 1 red.
  // The most significant bit is the leftmost pixel, which is why 0xB4 reads "#.##.#..".
  auto xlate = kq::XlateObject::Table({kWhite, kRed});
  RECTL trg{0, 0, 8, 1};
  POINTL at{0, 0};
  ASSERT_TRUE(EngCopyBits(page.so(), glyph.so(), nullptr, xlate->Object(), &trg, &at));
  EXPECT_EQ(page.Picture(kRed), "#.##.#..\n");
  // Four of the eight bits in 0xB4 are zero, so four pixels take the table's white entry.
  EXPECT_EQ(page.Count(kWhite), 4);
  // A 4-bit source through its palette into the page's RGB.
  Bitmap four(3, 1, BMF_4BPP);
  four.Set(0, 0, 2);
  four.Set(1, 0, 9);
  four.Set(2, 0, 15);
  // A translation from a 16-entry indexed palette to plain RGB: index 2 picks 0x008000, index 9
  // picks 0x0000FF and index 15 picks 0xFFFFFF, the values checked below.
  auto vga = kq::XlateObject::Between(
      Palette(PAL_INDEXED, {0, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0x808080,
                            0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF}),
      Palette(PAL_RGB));
  RECTL three{0, 0, 3, 1};
  ASSERT_TRUE(EngCopyBits(page.so(), four.so(), nullptr, vga->Object(), &three, &at));
  EXPECT_EQ(page.Get(0, 0), 0x008000u);
  EXPECT_EQ(page.Get(1, 0), 0x0000FFu);
  EXPECT_EQ(page.Get(2, 0), 0xFFFFFFu);
}

TEST_F(Blits, CopiesIntoEveryFormat) {
  // Red, white and black through a translation from the page's RGB to each format's colours.
  Bitmap source(3, 1, BMF_24BPP);
  source.Set(0, 0, kRed);
  source.Set(1, 0, kWhite);
  source.Set(2, 0, 0);
  struct Case {
    ULONG format;
    kq::PaletteInfo palette;
    ULONG want[3];
  };
  kq::PaletteInfo bits;
  bits.mode = PAL_BITFIELDS;
  bits.red = 0x7C00;
  bits.green = 0x03E0;
  bits.blue = 0x001F;
  // Each case lists the stored value expected for red, white and black. With 5-5-5 bit fields,
  // full red fills 0x7C00 and white fills all three fields to 0x7FFF. PAL_BGR stores red as
  // 0xFF0000, the opposite byte order from the RGB form that kRed uses.
  const Case cases[] = {
      {BMF_1BPP, Palette(PAL_INDEXED, {0, kWhite}), {0, 1, 0}},
      {BMF_4BPP, Palette(PAL_INDEXED, {0, kWhite, kRed}), {2, 1, 0}},
      {BMF_8BPP, Palette(PAL_INDEXED, {kWhite, 0, kRed}), {2, 0, 1}},
      {BMF_16BPP, bits, {0x7C00, 0x7FFF, 0}},
      {BMF_24BPP, Palette(PAL_BGR), {0xFF0000, 0xFFFFFF, 0}},
      {BMF_32BPP, Palette(PAL_RGB), {kRed, kWhite, 0}},
  };
  for (const auto& c : cases) {
    Bitmap target(5, 2, c.format);
    auto xlate = kq::XlateObject::Between(Palette(PAL_RGB), c.palette);
    // Only x 1 to 3 of row 1 are written; the new bitmap is expected to read 0 at x 0 and 4, which
    // shows no write on either side.
    RECTL trg{1, 1, 4, 2};
    POINTL at{0, 0};
    ASSERT_TRUE(EngBitBlt(target.so(), source.so(), nullptr, nullptr, xlate->Object(), &trg, &at, nullptr, nullptr,
                          nullptr, 0xCCCC));
    for (LONG x = 0; x < 3; ++x) EXPECT_EQ(target.Get(x + 1, 1), c.want[x]) << "format " << c.format << " x " << x;
    EXPECT_EQ(target.Get(0, 1), 0u);
    EXPECT_EQ(target.Get(4, 1), 0u);
  }
}

TEST_F(Blits, SourcesAreReadWhereTheyExistAndOverlapsAreSafe) {
  Bitmap page(6, 6, BMF_24BPP);
  page.FillAll(kWhite);
  Bitmap source(2, 2, BMF_24BPP);
  source.FillAll(kRed);
  RECTL trg{0, 0, 6, 6};
  // With the source origin at (-1,-1), target (x,y) reads source (x-1,y-1), so only target pixels
  // 1 and 2 on each axis fall inside the 2x2 source. All other pixels keep their white.
  POINTL at{-1, -1};  // one row and column before the source, and far past its end
  ASSERT_TRUE(EngCopyBits(page.so(), source.so(), nullptr, nullptr, &trg, &at));
  EXPECT_EQ(page.Picture(kRed), "......\n.##...\n.##...\n......\n......\n......\n");

  // Scrolling a bitmap onto itself reads the pixels as they were.
  Bitmap strip(6, 1, BMF_8BPP);
  for (LONG x = 0; x < 6; ++x) strip.Set(x, 0, static_cast<ULONG>(x));
  RECTL right{1, 0, 6, 1};
  POINTL from{0, 0};
  // Source and target are the same strip and overlap. Copying left to right would spread pixel 0
  // along the whole row, so each pixel must end with the value its left neighbour had before the
  // call.
  ASSERT_TRUE(EngCopyBits(strip.so(), strip.so(), nullptr, nullptr, &right, &from));
  for (LONG x = 1; x < 6; ++x) EXPECT_EQ(strip.Get(x, 0), static_cast<ULONG>(x - 1));
  Bitmap wide(6, 1, BMF_8BPP);  // and through the general path, with a brush in the operation
  for (LONG x = 0; x < 6; ++x) wide.Set(x, 0, static_cast<ULONG>(x));
  auto zero = kq::BrushObject::Solid(0);
  // P | S with a zero brush equals S, so the brush-using path must give the same shifted row as
  // the plain copy.
  ASSERT_TRUE(EngBitBlt(wide.so(), wide.so(), nullptr, nullptr, nullptr, &right, &from, nullptr, zero->Object(),
                        nullptr, 0xFCFC));  // P | S
  for (LONG x = 1; x < 6; ++x) EXPECT_EQ(wide.Get(x, 0), static_cast<ULONG>(x - 1));

  // The error is cleared first, so the check below sees an error set by this call and not one left
  // from earlier.
  SetLastError(0);
  EXPECT_FALSE(EngBitBlt(page.so(), nullptr, nullptr, nullptr, nullptr, &trg, &at, nullptr, nullptr, nullptr, 0xCCCC));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "a source operation needs a source";
  // PATCOPY without a brush must also be refused.
  EXPECT_FALSE(EngBitBlt(page.so(), nullptr, nullptr, nullptr, nullptr, &trg, nullptr, nullptr, nullptr, nullptr, 0xF0F0));
}

TEST_F(Blits, StretchingMirroringAndAveraging) {
  Bitmap source(2, 2, BMF_24BPP);
  source.Set(0, 0, kRed);
  source.Set(1, 0, kBlue);
  source.Set(0, 1, kWhite);
  source.Set(1, 1, 0);
  Bitmap page(4, 4, BMF_24BPP);
  RECTL dst{0, 0, 4, 4}, src{0, 0, 2, 2};
  // Doubling 2x2 to 4x4 with COLORONCOLOR makes each source pixel a 2x2 block.
  ASSERT_TRUE(EngStretchBlt(page.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &src, nullptr,
                            COLORONCOLOR));
  EXPECT_EQ(page.Picture(kRed), "##..\n##..\n....\n....\n");
  EXPECT_EQ(page.Picture(kWhite), "....\n....\n##..\n##..\n");
  // Left greater than right mirrors horizontally, so the red block moves to the top right.
  RECTL mirrored{4, 0, 0, 4};
  ASSERT_TRUE(EngStretchBlt(page.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &mirrored, &src,
                            nullptr, COLORONCOLOR));
  EXPECT_EQ(page.Picture(kRed), "..##\n..##\n....\n....\n");

  // Halftoning a black and white checkerboard down to one pixel gives grey.
  Bitmap board(4, 4, BMF_24BPP);
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 4; ++x) board.Set(x, y, (x + y) % 2 ? kWhite : 0);
  Bitmap small(2, 2, BMF_24BPP);
  RECTL all{0, 0, 2, 2}, from{0, 0, 4, 4};
  // Each target pixel covers a 2x2 block of the board holding two black and two white pixels, so
  // halftoning should give about 128 in every channel.
  ASSERT_TRUE(EngStretchBlt(small.so(), board.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &all, &from, nullptr,
                            HALFTONE));
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 2; ++x) {
      const ULONG v = small.Get(x, y);
      for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((v >> shift) & 0xFF), 128, 2) << x << "," << y;
    }
  // Without halftoning the nearest pixel wins.
  ASSERT_TRUE(EngStretchBlt(small.so(), board.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &all, &from, nullptr,
                            COLORONCOLOR));
  EXPECT_TRUE(small.Get(0, 0) == 0 || small.Get(0, 0) == kWhite);

  // A stretch with a mask leaves the destination where the mask is clear.
  Bitmap mask(2, 2, BMF_1BPP);
  mask.Set(0, 0, 1);
  page.FillAll(0x777777);
  // The mask is stretched with the source. Its one set bit at (0,0) covers the top-left 2x2 block
  // of the target: 4 red pixels, and the other 12 keep 0x777777.
  ASSERT_TRUE(EngStretchBlt(page.so(), source.so(), mask.so(), nullptr, nullptr, nullptr, nullptr, &dst, &src, nullptr,
                            COLORONCOLOR));
  EXPECT_EQ(page.Count(kRed), 4);
  EXPECT_EQ(page.Count(0x777777), 12);
  // With a brush and an operation.
  auto blue = kq::BrushObject::Solid(kBlue);
  ASSERT_TRUE(EngStretchBltROP(page.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &src, nullptr,
                               COLORONCOLOR, blue->Object(), 0xC0C0));  // P & S
  // Source (1,0), kBlue, lands at (3,0), and kBlue AND a blue brush stays blue. At (0,0), red AND
  // blue gives 0 because the two colours share no bits.
  EXPECT_EQ(page.Get(3, 0), kBlue);
  EXPECT_EQ(page.Get(0, 0), 0u);
  // An unknown stretch mode is rejected.
  EXPECT_FALSE(EngStretchBlt(page.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &src, nullptr, 9));
}

TEST_F(Blits, ParallelogramsMapTheSourceCorners) {
  Bitmap source(2, 2, BMF_24BPP);
  source.Set(0, 0, kRed);
  source.Set(1, 0, kBlue);
  source.Set(0, 1, kWhite);
  source.Set(1, 1, 0x00FF00);
  RECTL src{0, 0, 2, 2};
  // Upright and twice as large, then a quarter turn clockwise: the source's top row runs down the right edge.
  Bitmap page(8, 8, BMF_24BPP);
  page.FillAll(0x777777);
  // POINTFIX is 28.4 fixed point, so 16 units are one pixel. The corners A (2,2), B (6,2) and C
  // (2,6) make a 4x4 square, which leaves 64 - 16 = 48 grey pixels.
  POINTFIX upright[3] = {{2 * 16, 2 * 16}, {6 * 16, 2 * 16}, {2 * 16, 6 * 16}};
  ASSERT_TRUE(EngPlgBlt(page.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, upright, &src, nullptr,
                        COLORONCOLOR));
  EXPECT_EQ(page.Picture(kRed), "........\n........\n..##....\n..##....\n........\n........\n........\n........\n");
  EXPECT_EQ(page.Get(5, 5), 0x00FF00u);
  EXPECT_EQ(page.Count(0x777777), 48);

  page.FillAll(0x777777);
  // Source x runs from A towards B (downwards) and source y from A towards C (leftwards). So
  // source (1,0) lands near B at (5,5) and source (0,1) near C at (2,2).
  POINTFIX turned[3] = {{6 * 16, 2 * 16}, {6 * 16, 6 * 16}, {2 * 16, 2 * 16}};  // A top right, B below, C left
  ASSERT_TRUE(EngPlgBlt(page.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, turned, &src, nullptr,
                        COLORONCOLOR));
  EXPECT_EQ(page.Get(5, 2), kRed);
  EXPECT_EQ(page.Get(5, 5), kBlue);
  EXPECT_EQ(page.Get(2, 2), kWhite);
  EXPECT_EQ(page.Get(2, 5), 0x00FF00u);

  // All three corners lie on one line, (0,0), (4,0) and (8,0) in pixels, so the area is empty; the
  // call must still report success.
  POINTFIX flat[3] = {{0, 0}, {64, 0}, {128, 0}};
  EXPECT_TRUE(EngPlgBlt(page.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, flat, &src, nullptr,
                        COLORONCOLOR));
}

TEST_F(Blits, TransparentBlitsSkipTheColourKey) {
  Bitmap source(4, 1, BMF_8BPP);
  for (LONG x = 0; x < 4; ++x) source.Set(x, 0, x % 2 ? 5 : 9);
  Bitmap page(4, 1, BMF_24BPP);
  page.FillAll(kWhite);
  // Every table entry is red, so each copied pixel turns red whatever its index. Index 9 is copied
  // and index 5, the key, is skipped, which leaves odd x white.
  auto xlate = kq::XlateObject::Table(std::vector<ULONG>(16, kRed));
  RECTL dst{0, 0, 4, 1}, src{0, 0, 4, 1};
  ASSERT_TRUE(EngTransparentBlt(page.so(), source.so(), nullptr, xlate->Object(), &dst, &src, 5, 0));
  EXPECT_EQ(page.Picture(kRed), "#.#.\n");
}

TEST_F(Blits, AlphaBlendingWithConstantAndPerPixelAlpha) {
  Bitmap page(2, 1, BMF_24BPP);
  page.FillAll(0);
  Bitmap white(2, 1, BMF_24BPP);
  white.FillAll(kWhite);
  RECTL dst{0, 0, 1, 1}, src{0, 0, 1, 1};
  // BLENDOBJ wraps the blend function: operation, flags, constant alpha, alpha format. A constant
  // alpha of 128 over black scales white to about half.
  BLENDOBJ half{{AC_SRC_OVER, 0, 128, 0}};
  ASSERT_TRUE(EngAlphaBlend(page.so(), white.so(), nullptr, nullptr, &dst, &src, &half));
  EXPECT_NEAR(static_cast<int>(page.Get(0, 0) & 0xFF), 128, 1);
  EXPECT_NEAR(static_cast<int>(page.Get(0, 0) >> 16), 128, 1);
  EXPECT_EQ(page.Get(1, 0), 0u);

  // Premultiplied 32-bit pixels: a half-covering red over white, and an opaque blue.
  Bitmap layer(2, 1, BMF_32BPP);
  // Premultiplied blending gives src + dst * (1 - alpha). Over white that is 0x80 + 255 * 127/255
  // ≈ 255 for red, and about 127 for green and blue.
  layer.Set(0, 0, 0x80000080);  // alpha 0x80, red 0x80 premultiplied
  // Alpha 0xFF with blue in the top colour byte covers the white fully, so the result is kBlue.
  layer.Set(1, 0, 0xFFFF0000);
  page.FillAll(kWhite);
  RECTL two{0, 0, 2, 1};
  BLENDOBJ perPixel{{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}};
  ASSERT_TRUE(EngAlphaBlend(page.so(), layer.so(), nullptr, nullptr, &two, &two, &perPixel));
  const ULONG mixed = page.Get(0, 0);
  EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 255, 1);
  EXPECT_NEAR(static_cast<int>((mixed >> 8) & 0xFF), 127, 1);
  EXPECT_NEAR(static_cast<int>(mixed >> 16), 127, 1);
  EXPECT_EQ(page.Get(1, 0), kBlue);

  // Stretching while blending, and a clip.
  Bitmap wide(4, 1, BMF_24BPP);
  RECTL four{0, 0, 4, 1};
  BLENDOBJ opaque{{AC_SRC_OVER, 0, 255, 0}};
  auto clip = kq::ClipObject::Rectangle({0, 0, 3, 1});
  // One white pixel is stretched over four, and the clip keeps x below 3, so the last pixel stays
  // at its initial value.
  ASSERT_TRUE(EngAlphaBlend(wide.so(), white.so(), clip->Object(), nullptr, &four, &src, &opaque));
  EXPECT_EQ(wide.Picture(kWhite), "###.\n");
  // A blend operation other than AC_SRC_OVER is rejected.
  BLENDOBJ bad{{1, 0, 255, 0}};
  EXPECT_FALSE(EngAlphaBlend(wide.so(), white.so(), nullptr, nullptr, &four, &src, &bad));
}

TEST_F(Blits, GradientsReachTheirVertexColours) {
  Bitmap page(11, 5, BMF_24BPP);
  page.FillAll(0x777777);
  // TRIVERTEX is x, y, then 16-bit red, green, blue and alpha; 0xFF00 gives the 8-bit value 0xFF.
  TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0}, {11, 5, 0, 0, 0xFF00, 0}};
  GRADIENT_RECT rect{0, 1};
  RECTL extents{0, 0, 11, 5};
  // In horizontal mode colour varies only with x, so column 0 is red from top to bottom and column
  // 10, the last inside the 11-wide extent, is blue.
  ASSERT_TRUE(EngGradientFill(page.so(), nullptr, nullptr, v, 2, &rect, 1, &extents, nullptr, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(page.Get(0, 0), kRed);
  EXPECT_EQ(page.Get(0, 4), kRed);
  EXPECT_EQ(page.Get(10, 0), kBlue);
  EXPECT_EQ(page.Get(10, 4), kBlue);
  EXPECT_EQ(page.Get(5, 2), 0x800080u);  // half way, rounded
  // In vertical mode the same vertices run red at the top row to blue at the bottom.
  ASSERT_TRUE(EngGradientFill(page.so(), nullptr, nullptr, v, 2, &rect, 1, &extents, nullptr, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(page.Get(10, 0), kRed);
  EXPECT_EQ(page.Get(0, 4), kBlue);

  // A triangle: pixels near each vertex take its colour, pixels outside stay.
  Bitmap tri(40, 40, BMF_24BPP);
  tri.FillAll(0x777777);
  // The vertices are red at (0,0), green at (40,0) and blue at (0,40). Pixels near each vertex are
  // checked within 16 per channel. (39,39) and (25,25) lie past the edge where x + y = 40, so they
  // must stay grey.
  TRIVERTEX t[3] = {{0, 0, 0xFF00, 0, 0, 0}, {40, 0, 0, 0xFF00, 0, 0}, {0, 40, 0, 0, 0xFF00, 0}};
  GRADIENT_TRIANGLE mesh{0, 1, 2};
  ASSERT_TRUE(EngGradientFill(tri.so(), nullptr, nullptr, t, 3, &mesh, 1, nullptr, nullptr, GRADIENT_FILL_TRIANGLE));
  const auto near = [&](LONG x, LONG y, ULONG want) {
    const ULONG got = tri.Get(x, y);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 16)
          << x << "," << y;
  };
  near(0, 0, kRed);
  near(38, 0, 0x00FF00);
  near(0, 38, kBlue);
  EXPECT_EQ(tri.Get(39, 39), 0x777777u);
  EXPECT_EQ(tri.Get(25, 25), 0x777777u);

  // Into a four-bit bitmap through its colours: the ends are exact palette colours.
  Bitmap four(8, 1, BMF_4BPP);
  TRIVERTEX bw[2] = {{0, 0, 0, 0, 0, 0}, {8, 1, 0xFF00, 0xFF00, 0xFF00, 0}};
  RECTL e8{0, 0, 8, 1};
  // A black-to-white ramp into a 4-bit bitmap; the test expects the end pixels to store indices 0
  // and 15.
  ASSERT_TRUE(EngGradientFill(four.so(), nullptr, nullptr, bw, 2, &rect, 1, &e8, nullptr, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(four.Get(0, 0), 0u);
  EXPECT_EQ(four.Get(7, 0), 15u);

  // A bad index draws nothing.
  page.FillAll(0x777777);
  // The second rectangle names vertex 2, but only vertices 0 and 1 exist. The whole call must fail
  // before drawing, so all 11 * 5 = 55 pixels stay grey.
  GRADIENT_RECT bad[2] = {{0, 1}, {0, 2}};
  SetLastError(0);
  EXPECT_FALSE(EngGradientFill(page.so(), nullptr, nullptr, v, 2, bad, 2, &extents, nullptr, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(page.Count(0x777777), 55);
  // An unknown fill mode is rejected.
  EXPECT_FALSE(EngGradientFill(page.so(), nullptr, nullptr, v, 2, &rect, 1, &extents, nullptr, 7));
}

TEST_F(Blits, CallsAreRecorded) {
  // The record is cleared first, so the list holds exactly the two calls below.
  kq::ClearEngineCalls(*machine);
  Bitmap page(8, 8, BMF_24BPP);
  auto brush = kq::BrushObject::Solid(kRed);
  RECTL trg{1, 2, 5, 6};
  // PATCOPY over (1,2)-(5,6) fills 4x4 = 16 pixels red; its recorded bounds are that rectangle.
  EngBitBlt(page.so(), nullptr, nullptr, nullptr, nullptr, &trg, nullptr, nullptr, brush->Object(), nullptr, 0xF0F0);
  EXPECT_EQ(page.Count(kRed), 16);
  // In pixels the corners are A (1,1), B (5,2) and C (0,4).
  POINTFIX plg[3] = {{16, 16}, {80, 32}, {0, 64}};
  RECTL src{0, 0, 8, 8};
  EngPlgBlt(page.so(), page.so(), nullptr, nullptr, nullptr, nullptr, nullptr, plg, &src, nullptr, COLORONCOLOR);
  const auto calls = kq::EngineCalls(*machine);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "EngBitBlt");
  EXPECT_EQ(calls[0].bounds.left, 1);
  EXPECT_EQ(calls[0].bounds.bottom, 6);
  EXPECT_EQ(calls[1].name, "EngPlgBlt");
  // The recorded box spans all four corners: left 0 from C, top 1 from A, right 5 from B, bottom 5
  // from D.
  EXPECT_EQ(calls[1].bounds.left, 0);   // D = B + C - A = (4, 5)
  EXPECT_EQ(calls[1].bounds.top, 1);
  EXPECT_EQ(calls[1].bounds.right, 5);
  EXPECT_EQ(calls[1].bounds.bottom, 5);
}

}  // namespace

// The blits work a row at a time: rows of the source read and translated once, target rows that show the same source
// row copied. Each case is checked pixel by pixel against the nearest-pixel rule, with the key and the operation.
TEST_F(Blits, RowWiseStretchesFollowTheNearestPixelRule) {
  struct Case {
    const char* what;
    RECTL dst, src;
    ROP4 rop;
    std::optional<ULONG> key;
  };
  // Both mirrored axes, sources reaching past the 40x5 source, a destination reaching past the
  // page, and operations that read the destination. The key case uses 0x102030, the colour every
  // third source pixel is given below.
  const Case cases[] = {
      {"enlarged", {1, 2, 30, 27}, {0, 0, 7, 5}, 0xCCCC, {}},
      {"enlarged past the source's top left", {0, 0, 31, 28}, {-2, -1, 8, 6}, 0xCCCC, {}},
      {"enlarged past the source's bottom right", {0, 0, 31, 28}, {35, 2, 42, 6}, 0xCCCC, {}},
      {"mirrored both ways", {30, 27, 2, 1}, {0, 0, 7, 5}, 0xCCCC, {}},
      {"shrunk far across", {3, 3, 6, 20}, {0, 0, 40, 5}, 0xCCCC, {}},
      {"with a key on repeated rows", {0, 0, 32, 28}, {0, 0, 7, 5}, 0xCCCC, 0x102030},
      {"reading the destination", {0, 0, 32, 28}, {0, 0, 7, 5}, 0x6666, {}},
      {"leaving the destination", {0, 0, 32, 28}, {0, 0, 7, 5}, 0xAAAA, {}},
      {"past the page", {-5, 20, 40, 40}, {1, 1, 6, 4}, 0x8888, {}},
  };
  Bitmap source(40, 5, BMF_24BPP);
  for (LONG y = 0; y < 5; ++y)
    for (LONG x = 0; x < 40; ++x) source.Set(x, y, (x + y) % 3 ? (0x102030 * ULONG(x + 1) + ULONG(y)) & 0xFFFFFF : 0x102030);
  // A varied background, so a pixel that was not written is told apart from one that was.
  const auto background = [](LONG x, LONG y) { return 0x050505 * ULONG((x * 7 + y * 3) % 40); };
  for (const Case& c : cases) {
    Bitmap page(32, 28, BMF_24BPP);
    for (LONG y = 0; y < 28; ++y)
      for (LONG x = 0; x < 32; ++x) page.Set(x, y, background(x, y));
    RECTL dst = c.dst, src = c.src;
    const BOOL done =
        c.key ? EngTransparentBlt(page.so(), source.so(), nullptr, nullptr, &dst, &src, *c.key, 0)
              : EngStretchBltROP(page.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &src,
                                 nullptr, COLORONCOLOR, nullptr, c.rop);
    ASSERT_TRUE(done) << c.what;
    // The normalised rectangle. Mirroring comes only from left > right or top > bottom, which the
    // flags below record.
    const RECTL to{std::min(dst.left, dst.right), std::min(dst.top, dst.bottom), std::max(dst.left, dst.right),
                   std::max(dst.top, dst.bottom)};
    const bool flipX = dst.left > dst.right, flipY = dst.top > dst.bottom;
    const LONG dw = to.right - to.left, dh = to.bottom - to.top, sw = src.right - src.left, sh = src.bottom - src.top;
    int wrong = 0;
    for (LONG y = 0; y < 28; ++y)
      for (LONG x = 0; x < 32; ++x) {
        ULONG want = background(x, y);
        if (x >= to.left && x < to.right && y >= to.top && y < to.bottom) {
          // kx and ky are the offsets inside the destination, counted from the far end when that
          // axis is mirrored.
          const LONG kx = flipX ? dw - 1 - (x - to.left) : x - to.left, ky = flipY ? dh - 1 - (y - to.top) : y - to.top;
          // Maps the centre of destination pixel kx onto the source with integer division: sx =
          // src.left + (2kx+1)*sw/(2dw). For "enlarged", sw 7 and dw 29, kx 0 gives 7/58 = 0 and
          // kx 28 gives 399/58 = 6.
          const LONG sx = src.left + (2 * kx + 1) * sw / (2 * dw), sy = src.top + (2 * ky + 1) * sh / (2 * dh);
          // Pixels mapped outside the source, or onto the key colour, keep the destination.
          if (sx >= 0 && sx < 40 && sy >= 0 && sy < 5 && !(c.key && source.Get(sx, sy) == *c.key)) {
            const ULONG s = source.Get(sx, sy), d = want, op = c.rop & 0xFF;
            // Only the four operations used by the cases are modelled: 0xCC copy, 0x66 XOR, 0xAA
            // keep, and otherwise 0x88 AND.
            want = op == 0xCC ? s : op == 0x66 ? s ^ d : op == 0xAA ? d : s & d;
          }
        }
        // Each mismatch counts, but only the first three per case are reported.
        if (page.Get(x, y) != want && ++wrong <= 3)
          ADD_FAILURE() << c.what << ": pixel " << x << "," << y << " is " << std::hex << page.Get(x, y) << ", not "
                        << want;
      }
  }
}

// Triangles are shaded a row at a time, stepping the colours along the span of pixels whose centres lie inside: the
// same pixels as the barycentric rule, each channel within one of its colour, and none outside the clip.
TEST_F(Blits, GouraudTrianglesFollowTheBarycentricRule) {
  struct Case {
    const char* what;
    TRIVERTEX v[3];
  };
  const Case cases[] = {
      {"small", {{2, 3, 0xFF00, 0, 0, 0}, {45, 9, 0, 0xFF00, 0, 0}, {12, 37, 0, 0, 0xFF00, 0}}},
      {"clockwise", {{2, 3, 0x1234, 0x5678, 0x9ABC, 0}, {12, 37, 0xFFFF, 0, 0x8000, 0}, {45, 9, 0, 0xFFFF, 0x10, 0}}},
      {"sliver", {{20, 0, 0xFF00, 0xFF00, 0, 0}, {21, 40, 0, 0xFF00, 0xFF00, 0}, {19, 20, 0xFF00, 0, 0xFF00, 0}}},
      {"far beyond the bitmap",
       {{-100000, -5, 0xFF00, 0x8000, 0, 0}, {100000, 10, 0, 0x8000, 0xFF00, 0}, {30, 200000, 0x4000, 0, 0x4000, 0}}},
      {"one row", {{0, 10, 0xFF00, 0, 0, 0}, {48, 10, 0, 0xFF00, 0, 0}, {24, 11, 0, 0, 0xFF00, 0}}},
  };
  // Each case runs in 24 and 32 bits per pixel.
  for (const ULONG format : {BMF_24BPP, BMF_32BPP}) {
    for (const Case& c : cases) {
      Bitmap page(48, 40, format);
      page.FillAll(0x777777);
      TRIVERTEX v[3] = {c.v[0], c.v[1], c.v[2]};
      GRADIENT_TRIANGLE mesh{0, 1, 2};
      RECTL extents{0, 0, 48, 40};
      ASSERT_TRUE(EngGradientFill(page.so(), nullptr, nullptr, v, 3, &mesh, 1, &extents, nullptr,
                                  GRADIENT_FILL_TRIANGLE));
      const double ax = v[0].x, ay = v[0].y, bx = v[1].x, by = v[1].y, qx = v[2].x, qy = v[2].y;
      // Twice the signed area, with qx, qy as the third vertex. Dividing by it below gives
      // barycentric weights of the same sign for either winding, so the "clockwise" case is judged
      // the same way.
      const double det = (bx - ax) * (qy - ay) - (qx - ax) * (by - ay);
      int wrong = 0;
      for (LONG y = 0; y < 40; ++y)
        for (LONG x = 0; x < 48; ++x) {
          const double cx = x + 0.5, cy = y + 0.5;
          // Cramer's rule for the weights of vertices B and C at the pixel's centre. A's weight is
          // the remainder, so the three always sum to 1.
          const double wb = ((cx - ax) * (qy - ay) - (qx - ax) * (cy - ay)) / det;
          const double wc = ((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / det;
          const double wa = 1 - wb - wc;
          const ULONG got = page.Get(x, y);
          // A pixel is inside when no weight is negative, so centres exactly on an edge count as
          // inside; outside pixels must stay grey.
          if (wa < 0 || wb < 0 || wc < 0) {
            if (got != 0x777777 && ++wrong <= 3) ADD_FAILURE() << c.what << ": " << x << "," << y << " is drawn";
            continue;
          }
          const double channels[3] = {wa * v[0].Red + wb * v[1].Red + wc * v[2].Red,
                                      wa * v[0].Green + wb * v[1].Green + wc * v[2].Green,
                                      wa * v[0].Blue + wb * v[1].Blue + wc * v[2].Blue};
          for (int k = 0; k < 3; ++k) {
            // Rounds the blended 16-bit channel, clamps it to 0..0xFF00, then rounds to 8 bits
            // with (v + 0x80) >> 8, capped at 0xFF. For example 0x8000 gives 0x80 and 0xFF00 gives
            // 0xFF; a difference of 1 is allowed.
            const long want = std::min<long>((std::clamp(std::lround(channels[k]), 0L, 0xFF00L) + 0x80) >> 8, 0xFF);
            const long have = (got >> (8 * k)) & 0xFF;
            if (std::abs(have - want) > 1 && ++wrong <= 3)
              ADD_FAILURE() << c.what << ": " << x << "," << y << " channel " << k << " is " << have << ", not "
                            << want;
          }
          // In 32-bit pixels the byte above the colour channels must stay zero.
          if (format == BMF_32BPP && (got >> 24) != 0 && ++wrong <= 3) ADD_FAILURE() << c.what << ": top byte set";
        }
    }
  }
}

// Parallelograms are drawn a row at a time, stepping the source pixel in integers: the same pixels as mapping each
// target pixel's centre through the division in doubles, mask and clip included.
TEST_F(Blits, ParallelogramRowsFollowThePerPixelRule) {
  struct Case {
    const char* what;
    POINTFIX corners[3];
    RECTL src;
    bool mask;
    std::optional<RECTL> clip;
  };
  // Converts pixel coordinates to 28.4 fixed point, truncating toward zero; 10.3 becomes 164.
  const auto p = [](double x, double y) { return POINTFIX{static_cast<FIX>(x * 16), static_cast<FIX>(y * 16)}; };
  const Case cases[] = {
      {"upright, enlarged", {p(3, 2), p(40, 2), p(3, 30)}, {0, 0, 7, 5}, false, {}},
      {"a quarter turn", {p(40, 2), p(40, 36), p(6, 2)}, {0, 0, 7, 5}, false, {}},
      {"half a turn", {p(44, 38), p(2, 38), p(44, 1)}, {0, 0, 7, 5}, false, {}},
      {"mirrored across", {p(44, 2), p(1, 2), p(44, 38)}, {0, 0, 7, 5}, false, {}},
      {"mirrored down", {p(2, 38), p(44, 38), p(2, 1)}, {0, 0, 7, 5}, false, {}},
      {"turned by a fractional angle", {p(10.3, -3.7), p(50.9, 12.1), p(-2.25, 31.5)}, {0, 0, 7, 5}, false, {}},
      {"sheared", {p(0.5, 0.5), p(20.75, 9.25), p(20.5, 39.5)}, {1, 1, 6, 4}, false, {}},
      {"a sliver", {p(5, 5), p(45, 7), p(5.5, 6.5)}, {0, 0, 7, 5}, false, {}},
      {"shrunk", {p(4, 4), p(13, 6), p(3, 11)}, {0, 0, 40, 5}, false, {}},
      // Centres on the source's pixel edges: the doubles round some exact quotients down.
      {"centres on pixel edges", {p(0.5, 0.5), p(49.5, 0.5), p(0.5, 39.5)}, {0, 0, 49, 39}, false, {}},
      {"past the source's edges", {p(-4, -3), p(45, 4), p(-9, 38)}, {-3, -2, 42, 8}, false, {}},
      {"upright, past the source's top and bottom", {p(2, 2), p(40, 2), p(2, 38)}, {0, -3, 7, 9}, false, {}},
      {"through a mask", {p(40.5, 2), p(40, 36), p(6, 2.5)}, {0, 0, 7, 5}, true, {}},
      {"clipped", {p(10.3, -3.7), p(50.9, 12.1), p(-2.25, 31.5)}, {0, 0, 7, 5}, false, RECTL{7, 5, 30, 33}},
      {"far beyond the bitmap", {p(-1e6, -2e6), p(3e6, 1e5), p(2e5, 3e6)}, {0, 0, 40, 5}, false, {}},
  };
  Bitmap source(40, 5, BMF_24BPP);
  for (LONG y = 0; y < 5; ++y)
    for (LONG x = 0; x < 40; ++x) source.Set(x, y, (0x102030 * ULONG(x + 1) + 0x45 * ULONG(y)) & 0xFFFFFF);
  Bitmap mask(40, 5, BMF_1BPP);
  for (LONG y = 0; y < 5; ++y)
    for (LONG x = 0; x < 40; ++x) mask.Set(x, y, (x + 2 * y) % 3 != 0);
  const auto background = [](LONG x, LONG y) { return 0x050505 * ULONG((x * 7 + y * 3) % 40); };
  for (const Case& c : cases) {
    Bitmap page(48, 40, BMF_24BPP);
    for (LONG y = 0; y < 40; ++y)
      for (LONG x = 0; x < 48; ++x) page.Set(x, y, background(x, y));
    // Copies of the corners and source rectangle are passed to the call, and the reference below
    // reads those copies.
    POINTFIX corners[3] = {c.corners[0], c.corners[1], c.corners[2]};
    RECTL src = c.src;
    auto clip = c.clip ? kq::ClipObject::Rectangle(*c.clip) : nullptr;
    ASSERT_TRUE(EngPlgBlt(page.so(), source.so(), c.mask ? mask.so() : nullptr, clip ? clip->Object() : nullptr,
                          nullptr, nullptr, nullptr, corners, &src, nullptr, COLORONCOLOR))
        << c.what;
    const double ax = corners[0].x / 16.0, ay = corners[0].y / 16.0;
    // u runs from A to B and v from A to C. The target pixel centre is solved as A + s*u + t*v.
    const double ux = corners[1].x / 16.0 - ax, uy = corners[1].y / 16.0 - ay;
    const double vx = corners[2].x / 16.0 - ax, vy = corners[2].y / 16.0 - ay;
    const double det = ux * vy - uy * vx, w = src.right - src.left, h = src.bottom - src.top;
    int wrong = 0, drawn = 0;
    for (LONG y = 0; y < 40; ++y)
      for (LONG x = 0; x < 48; ++x) {
        ULONG want = background(x, y);
        const double px = x + 0.5 - ax, py = y + 0.5 - ay;
        // Inverts the 2x2 matrix of u and v, giving s along the source's width and t along its
        // height.
        const double s = (px * vy - py * vx) / det, t = (py * ux - px * uy) / det;
        // With a clip, pixels outside it must keep the background even where the parallelogram
        // covers them.
        const bool kept = !c.clip || (x >= c.clip->left && x < c.clip->right && y >= c.clip->top && y < c.clip->bottom);
        if (kept && s >= 0 && s < 1 && t >= 0 && t < 1) {
          // Truncation is floor here because s is at least 0. The min keeps s*w from reaching w
          // when s is just under 1, so sx stays within the source rectangle.
          const LONG sx = src.left + std::min(static_cast<LONG>(s * w), src.right - src.left - 1);
          const LONG sy = src.top + std::min(static_cast<LONG>(t * h), src.bottom - src.top - 1);
          // The mask is read at the same coordinates as the source, so a clear bit, or a point
          // outside the 40x5 source, keeps the destination.
          if (sx >= 0 && sx < 40 && sy >= 0 && sy < 5 && (!c.mask || mask.Get(sx, sy))) {
            want = source.Get(sx, sy);
            ++drawn;
          }
        }
        if (page.Get(x, y) != want && ++wrong <= 3)
          ADD_FAILURE() << c.what << ": pixel " << x << "," << y << " is " << std::hex << page.Get(x, y) << ", not "
                        << want;
      }
    // Every case must draw at least one pixel; otherwise an empty result would match the
    // background and pass.
    EXPECT_GT(drawn, 0) << c.what;
  }
}

// Blends over a page of red, green and blue bytes are composited in place; they give the bytes of compositing
// through 32-bit pixels, which a 32-bit bitmap still does: scales, mirrors, padding past the source's edges,
// bands and tiles, a clip, constant and per-pixel alpha.
TEST_F(Blits, BlendsInPlaceMatchCompositingThrough32BitPixels) {
  struct Case {
    const char* what;
    RECTL dst, src;
    BYTE constant;
    bool perPixel;
    std::optional<RECTL> clip;
  };
  // Destinations about 2100 pixels wide; rows this long exercise the bands and tiles named in the
  // comment above.
  const Case cases[] = {
      {"enlarged, per-pixel alpha", {3, 2, 2090, 37}, {0, 0, 7, 5}, 255, true, {}},
      {"enlarged, constant alpha", {0, 0, 2100, 40}, {1, 1, 6, 4}, 128, false, {}},
      {"both alphas", {5, 1, 1500, 39}, {0, 0, 40, 5}, 77, true, {}},
      {"shrunk", {2, 3, 13, 9}, {0, 0, 40, 5}, 200, true, {}},
      {"halved: centres on pixel edges", {0, 0, 20, 2}, {0, 0, 40, 4}, 255, true, {}},
      {"mirrored across", {2099, 0, 7, 40}, {0, 0, 7, 5}, 255, true, {}},
      {"mirrored down", {0, 39, 2100, 1}, {2, 0, 9, 5}, 160, true, {}},
      {"past the source's edges", {0, 0, 2100, 40}, {-3, -2, 9, 8}, 255, true, {}},
      {"past the page", {-50, -7, 2200, 55}, {0, 0, 40, 5}, 99, true, {}},
      {"clipped", {0, 0, 2100, 40}, {0, 0, 40, 5}, 255, true, RECTL{2040, 5, 2060, 33}},
  };
  Bitmap layer(40, 5, BMF_32BPP);
  for (LONG y = 0; y < 5; ++y)
    for (LONG x = 0; x < 40; ++x) {
      // Alpha takes every value as x and y vary. Only green is capped at alpha, so red and blue
      // can exceed it.
      const ULONG a = (x * 37 + y * 91) % 256;  // channels above the alpha too, and alphas of 0 and 255
      layer.Set(x, y, a << 24 | ((x * 13 + 7) % 256) << 16 | std::min<ULONG>((y * 60) % 256, a) << 8 | (x * y) % 256);
    }
  const auto background = [](LONG x, LONG y) { return ULONG(x * 2654435761u + y * 40503u) & 0xFFFFFF; };
  for (const Case& c : cases) {
    // The same blend goes into a 24-bit page and a 32-bit bitmap that start with identical pixels;
    // the 24-bit result must equal the low three bytes of the 32-bit one.
    Bitmap page(2100, 40, BMF_24BPP), wide(2100, 40, BMF_32BPP);
    for (LONG y = 0; y < 40; ++y)
      for (LONG x = 0; x < 2100; ++x) {
        page.Set(x, y, background(x, y));
        wide.Set(x, y, background(x, y));
      }
    RECTL dst = c.dst, src = c.src;
    auto clip = c.clip ? kq::ClipObject::Rectangle(*c.clip) : nullptr;
    // AlphaFormat is AC_SRC_ALPHA only for the per-pixel cases; otherwise only the constant alpha
    // applies.
    BLENDOBJ blend{{AC_SRC_OVER, 0, c.constant, static_cast<BYTE>(c.perPixel ? AC_SRC_ALPHA : 0)}};
    CLIPOBJ* pco = clip ? clip->Object() : nullptr;
    ASSERT_TRUE(EngAlphaBlend(page.so(), layer.so(), pco, nullptr, &dst, &src, &blend)) << c.what;
    ASSERT_TRUE(EngAlphaBlend(wide.so(), layer.so(), pco, nullptr, &dst, &src, &blend)) << c.what;
    int wrong = 0, changed = 0;
    for (LONG y = 0; y < 40; ++y)
      for (LONG x = 0; x < 2100; ++x) {
        const ULONG got = page.Get(x, y), want = wide.Get(x, y) & 0xFFFFFF;
        changed += got != background(x, y);
        if (got != want && ++wrong <= 3)
          ADD_FAILURE() << c.what << ": pixel " << x << "," << y << " is " << std::hex << got << ", not " << want;
      }
    // At least one pixel must differ from the background, so a blend that draws nothing cannot
    // pass.
    EXPECT_GT(changed, 0) << c.what;
  }
}
