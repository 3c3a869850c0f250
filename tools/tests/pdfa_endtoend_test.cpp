// A PDF/A-1b page of several subset fonts (TrueType by family, a Type 1 .pfb, the CID-keyed CFF data of a CJK
// OpenType font): each subset's descriptor declares exactly the glyphs its program holds, read back from the file
// with qpdf and from the programs with FreeType; outside PDF/A the descriptors declare nothing.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <set>

#include "endtoend_fixture.h"

namespace e2e {
namespace {

using Json = nlohmann::json;

class PdfAFonts : public EndToEndTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdffonts", "mutool"})
      if (RunCommand(std::string("command -v ") + tool).status != 0) GTEST_SKIP() << tool << " is not installed";
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
  }
  void TearDown() override {
    if (library_) FT_Done_FreeType(library_);
  }

  std::filesystem::path PrintPage(bool pdfA, const std::string& name) {
    Json ops = Json::array();
    const auto line = [&](double y, Json font, const std::string& words) {
      font["size"] = 14;
      ops.push_back({{"op", "text"}, {"at", {72, y}}, {"font", font}, {"text", words}});
    };
    // Accented capitals are composites in DejaVu: the subset holds their parts too.
    line(72, {{"family", "DejaVu Serif"}}, "TrueType by family: \u00C4\u00D6\u00DC \u00E9 fi");
    line(100, {{"file", "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb"}}, "Type 1: Hamburg \u00C4\u00E9");
    line(128, {{"file", "NotoSansCJK-Regular.ttc"}}, "\u65E5\u672C\u8A9E");
    const Json job = {{"document", "Fonts"},
                      {"settings", {{"PaperSize", 1}, {"DPI", 300}, {"OpenFile", 0}, {"PDFA1B", pdfA}}},
                      {"pages", Json::array({{{"ops", ops}}})}};
    const auto file = out / name;
    const auto outcome = Print(kqprint::ParseJob(job, out), file);
    EXPECT_TRUE(outcome.printed) << outcome.failure << "\n" << JournalText();
    ExpectQpdfCheckPasses(file);
    const CommandResult drawn = RunCommand("mutool draw -q -o /dev/null " + Quote(file.string()));
    EXPECT_EQ(drawn.status, 0) << drawn.output;
    EXPECT_EQ(drawn.output.find("error"), std::string::npos) << drawn.output;
    return file;
  }

  // The decoded data of stream `reference` ("N 0 R").
  std::string StreamData(const std::filesystem::path& file, const std::string& reference) {
    const auto data = out / "stream.bin";
    const CommandResult shown = RunCommand("qpdf --show-object=" + Quote(reference.substr(0, reference.find(' '))) +
                                           " --filtered-stream-data " + Quote(file.string()) + " > " +
                                           Quote(data.string()));
    EXPECT_EQ(shown.status, 0) << shown.output;
    return Contents(data);
  }

  // The names of a program's glyphs, glyph 0 first, read by FreeType; empty when it does not load.
  std::vector<std::string> GlyphNames(const std::string& program, long& glyphs) {
    FT_Face face = nullptr;
    glyphs = -1;
    std::vector<std::string> names;
    if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(program.data()),
                           static_cast<FT_Long>(program.size()), 0, &face) != 0)
      return names;
    glyphs = face->num_glyphs;
    for (FT_UInt glyph = 0; FT_HAS_GLYPH_NAMES(face) && glyph < static_cast<FT_UInt>(glyphs); ++glyph) {
      char name[128] = {};
      FT_Get_Glyph_Name(face, glyph, name, sizeof name);
      names.emplace_back(name);
    }
    FT_Done_Face(face);
    return names;
  }

  FT_Library library_ = nullptr;
};

TEST_F(PdfAFonts, SubsetsDeclareExactlyTheGlyphsTheirProgramsHold) {
  const auto file = PrintPage(true, "pdfa.pdf");
  const Objects objects(QpdfJson(file, "qpdf"));
  std::set<std::string> kinds;
  for (const auto& [reference, descriptor] : objects.All()) {
    if (!descriptor.is_object() || descriptor.value("/Type", "") != "/FontDescriptor") continue;
    const std::string name = descriptor["/FontName"];
    SCOPED_TRACE(name);
    if (descriptor.contains("/FontFile2")) {
      // A TrueType subset: one bit per CID (= glyph of the subset), high bit first, CID 0 included.
      kinds.insert("TrueType");
      long glyphs = 0;
      GlyphNames(StreamData(file, descriptor["/FontFile2"]), glyphs);
      ASSERT_GT(glyphs, 1);
      ASSERT_TRUE(descriptor.contains("/CIDSet"));
      const std::string bits = StreamData(file, descriptor["/CIDSet"]);
      ASSERT_EQ(bits.size(), static_cast<std::size_t>((glyphs + 7) / 8));
      for (long cid = 0; cid < static_cast<long>(bits.size()) * 8; ++cid)
        EXPECT_EQ((static_cast<unsigned char>(bits[static_cast<std::size_t>(cid / 8)]) >> (7 - cid % 8)) & 1,
                  cid < glyphs ? 1 : 0)
            << "CID " << cid;
      EXPECT_FALSE(descriptor.contains("/CharSet"));
    } else if (descriptor.contains("/FontFile")) {
      // A Type 1 subset: the names of every glyph of the program but .notdef.
      kinds.insert("Type 1");
      long glyphs = 0;
      std::vector<std::string> names = GlyphNames(StreamData(file, descriptor["/FontFile"]), glyphs);
      ASSERT_GT(glyphs, 1);
      ASSERT_TRUE(descriptor.contains("/CharSet"));
      std::string charSet = descriptor["/CharSet"];
      ASSERT_EQ(charSet.rfind("u:/", 0), 0u) << charSet;
      std::multiset<std::string> declared;
      for (std::size_t at = 3, next = 0; at <= charSet.size(); at = next + 1) {
        next = std::min(charSet.find('/', at), charSet.size());
        declared.insert(charSet.substr(at, next - at));
      }
      names.erase(std::remove(names.begin(), names.end(), ".notdef"), names.end());
      EXPECT_EQ(declared, std::multiset<std::string>(names.begin(), names.end()));
      EXPECT_TRUE(declared.contains("Adieresis") && declared.contains("H")) << charSet;
      EXPECT_FALSE(descriptor.contains("/CIDSet"));
    } else if (descriptor.contains("/FontFile3")) {
      // A CID-keyed CFF program, cut to the glyphs shown (glyph 0 and three ideographs) under their CIDs; FreeType
      // reads a bare CID-keyed program by CID.
      kinds.insert("CFF");
      const std::string program = StreamData(file, descriptor["/FontFile3"]);
      FT_Face face = nullptr;
      ASSERT_EQ(FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(program.data()),
                                   static_cast<FT_Long>(program.size()), 0, &face),
                0);
      ASSERT_TRUE(descriptor.contains("/CIDSet"));
      const std::string bits = StreamData(file, descriptor["/CIDSet"]);
      std::vector<long> held, declared;
      for (long cid = 0; cid < std::max<long>(face->num_glyphs, static_cast<long>(bits.size()) * 8); ++cid) {
        if (FT_Load_Glyph(face, static_cast<FT_UInt>(cid), FT_LOAD_NO_SCALE) == 0) held.push_back(cid);
        if (cid / 8 < static_cast<long>(bits.size()) &&
            ((static_cast<unsigned char>(bits[static_cast<std::size_t>(cid / 8)]) >> (7 - cid % 8)) & 1))
          declared.push_back(cid);
      }
      FT_Done_Face(face);
      EXPECT_EQ(held.size(), 4u);
      EXPECT_EQ(declared, held);
      EXPECT_EQ(bits.size(), static_cast<std::size_t>(held.back() / 8 + 1));
    }
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"TrueType", "Type 1", "CFF"}));
}

TEST_F(PdfAFonts, OutsidePdfADescriptorsDeclareNoGlyphs) {
  const std::string bytes = Contents(PrintPage(false, "plain.pdf"));
  EXPECT_EQ(bytes.find("/CIDSet"), std::string::npos);
  EXPECT_EQ(bytes.find("/CharSet"), std::string::npos);
  EXPECT_NE(bytes.find("/FontFile2"), std::string::npos);
  EXPECT_NE(bytes.find("/FontFile "), std::string::npos);
}

}  // namespace
}  // namespace e2e
