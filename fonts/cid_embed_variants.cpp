// The four sub-font variants: TrueType and Type 1 subsets, whole CFF data, and standard faces through named fonts.
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "cff_charset.h"
#include "font_engine_face.h"
#include "font_resources.h"
#include "fonts/charset_tables.h"
#include "fonts/cid_embed_sub_fonts.h"
#include "fonts/standard_faces.h"
#include "pdf/doc_writer.h"
#include "pdf/tokens.h"
#include "to_unicode.h"

// ---- TrueType ----

CPDF_CIDEmbedTTFont::CPDF_CIDEmbedTTFont(CPDF_CIDEmbedFont& font, CPDF_DocWriter* docWriter, TTSubsetter& subsetter)
    : CPDF_CIDEmbedSubFont(font, docWriter), tt(&subsetter) {
  // The ids the TrueType subsetter returns serve as CIDs, which /CIDToGIDMap /Identity maps
  // straight to glyphs of the built program.
  subtype = "/CIDFontType2";
}

std::uint16_t CPDF_CIDEmbedTTFont::AddGlyph(std::uint32_t glyph) {
  // Glyphs above 0xFFFF cannot be passed as 16-bit ids and give 0, which GetCID treats as not
  // added.
  if (glyph > 0xFFFF) return 0;
  return TTSubsetter_AddGlyph(tt, static_cast<std::uint16_t>(glyph));
}

void CPDF_CIDEmbedTTFont::WriteFontFile() {
  // A failed build writes nothing for the font file.
  if (TTSubsetter_Build(tt) != TT_OK) return;
  CPDF_Stream stream;
  stream.Data().assign(reinterpret_cast<const char*>(tt->output.start), tt->output.position);
  // /Length1 is the size before WriteCompressed may compress the data.
  stream.Dictionary().SetAtNumber("/Length1", tt->output.position);
  WriteCompressed(fontFileNumber, stream);
}

// Lists every CID from 0 to keptCount - 1, taking the built subset's glyphs as numbered densely
// from 0.
std::vector<std::uint32_t> CPDF_CIDEmbedTTFont::ProgramCids() const {
  std::vector<std::uint32_t> cids(tt->keptCount);
  for (std::uint32_t cid = 0; cid < cids.size(); ++cid) cids[cid] = cid;
  return cids;
}

// ---- Type 1 ----

std::string Type1CharSet(const T1Subsetter& subset) {
  // The names of the kept glyphs from code 1 on, each escaped as a PDF name, joined into one
  // literal string.
  std::string names;
  for (std::uint32_t code = 1; code < subset.kept.size(); ++code)
    names += EscapePdfName("/" + subset.glyphs[subset.kept[code]].name);
  return PdfLiteralFromBytes(names);
}

// The first piece uses the caller's subsetter and the numbers the base already took, so a font
// that needs one piece takes no more; like every piece it starts with a copy of entry 0.
CPDF_CIDEmbedT1Font::CPDF_CIDEmbedT1Font(CPDF_CIDEmbedFont& font, CPDF_DocWriter* docWriter, T1Subsetter& subsetter)
    : CPDF_CIDEmbedSubFont(font, docWriter) {
  Piece& first = pieces.emplace_back();
  first.subsetter = &subsetter;
  first.fontNumber = horizontalNumber;
  first.fontFileNumber = fontFileNumber;
  first.entries.push_back(entries.front());
}

// Closes only the subsetters that pieces own; the first piece's subsetter belongs to the caller.
CPDF_CIDEmbedT1Font::~CPDF_CIDEmbedT1Font() {
  for (Piece& piece : pieces)
    if (piece.own) T1Subsetter_Close(piece.own.get());
}

// Maps an engine glyph to the subsetter's index. When the engine names the glyph, the same index
// is kept if the names agree, else the first index from 1 with that name; with no name the engine
// index is used as is, and a name the subsetter lacks gives 0.
std::uint32_t CPDF_CIDEmbedT1Font::SubsetIndexOf(std::uint32_t glyph) const {
  // The engine and the subsetter both keep the CharStrings order with ".notdef" first; the name settles it.
  const T1Subsetter& t1 = *pieces.front().subsetter;
  const FreeTypeFace* engine = EngineFaceOf(*owner);
  char name[128];
  if (!engine || !FT_HAS_GLYPH_NAMES(engine->Face()) ||
      FT_Get_Glyph_Name(engine->Face(), glyph, name, sizeof name) != 0 || name[0] == '\0')
    return glyph;
  const auto count = static_cast<std::uint32_t>(t1.glyphs.size());
  // Checking the same index first keeps matching orders to one comparison.
  if (glyph < count && t1.glyphs[glyph].name == name) return glyph;
  for (std::uint32_t i = 1; i < count; ++i)
    if (t1.glyphs[i].name == name) return i;
  return 0;
}

std::uint16_t CPDF_CIDEmbedT1Font::AddGlyph(std::uint32_t glyph) {
  // Adds to the first piece's subsetter only.
  return static_cast<std::uint16_t>(T1Subsetter_AddGlyph(pieces.front().subsetter, SubsetIndexOf(glyph)));
}

// A new piece reads the owner's font buffer through its own subsetter and takes its own font and
// font-file numbers, so it is written as a separate simple Type 1 font.
CPDF_CIDEmbedT1Font::Piece& CPDF_CIDEmbedT1Font::OpenPiece() {
  Piece piece;
  piece.own = std::make_unique<T1Subsetter>();
  piece.subsetter = piece.own.get();
  T1Subsetter_Open(piece.subsetter, &FontBuffer_Read, &FontBuffer_GetSize, &owner->fontBuffer);
  T1Subsetter_SetMode(piece.subsetter, kT1ModeFontFile);
  piece.fontNumber = TakeObjectNumber(writer);
  piece.fontFileNumber = TakeObjectNumber(writer);
  piece.entries.push_back(entries.front());
  // The returned reference points into pieces and holds only until the next emplace_back.
  return pieces.emplace_back(std::move(piece));
}

// Codes are one byte. A pair placed before returns its code and makes its piece current; a new
// glyph is offered to each piece in order and, when every one answers 0, to a newly opened piece.
std::uint32_t CPDF_CIDEmbedT1Font::GetCID(char32_t unicode, std::uint32_t glyph, std::uint32_t& byteCount,
                                          std::int32_t& width) {
  byteCount = 1;
  if (const auto found = placed.find({unicode, glyph}); found != placed.end()) {
    current = found->second.first;
    const CIDEntry& entry = pieces[current].entries[found->second.second];
    width = entry.width;
    return entry.cid;
  }
  if (static_cast<std::int32_t>(glyph) < 0) return kNoGlyph;
  NoteCharset();
  width = WidthOf(glyph);
  const std::uint32_t index = SubsetIndexOf(glyph);
  std::uint32_t code = 0;
  std::size_t at = 0;
  // Every piece opened so far is full but the last, yet a glyph kept in an earlier one answers its code there.
  for (; at < pieces.size() && code == 0 && index != 0; ++at) code = T1Subsetter_AddGlyph(pieces[at].subsetter, index);
  // Every piece answered 0, so the glyph goes to a fresh piece; index 0 never reaches this and
  // returns 0.
  if (code == 0 && index != 0) {
    OpenPiece();
    at = pieces.size();
    code = T1Subsetter_AddGlyph(pieces.back().subsetter, index);
  }
  if (code == 0) {
    // The missing glyph, in the piece of the text around it.
    return 0;
  }
  // at is one past the piece that gave the code: with piece 0 full and piece 1 giving 7, the loop
  // ends at 2 and current becomes 1.
  current = at - 1;
  Piece& piece = pieces[current];
  piece.entries.push_back({glyph, code, unicode, width});
  // placed keeps the piece and the entry index within it.
  placed[{unicode, glyph}] = {current, piece.entries.size() - 1};
  return code;
}

// The direction is ignored: every piece is a horizontal simple font, and the number is that of the
// piece of the last GetCID.
std::uint32_t CPDF_CIDEmbedT1Font::GetObjectNumber(bool) {
  Piece& piece = pieces[current];
  piece.used = true;
  horizontalUsed = 1;
  return piece.fontNumber;
}

void CPDF_CIDEmbedT1Font::WriteFontDict() {
  // Pieces never returned by GetObjectNumber are not written.
  for (Piece& piece : pieces)
    if (piece.used) WritePiece(piece);
}

// Writes one piece as a simple Type 1 font with a /Differences encoding for the kept glyphs from
// code 1, widths for those codes, its ToUnicode map and, if the build succeeded, its program.
void CPDF_CIDEmbedT1Font::WritePiece(Piece& piece) {
  const std::uint32_t descriptor = TakeObjectNumber(writer);
  const std::uint32_t toUnicode = TakeObjectNumber(writer);
  T1Subsetter& t1 = *piece.subsetter;
  // The build runs before kept is read, so names and widths cover everything the build keeps.
  const bool built = T1Subsetter_Build(&t1) == 0;
  // PDF/A wants a subset to name its glyphs.
  owner->WriteDescriptorFor(descriptor, 0, kFontFileType1, piece.fontFileNumber, "/CharSet",
                            writer && writer->pdfA1b ? Type1CharSet(t1) : std::string());

  // Every kept glyph has its code, seac components too: each gets its name and width.
  std::array<std::uint16_t, 256> widths{};
  std::string differences = "[";
  const FreeTypeFace* engine = EngineFaceOf(*owner);
  // Codes stop at 255, the last slot of the widths array.
  for (std::uint32_t code = 1; code < t1.kept.size() && code < widths.size(); ++code) {
    const std::string& name = t1.glyphs[t1.kept[code]].name;
    if (engine) {
      const FT_UInt glyph = FT_Get_Name_Index(engine->Face(), name.c_str());
      // Width by glyph name through the engine, which also covers kept glyphs that no entry names.
      if (glyph != 0) widths[code] = StoredWidth(WidthOf(glyph));
    }
    // "1" starts the list at code 1 and later names take consecutive codes: names a and b give "[1
    // /a /b]".
    if (code == 1) differences += '1';
    differences += ' ';
    differences += EscapePdfName("/" + name);
  }
  differences += "]";
  // Entry widths then override the engine widths for their codes, indexed by the low byte of the
  // code.
  for (const CIDEntry& entry : piece.entries)
    if (entry.cid != 0) widths[entry.cid & 0xFF] = StoredWidth(entry.width);

  CPDF_Dictionary font;
  font.SetAt("/Type", "/Font");
  font.SetAt("/Subtype", "/Type1");
  font.SetAt("/BaseFont", SubsetFontName(*owner));
  SetWidthEntries(font, widths);
  std::string encoding = "<</Type /Encoding /Differences ";
  encoding += differences;
  encoding += ">>";
  font.SetAt("/Encoding", encoding);
  font.SetAtReference("/FontDescriptor", descriptor);
  font.SetAtReference("/ToUnicode", toUnicode);
  WriteFontObject(*owner, piece.fontNumber, font);

  CPDF_Stream map;
  FillGlyphText(piece.entries);
  map.Data() = BuildToUnicodeCMap(piece.entries, 1);
  WriteCompressed(toUnicode, map);

  // Without a built program the font and its map are still written, but no font file.
  if (!built) return;
  CPDF_Stream program;
  program.Data().assign(reinterpret_cast<const char*>(t1.output.get()), t1.outputUsed);
  program.Dictionary().SetAtNumber("/Length1", t1.length1);
  program.Dictionary().SetAtNumber("/Length2", t1.length2);
  program.Dictionary().SetAtNumber("/Length3", static_cast<std::int32_t>(t1.length3));
  WriteCompressed(piece.fontFileNumber, program);
}

// ---- CFF data of an OpenType font ----

CPDF_CIDEmbedOTFont::CPDF_CIDEmbedOTFont(CPDF_CIDEmbedFont& font, CPDF_DocWriter* docWriter,
                                         std::vector<std::uint8_t> cffData, std::uint32_t glyphs,
                                         std::vector<std::uint16_t> cids)
    : CPDF_CIDEmbedSubFont(font, docWriter), cff(std::move(cffData)), glyphCount(glyphs), glyphCids(std::move(cids)) {
  // shown is sized only when glyphCids gives each glyph a CID, as only then is the program cut.
  subtype = "/CIDFontType0";
  if (!glyphCids.empty()) shown.assign(glyphCount, false);
}

// Uses glyphCids when given, otherwise the glyph index as CID; glyphs past glyphCount give 0.
std::uint32_t CPDF_CIDEmbedOTFont::CidOf(std::uint32_t glyph) const {
  if (glyph >= glyphCount) return 0;
  return glyphCids.empty() ? glyph : glyphCids[glyph];
}

// Records nothing in entries while text runs: only the first character seen per glyph and which
// glyphs appear; WriteFontDict builds the entries.
std::uint32_t CPDF_CIDEmbedOTFont::GetCID(char32_t unicode, std::uint32_t glyph, std::uint32_t& byteCount,
                                          std::int32_t& width) {
  byteCount = 2;
  if (static_cast<std::int32_t>(glyph) < 0) return kNoGlyph;
  // try_emplace keeps the first character seen; later ones for the same glyph are ignored.
  if (unicode != 0 && glyph < glyphCount) printed.try_emplace(glyph, unicode);
  if (glyph < shown.size()) shown[glyph] = true;
  NoteCharset();
  width = WidthOf(glyph);
  return SwapCodeBytes(CidOf(glyph));
}

void CPDF_CIDEmbedOTFont::WriteFontDict() {
  // Entries are built once, when only entry 0 is present, with one entry for every glyph from 1,
  // so /W and ToUnicode cover the whole font rather than just the shown glyphs.
  if (entries.size() == 1) {
    entries.reserve(glyphCount);
    for (std::uint32_t glyph = 1; glyph < glyphCount; ++glyph) {
      const auto seen = printed.find(glyph);
      entries.push_back({glyph, CidOf(glyph), seen == printed.end() ? 0 : seen->second, WidthOf(glyph)});
    }
    // The rest from the face: its character map, then its substitutions.
    FillGlyphText(entries);
  }
  CPDF_CIDEmbedSubFont::WriteFontDict();
}

void CPDF_CIDEmbedOTFont::WriteFontFile() {
  CPDF_Stream stream;
  std::optional<std::vector<std::uint8_t>> cut;
  // Cleared so a second call does not append to the earlier list.
  programCids.clear();
  if (!glyphCids.empty()) {
    std::vector<std::uint32_t> glyphs;
    for (std::uint32_t glyph = 0; glyph < shown.size(); ++glyph)
      if (shown[glyph]) glyphs.push_back(glyph);
    cut = CutCidKeyedCff(cff.data(), cff.size(), glyphs);
    if (cut) {
      // CID 0 leads the list, and glyph 0 is skipped in the loop so it is not listed twice.
      programCids.push_back(0);
      for (const std::uint32_t glyph : glyphs)
        if (glyph != 0) programCids.push_back(CidOf(glyph));
    }
  }
  if (!cut)
    for (std::uint32_t glyph = 0; glyph < glyphCount; ++glyph) programCids.push_back(CidOf(glyph));
  const std::vector<std::uint8_t>& program = cut ? *cut : cff;
  stream.Data().assign(reinterpret_cast<const char*>(program.data()), program.size());
  // /CIDFontType0C marks the stream as bare CFF data.
  stream.Dictionary().SetAt("/Subtype", "/CIDFontType0C");
  WriteCompressed(fontFileNumber, stream);
}

// ---- Standard faces ----

CPDF_CIDEmbedStandardFont::CPDF_CIDEmbedStandardFont(CPDF_CIDEmbedFont& font, CPDF_DocWriter* docWriter,
                                                     TTSubsetter& subsetter)
    : CPDF_CIDEmbedSubFont(font, docWriter), objectNumber(TakeObjectNumber(docWriter)), tt(&subsetter) {}

// Characters that the standard face can show take single-byte codes in one named font, cached in
// standardEntries by character alone. Others go to an inner TrueType sub-font made on first need,
// whose codes are two bytes.
std::uint32_t CPDF_CIDEmbedStandardFont::GetCID(char32_t unicode, std::uint32_t glyph, std::uint32_t& byteCount,
                                                std::int32_t& width) {
  byteCount = 1;
  if (const auto found = standardEntries.find(unicode); found != standardEntries.end()) {
    width = found->second.width;
    currentNumber = found->second.objectNumber;
    return found->second.code;
  }
  if (static_cast<std::int32_t>(glyph) < 0) return kNoGlyph;
  width = WidthOf(glyph);
  // Character 0 always goes to the inner font.
  if (unicode != 0) {
    BYTE winAnsi = 0;
    const bool ascii = unicode < 128;
    // ASCII keeps its own value as code, so "A" gives 65; other BMP characters use the WinAnsi
    // code the conversion gives, if any.
    if (ascii || (unicode <= 0xFFFF && UnicodeToWinAnsiCode(static_cast<WCHAR>(unicode), winAnsi))) {
      const std::uint32_t code = ascii ? unicode : winAnsi;
      currentNumber = objectNumber;
      used = 1;
      standardEntries[unicode] = {code, width, objectNumber};
      return code;
    }
  }
  // The inner font shares owner, writer and TrueType subsetter, and takes its own three object
  // numbers when made.
  if (!inner) inner = std::make_unique<CPDF_CIDEmbedTTFont>(*owner, writer, *tt);
  currentNumber = inner->GetObjectNumber(false);
  return inner->GetCID(unicode, glyph, byteCount, width);
}

// currentNumber follows the last GetCID, so the number belongs to the font of that code.
std::uint32_t CPDF_CIDEmbedStandardFont::GetObjectNumber(bool) { return currentNumber; }

// The named font gets no widths, descriptor or program; the inner sub-font writes its own objects.
void CPDF_CIDEmbedStandardFont::WriteFontDict() {
  if (used) {
    CPDF_Dictionary font;
    font.SetAt("/Type", "/Font");
    font.SetAt("/Subtype", "/Type1");
    std::string name = "/";
    name += StandardFaceBaseName(owner->faceName.c_str());
    font.SetAt("/BaseFont", EscapePdfName(name));
    font.SetAt("/Encoding", "/WinAnsiEncoding");
    WriteFontObject(*owner, objectNumber, font);
  }
  if (inner) inner->WriteFontDict();
}
