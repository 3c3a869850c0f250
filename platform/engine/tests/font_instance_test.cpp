// A variable font's named instances, realised from fonts built of them and checked against HarfBuzz's own
// instances of the variable font.
#include <gtest/gtest.h>
#include <hb.h>

#include <cstdlib>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include "test_font.h"
#include "win/enginefont.h"
#include "win/machine.h"

namespace {

const std::filesystem::path kInter = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
constexpr UINT kThin = 1u << 16, kBold = 7u << 16;  // fvar's first and seventh instances

class FontInstances : public ::testing::Test {
 protected:
  std::unique_ptr<kq::RealizedFont> Realize(const std::filesystem::path& file, UINT index) {
    kq::FontRequest request;
    request.file = file;
    request.faceIndex = index;
    request.pointSize = 100;
    request.dpi = 72;
    return kq::RealizedFont::Realize(request);
  }

  kq::TemporaryMachine machine_;
  kq::MachineScope scope_{machine_.Get()};
};

kq::WString String(const IFIMETRICS& ifi, PTRDIFF offset) {
  return reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(&ifi) + offset);
}

struct HbFont {
  explicit HbFont(UINT index) {
    hb_blob_t* blob = hb_blob_create_from_file(kInter.c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    font = hb_font_create(face);
    if (index >> 16) hb_font_set_var_named_instance(font, (index >> 16) - 1);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
  ~HbFont() { hb_font_destroy(font); }
  hb_font_t* font;
};

TEST_F(FontInstances, AnInstanceIsDrawnAndHandedOverWithItsOwnOutlinesAdvancesAndNames) {
  const std::u32string text = U"Hamburgefonstiv\u00E9\u00C5\u01FA0&";  // with composite glyphs
  const struct {
    UINT index;
    const char16_t* face;
    LONG weight;
  } cases[] = {{0, u"Inter", 400}, {kThin, u"Inter Thin", 100}, {kBold, u"Inter Bold", 700}};
  std::map<UINT, double> inkWidths;
  for (const auto& c : cases) {
    SCOPED_TRACE(kq::Utf8FromWide(c.face));
    const auto font = Realize(kInter, c.index);
    ASSERT_TRUE(font) << GetLastError();
    const IFIMETRICS& ifi = font->Metrics();
    EXPECT_EQ(String(ifi, ifi.dpwszFaceName), c.face);
    EXPECT_EQ(ifi.usWinWeight, c.weight);
    EXPECT_EQ(font->FaceIndex(), c.index);

    // The font the driver is handed: a plain TrueType font (no variations left) of the instance.
    ULONG size = 0;
    const auto* bytes = static_cast<const FT_Byte*>(FONTOBJ_pvTrueTypeFontFile(font->Object(), &size));
    ASSERT_TRUE(bytes && size > 0);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face handed = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(size), 0, &handed), 0);
    EXPECT_EQ(FT_HAS_MULTIPLE_MASTERS(handed), c.index == 0);

    const HbFont hb(c.index);
    const double scale = font->EmPixels() / hb_face_get_upem(hb_font_get_face(hb.font));
    double ink = 0;
    for (char32_t ch : text) {
      hb_codepoint_t glyph = 0;
      ASSERT_TRUE(hb_font_get_nominal_glyph(hb.font, ch, &glyph));
      EXPECT_EQ(font->GlyphOf(ch), glyph);
      EXPECT_NEAR(font->Advance(glyph), hb_font_get_glyph_h_advance(hb.font, glyph) * scale, 1e-9) << glyph;
      hb_glyph_extents_t extents{};
      ASSERT_TRUE(hb_font_get_glyph_extents(hb.font, glyph, &extents));
      ASSERT_EQ(FT_Load_Glyph(handed, glyph, FT_LOAD_NO_SCALE), 0);
      const FT_Glyph_Metrics& m = handed->glyph->metrics;
      EXPECT_NEAR(m.horiBearingX, extents.x_bearing, 1) << glyph;
      EXPECT_NEAR(m.horiBearingY, extents.y_bearing, 1) << glyph;
      EXPECT_NEAR(m.width, extents.width, 1) << glyph;
      EXPECT_NEAR(m.height, -extents.height, 1) << glyph;
      EXPECT_EQ(m.horiAdvance, hb_font_get_glyph_h_advance(hb.font, glyph)) << glyph;
      ink += static_cast<double>(m.width);
    }
    inkWidths[c.index] = ink;
    FT_Done_Face(handed);
    FT_Done_FreeType(library);
  }
  EXPECT_LT(inkWidths[kThin], inkWidths[0]);
  EXPECT_LT(inkWidths[0], inkWidths[kBold]);
}

// An instance's slope comes from its axes where the font has one, else from the font itself (an italic font whose
// only axis is the weight).
TEST_F(FontInstances, AnInstanceIsUprightOrItalicAsItsFontSays) {
  const std::filesystem::path folder = "/usr/share/fonts/truetype/inter-vf";
  const struct {
    std::filesystem::path file;
    UINT index;
    const char16_t* face;
    LONG weight;
    bool italic;
    LONG angle;  // tenths of a degree
  } cases[] = {
      {folder / "Inter-italic.var.ttf", 7u << 16, u"Inter Bold Italic", 700, true, -94},
      {folder / "Inter.var.ttf", 8u << 16, u"Inter Italic", 400, true, -100},
      {folder / "Inter.var.ttf", 13u << 16, u"Inter Bold", 700, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kq::Utf8FromWide(c.face));
    const auto font = Realize(c.file, c.index);
    ASSERT_TRUE(font) << GetLastError();
    const IFIMETRICS& ifi = font->Metrics();
    EXPECT_EQ(String(ifi, ifi.dpwszFaceName), c.face);
    EXPECT_EQ(String(ifi, ifi.dpwszFamilyName), u"Inter");
    EXPECT_EQ(ifi.usWinWeight, c.weight);
    EXPECT_EQ((ifi.fsSelection & FM_SEL_ITALIC) != 0, c.italic);
    EXPECT_EQ(ifi.lItalicAngle, c.angle);
  }
}

TEST_F(FontInstances, AnInstanceThatCannotBeBuiltIsRefused) {
  const auto cff2 = machine_->Root() / "Cff2.otf";
  const std::string command = "/usr/bin/python3 '" KQ_SOURCE_DIR "/platform/engine/tests/make_variable_font.py' '" +
                              cff2.string() + "' 'Cubic Test' cff2 400";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const struct {
    std::filesystem::path file;
    UINT index;
    DWORD error;
  } cases[] = {
      {cff2, 3u << 16, ERROR_NOT_SUPPORTED},          // CFF2 outlines
      {kInter, 99u << 16, ERROR_FILE_NOT_FOUND},       // no such instance
      {testfont::kDejaVuSans, kBold, ERROR_FILE_NOT_FOUND},  // not a variable font
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string() + " " + std::to_string(c.index >> 16));
    SetLastError(0);
    EXPECT_FALSE(kq::CanRealizeFace(c.file, c.index));
    EXPECT_EQ(GetLastError(), c.error);
    SetLastError(0);
    EXPECT_FALSE(Realize(c.file, c.index));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_TRUE(kq::CanRealizeFace(kInter, kBold));
  EXPECT_TRUE(kq::CanRealizeFace(cff2, 0));
}

}  // namespace
