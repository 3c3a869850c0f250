// The byte-exact pieces of embedded fonts: the ToUnicode CMap, the /W widths, the licence rule, and what is read of
// a CFF program.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_CID_H

#include "cff_builder.h"
#include "cff_charset.h"
#include "fonts/cid_embed_font.h"
#include "fonts/cid_embed_sub_fonts.h"
#include "to_unicode.h"

namespace {

// The fixed prologue expected before every body. It declares one two-byte codespace from <0000> to
// <FFFF>, so each CID is written as four hex digits.
constexpr const char* kHeader =
    "/CIDInit /ProcSet findresource begin \n12 dict begin \nbegincmap \n"
    "/CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> def \n"
    "/CMapName /Adobe-Identity-UCS def \n/CMapType 2 def \n1 begincodespacerange \n<0000> <FFFF> \n"
    "endcodespacerange \n";
// The fixed epilogue after every body. Its size, and the header's, are pinned below, so any change
// to either string fails the test.
constexpr const char* kTrailer = "endcmap \nCMapName currentdict /CMap defineresource pop \nend \nend \n";

// One character for the CMap. When `text` is set, it is written in place of `unicode`, as its
// letters in UTF-16; this is how a ligature maps to several characters.
struct Mapping {
  std::uint32_t cid;
  std::uint32_t unicode;
  std::u32string text = {};
};

// Entry 0, then one entry per mapping.
std::vector<CIDEntry> Entries(const std::vector<Mapping>& mappings) {
  // Entry 0 leads every list with Unicode 0. The "entry 0 alone" case expects an empty body, so
  // entry 0 never gets a mapping. Each mapping passes its CID in both of the first two fields.
  std::vector<CIDEntry> entries = {{0, 0, 0, 500}};
  for (const Mapping& m : mappings) entries.push_back({m.cid, m.cid, m.unicode, 500, m.text});
  return entries;
}

// A case is merged into a bfrange only when both the CIDs and the Unicode values go up by one and
// neither low byte wraps. All other mappings are written as bfchar, and the bfchar block comes
// before the bfrange block. For example, CIDs FE, FF, 100 and 101 split at 100, so they give two
// ranges rather than one. A value above U+FFFF is written as its UTF-16 surrogate pair; for
// example, U+1F600 is written as D83DDE00.
TEST(ToUnicodeMap, SingleMappingsAndRangesOfNeighbouringEntries) {
  struct Case {
    const char* what;
    std::vector<Mapping> entries;
    const char* body;
  } cases[] = {
      {"entry 0 alone", {}, ""},
      {"A B C in order", {{1, 'A'}, {2, 'B'}, {3, 'C'}}, "1 beginbfrange \n<0001><0003><0041> \nendbfrange \n"},
      {"A C", {{1, 'A'}, {2, 'C'}}, "2 beginbfchar \n<0001><0041> \n<0002><0043> \nendbfchar \n"},
      {"B before A", {{1, 'B'}, {2, 'A'}}, "2 beginbfchar \n<0001><0042> \n<0002><0041> \nendbfchar \n"},
      {"no Unicode value", {{1, 0}}, "1 beginbfchar \n<0001><0000> \nendbfchar \n"},
      {"a range and the singles around it", {{1, 'x'}, {2, 'a'}, {3, 'b'}, {5, 'c'}},
       "2 beginbfchar \n<0001><0078> \n<0005><0063> \nendbfchar \n1 beginbfrange \n<0002><0003><0061> \nendbfrange \n"},
      {"the CID's low byte would wrap", {{0xFE, 0x41}, {0xFF, 0x42}, {0x100, 0x43}, {0x101, 0x44}},
       "2 beginbfrange \n<00FE><00FF><0041> \n<0100><0101><0043> \nendbfrange \n"},
      {"the Unicode value's low byte would wrap", {{1, 0xFE}, {2, 0xFF}, {3, 0x100}},
       "1 beginbfchar \n<0003><0100> \nendbfchar \n1 beginbfrange \n<0001><0002><00FE> \nendbfrange \n"},
      {"beyond U+FFFF: surrogate pairs", {{5, 0x1F600}, {6, 0x1F601}, {9, 0x1D400}},
       "1 beginbfchar \n<0009><D835DC00> \nendbfchar \n1 beginbfrange \n<0005><0006><D83DDE00> \nendbfrange \n"},
      {"from U+FFFF to U+10000", {{1, 0xFFFF}, {2, 0x10000}},
       "2 beginbfchar \n<0001><FFFF> \n<0002><D800DC00> \nendbfchar \n"},
      {"a ligature reads as its letters and breaks the range", {{1, 'e'}, {2, 0, U"ffi"}, {3, 'g'}},
       "3 beginbfchar \n<0001><0065> \n<0002><006600660069> \n<0003><0067> \nendbfchar \n"},
      {"letters beyond U+FFFF", {{4, 0, U"a\U0001F600"}}, "1 beginbfchar \n<0004><0061D83DDE00> \nendbfchar \n"},
      {"a CID keeps its first value", {{1, 'A'}, {2, 'B'}, {1, 'X'}, {3, 'C'}},
       "1 beginbfrange \n<0001><0003><0041> \nendbfrange \n"},
  };
  // The header, body and trailer are compared as one string, byte for byte.
  for (const auto& c : cases) {
    EXPECT_EQ(BuildToUnicodeCMap(Entries(c.entries)), std::string(kHeader) + c.body + kTrailer) << c.what;
  }
  EXPECT_EQ(std::string(kHeader).size(), 250u);
  EXPECT_EQ(std::string(kTrailer).size(), 66u);
}

// The singles step their Unicode values by 2, so no two of them can merge: 250 mappings split into
// blocks of 100, 100 and 50. The range pairs sit at CIDs 3i+1 and 3i+2, with one CID of gap
// between pairs, which gives 101 separate ranges: a block of 100, then a block of 1.
TEST(ToUnicodeMap, BlocksHoldAtMostAHundredMappings) {
  std::vector<Mapping> singles, ranges;
  for (std::uint32_t i = 0; i < 250; ++i) singles.push_back({i + 1, 0x4E00 + 2 * i});  // never neighbours
  for (std::uint32_t i = 0; i < 101; ++i) {
    ranges.push_back({3 * i + 1, 0x100 * (i + 1)});
    ranges.push_back({3 * i + 2, 0x100 * (i + 1) + 1});
  }
  // For each opener found, collects the text from the start of its line to the opener's end. That
  // is the count prefix, such as "100 beginbfchar \n".
  const auto count = [](const std::string& text, const std::string& what) {
    std::vector<std::string> opens;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      const std::size_t line = text.rfind('\n', at) + 1;
      opens.push_back(text.substr(line, at + what.size() - line));
    }
    return opens;
  };
  EXPECT_EQ(count(BuildToUnicodeCMap(Entries(singles)), " beginbfchar \n"),
            (std::vector<std::string>{"100 beginbfchar \n", "100 beginbfchar \n", "50 beginbfchar \n"}));
  EXPECT_EQ(count(BuildToUnicodeCMap(Entries(ranges)), " beginbfrange \n"),
            (std::vector<std::string>{"100 beginbfrange \n", "1 beginbfrange \n"}));
}

// Latin output writes each run of consecutive CIDs as `start[w w ...]`. CJK output writes `first
// last width` triples and merges neighbours only when the CIDs are consecutive and the widths are
// equal. A repeated CID is not consecutive, so it starts a new group. CIDs that go down are never
// merged.
TEST(WidthsToken, GroupsEndWhereTheCidsStopBeingConsecutive) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::int32_t>> entries;  // CID, width
    bool cjk;
    const char* expected;
  } cases[] = {
      {"Latin", {{0, 500}, {1, 600}, {2, 600}, {5, 250}}, false, "[0[500 600 600 ] 5[250 ]]"},
      {"Latin, entry 0 alone", {{0, 500}}, false, "[0[500 ]]"},
      {"Latin, one glyph under two characters", {{0, 0}, {1, 600}, {1, 600}}, false, "[0[0 600 ] 1[600 ]]"},
      {"CJK", {{0, 1000}, {1, 500}, {2, 500}, {3, 1000}}, true, "[0 0 1000 1 2 500 3 3 1000 ]"},
      {"CJK, equal widths across a gap", {{0, 1000}, {1, 1000}, {5, 1000}, {6, 1000}}, true, "[0 1 1000 5 6 1000 ]"},
      {"CJK, CIDs going down", {{0, 1000}, {7, 1000}, {6, 1000}}, true, "[0 0 1000 7 7 1000 6 6 1000 ]"},
      {"a negative advance", {{0, -20}}, false, "[0[-20 ]]"},
  };
  for (const auto& c : cases) {
    std::vector<CIDEntry> entries;
    // Only the CID and the width matter here, so the Unicode value is 0.
    for (const auto& [cid, width] : c.entries) entries.push_back({cid, cid, 0, width});
    EXPECT_EQ(CIDWidthsToken(entries, c.cjk), c.expected) << c.what;
  }
}

// The bit for CID n lives in byte n/8, under mask 0x80 >> (n % 8), and the output ends at the byte
// holding the highest CID. For example, CID 9 gives byte 1 with 0x40, and CID 23 gives byte 2 with
// 0x01. CID 17 leaves byte 1 zero, yet byte 1 is still written. An empty list gives an empty
// string.
TEST(CidSet, OneBitPerCidHighBitFirst) {
  struct Case {
    std::vector<std::uint32_t> cids;
    std::string bits;
  } cases[] = {
      {{}, ""},
      {{0}, "\x80"},
      {{0, 1, 2, 3, 4, 5, 6, 7}, "\xFF"},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8}, "\xFF\x80"},
      {{0, 9, 23}, std::string("\x80\x40\x01", 3)},
      {{0, 17}, std::string("\x80\x00\x40", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(CIDSetBits(c.cids), c.bits) << ::testing::PrintToString(c.cids);
}

// As the cases show, embedding is refused only when 0x0002 is set without 0x0004 or 0x0008. For
// example, 0x0006 and 0x020A are allowed while 0x0003 and 0x0012 are not. The high-byte bits never
// change the answer.
TEST(EmbeddingRule, TheLicenceBitsOfTheLowByte) {
  struct Case {
    std::uint16_t fsType;
    bool allowed;
  } cases[] = {
      {0x0000, true},  {0x0002, false}, {0x0004, true},  {0x0008, true},  {0x000C, true}, {0x0006, true},
      {0x0202, false}, {0x0102, false}, {0x0302, false}, {0x0100, true},  {0x0200, true}, {0x0001, true},
      {0x0003, false}, {0x0010, true},  {0x0012, false}, {0x020A, true},
  };
  for (const auto& c : cases) EXPECT_EQ(EmbeddingAllowed(c.fsType), c.allowed) << std::hex << c.fsType;
}

// A read returns 0 and fills `out` only when offset plus length stays within the program;
// otherwise it returns -1.
TEST(FontBuffer, ReadsOnlyInsideTheProgram) {
  const std::uint8_t bytes[] = {1, 2, 3, 4};
  FontBuffer buffer{bytes, 4};
  std::uint8_t out[4] = {};
  // Three bytes from offset 1 are 2, 3 and 4, so out[2] is 4.
  EXPECT_EQ(FontBuffer_Read(&buffer, 1, out, 3), 0);
  EXPECT_EQ(out[2], 4);
  // A zero-length read at the very end is still inside the program.
  EXPECT_EQ(FontBuffer_Read(&buffer, 4, out, 0), 0);
  // Offset 2 plus 3 ends at 5, past the 4 bytes.
  EXPECT_EQ(FontBuffer_Read(&buffer, 2, out, 3), -1);
  // In 32 bits, 0xFFFFFFFF + 2 wraps to 1. A bare sum check would let this read through.
  EXPECT_EQ(FontBuffer_Read(&buffer, 0xFFFFFFFF, out, 2), -1) << "offset + length wraps";
  EXPECT_EQ(FontBuffer_Read(nullptr, 0, out, 1), -1);
  FontBuffer empty;
  // A default-constructed buffer has nothing to read.
  EXPECT_EQ(FontBuffer_Read(&empty, 0, out, 1), -1);
  EXPECT_EQ(FontBuffer_GetSize(&buffer), 4u);
}

// Glyph i gets advance 500 + i, which lets a later check tell which charstring a CID kept.
std::vector<cfftest::Bytes> Glyphs(int count) {
  std::vector<cfftest::Bytes> glyphs;
  for (int i = 0; i < count; ++i) glyphs.push_back(cfftest::Square(500 + i, 100));
  return glyphs;
}

// The CID list is indexed by glyph: glyph 0 is always CID 0, and the charset supplies the CIDs of
// glyphs 1 onward. A range {first, n} covers n + 1 CIDs and is cut off at the last glyph; for
// example, {10, 600} yields only 10 and 11 after 300 and 301 have taken two glyphs. The third
// Program field places the charset at a given offset. A name-keyed program is readable and gives
// an empty list, while every refused charset gives no answer.
TEST(CffProgram, CidsComeFromTheCharset) {
  using cfftest::Format0;
  using cfftest::RangeFormat;
  struct Case {
    const char* what;
    cfftest::Program program;
    std::optional<std::vector<std::uint16_t>> cids;  // nothing: not readable; empty: name-keyed
  } cases[] = {
      {"name-keyed", {false, std::nullopt, std::nullopt, Glyphs(3)}, std::vector<std::uint16_t>{}},
      {"format 0", {true, Format0({5, 9, 7}), std::nullopt, Glyphs(4)}, std::vector<std::uint16_t>{0, 5, 9, 7}},
      {"format 1", {true, RangeFormat(1, {{100, 2}}), std::nullopt, Glyphs(4)},
       std::vector<std::uint16_t>{0, 100, 101, 102}},
      {"format 2, a range longer than the glyphs left", {true, RangeFormat(2, {{300, 1}, {10, 600}}), std::nullopt,
                                                          Glyphs(5)},
       std::vector<std::uint16_t>{0, 300, 301, 10, 11}},
      {"glyph 0 alone", {true, Format0({}), std::nullopt, Glyphs(1)}, std::vector<std::uint16_t>{0}},
      {"no charset", {true, std::nullopt, std::nullopt, Glyphs(3)}, std::nullopt},
      {"a predefined charset", {true, std::nullopt, 1, Glyphs(3)}, std::nullopt},
      {"a charset past the table", {true, std::nullopt, 100000, Glyphs(3)}, std::nullopt},
      {"two glyphs under one CID", {true, Format0({5, 5}), std::nullopt, Glyphs(3)}, std::nullopt},
      {"a glyph under CID 0", {true, Format0({0, 5}), std::nullopt, Glyphs(3)}, std::nullopt},
      {"a range past CID 65535", {true, RangeFormat(1, {{65535, 3}}), std::nullopt, Glyphs(3)}, std::nullopt},
      {"an unknown format", {true, cfftest::Bytes{3, 0, 1}, std::nullopt, Glyphs(2)}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const cfftest::Bytes table = cfftest::Build(c.program);
    const auto read = ReadCffGlyphCids(table.data(), table.size());
    // Whether a table is readable is checked first, and the fields are compared only for a
    // readable one.
    ASSERT_EQ(read.has_value(), c.cids.has_value());
    if (!read) continue;
    EXPECT_EQ(read->glyphCount, c.program.charStrings.size());
    EXPECT_EQ(read->cidKeyed, c.program.cidKeyed);
    EXPECT_EQ(read->cids, *c.cids);
  }
}

// A CID-keyed program keeps glyph 0 and the glyphs shown, each under its CID with its own charstring, and opens
// in FreeType; a name-keyed one is not cut.
TEST(CffProgram, ACidKeyedProgramIsCutToTheGlyphsShownUnderTheirCids) {
  const cfftest::Bytes table = cfftest::Build({true, cfftest::Format0({5, 9, 7, 300}), std::nullopt, Glyphs(5)});
  // Glyph 3 is asked for twice and glyph 99 is beyond the 5 glyphs. The cut keeps glyph 0 with
  // glyphs 1 and 3, once each and in glyph order, so it holds 3 glyphs with CIDs 0, 5 and 7.
  const auto cut = CutCidKeyedCff(table.data(), table.size(), {3, 1, 3, 99});
  ASSERT_TRUE(cut);
  const auto read = ReadCffGlyphCids(cut->data(), cut->size());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->cidKeyed);
  EXPECT_EQ(read->glyphCount, 3u);
  EXPECT_EQ(read->cids, (std::vector<std::uint16_t>{0, 5, 7}));

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  // A bare CID-keyed program is read by CID.
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, cut->data(), static_cast<FT_Long>(cut->size()), 0, &face), 0);
  // CIDs 0, 5 and 7 were glyphs 0, 1 and 3, so their advances must be 500, 501 and 503.
  for (const auto& [cid, width] : {std::pair{0u, 500}, {5u, 501}, {7u, 503}}) {
    ASSERT_EQ(FT_Load_Glyph(face, cid, FT_LOAD_NO_SCALE), 0) << "CID " << cid;
    EXPECT_EQ(face->glyph->advance.x, width) << "CID " << cid << " keeps its charstring";
  }
  // CID 9 belonged to glyph 2, which was not asked for.
  EXPECT_NE(FT_Load_Glyph(face, 9, FT_LOAD_NO_SCALE), 0) << "CID 9 was not shown";
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  const cfftest::Bytes nameKeyed = cfftest::Build({false, std::nullopt, std::nullopt, Glyphs(3)});
  // Only CID-keyed programs are cut; a name-keyed one gives no result.
  EXPECT_FALSE(CutCidKeyedCff(nameKeyed.data(), nameKeyed.size(), {1}));
}

// The program of an installed CJK font (65535 glyphs, many font DICTs, heavily subroutinised) cut to a few glyphs:
// each keeps its outline point for point, and the subroutines no kept glyph calls are gone.
TEST(CffProgram, AnInstalledCjkProgramCutKeepsItsOutlinesAndDropsUnusedSubroutines) {
  const char* path = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face whole = nullptr;
  if (FT_New_Face(library, path, 0, &whole) != 0) {
    FT_Done_FreeType(library);
    GTEST_SKIP() << path << " is not installed";
  }
  FT_ULong length = 0;
  // The first call, with a null buffer, reports only the table's length; the second call fills the
  // vector.
  ASSERT_EQ(FT_Load_Sfnt_Table(whole, TTAG_CFF, 0, nullptr, &length), 0);
  std::vector<std::uint8_t> cff(length);
  ASSERT_EQ(FT_Load_Sfnt_Table(whole, TTAG_CFF, 0, cff.data(), &length), 0);
  // `read->cids` maps each glyph index of the whole font to its CID, which is how the same glyph
  // is found again in the cut program.
  const auto read = ReadCffGlyphCids(cff.data(), cff.size());
  ASSERT_TRUE(read && read->cidKeyed);
  ASSERT_EQ(read->glyphCount, 65535u);

  std::vector<std::uint32_t> glyphs;
  for (const char32_t ch : {U'A', U'g', U'\u65E5', U'\u8A9E', U'\uAC00', U'\u3042', U'\u9F98'})
    glyphs.push_back(FT_Get_Char_Index(whole, ch));
  const auto cut = CutCidKeyedCff(cff.data(), cff.size(), glyphs);
  ASSERT_TRUE(cut);
  EXPECT_LT(cut->size(), cff.size() / 20) << "the subroutines of the glyphs left out are gone";
  const auto cutRead = ReadCffGlyphCids(cut->data(), cut->size());
  ASSERT_TRUE(cutRead);
  // The seven glyphs plus glyph 0.
  EXPECT_EQ(cutRead->glyphCount, glyphs.size() + 1);

  FT_Face part = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, cut->data(), static_cast<FT_Long>(cut->size()), 0, &part), 0);
  // Flattens the advance, each point with its on-curve and cubic tag bits (tags & 3), and the
  // contour ends into one list. Loading is unscaled and unhinted, so both faces are compared in
  // font units. A failed load gives an empty list.
  const auto outline = [](FT_Face face, FT_UInt glyph) {
    std::vector<long> points;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return points;
    const FT_Outline& o = face->glyph->outline;
    points.push_back(face->glyph->advance.x);
    for (int i = 0; i < o.n_points; ++i) points.insert(points.end(), {o.points[i].x, o.points[i].y, o.tags[i] & 3});
    for (int i = 0; i < o.n_contours; ++i) points.push_back(o.contours[i]);
    return points;
  };
  for (const std::uint32_t glyph : glyphs) {
    // Glyph 0 would mean the font has no glyph for that character.
    ASSERT_NE(glyph, 0u);
    const auto expected = outline(whole, glyph);
    // More than the advance alone, so the glyph has at least one point.
    ASSERT_GT(expected.size(), 1u);
    EXPECT_EQ(outline(part, read->cids[glyph]), expected) << "glyph " << glyph << ", CID " << read->cids[glyph];
  }
  FT_Done_Face(part);
  FT_Done_Face(whole);
  FT_Done_FreeType(library);
}

TEST(CffProgram, EveryCutOfATableIsReadInBoundsOrRefused) {
  const cfftest::Bytes table = cfftest::Build({true, cfftest::RangeFormat(2, {{7, 30}}), std::nullopt, Glyphs(20)});
  ASSERT_TRUE(ReadCffGlyphCids(table.data(), table.size()));
  // Every prefix of the table is tried, from 0 bytes up to one short of the whole.
  for (std::size_t length = 0; length < table.size(); ++length) {
    // A copy of exactly `length` bytes, so the sanitizer sees any read past it.
    const cfftest::Bytes cut(table.begin(), table.begin() + static_cast<long>(length));
    const auto read = ReadCffGlyphCids(cut.empty() ? nullptr : cut.data(), cut.size());
    if (read) {
      // Any prefix that reads at all must still yield the CIDs of all 20 glyphs.
      EXPECT_EQ(read->cids.size(), 20u) << length;
    }
    // The cut's result is not checked; this call only has to stay within the `length` bytes.
    if (!cut.empty()) CutCidKeyedCff(cut.data(), cut.size(), {1, 5});
  }
  // Bytes flipped one at a time: the answer may change, the reads stay inside.
  for (std::size_t at = 0; at < table.size(); ++at) {
    cfftest::Bytes flipped = table;
    // XOR with 0xFF inverts every bit of one byte.
    flipped[at] ^= 0xFF;
    ReadCffGlyphCids(flipped.data(), flipped.size());
    CutCidKeyedCff(flipped.data(), flipped.size(), {1, 5});
  }
  // Null data is refused even with a nonzero size.
  EXPECT_FALSE(ReadCffGlyphCids(nullptr, 10));
}

TEST(CffProgram, AnInstalledOpenTypeFontIsNameKeyed) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 0, &face), 0);
  FT_ULong length = 0;
  ASSERT_EQ(FT_Load_Sfnt_Table(face, TTAG_CFF, 0, nullptr, &length), 0);
  std::vector<std::uint8_t> cff(length);
  ASSERT_EQ(FT_Load_Sfnt_Table(face, TTAG_CFF, 0, cff.data(), &length), 0);
  const auto read = ReadCffGlyphCids(cff.data(), cff.size());
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->cidKeyed);
  // For a name-keyed program, the glyph count read must match the count FreeType reports.
  EXPECT_EQ(read->glyphCount, static_cast<std::uint32_t>(face->num_glyphs));
  FT_Done_Face(face);

  // The synthetic CID-keyed font opens in FreeType with the CIDs of its charset.
  const cfftest::Bytes font = cfftest::CidKeyedOpenType({1000, 1001, 500});
  ASSERT_EQ(FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face), 0);
  EXPECT_EQ(face->num_glyphs, 4);
  EXPECT_EQ(FT_Get_Char_Index(face, 'C'), 3u);
  FT_Bool isCid = 0;
  FT_UInt cid = 0;
  EXPECT_EQ(FT_Get_CID_Is_Internally_CID_Keyed(face, &isCid), 0);
  EXPECT_TRUE(isCid);
  EXPECT_EQ(FT_Get_CID_From_Glyph_Index(face, 3, &cid), 0);
  EXPECT_EQ(cid, 500u);
  ASSERT_EQ(FT_Load_Glyph(face, 2, FT_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face->glyph->metrics.horiAdvance, 700);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace
