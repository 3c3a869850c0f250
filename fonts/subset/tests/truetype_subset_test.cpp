/*
 * Tests the TrueType subsetter against installed DejaVu fonts and against small fonts built in
 * memory by the sfnt builder. Most tests go through Subset, which opens a font through the
 * ReadMemory callback, sets the table flags, adds glyphs, builds, and copies out the answers, the
 * kept source glyphs and the output before closing. ExpectWellFormed checks the output's
 * directory, data order, padding and checksums. ExpectSameGlyphs has FreeType load every kept
 * glyph from both fonts and compare them. Parameterised suites cover real fonts, glyph ids, table
 * flags and broken fonts; single tests cover layout, metrics, composites, collections, failed
 * reads and the checksum.
 */
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <set>
#include <vector>

#include "sfnt_builder.h"
#include "truetype_subset.h"

namespace {

using sfnt::Bytes;

// Real-font tests load from here; a missing file is reported as a test failure rather than
// skipped.
const char* const kFontDir = "/usr/share/fonts/truetype/dejavu/";

// A file that cannot be opened reads as an empty Bytes, because the stream iterator starts at its
// end.
Bytes LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes LoadDejaVu(const std::string& name) {
  Bytes b = LoadFile(kFontDir + name);
  // ADD_FAILURE does not stop the test, so callers go on with empty bytes and fail at their first
  // structural check.
  if (b.empty()) ADD_FAILURE() << "missing font " << name;
  return b;
}

// The font in memory, read as the embedding code reads it; `failAt` makes that read (counted from 0) fail.
// A range that wraps past 4 GiB is counted: a reader that adds in 32 bits would take it for a small one.
struct MemoryFont {
  // Not owned; the bytes must outlive every read the subsetter makes through this context.
  const Bytes* bytes;
  // Counts every call, including failing and out-of-range ones, so a clean run's count lists every
  // read index that EveryFailedReadIsAFailure can fail in turn.
  long reads = 0;
  // Compared with the count before it is incremented, so 0 fails the first read and -1 never
  // matches.
  long failAt = -1;
  // Ranges whose end lies past 0xFFFFFFFF; Subset expects this to stay 0.
  long wrapped = 0;
};

int ReadMemory(void* context, std::uint32_t offset, void* destination, std::uint32_t length) {
  auto* f = static_cast<MemoryFont*>(context);
  // The sum is formed in 64 bits so the check cannot wrap itself: offset 0xFFFFFFF0 with length
  // 0x20 gives 0x100000010 and is counted.
  if (std::uint64_t{offset} + length > 0xFFFFFFFFull) ++f->wrapped;
  // The counter advances even on the call that fails, so later reads keep their indices.
  if (f->reads++ == f->failAt) return -1;
  // Any range ending past the buffer fails without copying, which is how truncated fonts surface
  // to the subsetter.
  if (std::uint64_t{offset} + length > f->bytes->size()) return -1;
  std::memcpy(destination, f->bytes->data() + offset, length);
  return 0;
}

// status and build stay -1 when their step is not reached: build keeps -1 whenever Open fails.
struct SubsetResult {
  int status = -1;
  int build = -1;
  std::vector<std::uint16_t> ids;      // AddGlyph's answers, in call order
  std::vector<std::uint32_t> sources;  // source glyph of each new id
  Bytes font;
  // Capacity of the output buffer, for checks on how far it grew.
  std::uint32_t capacity = 0;
};

// Flags default to both metric directions; face is the collection index.
SubsetResult Subset(const Bytes& font, const std::vector<std::uint16_t>& glyphs,
                    std::uint32_t flags = TT_TABLES_HORIZONTAL | TT_TABLES_VERTICAL, std::uint32_t face = 0) {
  MemoryFont memory{&font};
  TTSubsetter s;
  TTSubsetter_Open(&s, face, ReadMemory, &memory);
  SubsetResult r;
  r.status = s.status;
  // On a failed Open no glyph is added and nothing is built, so ids, sources and font stay empty.
  if (s.status != TT_OK) return r;
  TTSubsetter_SetTableFlags(&s, flags);
  for (std::uint16_t g : glyphs) r.ids.push_back(TTSubsetter_AddGlyph(&s, g));
  r.build = TTSubsetter_Build(&s);
  // Kept list and output are copied before Close, which leaves output.start null, as
  // FsTypeAndUseAfterFailure checks.
  for (std::uint32_t k = 0; k < s.keptCount; ++k) r.sources.push_back(s.kept[k].sourceGlyph);
  r.font.assign(s.output.start, s.output.start + s.output.position);
  r.capacity = s.output.capacity;
  TTSubsetter_Close(&s);
  // Checked after every subset, so each test also shows that no read range wrapped past 4 GiB.
  EXPECT_EQ(memory.wrapped, 0) << "a read range wrapped past 4 GiB";
  return r;
}

// Tags in the order of the table data.
const std::vector<std::string> kDataOrder = {"glyf", "head", "hhea", "hmtx", "vhea", "vmtx",
                                             "loca", "maxp", "name", "cvt ", "fpgm", "prep"};

// Offset table, sorted directory, data order, alignment, padding and every checksum.
void ExpectWellFormed(const Bytes& font) {
  // A failed ReadDirectory aborts here, before any entry is dereferenced.
  const auto dir = sfnt::ReadDirectory(font);
  ASSERT_TRUE(dir.has_value());
  const std::uint16_t n = dir->numTables;
  ASSERT_GT(n, 0);
  // power ends as the largest power of two not above n: for 12 tables power is 8, giving
  // searchRange 128, entrySelector 3 and rangeShift 192 - 128 = 64.
  std::uint16_t power = 1;
  while (power * 2 <= n) power = static_cast<std::uint16_t>(power * 2);
  EXPECT_EQ(dir->version, 0x00010000u);
  EXPECT_EQ(dir->searchRange, 16 * power);
  EXPECT_EQ(1 << dir->entrySelector, power);
  EXPECT_EQ(dir->rangeShift, 16 * n - 16 * power);
  // Strictly ascending tags, so a duplicated tag fails too.
  for (std::size_t i = 1; i < dir->entries.size(); ++i) EXPECT_LT(dir->entries[i - 1].tag, dir->entries[i].tag);

  // Walking the records in offset order checks that the data is packed with no gaps or overlaps.
  std::vector<sfnt::DirectoryEntry> byOffset = dir->entries;
  std::sort(byOffset.begin(), byOffset.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
  // Data starts right after the 12-byte offset table and the 16-byte records.
  std::size_t expectedAt = 12 + 16u * n;
  std::size_t orderAt = 0;
  for (const auto& e : byOffset) {
    EXPECT_EQ(e.offset, expectedAt) << e.tag;
    // head's checksum is taken with checkSumAdjustment at 0.
    Bytes table(font.begin() + e.offset, font.begin() + e.offset + e.length);
    if (e.tag == "head") std::fill(table.begin() + 8, table.begin() + 12, 0);
    EXPECT_EQ(e.checksum, sfnt::Checksum(table, 0, table.size())) << e.tag;
    while (orderAt < kDataOrder.size() && kDataOrder[orderAt] != e.tag) ++orderAt;
    // orderAt only moves forward, so a table stored earlier than kDataOrder allows, or one missing
    // from it, runs orderAt to the end and fails.
    EXPECT_LT(orderAt, kDataOrder.size()) << e.tag << " out of order or unexpected";
    const std::size_t end = e.offset + e.length;
    // Rounds the end up to a multiple of 4: a 54-byte head ending at 326 puts the next table at
    // 328.
    expectedAt = (end + 3) & ~std::size_t{3};
    // Padding bytes must be zero; the bound on font.size() keeps a short file from being read past
    // its end.
    for (std::size_t i = end; i < expectedAt && i < font.size(); ++i)
      EXPECT_EQ(font[i], 0) << "padding after " << e.tag;
  }
  // The file ends at the padded end of the last table, so the last table is padded too.
  EXPECT_EQ(font.size(), expectedAt);
  // With checkSumAdjustment set, the whole file sums to 0xB1B0AFBA, as TrueType requires.
  EXPECT_EQ(sfnt::Checksum(font, 0, font.size()), 0xB1B0AFBAu);
  if (const auto* head = dir->Find("head")) {
    // The adjustment is recomputed from a copy whose adjustment field is zeroed, written as two
    // 16-bit halves.
    Bytes zeroed = font;
    sfnt::PutU16(zeroed, head->offset + 8, 0);
    sfnt::PutU16(zeroed, head->offset + 10, 0);
    // Unsigned subtraction wraps modulo 2^32, matching how the adjustment is defined.
    EXPECT_EQ(sfnt::GetU32(font, head->offset + 8), 0xB1B0AFBAu - sfnt::Checksum(zeroed, 0, zeroed.size()));
  }
}

// Owns one FreeType library; copying is deleted so FT_Done_FreeType runs once per init.
class FreeType {
 public:
  // EXPECT rather than ASSERT because a constructor cannot return early.
  FreeType() { EXPECT_EQ(FT_Init_FreeType(&library_), 0); }
  ~FreeType() { FT_Done_FreeType(library_); }
  FreeType(const FreeType&) = delete;
  FreeType& operator=(const FreeType&) = delete;
  FT_Library get() const { return library_; }

 private:
  FT_Library library_ = nullptr;
};

// A face over a byte buffer; FreeType reads the bytes in place, so `bytes` must outlive the Face.
class Face {
 public:
  Face(const FreeType& ft, const Bytes& bytes, long index = 0) {
    // The error is kept for the test to check instead of failing here, so tests can expect
    // refusal.
    error_ = FT_New_Memory_Face(ft.get(), bytes.data(), static_cast<FT_Long>(bytes.size()), index, &face_);
  }
  ~Face() {
    // face_ stays null when opening fails, so only an opened face is released.
    if (face_ != nullptr) FT_Done_Face(face_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  FT_Error error() const { return error_; }
  FT_Face get() const { return face_; }

 private:
  FT_Face face_ = nullptr;
  FT_Error error_ = 0;
};

// One glyph as FreeType loads it unscaled; vAdvance stays 0 unless vertical layout was asked for.
struct Shape {
  std::vector<std::pair<FT_Pos, FT_Pos>> points;
  std::vector<char> tags;
  std::vector<short> contours;
  FT_Pos advance = 0;
  FT_Pos bearing = 0;
  FT_Pos vAdvance = 0;
};

bool operator==(const Shape& a, const Shape& b) {
  return a.points == b.points && a.tags == b.tags && a.contours == b.contours && a.advance == b.advance &&
         a.bearing == b.bearing && a.vAdvance == b.vAdvance;
}

// FT_LOAD_NO_SCALE keeps font units, so source and subset compare exactly; NO_BITMAP keeps
// embedded bitmaps from replacing the outline.
std::optional<Shape> LoadShape(FT_Face face, unsigned glyph, bool vertical) {
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
  // Outline and horizontal metrics are copied before the vertical load below reuses the glyph
  // slot.
  const FT_Outline& o = face->glyph->outline;
  Shape s;
  for (int i = 0; i < o.n_points; ++i) s.points.emplace_back(o.points[i].x, o.points[i].y);
  s.tags.assign(o.tags, o.tags + o.n_points);
  s.contours.assign(o.contours, o.contours + o.n_contours);
  s.advance = face->glyph->metrics.horiAdvance;
  s.bearing = face->glyph->metrics.horiBearingX;
  if (vertical) {
    // A second load in vertical layout supplies vertAdvance; failing either load gives nullopt.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_VERTICAL_LAYOUT) != 0)
      return std::nullopt;
    s.vAdvance = face->glyph->metrics.vertAdvance;
  }
  return s;
}

// Every kept glyph's outline and metrics in the subset equal the source glyph's, as FreeType reads them.
void ExpectSameGlyphs(const Bytes& source, const SubsetResult& r, long face = 0, bool vertical = false) {
  FreeType ft;
  Face src(ft, source, face);
  // The subset is a single font, so it is always opened as face 0 whatever face the source used.
  Face sub(ft, r.font);
  ASSERT_EQ(src.error(), 0);
  ASSERT_EQ(sub.error(), 0) << "FreeType refuses the subset";
  // FreeType's glyph count must equal the kept count, which ties maxp to the kept list.
  ASSERT_EQ(sub.get()->num_glyphs, static_cast<FT_Long>(r.sources.size()));
  for (std::size_t k = 0; k < r.sources.size(); ++k) {
    // New glyph k must look like source glyph r.sources[k], so this also checks the remapping of
    // ids.
    const auto want = LoadShape(src.get(), r.sources[k], vertical);
    const auto got = LoadShape(sub.get(), static_cast<unsigned>(k), vertical);
    // A glyph that fails to load in one font must fail in the other.
    ASSERT_EQ(want.has_value(), got.has_value()) << "new glyph " << k;
    if (want) {
      EXPECT_TRUE(*want == *got) << "new glyph " << k << " from source glyph " << r.sources[k];
    }
  }
}

std::vector<std::uint16_t> GlyphsOf(const Bytes& font, const std::u32string& text) {
  FreeType ft;
  Face face(ft, font);
  std::vector<std::uint16_t> glyphs;
  // Characters the cmap lacks come back as glyph 0 and are passed on like any other id.
  for (char32_t c : text) glyphs.push_back(static_cast<std::uint16_t>(FT_Get_Char_Index(face.get(), c)));
  return glyphs;
}

// Start and end of a glyph in a font's glyf table, from its loca.
std::pair<std::uint32_t, std::uint32_t> GlyphRange(const Bytes& font, const sfnt::Directory& dir, std::uint32_t g) {
  // head's indexToLocFormat at offset 50: non-zero means 32-bit offsets.
  const bool longLoca = sfnt::GetU16(font, dir.Find("head")->offset + 50) != 0;
  const std::uint32_t loca = dir.Find("loca")->offset;
  if (longLoca) return {sfnt::GetU32(font, loca + 4 * g), sfnt::GetU32(font, loca + 4 * g + 4)};
  // Short entries hold half the offset: 17 stands for 34.
  return {2u * sfnt::GetU16(font, loca + 2 * g), 2u * sfnt::GetU16(font, loca + 2 * g + 2)};
}

// The component glyph ids of a composite glyph.
std::vector<std::uint16_t> ComponentsOf(const Bytes& font, std::uint32_t g) {
  const auto dir = sfnt::ReadDirectory(font);
  const auto [start, end] = GlyphRange(font, *dir, g);
  std::vector<std::uint16_t> ids;
  // Fewer than 10 bytes is an empty glyph or a bare header, with no components.
  if (end - start < 10) return ids;
  const std::size_t base = dir->Find("glyf")->offset + start;
  // Only a negative contour count marks a composite; simple glyphs give no ids.
  if (static_cast<std::int16_t>(sfnt::GetU16(font, base)) >= 0) return ids;
  // Component records start after the 10-byte glyph header.
  std::size_t p = base + 10;
  for (;;) {
    const std::uint16_t flags = sfnt::GetU16(font, p);
    ids.push_back(sfnt::GetU16(font, p + 2));
    // Record size is flags and id (4), then arguments of 4 bytes when flag 0x01 is set or 2
    // otherwise, then a scale of 2 (0x08), 4 (0x40) or 8 (0x80) bytes.
    p += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
    // Flag 0x20 says another record follows; without it the list ends.
    if ((flags & 0x20) == 0) return ids;
  }
}

// ---- Real fonts ----

struct RealFont {
  // File name under kFontDir.
  const char* file;
  // Expected head indexToLocFormat, so the suite covers both loca formats.
  std::uint16_t locaFormat;
};

// gtest prints the parameter by file name instead of dumping the struct.
void PrintTo(const RealFont& f, std::ostream* os) { *os << f.file; }

class RealFontSubset : public testing::TestWithParam<RealFont> {};

TEST_P(RealFontSubset, TextGlyphsMatchTheSource) {
  const Bytes font = LoadDejaVu(GetParam().file);
  const auto dir = sfnt::ReadDirectory(font);
  ASSERT_TRUE(dir.has_value());
  // Confirms the font's loca format before subsetting, so a changed installed font shows up here.
  ASSERT_EQ(sfnt::GetU16(font, dir->Find("head")->offset + 50), GetParam().locaFormat);

  // Accented Latin, Greek, Cyrillic, a fraction and a ligature, with repeated letters so ids are
  // reused.
  const auto glyphs = GlyphsOf(font, U"Hello, world! ÀÉÎõüÿ Ωμέγα Привет ½ ﬁ");
  const SubsetResult r = Subset(font, glyphs);
  ASSERT_EQ(r.status, TT_OK);
  ASSERT_EQ(r.build, TT_OK);
  ExpectWellFormed(r.font);
  ExpectSameGlyphs(font, r);
  // Ids follow the order of first use; components found while building come after them.
  std::vector<std::uint32_t> firstUse = {0};
  for (std::uint16_t g : glyphs) {
    // Skips glyph 0 and repeats: only a glyph's first use claims a new id.
    if (g != 0 && std::find(firstUse.begin(), firstUse.end(), g) == firstUse.end()) firstUse.push_back(g);
  }
  ASSERT_GE(r.sources.size(), firstUse.size());
  // The first-use glyphs must be a prefix of the kept list; components found while building may
  // follow.
  EXPECT_TRUE(std::equal(firstUse.begin(), firstUse.end(), r.sources.begin()));
  EXPECT_LT(r.font.size(), font.size() / 4);
  // Tables the subset must not carry.
  const auto out = sfnt::ReadDirectory(r.font);
  // cmap, post, OS/2, layout tables, kern and gasp are left out.
  for (const char* tag : {"cmap", "post", "OS/2", "GSUB", "GPOS", "kern", "gasp"}) EXPECT_EQ(out->Find(tag), nullptr);
  for (const char* tag : {"cvt ", "fpgm", "prep", "name"}) {
    ASSERT_NE(out->Find(tag), nullptr) << tag;
    // Hinting tables and name are copied byte for byte from the source.
    EXPECT_EQ(out->TableBytes(r.font, tag), dir->TableBytes(font, tag)) << tag;
  }
}

TEST_P(RealFontSubset, ManyGlyphsMatchTheSource) {
  const Bytes font = LoadDejaVu(GetParam().file);
  FreeType ft;
  Face face(ft, font);
  const auto count = static_cast<std::uint16_t>(face.get()->num_glyphs);
  // Descending, every fifth glyph, the last one included.
  std::vector<std::uint16_t> glyphs;
  // Every fifth glyph counting down from the last and stopping before 0: for 6253 glyphs that is
  // 6252, 6247, ..., 2.
  for (int g = count - 1; g > 0; g -= 5) glyphs.push_back(static_cast<std::uint16_t>(g));
  const SubsetResult r = Subset(font, glyphs);
  ASSERT_EQ(r.build, TT_OK);
  // All ids are distinct, so each gets the next id after glyph 0's: the i-th call answers i + 1.
  for (std::size_t i = 0; i < glyphs.size(); ++i) EXPECT_EQ(r.ids[i], i + 1);
  ExpectWellFormed(r.font);
  ExpectSameGlyphs(font, r);
}

TEST_P(RealFontSubset, LoneCompositeBringsItsComponents) {
  const Bytes font = LoadDejaVu(GetParam().file);
  FreeType ft;
  Face face(ft, font);
  std::uint32_t composite = 0;
  // Stops at the first glyph with at least two components.
  for (std::uint32_t g = 1; g < static_cast<std::uint32_t>(face.get()->num_glyphs) && composite == 0; ++g) {
    if (ComponentsOf(font, g).size() >= 2) composite = g;
  }
  ASSERT_NE(composite, 0u);
  const auto components = ComponentsOf(font, composite);

  const SubsetResult r = Subset(font, {static_cast<std::uint16_t>(composite)});
  ASSERT_EQ(r.build, TT_OK);
  // Room for glyph 0, the composite and its components.
  ASSERT_GE(r.sources.size(), 2 + components.size());
  // The composite is the first glyph added, so it takes id 1.
  EXPECT_EQ(r.sources[1], composite);
  // The subset's component ids name the same source glyphs, all kept after the composite.
  const auto remapped = ComponentsOf(r.font, 1);
  ASSERT_EQ(remapped.size(), components.size());
  for (std::size_t i = 0; i < remapped.size(); ++i) {
    ASSERT_LT(remapped[i], r.sources.size());
    // Components are kept after the composite, so no rewritten id can be 0 or 1.
    EXPECT_GE(remapped[i], 2);
    // Component order is kept and each rewritten id maps back to the same source glyph.
    EXPECT_EQ(r.sources[remapped[i]], components[i]);
  }
  ExpectWellFormed(r.font);
  ExpectSameGlyphs(font, r);
}

INSTANTIATE_TEST_SUITE_P(DejaVu, RealFontSubset,
                         testing::Values(RealFont{"DejaVuSans.ttf", 1}, RealFont{"DejaVuSansMono.ttf", 1},
                                         RealFont{"DejaVuSans-ExtraLight.ttf", 0}),
                         [](const auto& param) {
                           // Builds a gtest-safe name: "DejaVuSans-ExtraLight.ttf" is cut at the
                           // first dot and loses its hyphen, giving "DejaVuSansExtraLight".
                           std::string name = param.param.file;
                           name = name.substr(0, name.find('.'));
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

struct AddGlyphCase {
  // Test name, also used for the parameter's printed name.
  const char* name;
  std::vector<std::uint16_t> glyphs;
  // Expected AddGlyph answers, one per added glyph.
  std::vector<std::uint16_t> ids;
  // Kept glyphs, glyph 0 included.
  std::uint16_t keptCount;
};

void PrintTo(const AddGlyphCase& c, std::ostream* os) { *os << c.name; }

class AddGlyphIds : public testing::TestWithParam<AddGlyphCase> {};

TEST_P(AddGlyphIds, GivesIdsByFirstUse) {
  const Bytes font = LoadDejaVu("DejaVuSans.ttf");  // 6253 glyphs; 36 and 68 are simple
  const SubsetResult r = Subset(font, GetParam().glyphs);
  ASSERT_EQ(r.build, TT_OK);
  EXPECT_EQ(r.ids, GetParam().ids);
  ASSERT_EQ(r.sources.size(), GetParam().keptCount);
  const auto dir = sfnt::ReadDirectory(r.font);
  // maxp numGlyphs at offset 4.
  EXPECT_EQ(sfnt::GetU16(r.font, dir->Find("maxp")->offset + 4), GetParam().keptCount);
  // hhea numberOfHMetrics at offset 34: every kept glyph gets a long metric.
  EXPECT_EQ(sfnt::GetU16(r.font, dir->Find("hhea")->offset + 34), GetParam().keptCount);
  // Long loca: one 4-byte entry per kept glyph plus the end entry.
  EXPECT_EQ(dir->Find("loca")->length, 4u * (GetParam().keptCount + 1));
  // One 4-byte advance and side bearing per kept glyph, with no trailing bearings.
  EXPECT_EQ(dir->Find("hmtx")->length, 4u * GetParam().keptCount);
  ExpectWellFormed(r.font);
}

// Repeats answer their first id; Descending keeps glyphs 0, 70, 69 and 68 for 4; ids at or past
// the 6253-glyph count answer 0 and keep nothing, so only 0 and 36 remain in the last case.
INSTANTIATE_TEST_SUITE_P(Cases, AddGlyphIds,
                         testing::Values(AddGlyphCase{"GlyphZero", {0}, {0}, 1},
                                         AddGlyphCase{"Repeated", {36, 68, 36}, {1, 2, 1}, 3},
                                         AddGlyphCase{"SameTwice", {5, 5}, {1, 1}, 2},
                                         AddGlyphCase{"Descending", {70, 69, 68}, {1, 2, 3}, 4},
                                         AddGlyphCase{"LastGlyph", {6252}, {1}, 2},
                                         AddGlyphCase{"AtOrBeyondCount", {6253, 65535, 36, 6253}, {0, 0, 1, 0}, 2}),
                         [](const auto& param) { return std::string(param.param.name); });

// A CFF-based OpenType font has no glyf outlines, and Open refuses it.
TEST(TrueTypeSubsetRealFonts, CffFontIsNotOpened) {
  const Bytes font = LoadFile("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
  ASSERT_FALSE(font.empty());
  EXPECT_EQ(Subset(font, {}).status, TT_FAILED);
}

TEST(TrueTypeSubsetRealFonts, FsTypeComesFromOs2) {
  const Bytes font = LoadDejaVu("DejaVuSans.ttf");
  const auto dir = sfnt::ReadDirectory(font);
  MemoryFont memory{&font};
  TTSubsetter s;
  TTSubsetter_Open(&s, 0, ReadMemory, &memory);
  ASSERT_EQ(s.status, TT_OK);
  // fsType sits at offset 8 of OS/2.
  EXPECT_EQ(TTSubsetter_GetFsType(&s), sfnt::GetU16(font, dir->Find("OS/2")->offset + 8));
}

// ---- Synthesised fonts ----

struct ExpectedRecord {
  const char* tag;
  std::uint32_t offset;
  std::uint32_t length;
};

// Covers the exact output layout: directory records in tag order, data in kDataOrder, offsets and
// padding.
TEST(TrueTypeSubsetLayout, DirectorySortedByTagDataInWriterOrder) {
  sfnt::FontSpec spec = sfnt::SquaresFont(3);
  // Vertical metrics so vhea and vmtx are written.
  spec.vmetrics = {{1000, 10}, {1001, 11}, {1002, 12}};
  auto tables = sfnt::MakeTables(spec);
  tables.push_back({"cvt ", {0, 1, 0, 2}});
  tables.push_back({"fpgm", {0xB0, 0x01, 0x2C}});
  tables.push_back({"prep", {0xB8, 0x01, 0xFF, 0x85, 0xB0}});
  // post is in the source but not in the expected records: the subset drops it.
  tables.push_back({"post", {0, 3, 0, 0}});
  const Bytes font = sfnt::BuildFont(tables);

  // Keeps glyphs 0 and 2.
  const SubsetResult r = Subset(font, {2});
  ASSERT_EQ(r.build, TT_OK);
  // Offset table: 12 tables, searchRange 128, entrySelector 3, rangeShift 64.
  const Bytes offsetTable(r.font.begin(), r.font.begin() + 12);
  EXPECT_EQ(offsetTable, (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x80, 0x00, 0x03, 0x00, 0x40}));
  // Glyphs of 34 bytes each; head padded from 54 to 56; name, fpgm and prep padded.
  const ExpectedRecord expected[] = {
      {"cvt ", 468, 4},  {"fpgm", 472, 3},  {"glyf", 204, 68}, {"head", 272, 54}, {"hhea", 328, 36}, {"hmtx", 364, 8},
      {"loca", 416, 12}, {"maxp", 428, 32}, {"name", 460, 6},  {"prep", 476, 5},  {"vhea", 372, 36}, {"vmtx", 408, 8},
  };
  // The expected offsets are traced in data order: records end at 12 + 16 * 12 = 204; glyf 68
  // bytes to 272; head 54 padded to 56, hhea at 328; hmtx at 364; vhea at 372; vmtx at 408; loca
  // at 416; maxp at 428; name 6 padded to 8 at 460; cvt at 468; fpgm 3 padded to 4 at 472; prep at
  // 476, whose 5 bytes padded give 484.
  const auto dir = sfnt::ReadDirectory(r.font);
  ASSERT_EQ(dir->entries.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(dir->entries[i].tag, expected[i].tag);
    EXPECT_EQ(dir->entries[i].offset, expected[i].offset) << expected[i].tag;
    EXPECT_EQ(dir->entries[i].length, expected[i].length) << expected[i].tag;
  }
  EXPECT_EQ(r.font.size(), 484u);
  ExpectWellFormed(r.font);
  ExpectSameGlyphs(font, r, 0, true);
  // loca: 0, 34, 68; hmtx and vmtx: glyphs 0 and 2.
  EXPECT_EQ(dir->TableBytes(r.font, "loca"), (Bytes{0, 0, 0, 0, 0, 0, 0, 34, 0, 0, 0, 68}));
  // Advances 100 and 102 from SquaresFont's 100 + g, side bearings 0.
  EXPECT_EQ(dir->TableBytes(r.font, "hmtx"), (Bytes{0, 100, 0, 0, 0, 102, 0, 0}));
  // 0x03E8 is 1000 with top bearing 10 for glyph 0, 0x03EA is 1002 with 12 for glyph 2.
  EXPECT_EQ(dir->TableBytes(r.font, "vmtx"), (Bytes{0x03, 0xE8, 0, 10, 0x03, 0xEA, 0, 12}));
  // The output grows by doubling from one byte.
  EXPECT_GE(r.capacity, r.font.size());
  // x & (x - 1) is zero only for a power of two.
  EXPECT_EQ(r.capacity & (r.capacity - 1), 0u);
}

TEST(TrueTypeSubsetLayout, ShortLocaHalvesTheNewOffsets) {
  sfnt::FontSpec spec = sfnt::SquaresFont(4);
  spec.longLoca = false;
  const Bytes font = sfnt::BuildFont(sfnt::MakeTables(spec));
  // Keeps glyphs 0, 3 and 1, each 34 bytes.
  const SubsetResult r = Subset(font, {3, 1});
  ASSERT_EQ(r.build, TT_OK);
  const auto dir = sfnt::ReadDirectory(r.font);
  // Halved entries 0, 17, 34, 51 stand for offsets 0, 34, 68, 102.
  EXPECT_EQ(dir->TableBytes(r.font, "loca"), (Bytes{0, 0, 0, 17, 0, 34, 0, 51}));
  ExpectWellFormed(r.font);
  ExpectSameGlyphs(font, r);
}

struct FlagsCase {
  const char* name;
  std::uint32_t flags;
  // Without vertical tables in the source, no vertical flag can bring them out.
  bool vertical;  // the font has vhea and vmtx
  std::vector<std::string> tags;
};

void PrintTo(const FlagsCase& c, std::ostream* os) { *os << c.name; }

class TableFlags : public testing::TestWithParam<FlagsCase> {};

TEST_P(TableFlags, ChooseTheMetricsTables) {
  sfnt::FontSpec spec = sfnt::SquaresFont(3);
  if (GetParam().vertical) spec.vmetrics = {{1000, 10}, {1001, 11}, {1002, 12}};
  const Bytes font = sfnt::BuildFont(sfnt::MakeTables(spec));
  const SubsetResult r = Subset(font, {1}, GetParam().flags);
  ASSERT_EQ(r.build, TT_OK);
  const auto dir = sfnt::ReadDirectory(r.font);
  std::vector<std::string> tags;
  for (const auto& e : dir->entries) tags.push_back(e.tag);
  EXPECT_EQ(tags, GetParam().tags);
  ExpectWellFormed(r.font);
}

// Flag 1 keeps hhea and hmtx, 2 keeps vhea and vmtx, 3 both; a direction's tables appear only when
// its flag is set and the source has them.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableFlags,
    testing::Values(
        FlagsCase{"HorizontalOnly", 1, true, {"glyf", "head", "hhea", "hmtx", "loca", "maxp", "name"}},
        FlagsCase{"BothWithoutVerticalTables", 3, false, {"glyf", "head", "hhea", "hmtx", "loca", "maxp", "name"}},
        FlagsCase{"Both", 3, true, {"glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "vhea", "vmtx"}},
        FlagsCase{"VerticalOnly", 2, true, {"glyf", "head", "loca", "maxp", "name", "vhea", "vmtx"}},
        FlagsCase{"None", 0, true, {"glyf", "head", "loca", "maxp", "name"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TrueTypeSubsetMetrics, GlyphsPastTheLongMetricsTakeTheLastAdvance) {
  sfnt::FontSpec spec = sfnt::SquaresFont(6);
  // Three long metrics; glyphs 3 to 5 have only side bearings.
  spec.hmetrics = {{500, 1}, {600, 2}, {700, 3}};
  spec.hlsbs = {-4, -5, -6};
  // One long vertical metric; glyphs 1 to 5 take top bearings from vtsbs.
  spec.vmetrics = {{900, 7}};
  spec.vtsbs = {8, 9, 10, 11, 12};
  const Bytes font = sfnt::BuildFont(sfnt::MakeTables(spec));
  // Kept glyphs are 0, 5, 1 and 4.
  const SubsetResult r = Subset(font, {5, 1, 4});
  ASSERT_EQ(r.build, TT_OK);
  const auto dir = sfnt::ReadDirectory(r.font);
  // Every kept glyph gets a full metric: glyphs 0, 5, 1, 4.
  EXPECT_EQ(dir->TableBytes(r.font, "hmtx"),
            (Bytes{0x01, 0xF4, 0, 1, 0x02, 0xBC, 0xFF, 0xFA, 0x02, 0x58, 0, 2, 0x02, 0xBC, 0xFF, 0xFB}));
  // In hmtx above, glyph 5 takes the last long advance 700 (0x02BC) with bearing hlsbs[2] = -6
  // (0xFFFA), glyph 4 takes 700 with -5; here every glyph takes 900 (0x0384), with bearings 7, 12,
  // 8 and 11.
  EXPECT_EQ(dir->TableBytes(r.font, "vmtx"),
            (Bytes{0x03, 0x84, 0, 7, 0x03, 0x84, 0, 12, 0x03, 0x84, 0, 8, 0x03, 0x84, 0, 11}));
  ExpectWellFormed(r.font);
  ExpectSameGlyphs(font, r, 0, true);
}

TEST(TrueTypeSubsetMetrics, BoundedByTheMetricsTable) {
  // hhea claims 50 long metrics, hmtx holds 2 and a half: what lies outside the table reads as 0.
  sfnt::FontSpec spec = sfnt::SquaresFont(4);
  spec.hmetrics = {{500, 1}, {600, 2}};
  auto tables = sfnt::MakeTables(spec);
  sfnt::PutU16(sfnt::FindTable(tables, "hhea")->data, 34, 50);
  sfnt::FindTable(tables, "hmtx")->data.push_back(0x03);
  sfnt::FindTable(tables, "hmtx")->data.push_back(0x20);
  const Bytes font = sfnt::BuildFont(tables);
  const SubsetResult r = Subset(font, {1, 2, 3});
  ASSERT_EQ(r.build, TT_OK);
  const auto dir = sfnt::ReadDirectory(r.font);
  // Glyph 2's record would begin at byte 8, where only the two added bytes lie; it and glyph 3
  // still come out as all zeros, so a record partly inside the table is not used.
  EXPECT_EQ(dir->TableBytes(r.font, "hmtx"), (Bytes{0x01, 0xF4, 0, 1, 0x02, 0x58, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
  ExpectWellFormed(r.font);
  ExpectSameGlyphs(font, r);
}

TEST(TrueTypeSubsetMetrics, NoLongMetricsGivesZeros) {
  sfnt::FontSpec spec = sfnt::SquaresFont(3);
  spec.hmetrics.clear();
  spec.hlsbs = {1, 2, 3};
  const Bytes font = sfnt::BuildFont(sfnt::MakeTables(spec));
  const SubsetResult r = Subset(font, {2});
  ASSERT_EQ(r.build, TT_OK);
  // Two kept glyphs, 8 bytes: with no long metric even glyph 2's side bearing of 3 is not copied.
  EXPECT_EQ(sfnt::ReadDirectory(r.font)->TableBytes(r.font, "hmtx"), Bytes(8, 0));
  ExpectWellFormed(r.font);
}

// ---- Composite glyphs ----

TEST(TrueTypeSubsetComposite, NestedComponentsAreAppendedAndRenumbered) {
  // Squares 0 to 4, then composite 5 placing 2 and 3, and composite 6 placing 5 and 1.
  sfnt::FontSpec spec = sfnt::SquaresFont(5);
  spec.glyphs.push_back(sfnt::CompositeGlyph({{2, 0, 0}, {3, 50, 0}}));  // 5
  spec.glyphs.push_back(sfnt::CompositeGlyph({{5, 0, 0}, {1, 0, 70}}));  // 6
  spec.hmetrics.push_back({300, 0});
  spec.hmetrics.push_back({400, 0});
  const Bytes font = sfnt::BuildFont(sfnt::MakeTables(spec));
  const SubsetResult r = Subset(font, {6, 3});
  ASSERT_EQ(r.build, TT_OK);
  EXPECT_EQ(r.ids, (std::vector<std::uint16_t>{1, 2}));
  // Building walks the kept list in order: glyph 6 brings 5 and 1 (ids 3 and 4), then glyph 5
  // brings 2 (id 5) and reuses 3's id 2.
  EXPECT_EQ(r.sources, (std::vector<std::uint32_t>{0, 6, 3, 5, 1, 2}));
  // New glyph 1 (source 6) places new 3 and 4, that is source 5 and 1.
  EXPECT_EQ(ComponentsOf(r.font, 1), (std::vector<std::uint16_t>{3, 4}));
  // New glyph 3 (source 5) places new 5 and 2, that is source 2 and 3.
  EXPECT_EQ(ComponentsOf(r.font, 3), (std::vector<std::uint16_t>{5, 2}));
  ExpectWellFormed(r.font);
  ExpectSameGlyphs(font, r);
}

TEST(TrueTypeSubsetComposite, ComponentBeyondTheCountBecomesZero) {
  sfnt::FontSpec spec = sfnt::SquaresFont(3);
  // Component 3000 lies far past the 4-glyph count.
  spec.glyphs.push_back(sfnt::CompositeGlyph({{1, 0, 0}, {3000, 0, 0}}));
  spec.hmetrics.push_back({300, 0});
  const Bytes font = sfnt::BuildFont(sfnt::MakeTables(spec));
  const SubsetResult r = Subset(font, {3});
  ASSERT_EQ(r.build, TT_OK);
  EXPECT_EQ(r.sources, (std::vector<std::uint32_t>{0, 3, 1}));
  // The valid component becomes id 2; the out-of-range one is rewritten to 0 and keeps nothing.
  EXPECT_EQ(ComponentsOf(r.font, 1), (std::vector<std::uint16_t>{2, 0}));
  ExpectWellFormed(r.font);
}

TEST(TrueTypeSubsetComposite, SelfReferenceEnds) {
  sfnt::FontSpec spec = sfnt::SquaresFont(2);
  // Glyph 2 places itself and glyph 1.
  spec.glyphs.push_back(sfnt::CompositeGlyph({{2, 0, 0}, {1, 0, 0}}));
  spec.hmetrics.push_back({300, 0});
  const Bytes font = sfnt::BuildFont(sfnt::MakeTables(spec));
  const SubsetResult r = Subset(font, {2});
  ASSERT_EQ(r.build, TT_OK);
  EXPECT_EQ(r.sources, (std::vector<std::uint32_t>{0, 2, 1}));
  // The self-reference becomes new id 1, pointing at itself again; glyph 1 becomes 2.
  EXPECT_EQ(ComponentsOf(r.font, 1), (std::vector<std::uint16_t>{1, 2}));
}

// Composites chained 3,000 deep, then fanning out 8 ways for 8 levels: the closure keeps each glyph once, however
// often loading the glyph would meet it.
TEST(TrueTypeSubsetComposite, DeepAndWideCompositesKeepEachGlyphOnce) {
  const Bytes font = sfnt::ChainedComposites(3000, 8, 8, false);
  // 'H' is U+0048, so it is glyph 0x48 - 0x20 + 1 = 41.
  const SubsetResult r = Subset(font, {'H' - 0x20 + 1});
  ASSERT_EQ(r.build, TT_OK);
  // Glyph 0, glyph 41, the 3000 chain links, the 8 levels and the square, each once, though
  // loading would meet the square 8^8 times.
  ASSERT_EQ(r.sources.size(), 1u + 1 + 3000 + 8 + 1);
  EXPECT_EQ(std::set<std::uint32_t>(r.sources.begin(), r.sources.end()).size(), r.sources.size());
  ExpectWellFormed(r.font);
}

// A composite whose only record claims more components. The glyph after it in the source reads as a record
// naming glyph 2 (a simple glyph starting 00 01 00 02), which must not be taken for one.
TEST(TrueTypeSubsetComposite, RecordsAreReadOnlyInsideTheirGlyph) {
  sfnt::FontSpec spec = sfnt::SquaresFont(3);
  sfnt::Bytes composite = sfnt::CompositeGlyph({{1, 0, 0}});
  // Flags 0x01 (word arguments), 0x02 (x/y values) and 0x20 (more components): the record claims a
  // successor the glyph does not hold.
  sfnt::PutU16(composite, 10, 0x0001 | 0x0002 | 0x0020);
  spec.glyphs.push_back(composite);                                                  // 3
  spec.glyphs.push_back(sfnt::SimpleGlyph({{{2, 0}, {2, 10}, {12, 10}, {12, 0}}}));  // 4
  // Cut short: glyph 5 holds flags and id but not the arguments; glyph 6 is too short for the header.
  spec.glyphs.push_back(sfnt::Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 10, 0, 10, 0x00, 0x23, 0x00, 0x01});
  spec.glyphs.push_back(sfnt::Bytes{0xFF, 0xFF, 0, 0, 0, 0});
  for (int i = 0; i < 4; ++i) spec.hmetrics.push_back({300, 0});
  const Bytes font = sfnt::BuildFont(sfnt::MakeTables(spec));

  const SubsetResult r = Subset(font, {3, 5, 6});
  ASSERT_EQ(r.build, TT_OK);
  // Glyph 1 is kept through glyph 3 and glyph 5's partial record; glyph 2 is not, so the bytes
  // after glyph 3 were not read as a record.
  EXPECT_EQ(r.sources, (std::vector<std::uint32_t>{0, 3, 5, 6, 1}));
  const auto dir = sfnt::ReadDirectory(r.font);
  const Bytes glyf = dir->TableBytes(r.font, "glyf");
  // Each glyph copied whole (34 + 18 + 14 + 6 + 34 bytes), only the ids inside it rewritten.
  ASSERT_EQ(glyf.size(), 106u);
  EXPECT_EQ(sfnt::GetU16(glyf, 34 + 12), 4);  // glyph 3's component: source 1, new 4
  EXPECT_EQ(sfnt::GetU16(glyf, 52 + 12), 4);  // glyph 5's partial record
  // Glyph 6, at 66..72, is too short to hold a record and is copied unchanged.
  EXPECT_EQ(Bytes(glyf.begin() + 66, glyf.begin() + 72), (Bytes{0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(dir->TableBytes(r.font, "loca"),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 34, 0, 0, 0, 52, 0, 0, 0, 66, 0, 0, 0, 72, 0, 0, 0, 106}));
  ExpectWellFormed(r.font);
}

// ---- Collections ----

std::vector<sfnt::Table> FaceWithAdvance(std::uint16_t count, std::uint16_t advance) {
  sfnt::FontSpec spec = sfnt::SquaresFont(count);
  // Every long metric's advance is raised, so the two faces tell apart by advance.
  for (auto& m : spec.hmetrics) m.advance = static_cast<std::uint16_t>(m.advance + advance);
  return sfnt::MakeTables(spec);
}

TEST(TrueTypeSubsetCollection, FaceIndexPicksTheFace) {
  const Bytes ttc = sfnt::BuildCollection({FaceWithAdvance(5, 0), FaceWithAdvance(7, 1000)});
  for (std::uint32_t face : {0u, 1u}) {
    // Flags 3 ask for both metric directions.
    const SubsetResult r = Subset(ttc, {4}, 3, face);
    ASSERT_EQ(r.status, TT_OK) << face;
    ASSERT_EQ(r.build, TT_OK) << face;
    ExpectWellFormed(r.font);
    ExpectSameGlyphs(ttc, r, static_cast<long>(face));
    const auto dir = sfnt::ReadDirectory(r.font);
    // Bytes 4..5 of hmtx are new glyph 1's advance: source glyph 4's 104, or 1104 in the second
    // face.
    EXPECT_EQ(sfnt::GetU16(r.font, dir->Find("hmtx")->offset + 4), face == 0 ? 104 : 1104);
  }
}

TEST(TrueTypeSubsetCollection, FaceIndexOutsideTheCollectionFails) {
  const Bytes ttc = sfnt::BuildCollection({FaceWithAdvance(5, 0), FaceWithAdvance(7, 1000)});
  // Indices at or past the face count fail Open, including the very large ones.
  for (std::uint32_t face : {2u, 3u, 0x40000000u, 0xFFFFFFFFu}) EXPECT_EQ(Subset(ttc, {}, 3, face).status, TT_FAILED);
  // A collection that counts one face while a second directory follows: face 1 is still refused.
  Bytes oneFace = ttc;
  // numFonts is bytes 8..11 of the collection header; this writes its low half, changing 2 to 1.
  sfnt::PutU16(oneFace, 10, 1);
  EXPECT_EQ(Subset(oneFace, {}, 3, 0).status, TT_OK);
  EXPECT_EQ(Subset(oneFace, {}, 3, 1).status, TT_FAILED);
  // 14 bytes end inside face 0's offset entry, which starts at byte 12.
  const Bytes cut(ttc.begin(), ttc.begin() + 14);
  EXPECT_EQ(Subset(cut, {}, 3, 0).status, TT_FAILED);
}

TEST(TrueTypeSubsetCollection, PlainFontIgnoresTheFaceIndex) {
  const Bytes font = sfnt::BuildFont(FaceWithAdvance(5, 0));
  // Face index 7 has no meaning for a plain font and is not checked.
  const SubsetResult r = Subset(font, {2}, 3, 7);
  ASSERT_EQ(r.build, TT_OK);
  ExpectSameGlyphs(font, r);
}

// ---- Malformed fonts ----

struct BrokenCase {
  const char* name;
  std::function<Bytes()> make;
  // Expected Open result.
  int status;
  int build;                        // when opened
  std::vector<std::string> absent;  // tables the subset leaves out
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

// Four squares, changed by `change` before they are written.
Bytes FontWith(const std::function<void(std::vector<sfnt::Table>&)>& change, std::uint16_t glyphs = 4) {
  auto tables = sfnt::MakeTables(sfnt::SquaresFont(glyphs));
  change(tables);
  return sfnt::BuildFont(tables);
}

// Removes every table with that tag.
void Drop(std::vector<sfnt::Table>& tables, const std::string& tag) {
  tables.erase(std::remove_if(tables.begin(), tables.end(), [&](const auto& t) { return t.tag == tag; }), tables.end());
}

Bytes Cut(Bytes font, std::size_t size) {
  font.resize(size);
  return font;
}

// Cuts the font inside the named table.
Bytes CutInside(const std::string& tag) {
  const Bytes font = sfnt::BuildFont(sfnt::MakeTables(sfnt::SquaresFont(4)));
  const auto dir = sfnt::ReadDirectory(font);
  const auto* e = dir->Find(tag);
  // The cut falls halfway through the table while its record still claims the full length.
  return Cut(font, e->offset + e->length / 2);
}

class BrokenFont : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFont, IsRefusedOrSubsetSafely) {
  const Bytes font = GetParam().make();
  // Glyph 900 lies past the count and only answers 0.
  const SubsetResult r = Subset(font, {1, 2, 3, 4, 900});
  ASSERT_EQ(r.status, GetParam().status);
  if (r.status != TT_OK) return;
  // A table that claims more than the font holds is refused before the output grows for it.
  EXPECT_LT(r.capacity, 1u << 20);
  ASSERT_EQ(r.build, GetParam().build);
  if (r.build != TT_OK) return;
  ExpectWellFormed(r.font);
  const auto dir = sfnt::ReadDirectory(r.font);
  for (const auto& tag : GetParam().absent) EXPECT_EQ(dir->Find(tag), nullptr) << tag;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenFont,
    testing::Values(
        BrokenCase{"Empty", [] { return Bytes{}; }, TT_FAILED, 0},
        BrokenCase{"OffsetTableOnly", [] { return Cut(sfnt::BuildFont(sfnt::MakeTables(sfnt::SquaresFont(4))), 12); },
                   TT_FAILED, 0},
        BrokenCase{"DirectoryCut", [] { return Cut(sfnt::BuildFont(sfnt::MakeTables(sfnt::SquaresFont(4))), 40); },
                   TT_FAILED, 0},
        BrokenCase{"NoHead", [] { return FontWith([](auto& tables) { Drop(tables, "head"); }); }, TT_FAILED, 0},
        BrokenCase{"NoMaxp", [] { return FontWith([](auto& tables) { Drop(tables, "maxp"); }); }, TT_FAILED, 0},
        BrokenCase{"NoGlyf", [] { return FontWith([](auto& tables) { Drop(tables, "glyf"); }); }, TT_FAILED, 0},
        BrokenCase{
            "BadMagic",
            [] { return FontWith([](auto& tables) { sfnt::PutU16(sfnt::FindTable(tables, "head")->data, 12, 0); }); },
            TT_FAILED, 0},
        BrokenCase{"ShortHead",
                   [] { return FontWith([](auto& tables) { sfnt::FindTable(tables, "head")->data.resize(50); }); },
                   TT_FAILED, 0},
        BrokenCase{"ShortMaxp",
                   [] { return FontWith([](auto& tables) { sfnt::FindTable(tables, "maxp")->data.resize(5); }); },
                   TT_FAILED, 0},
        BrokenCase{
            "NoGlyphs",
            [] { return FontWith([](auto& tables) { sfnt::PutU16(sfnt::FindTable(tables, "maxp")->data, 4, 0); }); },
            TT_FAILED, 0},
        BrokenCase{"HeadCut", [] { return CutInside("head"); }, TT_FAILED, 0},
        BrokenCase{"GlyfCut", [] { return CutInside("glyf"); }, TT_OK, TT_FAILED},
        BrokenCase{"NameCut", [] { return CutInside("name"); }, TT_OK, TT_FAILED},
        BrokenCase{"HmtxCut", [] { return CutInside("hmtx"); }, TT_OK, TT_FAILED},
        BrokenCase{"NoLoca",
                   [] { return FontWith([](auto& tables) { Drop(tables, "loca"); }); },
                   TT_OK,
                   TT_OK,
                   {"glyf", "loca"}},
        BrokenCase{"HmtxWithoutHhea",
                   [] { return FontWith([](auto& tables) { Drop(tables, "hhea"); }); },
                   TT_OK,
                   TT_OK,
                   {"hmtx"}},
        BrokenCase{"ShortHhea",
                   [] { return FontWith([](auto& tables) { sfnt::FindTable(tables, "hhea")->data.resize(30); }); },
                   TT_OK,
                   TT_OK,
                   {"hhea", "hmtx"}},
        BrokenCase{"TableBeyond4GiB",
                   [] {
                     Bytes font = sfnt::BuildFont(sfnt::MakeTables(sfnt::SquaresFont(4)));
                     auto dir = sfnt::ReadDirectory(font);
                     for (std::size_t i = 0; i < dir->entries.size(); ++i) {
                       if (dir->entries[i].tag == "name") {
                         // Writes the high halves of the name record's offset (+8) and length
                         // (+12), so each becomes 0xFFFF.... and their sum passes 4 GiB; Subset's
                         // wrapped count checks no read range wrapped.
                         sfnt::PutU16(font, 12 + 16 * i + 8, 0xFFFF);
                         sfnt::PutU16(font, 12 + 16 * i + 12, 0xFFFF);
                       }
                     }
                     return font;
                   },
                   TT_OK, TT_FAILED},
        BrokenCase{"TableClaims2GiB",
                   [] {
                     Bytes font = sfnt::BuildFont(sfnt::MakeTables(sfnt::SquaresFont(4)));
                     auto dir = sfnt::ReadDirectory(font);
                     for (std::size_t i = 0; i < dir->entries.size(); ++i) {
                       // The length's high half becomes 0x7FFF: about 2 GiB claimed by a tiny
                       // file.
                       if (dir->entries[i].tag == "name") sfnt::PutU16(font, 12 + 16 * i + 12, 0x7FFF);
                     }
                     return font;
                   },
                   TT_OK, TT_FAILED}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TrueTypeSubsetMalformed, LocaIsReadOnlyInsideItsTable) {
  // loca holds entries for glyphs 0 and 1 only; the bytes after it would read as entries 34 and 102. Glyphs
  // without both entries are empty.
  auto tables = sfnt::MakeTables(sfnt::SquaresFont(4));
  // Three long entries: glyphs 0 and 1 complete, glyph 2 with a start but no end.
  sfnt::FindTable(tables, "loca")->data.resize(12);
  const auto at = std::find_if(tables.begin(), tables.end(), [](const auto& t) { return t.tag == "loca"; });
  // Inserted right after loca in data order, so its bytes follow loca's directly in the file.
  tables.insert(at + 1, sfnt::Table{"zzzz", {0, 0, 0, 34, 0, 0, 0, 102}});
  const Bytes font = sfnt::BuildFont(tables);
  const SubsetResult r = Subset(font, {1, 2, 3});
  ASSERT_EQ(r.build, TT_OK);
  const auto dir = sfnt::ReadDirectory(r.font);
  // Glyphs 0 and 1 keep 34 bytes each; glyphs 2 and 3 have no complete entry pair and come out
  // empty.
  EXPECT_EQ(dir->TableBytes(r.font, "loca"), (Bytes{0, 0, 0, 0, 0, 0, 0, 34, 0, 0, 0, 68, 0, 0, 0, 68, 0, 0, 0, 68}));
  ExpectWellFormed(r.font);
  FreeType ft;
  Face sub(ft, r.font);
  ASSERT_EQ(sub.error(), 0);
  // New glyph 3 loads without error and has no points.
  ASSERT_EQ(FT_Load_Glyph(sub.get(), 3, FT_LOAD_NO_SCALE), 0);
  EXPECT_EQ(sub.get()->glyph->outline.n_points, 0);
}

TEST(TrueTypeSubsetMalformed, LastGlyphStartingPastGlyfIsEmpty) {
  auto tables = sfnt::MakeTables(sfnt::SquaresFont(2));  // glyf of 68 bytes
  // Glyph 0 spans 0..200 and glyph 1 spans 200..300, both reaching past the 68-byte glyf.
  sfnt::FindTable(tables, "loca")->data = {0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 1, 44};
  const Bytes font = sfnt::BuildFont(tables);
  const SubsetResult r = Subset(font, {1});
  ASSERT_EQ(r.build, TT_OK);
  // Kept glyphs 0 and 1 both come out empty: glyph 0 runs past the end, and the last glyph starts
  // there.
  EXPECT_EQ(sfnt::ReadDirectory(r.font)->TableBytes(r.font, "loca"), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  ExpectWellFormed(r.font);
}

TEST(TrueTypeSubsetMalformed, ShortLocaGlyphCutAtTheEndKeepsOffsetsEven) {
  // The last glyph's loca end lies one byte past glyf's odd end: the glyph is cut to 35 bytes and padded.
  sfnt::FontSpec spec = sfnt::SquaresFont(3);
  spec.longLoca = false;
  auto tables = sfnt::MakeTables(spec);
  sfnt::FindTable(tables, "glyf")->data.push_back(0);  // 103 bytes
  // Entry 3, glyph 2's end, becomes 52, that is offset 104, one past the 103-byte glyf.
  sfnt::PutU16(sfnt::FindTable(tables, "loca")->data, 6, 52);
  const Bytes font = sfnt::BuildFont(tables);
  const SubsetResult r = Subset(font, {2, 1});
  ASSERT_EQ(r.build, TT_OK);
  const auto dir = sfnt::ReadDirectory(r.font);
  // Kept 0, 2 and 1: glyph 0 ends at 34, glyph 2 is cut to 35 bytes and padded to 36 so entry 35
  // stands for 70, and glyph 1 ends at 104.
  EXPECT_EQ(dir->TableBytes(r.font, "loca"), (Bytes{0, 0, 0, 17, 0, 35, 0, 52}));
  EXPECT_EQ(dir->Find("glyf")->length, 104u);
  ExpectWellFormed(r.font);
}

TEST(TrueTypeSubsetMalformed, BadLocaEntriesGiveEmptyGlyphs) {
  auto tables = sfnt::MakeTables(sfnt::SquaresFont(5));
  Bytes& loca = sfnt::FindTable(tables, "loca")->data;  // long: 0, 34, 68, 102, 136, 170
  // Writes the low half of entry 2, making it 0x1000 = 4096.
  sfnt::PutU16(loca, 4 * 2 + 2, 0x1000);                // glyph 1 runs past glyf's end, glyph 2 starts past it
  sfnt::PutU16(loca, 4 * 4 + 2, 50);                    // glyph 3 runs backwards
  sfnt::PutU16(loca, 4 * 5 + 2, 180);  // the last glyph runs past glyf's end and is cut there: 50 to 170
  const Bytes font = sfnt::BuildFont(tables);
  // Glyphs 1 to 3 are empty; glyph 4 spans 50..180, is cut at glyf's end 170 to 120 bytes, so its
  // end is 34 + 120 = 154.
  const SubsetResult r = Subset(font, {1, 2, 3, 4});
  ASSERT_EQ(r.build, TT_OK);
  const auto dir = sfnt::ReadDirectory(r.font);
  EXPECT_EQ(dir->TableBytes(r.font, "loca"),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 34, 0, 0, 0, 34, 0, 0, 0, 34, 0, 0, 0, 34, 0, 0, 0, 154}));
  EXPECT_EQ(dir->TableBytes(r.font, "glyf").size(), 154u);
  ExpectWellFormed(r.font);
}

// Overlapping loca ranges: glyphs 0 and 2 both span the whole glyf table. Kept together they would need more than
// the source's glyf, or more than short-format offsets reach.
TEST(TrueTypeSubsetMalformed, OverlappingGlyphsAreBounded) {
  // Short entries 0xFFFF stand for 0x1FFFE: glyphs 0 and 2 each span the whole table and glyph 1
  // runs backwards and is empty. Keeping 0 and 2 needs 0x3FFFC bytes, beyond a 0x1FFFE glyf and
  // beyond short offsets' reach for 0x40000, while keeping glyph 1 adds nothing.
  for (const std::uint32_t glyfSize : {0x1FFFEu, 0x40000u}) {
    sfnt::FontSpec spec = sfnt::SquaresFont(3);
    spec.longLoca = false;
    auto tables = sfnt::MakeTables(spec);
    sfnt::FindTable(tables, "glyf")->data.resize(glyfSize);
    sfnt::FindTable(tables, "loca")->data = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF};
    const Bytes font = sfnt::BuildFont(tables);
    EXPECT_EQ(Subset(font, {2}).build, TT_FAILED) << glyfSize;
    EXPECT_EQ(Subset(font, {1}).build, TT_OK) << glyfSize;
  }
  // Overlaps that fit in the source's glyf are kept.
  auto tables = sfnt::MakeTables(sfnt::SquaresFont(3));
  // Long entries 0, 34, 0, 34: glyphs 0 and 2 both span bytes 0..34, glyph 1 runs backwards and is
  // empty.
  sfnt::FindTable(tables, "loca")->data = {0, 0, 0, 0, 0, 0, 0, 34, 0, 0, 0, 0, 0, 0, 0, 34};
  const Bytes font = sfnt::BuildFont(tables);
  const SubsetResult r = Subset(font, {1, 2});
  ASSERT_EQ(r.build, TT_OK);
  // 34 + 0 + 34 = 68, within the source's 102-byte glyf.
  EXPECT_EQ(sfnt::ReadDirectory(r.font)->Find("glyf")->length, 68u);
}

// Every read the subsetter makes can fail; each failure is reported, never passed off as a subset.
TEST(TrueTypeSubsetMalformed, EveryFailedReadIsAFailure) {
  sfnt::FontSpec spec = sfnt::SquaresFont(4);
  spec.glyphs.push_back(sfnt::CompositeGlyph({{1, 0, 0}, {2, 5, 5}}));
  spec.hmetrics.push_back({300, 0});
  spec.vmetrics = {{900, 1}};
  // An OS/2 table and vertical metrics, so their reads are in the run too.
  spec.fsType = 4;
  auto tables = sfnt::MakeTables(spec);
  tables.push_back({"prep", {1, 2, 3}});
  const Bytes font = sfnt::BuildFont(tables);
  // Returns the read count and 0 for a built subset, 1 for a failed Open, 2 for a failed Build.
  auto run = [&](long failAt) {
    MemoryFont memory{&font, 0, failAt};
    TTSubsetter s;
    TTSubsetter_Open(&s, 0, ReadMemory, &memory);
    if (s.status != TT_OK) return std::pair<long, int>{memory.reads, 1};
    TTSubsetter_SetTableFlags(&s, 3);
    TTSubsetter_AddGlyph(&s, 4);
    TTSubsetter_AddGlyph(&s, 3);
    const int build = TTSubsetter_Build(&s);
    return std::pair<long, int>{memory.reads, build == TT_OK ? 0 : 2};
  };
  // A clean run counts every read the whole subset needs.
  const auto [reads, ok] = run(-1);
  ASSERT_EQ(ok, 0);
  // Over 10 reads shows the loop below covers both Open and Build.
  ASSERT_GT(reads, 10);
  for (long i = 0; i < reads; ++i) EXPECT_NE(run(i).second, 0) << "read " << i << " failed unnoticed";
}

TEST(TrueTypeSubsetRecord, FsTypeAndUseAfterFailure) {
  struct Case {
    std::optional<std::uint16_t> fsType;
    std::size_t os2Length;
    std::uint16_t expected;
  };
  for (const Case& c :
       {Case{0x0008, 78, 0x0008}, Case{0x0302, 78, 0x0302}, Case{std::nullopt, 0, 0}, Case{0x0004, 9, 0}}) {
    sfnt::FontSpec spec = sfnt::SquaresFont(2);
    spec.fsType = c.fsType;
    auto tables = sfnt::MakeTables(spec);
    if (c.fsType) sfnt::FindTable(tables, "OS/2")->data.resize(c.os2Length);
    const Bytes font = sfnt::BuildFont(tables);
    MemoryFont memory{&font};
    TTSubsetter s;
    TTSubsetter_Open(&s, 0, ReadMemory, &memory);
    ASSERT_EQ(s.status, TT_OK);
    EXPECT_EQ(TTSubsetter_GetFsType(&s), c.expected);
  }

  // A version with no table count, so Open fails.
  const Bytes broken{0, 1, 0, 0};
  MemoryFont memory{&broken};
  TTSubsetter s;
  TTSubsetter_Open(&s, 0, ReadMemory, &memory);
  EXPECT_EQ(s.status, TT_FAILED);
  // After a failed Open, fsType answers 0, AddGlyph 0 and Build TT_FAILED.
  EXPECT_EQ(TTSubsetter_GetFsType(&s), 0);
  EXPECT_EQ(TTSubsetter_AddGlyph(&s, 1), 0);
  EXPECT_EQ(TTSubsetter_Build(&s), TT_FAILED);
  TTSubsetter_Close(&s);
  // Closing twice is allowed and leaves no output buffer.
  TTSubsetter_Close(&s);
  EXPECT_EQ(s.output.start, nullptr);
}

TEST(TrueTypeSubsetRecord, Checksum) {
  const std::uint8_t bytes[] = {0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56};
  // Sums big-endian 32-bit words; zero length sums to 0.
  EXPECT_EQ(TTSubsetter_Checksum(bytes, 0), 0u);
  EXPECT_EQ(TTSubsetter_Checksum(bytes, 4), 0x00010000u);
  EXPECT_EQ(TTSubsetter_Checksum(bytes, 8), 0x0000FFFFu);   // wraps modulo 2^32
  EXPECT_EQ(TTSubsetter_Checksum(bytes, 11), 0x123555FFu);  // the tail counts as 0x12345600
  // Nine bytes leave one tail byte, counted as 0x12000000: 0x12000000 + 0x0000FFFF.
  EXPECT_EQ(TTSubsetter_Checksum(bytes, 9), 0x1200FFFFu);
}

}  // namespace
