// Text as the engine lays it out, printed through the real libtelodrv.so: every line shaped whatever its script,
// each glyph where HarfBuzz's own command (hb-shape) places it, read back from the PDF by mupdf; the characters of
// shaped stacks and reordered signs read back by poppler and mupdf; vertical forms in vertical lines.
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "endtoend_fixture.h"
#include "picture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const fs::path kNoto = "/usr/share/fonts/truetype/noto";
// The features the engine sets: no kerning, no optional ligatures, for every script alike.
const char* const kFeatures = "-kern,-liga,-clig";

struct Glyph {
  std::string name;
  double x = 0, y = 0;  // points, y up
};

// The glyphs of `text` as hb-shape places them at `size` points: its positions come in thousandths of a point.
std::vector<Glyph> HarfBuzzPlacement(const fs::path& font, const std::string& text, double size,
                                     const std::string& direction = {}) {
  std::string command = "hb-shape --output-format=json --features=" + std::string(kFeatures) +
                        " --font-size=" + std::to_string(static_cast<int>(size * 1000));
  if (!direction.empty()) command += " --direction=" + direction;
  const CommandResult shaped = RunCommand(command + " " + Quote(font.string()) + " " + Quote(text));
  EXPECT_EQ(shaped.status, 0) << shaped.output;
  std::vector<Glyph> glyphs;
  double pen = 0;
  for (const Json& g : Json::parse(shaped.output, nullptr, false)) {
    glyphs.push_back({g.at("g").get<std::string>(), (pen + g.at("dx").get<double>()) / 1000,
                      g.at("dy").get<double>() / 1000});
    pen += g.at("ax").get<double>();
  }
  return glyphs;
}

// The glyphs mupdf draws on a page, in the order the page shows them, with their origins in points.
std::vector<Glyph> DrawnGlyphs(const fs::path& pdf, int page) {
  const CommandResult trace = RunCommand("mutool trace " + Quote(pdf.string()) + " " + std::to_string(page));
  EXPECT_EQ(trace.status, 0) << trace.output;
  static const std::regex kGlyph(R"re(<g unicode="[^"]*" glyph="([^"]*)" x="([-0-9.e]+)" y="([-0-9.e]+)")re");
  std::vector<Glyph> glyphs;
  for (std::sregex_iterator it(trace.output.begin(), trace.output.end(), kGlyph), end; it != end; ++it)
    glyphs.push_back({(*it)[1], std::stod((*it)[2]), std::stod((*it)[3])});
  return glyphs;
}

// The largest distance between two placements' glyphs, each taken from its line's first glyph.
double Deviation(const std::vector<Glyph>& expected, const std::vector<Glyph>& drawn) {
  EXPECT_EQ(drawn.size(), expected.size());
  if (drawn.empty() || drawn.size() != expected.size()) return INFINITY;
  double most = 0;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const double dx = (drawn[i].x - drawn[0].x) - (expected[i].x - expected[0].x);
    const double dy = (drawn[i].y - drawn[0].y) - (expected[i].y - expected[0].y);
    most = std::max(most, std::hypot(dx, dy));
  }
  return most;
}

class ShapingEndToEnd : public EndToEndTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdftotext", "mutool", "hb-shape"})
      if (RunCommand(std::string("command -v ") + tool).status != 0) GTEST_SKIP() << tool << " is not installed";
  }

  // A Letter job at 300 dpi, one page per op.
  fs::path PrintPages(const std::vector<Json>& ops, const std::string& name) {
    Json job = {{"document", "Shaping"},
                {"settings", {{"PaperSize", 1}, {"DPI", 300}, {"OpenFile", 0}}},
                {"pages", Json::array()}};
    for (const Json& op : ops) job["pages"].push_back({{"ops", Json::array({op})}});
    const fs::path file = out / name;
    const auto outcome = Print(kqprint::ParseJob(job, out), file);
    EXPECT_TRUE(outcome.printed) << outcome.failure << "\n" << JournalText();
    ExpectQpdfCheckPasses(file);
    return file;
  }
};

Json TextOp(const fs::path& font, const std::string& text, double size) {
  return {{"op", "text"}, {"at", {72, 200}}, {"font", {{"file", font.string()}, {"size", size}}}, {"text", text}};
}

// Marks where the font puts them (pointed Hebrew, vowelled Arabic, a Myanmar medial), Mongolian joined, Hangul
// syllables from conjoining jamo, decomposed Vietnamese, and lines that print as their characters' own glyphs
// (Latin) or as before (Devanagari, Bengali, Arabic and Hebrew without marks): each glyph lands in the PDF where
// HarfBuzz places it, within a third of a point.
TEST_F(ShapingEndToEnd, EveryGlyphLandsWhereHarfBuzzPlacesIt) {
  const struct {
    const char* what;
    fs::path font;
    std::string text;
    double size;
  } lines[] = {
      {"pointed Hebrew", kNoto / "NotoSerifHebrew-Regular.ttf", "\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u05D9\u05EA", 30},
      {"vowelled Arabic", kNoto / "NotoNaskhArabic-Regular.ttf",
       "\u0631\u064E\u0628\u0651\u0650 \u0627\u0644\u0652\u0639\u064E\u0627\u0644\u064E\u0645\u0650\u064A\u0646\u064E", 30},
      {"Myanmar medial ra", "/usr/share/fonts/truetype/padauk/Padauk-Regular.ttf",
       "\u1019\u103C\u1014\u103A\u1019\u102C", 30},
      {"Mongolian", kNoto / "NotoSansMongolian-Regular.ttf", "\u182E\u1823\u1829\u182D\u1823\u182F", 30},
      {"conjoining jamo", "/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
       "\u1112\u1161\u11AB\u1100\u1173\u11AF", 30},
      {"decomposed Vietnamese", kNoto / "NotoSerif-Regular.ttf", "Tie\u0302\u0301ng Vi\u00EA\u0323t", 30},
      {"Latin", kNoto / "NotoSerif-Regular.ttf", "office Wave", 24},
      {"Devanagari", kNoto / "NotoSansDevanagari-Regular.ttf",
       "\u0939\u093F\u0928\u094D\u0926\u0940 \u0915\u093E\u0930\u094D\u092F\u093E\u0932\u092F", 24},
      {"Bengali", kNoto / "NotoSansBengali-Regular.ttf", "\u09AC\u09BE\u0982\u09B2\u09BE \u0995\u09CD\u09B7", 24},
      {"Arabic", kNoto / "NotoSansArabic-Regular.ttf", "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", 24},
      {"Hebrew", kNoto / "NotoSerifHebrew-Regular.ttf", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", 24},
  };
  std::vector<Json> ops;
  for (const auto& line : lines) ops.push_back(TextOp(line.font, line.text, line.size));
  const fs::path file = PrintPages(ops, "shaped.pdf");
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    SCOPED_TRACE(lines[i].what);
    const auto expected = HarfBuzzPlacement(lines[i].font, lines[i].text, lines[i].size);
    const auto drawn = DrawnGlyphs(file, static_cast<int>(i) + 1);
    EXPECT_LE(Deviation(expected, drawn), 0.35);
  }
}

// A Tibetan stack and a Gujarati conjunct with its vowel sign: glyphs the font also reaches from private-use and
// specials code points, which are no characters of the line. Both readers give the line's characters back; the
// vowel sign that is drawn before its conjunct comes back before it, in the order of the glyphs.
TEST_F(ShapingEndToEnd, StacksAndVowelSignsReadBackAsTheirCharactersNotAsPrivateCodes) {
  const struct {
    fs::path font;
    std::string text, expected;
  } lines[] = {
      {"/usr/share/fonts/truetype/tibetan-machine/TibetanMachineUni.ttf", "\u0F66\u0F90\u0F51 \u0F56\u0F7C\u0F51",
       "\u0F66\u0F90\u0F51 \u0F56\u0F7C\u0F51"},
      {"/usr/share/fonts/truetype/lohit-gujarati/Lohit-Gujarati.ttf", "\u0AA4\u0ACD\u0AB0\u0ABF",
       "\u0ABF\u0AA4\u0ACD\u0AB0"},
  };
  std::vector<Json> ops;
  for (const auto& line : lines) ops.push_back(TextOp(line.font, line.text, 30));
  const fs::path file = PrintPages(ops, "stacks.pdf");
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    const std::string page = std::to_string(i + 1);
    for (const std::string& command :
         {"pdftotext -enc UTF-8 -f " + page + " -l " + page + " " + Quote(file.string()) + " -",
          "mutool draw -q -F txt -o - " + Quote(file.string()) + " " + page}) {
      // mutool warns on stderr, which is no text of the page.
      std::string text = RunCommand("(" + command + " 2>/dev/null)").output;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
      EXPECT_EQ(text, lines[i].expected) << command;
    }
  }
}

// Vertical lines of an "@" face take the face's vertical forms: the ideographic comma and full stop are the
// glyphs HarfBuzz gives them in a vertical line, drawn in the upper right of their cell, not at the lower left as
// in a horizontal line.
TEST_F(ShapingEndToEnd, VerticalLinesTakeTheFacesVerticalForms) {
  const fs::path cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  const std::string text = "\u65E5\u672C\u3001\u8A9E\u3002";
  Json op = TextOp(cjk, text, 30);
  op["at"] = {200, 100};
  op["angle"] = 270;
  op["font"]["face"] = "Noto Sans CJK JP";
  op["font"]["vertical"] = true;
  const fs::path file = PrintPages({op}, "vertical.pdf");
  const CommandResult shaped =
      RunCommand("hb-shape --no-glyph-names --output-format=json --direction=ttb " + Quote(cjk.string()) + " " +
                 Quote(text));
  ASSERT_EQ(shaped.status, 0) << shaped.output;
  const Json expected = Json::parse(shaped.output, nullptr, false);
  const auto drawn = DrawnGlyphs(file, 1);
  ASSERT_EQ(drawn.size(), 5u);
  ASSERT_EQ(expected.size(), 5u);
  for (std::size_t i = 0; i < drawn.size(); ++i)
    EXPECT_EQ(drawn[i].name, std::to_string(expected[i].at("g").get<int>())) << "glyph " << i;

  // At 72 dpi a pixel is a point. A glyph of a vertical line is drawn from its origin half an em left of the
  // column's middle and 0.88 em below the top of its cell (the vertical metrics a font without its own has).
  for (const auto& picture : {Render(file, 72), RenderWithMupdf(file, 72)}) {
    ASSERT_TRUE(picture);
    for (const std::size_t i : {2u, 4u}) {
      SCOPED_TRACE(i);
      const int middle = static_cast<int>(std::lround(drawn[i].x + 15));
      const int top = static_cast<int>(std::lround(792 - drawn[i].y - 0.88 * 30));
      EXPECT_GT(picture->Ink(middle, top, middle + 15, top + 15), 10) << "upper right";
      EXPECT_EQ(picture->Ink(middle - 15, top, middle - 2, top + 30), 0) << "left";
      EXPECT_EQ(picture->Ink(middle - 15, top + 15, middle + 15, top + 30), 0) << "lower half";
    }
  }
}

}  // namespace
}  // namespace e2e
