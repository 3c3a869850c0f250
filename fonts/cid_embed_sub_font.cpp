// The common part of the embedded fonts' sub-fonts: CIDs and widths of the glyphs used, the Type0 fonts, the CID
// font with its /W widths and the ToUnicode map.
#include <string>

#include "font_resources.h"
#include "glyph_text.h"
#include "fonts/cid_embed_sub_fonts.h"
#include "pdf/doc_writer.h"
#include "pdf/encoders.h"
#include "pdf/tokens.h"
#include "to_unicode.h"

namespace {

// True only for the five East Asian charsets; NoteCharset uses this to switch the /W array of the
// whole sub-font to its range form.
bool IsCjkCharset(BYTE charset) {
  return charset == SHIFTJIS_CHARSET || charset == HANGUL_CHARSET || charset == JOHAB_CHARSET ||
         charset == GB2312_CHARSET || charset == CHINESEBIG5_CHARSET;
}

// Formats CIDs and object numbers through the signed formatter; values up to INT32_MAX come out
// unchanged.
std::string Number(std::uint32_t value) { return IntToString(static_cast<std::int32_t>(value)); }

}  // namespace

// Builds /W from entries in stored order. Without cjk, consecutive CIDs share one "c[w w ...]"
// group: CIDs 0,1,2,5 with widths 500,600,600,300 give "[0[500 600 600 ] 5[300 ]]". With cjk, each
// run of consecutive CIDs with one width becomes "first last w", giving "[0 0 500 1 2 600 5 5 300
// ]".
std::string CIDWidthsToken(const std::vector<CIDEntry>& entries, bool cjk) {
  std::string out = "[";
  // No entries give "[]".
  if (entries.empty()) return out + "]";
  if (!cjk) {
    out += Number(entries[0].cid);
    out += '[';
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // A break in CID order closes the group and opens a new one with its own start CID; entries
      // out of order only make more groups.
      if (i > 0 && entries[i].cid != entries[i - 1].cid + 1) {
        out += "] ";
        out += Number(entries[i].cid);
        out += '[';
      }
      out += IntToString(entries[i].width);
      out += ' ';
    }
    return out + "]]";
  }
  for (std::size_t first = 0; first < entries.size();) {
    std::size_t last = first;
    // The run grows only while the next entry keeps the first width and also continues the CID
    // sequence.
    while (last + 1 < entries.size() && entries[last + 1].width == entries[first].width &&
           entries[last + 1].cid == entries[last].cid + 1)
      ++last;
    out += Number(entries[first].cid);
    out += ' ';
    out += Number(entries[last].cid);
    out += ' ';
    out += IntToString(entries[first].width);
    out += ' ';
    first = last + 1;
  }
  return out + "]";
}

// One bit per CID, most significant bit first in each byte: CID 0 sets 0x80 of byte 0, CID 10 sets
// 0x20 of byte 1. The string grows to the byte of the highest CID, a duplicate sets its bit again,
// and an empty list gives an empty string.
std::string CIDSetBits(const std::vector<std::uint32_t>& cids) {
  std::string bits;
  for (const std::uint32_t cid : cids) {
    if (cid / 8 >= bits.size()) bits.resize(cid / 8 + 1, '\0');
    bits[cid / 8] = static_cast<char>(bits[cid / 8] | (0x80 >> (cid % 8)));
  }
  return bits;
}

// The horizontal, vertical and font-file numbers are taken at construction, so GetObjectNumber can
// hand them out before anything is written; without a writer all three are 0.
CPDF_CIDEmbedSubFont::CPDF_CIDEmbedSubFont(CPDF_CIDEmbedFont& font, CPDF_DocWriter* docWriter)
    : owner(&font),
      writer(docWriter),
      horizontalNumber(TakeObjectNumber(docWriter)),
      verticalNumber(TakeObjectNumber(docWriter)),
      fontFileNumber(TakeObjectNumber(docWriter)) {
  // Entry 0 is CID 0 for glyph 0 with no character; a cache slot with index 0 therefore counts as
  // empty, and real entries start at index 1.
  entries.push_back({0, 0, 0, WidthOf(0)});
}

// The owner's width for the glyph, 0 when it reports none.
std::int32_t CPDF_CIDEmbedSubFont::WidthOf(std::uint32_t glyph) const { return owner->GlyphWidth(glyph).value_or(0); }

void CPDF_CIDEmbedSubFont::NoteCharset() {
  // Only ever sets the flag, so one CJK charset current while any glyph is added puts the whole /W
  // array in range form.
  if (IsCjkCharset(owner->currentCharset)) cjk = 1;
}

// Looks up the pair in a small direct-mapped cache, then in characterMap, and only then adds the
// glyph to the subset; every path gives a two-byte code and sets the entry's width.
std::uint32_t CPDF_CIDEmbedSubFont::GetCID(char32_t unicode, std::uint32_t glyph, std::uint32_t& byteCount,
                                           std::int32_t& width) {
  byteCount = 2;
  // Fibonacci hashing: glyph numbers often run parallel to the characters, so both are spread before they meet.
  const std::uint32_t hash = static_cast<std::uint32_t>(unicode) * 2654435761u ^ glyph * 2246822519u;
  // The top eight bits of the mixed hash choose the slot; a collision just overwrites the slot and
  // costs one map lookup later.
  RecentCharacter& recent = recentCharacters[(hash >> 24) % recentCharacters.size()];
  if (recent.index != 0 && recent.unicode == unicode && recent.glyph == glyph) {
    const CIDEntry& entry = entries[recent.index];
    width = entry.width;
    return SwapCodeBytes(entry.cid);
  }
  if (const auto found = characterMap.find({unicode, glyph}); found != characterMap.end()) {
    // Refreshes the slot so repeats of this pair skip the map.
    recent = {unicode, glyph, found->second};
    const CIDEntry& entry = entries[found->second];
    width = entry.width;
    return SwapCodeBytes(entry.cid);
  }
  if (static_cast<std::int32_t>(glyph) < 0) return kNoGlyph;
  NoteCharset();
  width = WidthOf(glyph);
  // The variant's AddGlyph gives the CID in the subset; 0 records nothing, so the glyph is tried
  // again on its next use.
  const std::uint16_t id = AddGlyph(glyph);
  if (id == 0) return 0;
  entries.push_back({glyph, id, unicode, width});
  // The pair maps to the entry's index, which stays valid because this code only appends to
  // entries.
  characterMap[{unicode, glyph}] = entries.size() - 1;
  return SwapCodeBytes(id);
}

// Marks the direction used so that WriteFontDict writes only the Type0 fonts content refers to.
std::uint32_t CPDF_CIDEmbedSubFont::GetObjectNumber(bool vertical) {
  if (vertical) {
    verticalUsed = 1;
    return verticalNumber;
  }
  horizontalUsed = 1;
  return horizontalNumber;
}

void CPDF_CIDEmbedSubFont::WriteFontDict() {
  // Descriptor, ToUnicode and CID font numbers are taken only now, when the font is written.
  const std::uint32_t descriptor = TakeObjectNumber(writer);
  const std::uint32_t toUnicode = TakeObjectNumber(writer);
  const std::uint32_t cidFont = TakeObjectNumber(writer);
  // PDF/A wants a subset to say which CIDs it holds.
  const bool declareCids = writer && writer->pdfA1b && IsSubset();
  const std::uint32_t cidSet = declareCids ? TakeObjectNumber(writer) : 0;
  if (cidSet) {
    // A font file number of 0 gives a descriptor that names no program kind.
    const std::uint32_t program = GetFontFileNumber();
    owner->WriteDescriptorFor(descriptor, 0, program ? GetFontFileKind() : kFontFileNone, program, "/CIDSet",
                              Number(cidSet) + " 0 R");
  } else {
    owner->WriteFontDescriptor(descriptor, 0);
  }

  const std::string name = SubsetFontName(*owner);
  // Both Type0 fonts share one descendant CID font and one ToUnicode stream; they differ only in
  // encoding.
  const auto writeType0 = [&](std::uint32_t number, const char* encoding) {
    CPDF_Dictionary type0;
    type0.SetAt("/Type", "/Font");
    type0.SetAt("/BaseFont", name);
    type0.SetAt("/Subtype", "/Type0");
    std::string descendants = "[";
    descendants += Number(cidFont);
    descendants += " 0 R]";
    type0.SetAt("/DescendantFonts", descendants);
    type0.SetAt("/Encoding", encoding);
    type0.SetAtReference("/ToUnicode", toUnicode);
    WriteFontObject(*owner, number, type0);
  };
  if (horizontalUsed) writeType0(horizontalNumber, "/Identity-H");
  if (verticalUsed) writeType0(verticalNumber, "/Identity-V");

  CPDF_Dictionary cid;
  cid.SetAt("/CIDSystemInfo", "<</Registry (Adobe) /Ordering (Identity) /Supplement 0>>");
  cid.SetAt("/Type", "/Font");
  cid.SetAt("/Subtype", subtype);
  cid.SetAt("/BaseFont", name);
  cid.SetAtReference("/FontDescriptor", descriptor);
  cid.SetAt("/CIDToGIDMap", "/Identity");
  // /W covers every entry added so far, entry 0 included.
  cid.SetAt("/W", CIDWidthsToken(entries, cjk != 0));
  WriteFontObject(*owner, cidFont, cid);

  WriteToUnicode(toUnicode);
  WriteFontFile();
  if (cidSet) {
    // Counted once the program is cut: the cut adds the parts of composite glyphs.
    CPDF_Stream cids;
    cids.Data() = CIDSetBits(ProgramCids());
    WriteCompressed(cidSet, cids);
  }
}

// Fills entries from index 1 that have neither a character nor text from the owner's glyph texts:
// a one-character text becomes the entry's unicode, any other length its text.
void CPDF_CIDEmbedSubFont::FillGlyphText(std::vector<CIDEntry>& list) {
  for (std::size_t i = 1; i < list.size(); ++i) {
    CIDEntry& entry = list[i];
    if (entry.unicode != 0 || !entry.text.empty()) continue;
    const std::u32string& text = owner->GlyphTexts().Of(entry.glyph);
    if (text.size() == 1)
      entry.unicode = text[0];
    else
      entry.text = text;
  }
}

void CPDF_CIDEmbedSubFont::WriteToUnicode(std::uint32_t number) {
  // Entries get their fallback texts before the CMap is built from them.
  FillGlyphText(entries);
  CPDF_Stream stream;
  stream.Data() = BuildToUnicodeCMap(entries);
  WriteCompressed(number, stream);
}

void CPDF_CIDEmbedSubFont::WriteCompressed(std::uint32_t number, CPDF_Stream& stream) {
  // Without compression the stream still says what it holds.
  if (auto packed = FlateEncode(stream.Data().data(), stream.Data().size())) {
    stream.Data() = std::move(*packed);
    stream.Dictionary().SetAt("/Filter", "/FlateDecode");
  }
  WriteFontObject(*owner, number, stream);
}
