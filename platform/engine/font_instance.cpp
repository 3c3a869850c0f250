/*
 * Turns one named instance of a variable TrueType font into a static font file held in memory.
 * BuildNamedInstance opens the face through FreeType at the instance chosen by the index's high 16
 * bits. It re-encodes each varied glyph outline as a simple glyf entry with no hinting, copies the
 * tables it keeps, and rewrites head, hhea, maxp, OS/2, post and name with the instance's metrics,
 * style and names. WriteSfnt then assembles everything into an sfnt. InstanceCache keeps the eight
 * most recently used build results, failures included, keyed by file, index, size and modification
 * time, so a file that has changed is rebuilt.
 */
#include "font_instance.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace kq::engine {

namespace {

using Bytes = std::vector<BYTE>;

// Packs four characters big-endian, first character in the top byte, so the result compares
// directly with FreeType's TTAG_ values and axis tags.
constexpr FT_ULong Tag(const char (&t)[5]) {
  return (FT_ULong{static_cast<BYTE>(t[0])} << 24) | (FT_ULong{static_cast<BYTE>(t[1])} << 16) |
         (FT_ULong{static_cast<BYTE>(t[2])} << 8) | FT_ULong{static_cast<BYTE>(t[3])};
}

// Tables of the variations, of the hinting that no longer fits the varied outlines, and of what the new glyf,
// loca, hmtx and name replace.
constexpr FT_ULong kDropped[] = {
    Tag("fvar"), Tag("gvar"), Tag("avar"), Tag("cvar"), Tag("HVAR"), Tag("VVAR"), Tag("MVAR"), Tag("STAT"),
    Tag("cvt "), Tag("fpgm"), Tag("prep"), Tag("hdmx"), Tag("LTSH"), Tag("VDMX"), Tag("DSIG"), Tag("vhea"),
    Tag("vmtx"), Tag("glyf"), Tag("loca"), Tag("hmtx"), Tag("name"),
};

// sfnt data is big-endian, so the high byte goes first; Put32 writes the high half first.
void Put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<BYTE>(v >> 8));
  out.push_back(static_cast<BYTE>(v));
}
void Put32(Bytes& out, FT_ULong v) {
  Put16(out, static_cast<unsigned>((v >> 16) & 0xFFFF));
  Put16(out, static_cast<unsigned>(v & 0xFFFF));
}
// A write that would run past the end is ignored, so a table too short for a field is left as it
// is rather than grown. Only v's low 16 bits are kept, so -1 is written as FF FF.
void Set16(Bytes& b, std::size_t at, long v) {
  if (at + 2 > b.size()) return;
  b[at] = static_cast<BYTE>((v >> 8) & 0xFF);
  b[at + 1] = static_cast<BYTE>(v & 0xFF);
}
void Set32(Bytes& b, std::size_t at, FT_ULong v) {
  Set16(b, at, static_cast<long>((v >> 16) & 0xFFFF));
  Set16(b, at + 2, static_cast<long>(v & 0xFFFF));
}
// A read past the end gives 0.
unsigned Get16(const Bytes& b, std::size_t at) { return at + 2 <= b.size() ? (b[at] << 8) | b[at + 1] : 0; }

// This is the range of the 16-bit signed coordinate and metric fields that the tables written
// below hold.
bool FitsShort(FT_Pos v) { return v >= -32768 && v <= 32767; }

// The first call only asks for the size. A table that is missing or empty gives nullopt. The bytes
// are returned as stored in the file, not varied.
std::optional<Bytes> LoadTable(FT_Face face, FT_ULong tag) {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0) return std::nullopt;
  Bytes table(length);
  if (FT_Load_Sfnt_Table(face, tag, 0, table.data(), &length) != 0) return std::nullopt;
  return table;
}

// One glyph as it will be written, along with the figures that the hhea, maxp and head totals are
// built from.
struct Glyph {
  Bytes data;  // the glyf entry, empty for a glyph without an outline
  FT_Pos advance = 0;
  FT_BBox box{0, 0, 0, 0};
  int points = 0, contours = 0;
};

// One coordinate's delta in the fewest bytes; the flag bits that say how (`shortBit`, and `sameBit` for a delta of
// zero or, with `shortBit`, a positive one).
BYTE Delta(FT_Pos delta, BYTE shortBit, BYTE sameBit, Bytes& out) {
  // For example, dx = -3 writes the byte 3 and returns 0x02, while dx = 300 writes 01 2C and
  // returns 0, and a delta of 0 writes nothing.
  if (delta == 0) return sameBit;
  if (delta >= -255 && delta <= 255) {
    out.push_back(static_cast<BYTE>(std::abs(delta)));
    return static_cast<BYTE>(shortBit | (delta > 0 ? sameBit : 0));
  }
  Put16(out, static_cast<unsigned>(delta & 0xFFFF));
  return 0;
}

// A simple glyph of the outline FreeType loaded: no instructions, coordinates as the shortest deltas.
bool EncodeGlyph(const FT_Outline& outline, Glyph& glyph) {
  // A glyph with no contours keeps empty data and a zero box, so it gets only an advance.
  if (outline.n_contours <= 0) return true;
  const int n = outline.n_points;
  FT_BBox& box = glyph.box;
  // The box is seeded from the first point, which exists because there is at least one contour.
  box = {outline.points[0].x, outline.points[0].y, outline.points[0].x, outline.points[0].y};
  for (int i = 0; i < n; ++i) {
    box.xMin = std::min(box.xMin, outline.points[i].x);
    box.yMin = std::min(box.yMin, outline.points[i].y);
    box.xMax = std::max(box.xMax, outline.points[i].x);
    box.yMax = std::max(box.yMax, outline.points[i].y);
    // A cubic point cannot be written as a quadratic glyf outline, and rejecting it makes the
    // whole instance fail.
    if (FT_CURVE_TAG(outline.tags[i]) == FT_CURVE_TAG_CUBIC) return false;
  }
  // The glyph header holds its box in 16 bits, so an outline that reaches beyond that is rejected.
  if (!FitsShort(box.xMin) || !FitsShort(box.yMin) || !FitsShort(box.xMax) || !FitsShort(box.yMax)) return false;
  Bytes& out = glyph.data;
  Put16(out, static_cast<unsigned>(outline.n_contours));
  for (FT_Pos v : {box.xMin, box.yMin, box.xMax, box.yMax}) Put16(out, static_cast<unsigned>(v & 0xFFFF));
  for (int c = 0; c < outline.n_contours; ++c) Put16(out, static_cast<unsigned>(outline.contours[c]));
  Put16(out, 0);  // no instructions
  Bytes flags, xs, ys;
  FT_Pos lastX = 0, lastY = 0;
  const bool overlap = outline.flags & FT_OUTLINE_OVERLAP;
  for (int i = 0; i < n; ++i) {
    // Bit 0x01 marks an on-curve point; conic control points leave it clear.
    BYTE flag = FT_CURVE_TAG(outline.tags[i]) == FT_CURVE_TAG_ON ? 0x01 : 0x00;
    // Bit 0x40 on the first point carries FreeType's overlap flag over to the glyph.
    if (i == 0 && overlap) flag |= 0x40;
    // Each point is stored as a delta from the previous point, and the first is measured from (0,
    // 0).
    const FT_Pos dx = outline.points[i].x - lastX, dy = outline.points[i].y - lastY;
    lastX = outline.points[i].x;
    lastY = outline.points[i].y;
    flag |= Delta(dx, 0x02, 0x10, xs) | Delta(dy, 0x04, 0x20, ys);
    flags.push_back(flag);
  }
  // Each point gets its own flag byte, with no repeat counts; all the flags come first, then every
  // x delta, then every y delta.
  out.insert(out.end(), flags.begin(), flags.end());
  out.insert(out.end(), xs.begin(), xs.end());
  out.insert(out.end(), ys.begin(), ys.end());
  while (out.size() % 4) out.push_back(0);
  glyph.points = n;
  glyph.contours = outline.n_contours;
  return true;
}

// A name record's text, preferring Windows English (US).
std::optional<WString> NameText(FT_Face face, FT_UInt id) {
  // Ranks run 0 for Windows Unicode in US English, 1 for Windows Unicode in another language, and
  // 2 for Apple Unicode. Records on any other platform keep rank 99 and are never chosen.
  std::optional<WString> best;
  int bestRank = 99;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != id) continue;
    int rank = 99;
    if (name.platform_id == TT_PLATFORM_MICROSOFT && (name.encoding_id == 1 || name.encoding_id == 10))
      rank = name.language_id == 0x409 ? 0 : 1;
    else if (name.platform_id == TT_PLATFORM_APPLE_UNICODE)
      rank = 2;
    if (rank >= bestRank) continue;
    WString text;
    // The text is read as big-endian UTF-16 code units, and an odd trailing byte is dropped.
    for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
      text.push_back(static_cast<WCHAR>((name.string[k] << 8) | name.string[k + 1]));
    best = std::move(text);
    bestRank = rank;
  }
  return best;
}

WString Without(WString text, WCHAR removed) {
  std::erase(text, removed);
  return text;
}

// The name table of the instance: the original's records but the instance's family, style, full, unique and
// PostScript names, written for Windows in English.
Bytes InstanceNames(FT_Face face, const WString& family, const WString& style, const WString& postscript) {
  // Only these four styles fit the legacy family and subfamily pair. For example, family "Foo"
  // with style "Light" gives family "Foo Light", subfamily "Regular", typographic family "Foo" and
  // typographic subfamily "Light".
  const bool ribbi = style == u"Regular" || style == u"Bold" || style == u"Italic" || style == u"Bold Italic";
  const WString full = style == u"Regular" ? family : family + u" " + style;
  // The unique name is the source's unique ID, or the full name when there is none, followed by
  // ";" and the PostScript name.
  const WString unique = NameText(face, TT_NAME_ID_UNIQUE_ID).value_or(full) + u";" + postscript;
  std::map<std::tuple<unsigned, unsigned, unsigned, unsigned>, Bytes> records;  // platform, encoding, language, id
  // Name IDs 1, 2, 3, 4, 6, 16 and 17 are written again below; 21, 22 and 25 are dropped and not
  // replaced.
  constexpr unsigned kReplaced[] = {1, 2, 3, 4, 6, 16, 17, 21, 22, 25};
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    // Language IDs of 0x8000 and above point into a language-tag list, which a format 0 table like
    // this one does not have.
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.language_id >= 0x8000) continue;
    if (std::find(std::begin(kReplaced), std::end(kReplaced), name.name_id) != std::end(kReplaced)) continue;
    // The map key sorts the records by platform, encoding, language and ID, which is the order the
    // table needs. A duplicate key keeps the last record.
    records[{name.platform_id, name.encoding_id, name.language_id, name.name_id}] =
        Bytes(name.string, name.string + name.string_len);
  }
  auto add = [&](unsigned id, const WString& text) {
    Bytes utf16;
    for (WCHAR c : text) Put16(utf16, c);
    // Using the same key replaces any record copied from the source.
    records[{TT_PLATFORM_MICROSOFT, TT_MS_ID_UNICODE_CS, 0x409, id}] = std::move(utf16);
  };
  add(TT_NAME_ID_FONT_FAMILY, ribbi ? family : full);
  add(TT_NAME_ID_FONT_SUBFAMILY, ribbi ? style : u"Regular");
  add(TT_NAME_ID_UNIQUE_ID, unique);
  add(TT_NAME_ID_FULL_NAME, full);
  add(TT_NAME_ID_PS_NAME, postscript);
  if (!ribbi) {
    add(TT_NAME_ID_TYPOGRAPHIC_FAMILY, family);
    add(TT_NAME_ID_TYPOGRAPHIC_SUBFAMILY, style);
  }
  Bytes table, strings;
  // The header is format 0, then the count, then the string offset: 6 header bytes plus 12 for
  // each record.
  Put16(table, 0);
  Put16(table, static_cast<unsigned>(records.size()));
  Put16(table, static_cast<unsigned>(6 + 12 * records.size()));
  for (const auto& [key, text] : records) {
    const auto [platform, encoding, language, id] = key;
    Put16(table, platform);
    Put16(table, encoding);
    Put16(table, language);
    Put16(table, id);
    // Each string is capped at 0xFFFF bytes. Its offset is the running total of the strings so
    // far, which the check on return keeps within 16 bits.
    Put16(table, static_cast<unsigned>(std::min<std::size_t>(text.size(), 0xFFFF)));
    Put16(table, static_cast<unsigned>(strings.size()));
    strings.insert(strings.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(text.size(), 0xFFFF)));
  }
  table.insert(table.end(), strings.begin(), strings.end());
  // An empty result tells the caller that the strings overflowed the 16-bit offsets.
  return strings.size() > 0xFFFF ? Bytes{} : table;
}

// Sums big-endian 32-bit words modulo 2^32, with the last word padded with zeros.
FT_ULong Checksum(const Bytes& data) {
  FT_ULong sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    FT_ULong word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < data.size() ? data[i + k] : 0);
    sum = (sum + word) & 0xFFFFFFFFu;
  }
  return sum;
}

Bytes WriteSfnt(const std::map<FT_ULong, Bytes>& tables) {
  const auto count = static_cast<unsigned>(tables.size());
  // power is the largest power of two not above count, and log is its base-2 logarithm. For
  // example, 13 tables give power 8, log 3, searchRange 128 and rangeShift 208 - 128 = 80.
  unsigned power = 1, log = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++log;
  }
  Bytes out;
  Put32(out, 0x00010000);
  Put16(out, count);
  Put16(out, power * 16);
  Put16(out, log);
  Put16(out, count * 16 - power * 16);
  // Table data starts after the 12-byte header and one 16-byte record per table. The map keeps the
  // tags in ascending order, which the directory needs.
  std::size_t offset = 12 + 16 * tables.size();
  std::size_t headAt = 0;
  for (const auto& [tag, data] : tables) {
    Put32(out, tag);
    Put32(out, Checksum(data));
    Put32(out, offset);
    Put32(out, data.size());
    if (tag == TTAG_head) headAt = offset;
    // Each table's offset is rounded up to a multiple of 4, matching the padding written after
    // each table below.
    offset += (data.size() + 3) & ~std::size_t{3};
  }
  for (const auto& [tag, data] : tables) {
    out.insert(out.end(), data.begin(), data.end());
    while (out.size() % 4) out.push_back(0);
  }
  // head's checkSumAdjustment at byte 8 was zeroed before the table was added, so both head's own
  // checksum and this whole-file sum are taken with that field zeroed.
  Set32(out, headAt + 8, (0xB1B0AFBAu - Checksum(out)) & 0xFFFFFFFFu);
  return out;
}

// The OS/2 width class nearest to a 'wdth' value in percent.
unsigned WidthClass(double percent) {
  // The entries are the percentages for classes 1 through 9. The search starts at class 5 and
  // moves only on a strictly nearer class; for example, 80 gives class 3 (75).
  constexpr double kClasses[] = {50, 62.5, 75, 87.5, 100, 112.5, 125, 150, 200};
  unsigned best = 5;
  for (unsigned i = 0; i < 9; ++i)
    if (std::abs(kClasses[i] - percent) < std::abs(kClasses[best - 1] - percent)) best = i + 1;
  return best;
}

// Releases the MM data, then the face, then the library, on every return path.
struct FaceHolder {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_MM_Var* master = nullptr;
  ~FaceHolder() {
    if (master) FT_Done_MM_Var(library, master);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

std::shared_ptr<const Bytes> Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

}  // namespace

std::shared_ptr<const std::vector<BYTE>> BuildNamedInstance(const MappedFile& file, UINT index) {
  // The index's high 16 bits are the named instance, counted from 1. A value of 0 means the face
  // without a named instance, and that is refused. The whole index goes to FreeType, which opens
  // the face at that instance.
  const FT_UInt instance = index >> 16;
  FaceHolder h;
  if (instance == 0 || FT_Init_FreeType(&h.library) != 0) return Fail(ERROR_FILE_NOT_FOUND);
  if (FT_New_Memory_Face(h.library, file.Data(), static_cast<FT_Long>(file.Size()), static_cast<FT_Long>(index),
                         &h.face) != 0 ||
      !FT_HAS_MULTIPLE_MASTERS(h.face) || FT_Get_MM_Var(h.face, &h.master) != 0 ||
      instance > h.master->num_namedstyles)
    return Fail(ERROR_FILE_NOT_FOUND);
  FT_Face face = h.face;
  // Only TrueType outlines are written back as TrueType outlines.
  auto head = LoadTable(face, TTAG_head);
  auto hhea = LoadTable(face, TTAG_hhea);
  auto maxp = LoadTable(face, TTAG_maxp);
  // These minimum sizes cover every head, hhea and maxp offset written below. Requiring glyf lets
  // only TrueType-outline fonts through, and the glyph count has to fit 16 bits.
  if (!head || head->size() < 54 || !hhea || hhea->size() < 36 || !maxp || maxp->size() < 32 ||
      !LoadTable(face, TTAG_glyf) || face->num_glyphs <= 0 || face->num_glyphs > 0xFFFF)
    return Fail(ERROR_NOT_SUPPORTED);

  const FT_Var_Named_Style& named = h.master->namedstyle[instance - 1];
  // The axes that say the instance's weight, width and slope; a font without one keeps what it says itself.
  std::optional<double> weight, width, slant, italic;
  for (FT_UInt a = 0; a < h.master->num_axis; ++a) {
    // Coordinates are 16.16 fixed point; for example, 0x2BC0000 gives a weight of 700.
    const double value = named.coords[a] / 65536.0;
    switch (h.master->axis[a].tag) {
      case Tag("wght"): weight = value; break;
      case Tag("wdth"): width = value; break;
      case Tag("slnt"): slant = value; break;
      case Tag("ital"): italic = value; break;
      default: break;
    }
  }

  // Each glyph as FreeType varies it, in font units.
  std::vector<Glyph> glyphs(static_cast<std::size_t>(face->num_glyphs));
  for (FT_Long g = 0; g < face->num_glyphs; ++g) {
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
      return Fail(ERROR_NOT_SUPPORTED);
    Glyph& glyph = glyphs[static_cast<std::size_t>(g)];
    glyph.advance = face->glyph->metrics.horiAdvance;
    // An advance has to fit hmtx's unsigned 16 bits.
    if (glyph.advance < 0 || glyph.advance > 0xFFFF || !EncodeGlyph(face->glyph->outline, glyph))
      return Fail(ERROR_NOT_SUPPORTED);
  }

  std::map<FT_ULong, Bytes> tables;
  // Every table of the face is visited by index until FreeType reports that there are no more.
  for (FT_UInt i = 0;; ++i) {
    FT_ULong tag = 0, length = 0;
    if (FT_Sfnt_Table_Info(face, i, &tag, &length) != 0) break;
    if (std::find(std::begin(kDropped), std::end(kDropped), tag) != std::end(kDropped)) continue;
    if (auto table = LoadTable(face, tag)) tables[tag] = std::move(*table);
  }

  // glyf, loca (long offsets) and hmtx, with the box and extremes the headers keep.
  Bytes glyf, loca, hmtx;
  // The box starts inverted so that the first glyph with an outline sets it; if no glyph has one,
  // it is reset to zero below.
  FT_BBox all{32767, 32767, -32768, -32768};
  FT_Pos maxAdvance = 0, minLsb = 32767, minRsb = 32767, maxExtent = -32768;
  int maxPoints = 0, maxContours = 0;
  long long advanceSum = 0, advanceCount = 0;
  for (const Glyph& glyph : glyphs) {
    // Entry i is where glyph i starts, and the entry written after the loop marks the end of the
    // last glyph. A glyph without an outline gets the same offset as the next one.
    Put32(loca, glyf.size());
    glyf.insert(glyf.end(), glyph.data.begin(), glyph.data.end());
    const FT_Pos lsb = glyph.data.empty() ? 0 : glyph.box.xMin;
    Put16(hmtx, static_cast<unsigned>(glyph.advance));
    Put16(hmtx, static_cast<unsigned>(lsb & 0xFFFF));
    maxAdvance = std::max(maxAdvance, glyph.advance);
    // Only glyphs with a positive advance count toward the average that goes into OS/2's average
    // width.
    if (glyph.advance > 0) advanceSum += glyph.advance, ++advanceCount;
    if (glyph.data.empty()) continue;
    all = {std::min(all.xMin, glyph.box.xMin), std::min(all.yMin, glyph.box.yMin), std::max(all.xMax, glyph.box.xMax),
           std::max(all.yMax, glyph.box.yMax)};
    minLsb = std::min(minLsb, lsb);
    minRsb = std::min(minRsb, glyph.advance - glyph.box.xMax);
    maxExtent = std::max(maxExtent, glyph.box.xMax);
    maxPoints = std::max(maxPoints, glyph.points);
    maxContours = std::max(maxContours, glyph.contours);
  }
  Put32(loca, glyf.size());
  if (all.xMin > all.xMax) all = {0, 0, 0, 0};
  // The other totals already fit 16 bits because of the box check and the advance limit, but
  // advance - xMax can reach beyond them.
  if (!FitsShort(minRsb)) return Fail(ERROR_NOT_SUPPORTED);

  // Bold is taken from a weight axis of at least 700. Italic is taken from a non-zero slant or an
  // ital value of at least 0.5. With no such axis, the face's style flags decide; for example, a
  // slant of -12 makes the instance italic.
  const bool bold = weight ? *weight >= 700 : (face->style_flags & FT_STYLE_FLAG_BOLD);
  const bool isItalic = slant || italic ? slant.value_or(0) != 0 || italic.value_or(0) >= 0.5
                                        : (face->style_flags & FT_STYLE_FLAG_ITALIC);
  Set32(*head, 8, 0);
  Set16(*head, 16, static_cast<long>(Get16(*head, 16) | 0x0002));  // the left side bearing point at x = 0
  // These are head's font box at 36 to 42, macStyle at 44 (bit 0 bold, bit 1 italic) and
  // indexToLocFormat at 50, where 1 means the long loca written above.
  Set16(*head, 36, all.xMin);
  Set16(*head, 38, all.yMin);
  Set16(*head, 40, all.xMax);
  Set16(*head, 42, all.yMax);
  Set16(*head, 44, static_cast<long>((Get16(*head, 44) & ~3u) | (bold ? 1u : 0u) | (isItalic ? 2u : 0u)));
  Set16(*head, 50, 1);
  tables[TTAG_head] = std::move(*head);

  // Metrics as the instance varies them (FreeType applies the font's metric variations to its copies).
  const auto* ftHhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  // Without FreeType's hhea, these fields keep the values stored in the file.
  if (ftHhea) {
    Set16(*hhea, 4, ftHhea->Ascender);
    Set16(*hhea, 6, ftHhea->Descender);
    Set16(*hhea, 8, ftHhea->Line_Gap);
    Set16(*hhea, 18, ftHhea->caret_Slope_Rise);
    Set16(*hhea, 20, ftHhea->caret_Slope_Run);
    Set16(*hhea, 22, ftHhea->caret_Offset);
  }
  // hhea's extremes are set from the glyphs. numberOfHMetrics equals the glyph count because hmtx
  // holds one full entry for every glyph.
  Set16(*hhea, 10, maxAdvance);
  Set16(*hhea, 12, minLsb);
  Set16(*hhea, 14, minRsb);
  Set16(*hhea, 16, maxExtent);
  Set16(*hhea, 34, face->num_glyphs);
  tables[TTAG_hhea] = std::move(*hhea);

  Set16(*maxp, 4, face->num_glyphs);
  Set16(*maxp, 6, maxPoints);
  Set16(*maxp, 8, maxContours);
  Set16(*maxp, 10, 0);  // no composite glyphs
  Set16(*maxp, 12, 0);
  Set16(*maxp, 26, 0);  // no instructions
  Set16(*maxp, 28, 0);
  Set16(*maxp, 30, 0);
  tables[TTAG_maxp] = std::move(*maxp);

  // OS/2 is patched only when it was copied and is at least 78 bytes long, enough to reach
  // usWinDescent.
  if (auto os2 = tables.find(TTAG_OS2); os2 != tables.end() && os2->second.size() >= 78) {
    Bytes& t = os2->second;
    if (advanceCount > 0) Set16(t, 2, static_cast<long>(advanceSum / advanceCount));
    if (weight) Set16(t, 4, std::clamp(std::lround(*weight), 1L, 1000L));
    if (width) Set16(t, 6, WidthClass(*width));
    // fsSelection's italic, bold and regular bits are cleared and set again; regular is set only
    // when the font is neither bold nor italic.
    const unsigned selection = (Get16(t, 62) & ~0x61u) | (bold ? 0x20u : 0u) | (isItalic ? 0x01u : 0u) |
                               (!bold && !isItalic ? 0x40u : 0u);
    Set16(t, 62, selection);
    // A version of 0xFFFF from FreeType means the face has no OS/2 table. The ten values go to the
    // subscript, superscript and strikeout fields at offsets 10 to 28.
    if (const auto* o = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); o && o->version != 0xFFFF) {
      const long fields[] = {o->ySubscriptXSize,   o->ySubscriptYSize,   o->ySubscriptXOffset, o->ySubscriptYOffset,
                             o->ySuperscriptXSize, o->ySuperscriptYSize, o->ySuperscriptXOffset,
                             o->ySuperscriptYOffset, o->yStrikeoutSize, o->yStrikeoutPosition};
      for (std::size_t k = 0; k < std::size(fields); ++k) Set16(t, 10 + 2 * k, fields[k]);
      Set16(t, 68, o->sTypoAscender);
      Set16(t, 70, o->sTypoDescender);
      Set16(t, 72, o->sTypoLineGap);
      Set16(t, 74, o->usWinAscent);
      Set16(t, 76, o->usWinDescent);
      // xHeight and capHeight exist only from version 2 onward, at offsets 86 and 88.
      if (o->version >= 2 && t.size() >= 90) {
        Set16(t, 86, o->sxHeight);
        Set16(t, 88, o->sCapHeight);
      }
    }
  }
  if (auto post = tables.find(TTAG_post); post != tables.end() && post->second.size() >= 32) {
    // italicAngle is 16.16 fixed point taken from the slant in degrees; for example, -12 gives
    // 0xFFF40000.
    if (slant) Set32(post->second, 4, static_cast<FT_ULong>(std::lround(*slant * 65536.0)) & 0xFFFFFFFFu);
    if (const auto* p = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
      Set16(post->second, 8, p->underlinePosition);
      Set16(post->second, 10, p->underlineThickness);
    }
  }

  // The instance's names.
  const WString family = NameText(face, TT_NAME_ID_TYPOGRAPHIC_FAMILY)
                             .value_or(NameText(face, TT_NAME_ID_FONT_FAMILY).value_or(u""));
  // The style is the named instance's subfamily string, and a missing family or style makes the
  // build fail.
  const auto style = NameText(face, named.strid);
  if (family.empty() || !style || style->empty()) return Fail(ERROR_NOT_SUPPORTED);
  WString postscript;
  // A psid of 0 or 0xFFFF means the instance has no PostScript name of its own. In that case one
  // is built from name 25, or from the family without spaces; for example, "Foo Sans" with "Semi
  // Bold" gives "FooSans-SemiBold".
  if (named.psid != 0xFFFF && named.psid != 0) postscript = NameText(face, named.psid).value_or(u"");
  if (postscript.empty()) {
    const WString prefix = NameText(face, 25).value_or(Without(family, u' '));
    postscript = prefix + u"-" + Without(*style, u' ');
  }
  Bytes names = InstanceNames(face, family, *style, postscript);
  // An empty name table means its strings overflowed the 16-bit offsets.
  if (names.empty()) return Fail(ERROR_NOT_SUPPORTED);
  tables[TTAG_name] = std::move(names);
  // These four tags were all in kDropped, so no copied table is overwritten here.
  tables[TTAG_glyf] = std::move(glyf);
  tables[TTAG_loca] = std::move(loca);
  tables[TTAG_hmtx] = std::move(hmtx);
  return std::make_shared<const Bytes>(WriteSfnt(tables));
}

// The size and time are the file's when the entry was built, so a changed file no longer matches.
// error keeps the reason for a cached failure.
struct InstanceCache::Entry {
  std::filesystem::path file;
  UINT index = 0;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time;
  std::shared_ptr<const Bytes> bytes;
  DWORD error = 0;
};

std::shared_ptr<const std::vector<BYTE>> InstanceCache::Get(const std::filesystem::path& file, UINT index) {
  constexpr std::size_t kKept = 8;
  std::error_code ec;
  // These are read before the build, so a file written during a build makes the next call miss and
  // build again.
  const auto size = std::filesystem::file_size(file, ec);
  const auto time = std::filesystem::last_write_time(file, ec);
  // One lock covers both the lookup and the build, so a second call waits for a build in progress
  // and then finds its entry.
  std::lock_guard lock(mutex_);
  // A hit moves to the back, so the back is the most recently used entry and the front is the
  // first to be dropped.
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    const Entry& e = **it;
    if (e.file != file || e.index != index || e.size != size || e.time != time) continue;
    auto entry = *it;
    entries_.erase(it);
    entries_.push_back(entry);
    // A cached failure sets its error again, as a fresh failure would.
    if (!entry->bytes) SetLastError(entry->error);
    return entry->bytes;
  }
  auto mapped = MappedFile::Open(file);
  // A file that cannot be opened is not cached, and the error set by Open is left in place.
  if (!mapped) return nullptr;
  auto entry = std::make_shared<Entry>();
  *entry = {file, index, size, time, BuildNamedInstance(*mapped, index), 0};
  // On failure, BuildNamedInstance has set the last error through Fail, and that error is what is
  // kept here.
  if (!entry->bytes) entry->error = GetLastError();
  // Once eight entries are held, the least recently used one is dropped before the new one is
  // added.
  if (entries_.size() == kKept) entries_.erase(entries_.begin());
  entries_.push_back(entry);
  if (!entry->bytes) SetLastError(entry->error);
  return entry->bytes;
}

}  // namespace kq::engine
