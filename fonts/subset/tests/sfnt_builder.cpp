/*
 * Builds TrueType font files and collections in memory for tests and reads their table directories
 * back. A big-endian Writer appends values. MakeTables turns a FontSpec into head, hhea, maxp,
 * hmtx, loca, glyf and name tables, plus vertical metrics and OS/2 when the spec asks. BuildFont
 * and BuildCollection append those tables with four-byte padding and write directories whose rows
 * are sorted by tag and carry checksums. Generators make simple and composite glyphs, a format 4
 * character map, and fonts whose composites chain deeply or refer to themselves under an inflated
 * maxp. ReadDirectory parses a file's offset table and rejects any entry that runs past the end.
 */
#include "sfnt_builder.h"

#include <algorithm>
#include <stdexcept>

namespace sfnt {

Writer& Writer::U8(std::uint8_t v) {
  bytes.push_back(v);
  return *this;
}

// High byte first: 0x1234 appends 0x12 then 0x34.
Writer& Writer::U16(std::uint16_t v) {
  bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  bytes.push_back(static_cast<std::uint8_t>(v));
  return *this;
}

Writer& Writer::U32(std::uint32_t v) {
  U16(static_cast<std::uint16_t>(v >> 16));
  return U16(static_cast<std::uint16_t>(v));
}

Writer& Writer::Append(const Bytes& b) {
  bytes.insert(bytes.end(), b.begin(), b.end());
  return *this;
}

Writer& Writer::Zeros(std::size_t n) {
  bytes.insert(bytes.end(), n, 0);
  return *this;
}

// Bytes are read through at(), so reading past the end throws std::out_of_range.
std::uint16_t GetU16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) << 8 | b.at(at + 1));
}

std::uint32_t GetU32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(GetU16(b, at)) << 16 | GetU16(b, at + 2);
}

void PutU16(Bytes& b, std::size_t at, std::uint16_t v) {
  b.at(at) = static_cast<std::uint8_t>(v >> 8);
  b.at(at + 1) = static_cast<std::uint8_t>(v);
}

static void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  PutU16(b, at, static_cast<std::uint16_t>(v >> 16));
  PutU16(b, at + 2, static_cast<std::uint16_t>(v));
}

// Adds big-endian 32-bit words modulo 2^32, and a tail shorter than four bytes counts as if padded
// with zeros: with length 5, the fifth byte adds as that byte shifted left by 24.
std::uint32_t Checksum(const Bytes& b, std::size_t offset, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; i += 4) {
    std::uint32_t word = 0;
    for (std::size_t j = 0; j < 4; ++j) word = word << 8 | (i + j < length ? b.at(offset + i + j) : 0u);
    sum += word;
  }
  return sum;
}

// Packing the four bytes big-endian makes numeric order the same as byte order, which is what the
// directory sort relies on. Any tag that is not four characters long throws.
static std::uint32_t TagValue(const std::string& tag) {
  if (tag.size() != 4) throw std::invalid_argument("tag " + tag);
  return static_cast<std::uint32_t>(static_cast<unsigned char>(tag[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(tag[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(tag[2])) << 8 | static_cast<unsigned char>(tag[3]);
}

// searchRange is 16 times the largest power of two not above the table count, and entrySelector is
// that power's log2. For 7 tables the power is 4, so searchRange is 64, entrySelector 2 and
// rangeShift 112 - 64 = 48.
static void WriteOffsetTable(Writer& w, std::size_t count) {
  std::uint16_t power = 1;
  std::uint16_t log2 = 0;
  while (power * 2u <= count) {
    power = static_cast<std::uint16_t>(power * 2);
    ++log2;
  }
  w.U32(0x00010000).U16(static_cast<std::uint16_t>(count)).U16(static_cast<std::uint16_t>(16 * power)).U16(log2);
  w.U16(static_cast<std::uint16_t>(16 * count - 16 * power));
}

// Lays out one face's tables after its directory, starting at `base`, and fills the directory at `dirAt`.
static void LayOut(Bytes& file, std::size_t dirAt, const std::vector<Table>& tables) {
  // Table data goes in the order given, but directory row k describes the table with the k-th
  // smallest tag.
  std::vector<std::size_t> order(tables.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return TagValue(tables[a].tag) < TagValue(tables[b].tag); });
  std::vector<std::uint32_t> offsets(tables.size());
  for (std::size_t i = 0; i < tables.size(); ++i) {
    offsets[i] = static_cast<std::uint32_t>(file.size());
    file.insert(file.end(), tables[i].data.begin(), tables[i].data.end());
    // Rounds the end up to a multiple of four with zero bytes (54 becomes 56), so every table
    // starts four-byte aligned. The checksum and length still use the unpadded size.
    file.resize((file.size() + 3) & ~std::size_t{3}, 0);
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    const std::size_t r = dirAt + 16 * k;
    PutU32(file, r, TagValue(tables[i].tag));
    PutU32(file, r + 4, Checksum(file, offsets[i], tables[i].data.size()));
    PutU32(file, r + 8, offsets[i]);
    PutU32(file, r + 12, static_cast<std::uint32_t>(tables[i].data.size()));
  }
}

// The head field at offset 8 is zeroed before summing so its old value does not enter the
// whole-file checksum. It is then set so the file's sum meets the fixed sfnt target.
static void SetAdjustment(Bytes& file, const std::vector<Table>& tables, std::size_t dirAt) {
  for (std::size_t k = 0; k < tables.size(); ++k) {
    if (GetU32(file, dirAt + 16 * k) == TagValue("head")) {
      const std::uint32_t at = GetU32(file, dirAt + 16 * k + 8);
      PutU32(file, at + 8, 0);
      PutU32(file, at + 8, 0xB1B0AFBAu - Checksum(file, 0, file.size()));
    }
  }
}

// `base` zero bytes come before the offset table, so the directory sits at base + 12. Table
// offsets count from the buffer's start, leading bytes included.
Bytes BuildFont(const std::vector<Table>& tables, std::uint32_t base) {
  Writer w;
  w.Zeros(base);
  WriteOffsetTable(w, tables.size());
  w.Zeros(16 * tables.size());
  Bytes file = std::move(w.bytes);
  LayOut(file, base + 12, tables);
  // Only a font that starts at offset 0 gets its head adjustment, because the sum covers the whole
  // buffer.
  if (base == 0) SetAdjustment(file, tables, 12);
  return file;
}

// The collection header holds the tag, version 1.0, the face count and one offset slot per face.
// Each face appends its own directory followed by its tables. No head adjustment is set here.
Bytes BuildCollection(const std::vector<std::vector<Table>>& faces) {
  Writer w;
  w.U32(TagValue("ttcf")).U32(0x00010000).U32(static_cast<std::uint32_t>(faces.size()));
  w.Zeros(4 * faces.size());
  Bytes file = std::move(w.bytes);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const std::size_t dirAt = file.size();
    PutU32(file, 12 + 4 * f, static_cast<std::uint32_t>(dirAt));
    Writer header;
    WriteOffsetTable(header, faces[f].size());
    header.Zeros(16 * faces[f].size());
    file.insert(file.end(), header.bytes.begin(), header.bytes.end());
    LayOut(file, dirAt + 12, faces[f]);
  }
  return file;
}

// The bounds start at the opposite extremes so that the first point replaces them. With no
// contours they stay at 0x7FFF and -0x7FFF.
Bytes SimpleGlyph(const std::vector<std::vector<Point>>& contours) {
  std::int16_t xMin = 0x7FFF, yMin = 0x7FFF, xMax = -0x7FFF, yMax = -0x7FFF;
  std::size_t points = 0;
  for (const auto& c : contours) {
    for (const Point& p : c) {
      xMin = std::min(xMin, p.x);
      yMin = std::min(yMin, p.y);
      xMax = std::max(xMax, p.x);
      yMax = std::max(yMax, p.y);
    }
    points += c.size();
  }
  Writer w;
  w.I16(static_cast<std::int16_t>(contours.size())).I16(xMin).I16(yMin).I16(xMax).I16(yMax);
  std::size_t end = 0;
  for (const auto& c : contours) {
    end += c.size();
    // Each contour's last point index is cumulative: contours of 4 and 3 points give 3 and 6.
    w.U16(static_cast<std::uint16_t>(end - 1));
  }
  w.U16(0);                                             // no instructions
  // Flag 0x01 without the short or same bits makes every coordinate a full 16-bit delta from the
  // previous point, across contour boundaries too. The square (0,0) (0,10) (10,10) (10,0) gives x
  // deltas 0 0 10 0 and y deltas 0 10 0 -10.
  for (std::size_t i = 0; i < points; ++i) w.U8(0x01);  // on curve, 16-bit deltas
  std::int16_t last = 0;
  for (const auto& c : contours) {
    for (const Point& p : c) {
      w.I16(static_cast<std::int16_t>(p.x - last));
      last = p.x;
    }
  }
  last = 0;
  for (const auto& c : contours) {
    for (const Point& p : c) {
      w.I16(static_cast<std::int16_t>(p.y - last));
      last = p.y;
    }
  }
  return w.bytes;
}

Bytes CompositeGlyph(const std::vector<Component>& components) {
  Writer w;
  // A contour count of -1 marks a composite; its box is fixed at 0,0 to 100,100.
  w.I16(-1).I16(0).I16(0).I16(100).I16(100);
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::uint16_t flags = 0x0001 | 0x0002;  // 16-bit arguments, x/y offsets
    // Flag 0x0020 (more components) is set on every component but the last, so a reader stops
    // after the final one.
    if (i + 1 < components.size()) flags |= 0x0020;
    w.U16(flags).U16(components[i].glyph).I16(components[i].dx).I16(components[i].dy);
  }
  return w.bytes;
}

// unitsPerEm is 1000, and indexToLocFormat follows `longLoca`. The checksum adjustment stays 0 for
// BuildFont to fill in.
static Bytes Head(bool longLoca) {
  Writer w;
  w.U32(0x00010000).U32(0x00010000).U32(0).U32(0x5F0F3CF5).U16(0).U16(1000);
  w.Zeros(16);  // created, modified
  w.I16(0).I16(0).I16(1000).I16(1000);
  w.U16(0).U16(8).I16(2).I16(longLoca ? 1 : 0).I16(0);
  return w.bytes;
}

// Used for both hhea and vhea: ascender 800, descender -200 and maximum advance 2000. After 22
// zero bytes comes the long metric count, which is the number of metrics given, 36 bytes in all.
static Bytes MetricsHeader(std::size_t longCount) {
  Writer w;
  w.U32(0x00010000).I16(800).I16(-200).I16(0).U16(2000);
  w.Zeros(22);
  w.U16(static_cast<std::uint16_t>(longCount));
  return w.bytes;
}

static Bytes MetricsTable(const std::vector<Metric>& metrics, const std::vector<std::int16_t>& bearings) {
  Writer w;
  // Trailing bearings serve glyphs past the long metrics. Nothing checks the counts against the
  // glyph count.
  for (const Metric& m : metrics) w.U16(m.advance).I16(m.lsb);
  for (std::int16_t b : bearings) w.I16(b);
  return w.bytes;
}

std::vector<Table> MakeTables(const FontSpec& spec) {
  Writer loca;
  Writer glyf;
  for (const Bytes& g : spec.glyphs) {
    const auto at = static_cast<std::uint32_t>(glyf.bytes.size());
    // Each glyph starts at an even offset, so the short form can store offset / 2. An 11-byte
    // glyph 0 is padded to 12, and glyph 1's short entry is 6.
    spec.longLoca ? loca.U32(at) : loca.U16(static_cast<std::uint16_t>(at / 2));
    glyf.Append(g);
    if (glyf.bytes.size() % 2) glyf.U8(0);
  }
  const auto end = static_cast<std::uint32_t>(glyf.bytes.size());
  // The final entry marks the end of glyf, so glyph i's length is entry i+1 minus entry i.
  spec.longLoca ? loca.U32(end) : loca.U16(static_cast<std::uint16_t>(end / 2));

  Writer maxp;
  // numGlyphs is the number of glyphs in the spec.
  maxp.U32(0x00010000).U16(static_cast<std::uint16_t>(spec.glyphs.size()));
  maxp.U16(200).U16(20).U16(200).U16(20).U16(2).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(8).U16(4);

  Writer name;
  // Only the naming table header: format 0, no records, strings at offset 6.
  name.U16(0).U16(0).U16(6);

  std::vector<Table> tables = {
      {"head", Head(spec.longLoca)}, {"hhea", MetricsHeader(spec.hmetrics.size())},
      {"maxp", maxp.bytes},          {"hmtx", MetricsTable(spec.hmetrics, spec.hlsbs)},
      {"loca", loca.bytes},          {"glyf", glyf.bytes},
      {"name", name.bytes},
  };
  if (!spec.vmetrics.empty()) {
    tables.push_back({"vhea", MetricsHeader(spec.vmetrics.size())});
    tables.push_back({"vmtx", MetricsTable(spec.vmetrics, spec.vtsbs)});
  }
  if (spec.fsType) {
    Writer os2;
    // fsType is the fifth field, at offset 8, in a 78-byte table that is written only when the
    // spec sets it.
    os2.U16(0).I16(500).U16(400).U16(5).U16(*spec.fsType).Zeros(68);
    tables.push_back({"OS/2", os2.bytes});
  }
  return tables;
}

FontSpec SquaresFont(std::uint16_t count) {
  FontSpec spec;
  for (std::uint16_t g = 0; g < count; ++g) {
    // Glyph g is a square of side 10 + g with advance 100 + g, so every glyph differs in both
    // outline and width.
    const auto side = static_cast<std::int16_t>(10 + g);
    spec.glyphs.push_back(SimpleGlyph({{{0, 0}, {0, side}, {side, side}, {side, 0}}}));
    spec.hmetrics.push_back({static_cast<std::uint16_t>(100 + g), 0});
  }
  return spec;
}

// One Windows Unicode BMP subtable of format 4 with two segments. The idDelta wraps modulo 65536:
// with first 0x20 and firstGlyph 1 it is 0xFFE1, which maps 0x20 to 1 and 0x7E to 95. The closing
// segment's delta of 1 maps 0xFFFF to glyph 0.
Bytes CharacterMap(std::uint16_t first, std::uint16_t last, std::uint16_t firstGlyph) {
  Writer w;
  w.U16(0).U16(1).U16(3).U16(1).U32(12);  // version, one subtable: Windows, Unicode BMP
  // Two segments: the characters, and the closing 0xFFFF.
  w.U16(4).U16(16 + 2 * 8).U16(0).U16(4).U16(4).U16(1).U16(0);
  w.U16(last).U16(0xFFFF).U16(0).U16(first).U16(0xFFFF);
  w.U16(static_cast<std::uint16_t>(firstGlyph - first)).U16(1).U16(0).U16(0);
  return w.bytes;
}

namespace {

constexpr std::uint16_t kFirstCharacter = 0x20, kLastCharacter = 0x7E;
// There are 95 printable ASCII characters, so the character map reaches glyphs 1 to 95.
constexpr std::uint16_t kCharacterGlyphs = kLastCharacter - kFirstCharacter + 1;

Bytes CharacterFont(FontSpec spec) {
  // Every glyph gets advance 500; any metrics in the spec are replaced.
  spec.hmetrics.assign(spec.glyphs.size(), Metric{500, 0});
  std::vector<Table> tables = MakeTables(spec);
  // maxp claims whatever the composites need, as a hostile font does: composite points and contours, component
  // elements and depth.
  for (std::size_t at : {10, 12, 28, 30}) PutU16(FindTable(tables, "maxp")->data, at, 0xFFFF);
  tables.push_back({"cmap", CharacterMap(kFirstCharacter, kLastCharacter, 1)});
  return BuildFont(tables);
}

}  // namespace

// Glyphs 1 to 95 each refer to glyph 96. Each of the next chain + levels composites refers to the
// glyph after it: the first `chain` have one component, the rest `ways` copies offset by 10. The
// leaf is reached ways^levels times, so chain 2, levels 3, ways 2 puts glyph 101 eight times under
// every character.
Bytes ChainedComposites(std::uint32_t chain, std::uint32_t levels, std::uint32_t ways, bool inked) {
  FontSpec spec;
  spec.glyphs.push_back({});  // .notdef, empty
  const std::uint16_t first = kCharacterGlyphs + 1;
  for (std::uint16_t c = 0; c < kCharacterGlyphs; ++c) spec.glyphs.push_back(CompositeGlyph({{first, 0, 0}}));
  for (std::uint32_t i = 0; i < chain + levels; ++i) {
    const auto next = static_cast<std::uint16_t>(spec.glyphs.size() + 1);
    spec.glyphs.push_back(CompositeGlyph(std::vector<Component>(i < chain ? 1 : ways, Component{next, 10, 0})));
  }
  spec.glyphs.push_back(inked ? SimpleGlyph({{{0, 0}, {0, 100}, {100, 100}, {100, 0}}}) : Bytes{});
  return CharacterFont(std::move(spec));
}

Bytes SelfReferencingComposites() {
  FontSpec spec;
  spec.glyphs.push_back({});
  // Glyph 1 holds itself twice and every other character glyph holds glyph 1, so each character
  // leads into a cycle.
  spec.glyphs.push_back(CompositeGlyph({{1, 0, 0}, {1, 10, 0}}));
  for (std::uint16_t g = 2; g <= kCharacterGlyphs; ++g) spec.glyphs.push_back(CompositeGlyph({{1, 0, 0}}));
  return CharacterFont(std::move(spec));
}

Table* FindTable(std::vector<Table>& tables, const std::string& tag) {
  for (Table& t : tables) {
    if (t.tag == tag) return &t;
  }
  return nullptr;
}

const DirectoryEntry* Directory::Find(const std::string& tag) const {
  for (const DirectoryEntry& e : entries) {
    if (e.tag == tag) return &e;
  }
  return nullptr;
}

Bytes Directory::TableBytes(const Bytes& font, const std::string& tag) const {
  const DirectoryEntry* e = Find(tag);
  // A missing tag gives empty bytes. Ranges are checked only when the directory came from
  // ReadDirectory.
  if (e == nullptr) return {};
  return Bytes(font.begin() + e->offset, font.begin() + e->offset + e->length);
}

std::optional<Directory> ReadDirectory(const Bytes& font) {
  // Needs 12 bytes for the offset table, then 16 per entry.
  if (font.size() < 12) return std::nullopt;
  Directory d;
  d.version = GetU32(font, 0);
  d.numTables = GetU16(font, 4);
  d.searchRange = GetU16(font, 6);
  d.entrySelector = GetU16(font, 8);
  d.rangeShift = GetU16(font, 10);
  if (font.size() < 12 + 16u * d.numTables) return std::nullopt;
  for (std::size_t i = 0; i < d.numTables; ++i) {
    const std::size_t r = 12 + 16 * i;
    DirectoryEntry e{
        std::string(font.begin() + static_cast<std::ptrdiff_t>(r), font.begin() + static_cast<std::ptrdiff_t>(r + 4)),
        GetU32(font, r + 4), GetU32(font, r + 8), GetU32(font, r + 12)};
    // The sum is taken in 64 bits so that an offset plus a length cannot wrap below the file size.
    if (std::uint64_t{e.offset} + e.length > font.size()) return std::nullopt;
    d.entries.push_back(e);
  }
  return d;
}

}  // namespace sfnt
