// The base of the font objects: construction, metrics, the width rule, the glyph set copy and the descriptor of
// a named font. The font engine's part (LoadFace, GlyphWidth) is the font room's.
#include "pdf/font.h"

#include <algorithm>
#include <limits>
#include <cstring>

#include "pdf/doc_writer.h"
#include "pdf/object.h"
#include "pdf/text.h"
#include "pdf/tokens.h"

namespace {

// Bit values of the descriptor's /Flags entry as FillDescriptor writes them; SetMetrics always
// sets exactly one of Symbolic and Nonsymbolic and may add the others.
constexpr std::uint32_t kFlagFixedPitch = 1;
constexpr std::uint32_t kFlagSerif = 2;
constexpr std::uint32_t kFlagSymbolic = 4;
constexpr std::uint32_t kFlagScript = 8;
constexpr std::uint32_t kFlagNonsymbolic = 32;
constexpr std::uint32_t kFlagItalic = 64;

}  // namespace

CPDF_Font::CPDF_Font(CPDF_DocWriter* writer, kq::WString unique) : uniqueName(std::move(unique)), owner(writer) {}

CPDF_Font::~CPDF_Font() = default;

// Reads a zero-ended UTF-16 string that starts `offset` bytes into the metrics block, stopping at
// a zero unit or at the block's end (cjThis). An offset of zero or less, or one at or past the
// end, gives empty text. Each unit is copied with memcpy because the offset need not be aligned.
kq::WString IfiMetricsString(const IFIMETRICS& ifi, PTRDIFF offset) {
  kq::WString text;
  if (offset <= 0 || static_cast<ULONG>(offset) >= ifi.cjThis) return text;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&ifi);
  for (std::size_t at = static_cast<std::size_t>(offset); at + sizeof(WCHAR) <= ifi.cjThis; at += sizeof(WCHAR)) {
    WCHAR unit;
    std::memcpy(&unit, bytes + at, sizeof unit);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

void CPDF_Font::SetMetrics(const IFIMETRICS& ifi) {
  unitsPerEm = ifi.fwdUnitsPerEm;
  kq::WString name = IfiMetricsString(ifi, ifi.dpwszFaceName);
  // A leading "@" is dropped, so the face is named without it.
  if (!name.empty() && name.front() == u'@') name.erase(0, 1);
  faceName = WideToAnsiString(name);

  // The character set chooses Symbolic or Nonsymbolic. The low two bits of jWinPitchAndFamily give
  // the pitch and the high four bits the family. FF_MODERN also counts as fixed pitch.
  flags = ifi.jWinCharSet == SYMBOL_CHARSET ? kFlagSymbolic : kFlagNonsymbolic;
  if ((ifi.jWinPitchAndFamily & 3) == FIXED_PITCH) flags |= kFlagFixedPitch;
  switch (ifi.jWinPitchAndFamily & 0xF0) {
    case FF_ROMAN: flags |= kFlagSerif; break;
    case FF_MODERN: flags |= kFlagFixedPitch; break;
    case FF_SCRIPT: flags |= kFlagScript; break;
    default: break;
  }
  if (ifi.fsSelection & FM_SEL_ITALIC) flags |= kFlagItalic;

  italicAngle = ifi.lItalicAngle;
  ascent = GlyphUnitsToWidth(ifi.fwdTypoAscender);
  descent = GlyphUnitsToWidth(ifi.fwdTypoDescender);
  capHeight = GlyphUnitsToWidth(ifi.fwdCapHeight);
  // Weight scaled by 100/500: 400 gives 80 and 700 gives 140.
  stem = static_cast<std::int32_t>(static_cast<std::uint32_t>(ifi.usWinWeight) * 100u / 500u);
  // Kept as left, top, right, bottom; FillDescriptor reorders it to left, bottom, right, top.
  fontBox = {GlyphUnitsToWidth(ifi.rclFontBox.left), GlyphUnitsToWidth(ifi.rclFontBox.top),
             GlyphUnitsToWidth(ifi.rclFontBox.right), GlyphUnitsToWidth(ifi.rclFontBox.bottom)};
  embeddingRights = ifi.fsType;
}

// Scales font units to thousandths of an em, adding half an em unit before dividing. With 2048
// units per em, 1434 gives (1434000 + 1024) / 2048 = 700. A font with no units per em gives 0.
std::int32_t CPDF_Font::GlyphUnitsToWidth(std::int64_t advance) const {
  if (unitsPerEm <= 0) return 0;
  // Font units come as 16- or 32-bit values; the clamp only keeps a damaged record from overflowing.
  constexpr std::int64_t kLimit = std::int64_t{1} << 40;
  advance = std::clamp(advance, -kLimit, kLimit);
  const std::int64_t width = (advance * 1000 + unitsPerEm / 2) / unitsPerEm;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(width, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Flattens the glyph set into runs plus one shared handle list; each run records where its handles
// start. Both members are cleared first, so a block that fails any check leaves the font with no
// glyph set rather than a partial one.
void CPDF_Font::CopyGlyphSet(const FD_GLYPHSET* set) {
  glyphRuns.clear();
  glyphHandles.clear();
  if (!set) return;
  constexpr std::size_t kHeader = offsetof(FD_GLYPHSET, awcrun);
  const std::size_t size = set->cjThis;
  if (size < kHeader || set->cRuns > (size - kHeader) / sizeof(WCRUN)) return;

  // Handle lists lie inside the same block; each is checked against the block's size before it is copied.
  const auto* bytes = reinterpret_cast<const unsigned char*>(set);
  const auto base = reinterpret_cast<std::uintptr_t>(set);
  std::vector<GlyphRun> runs;
  std::vector<HGLYPH> handles;
  runs.reserve(set->cRuns);
  for (ULONG r = 0; r < set->cRuns; ++r) {
    WCRUN run;
    std::memcpy(&run, bytes + kHeader + r * sizeof(WCRUN), sizeof run);
    // A run must end within 16-bit characters: wcLow 0xFFF0 with 0x20 glyphs reaches 0x10010 and
    // rejects the whole set.
    if (std::uint32_t{run.wcLow} + run.cGlyphs > 0x10000) return;
    GlyphRun copy{run.wcLow, run.cGlyphs, run.phg != nullptr, handles.size()};
    if (run.phg) {
      const auto at = reinterpret_cast<std::uintptr_t>(run.phg);
      // The handle list must start inside the block and leave room for cGlyphs handles. Dividing
      // the remaining bytes avoids overflowing a multiplication.
      if (at < base || at - base > size || (size - (at - base)) / sizeof(HGLYPH) < run.cGlyphs) return;
      const std::size_t first = handles.size();
      handles.resize(first + run.cGlyphs);
      if (run.cGlyphs) std::memcpy(handles.data() + first, bytes + (at - base), run.cGlyphs * sizeof(HGLYPH));
    }
    runs.push_back(copy);
  }
  glyphRuns = std::move(runs);
  glyphHandles = std::move(handles);
}

// The first run covering the character wins. A run without handles maps the character to the glyph
// of the same value. A character no run covers gives nullopt.
std::optional<HGLYPH> CPDF_Font::GlyphHandleOf(WCHAR ch) const {
  for (const GlyphRun& run : glyphRuns) {
    if (ch < run.wcLow || ch - run.wcLow >= run.count) continue;
    return run.hasHandles ? glyphHandles[run.firstHandle + (ch - run.wcLow)] : HGLYPH{ch};
  }
  return std::nullopt;
}

bool IsCompatibilityCharacter(char32_t ch) {
  return (ch >= 0x2E80 && ch <= 0x2FDF) ||    // CJK radicals supplement, Kangxi radicals
         (ch >= 0xF900 && ch <= 0xFAFF) ||    // CJK compatibility ideographs
         (ch >= 0xFB00 && ch <= 0xFDFF) ||    // alphabetic and Arabic presentation forms
         (ch >= 0xFE10 && ch <= 0xFE1F) ||    // vertical forms
         (ch >= 0xFE30 && ch <= 0xFE4F) ||    // CJK compatibility forms
         (ch >= 0xFE70 && ch <= 0xFEFF) ||    // Arabic presentation forms B
         (ch >= 0x2F800 && ch <= 0x2FA1F);    // CJK compatibility ideographs supplement
}

bool IsLastResortCharacter(char32_t ch) {
  // Compatibility forms, private use (E000–F8FF) and FFF0–FFFF are used only when nothing better
  // maps to the glyph.
  return IsCompatibilityCharacter(ch) || (ch >= 0xE000 && ch <= 0xF8FF) || (ch >= 0xFFF0 && ch <= 0xFFFF);
}

// Searches every run and returns the first character found that is not a last resort. Otherwise it
// returns the first last-resort match, and 0 when none matches. A match at character 0 counts as
// none.
WCHAR CPDF_Font::GlyphToUnicode(HGLYPH glyph) const {
  WCHAR compatibility = 0;
  for (const GlyphRun& run : glyphRuns) {
    WCHAR found = 0;
    if (run.hasHandles) {
      for (USHORT i = 0; i < run.count && !found; ++i)
        if (glyphHandles[run.firstHandle + i] == glyph) found = static_cast<WCHAR>(run.wcLow + i);
    } else if (glyph >= run.wcLow && glyph - run.wcLow < run.count) {
      found = static_cast<WCHAR>(glyph);
    }
    if (!found) continue;
    if (!IsLastResortCharacter(found)) return found;
    if (!compatibility) compatibility = found;
  }
  return compatibility;
}

// The face name becomes a PDF name with its delimiters and spaces escaped, so "Arial Bold" is
// written as /Arial#20Bold.
void CPDF_Font::WriteFontDescriptor(std::uint32_t number, std::int32_t missingWidth) {
  std::string name = "/";
  name += faceName;
  WriteDescriptor(number, missingWidth, EscapePdfName(name));
}

void CPDF_Font::WriteDescriptor(std::uint32_t number, std::int32_t missingWidth, const std::string& fontName,
                                const char* programKey, std::uint32_t program) {
  // A font without a writer writes nothing.
  if (!owner) return;
  CPDF_Dictionary descriptor;
  FillDescriptor(descriptor, missingWidth, fontName, programKey, program);
  owner->WriteIndirectObject(static_cast<std::int32_t>(number), descriptor);
}

void CPDF_Font::FillDescriptor(CPDF_Dictionary& descriptor, std::int32_t missingWidth, const std::string& fontName,
                               const char* programKey, std::uint32_t program) const {
  descriptor.SetAt("/Type", "/FontDescriptor");
  descriptor.SetAt("/FontName", fontName);
  std::string box = "[";
  for (const std::int32_t value : {fontBox[0], fontBox[3], fontBox[2], fontBox[1]}) {  // left, bottom, right, top
    if (box.size() > 1) box += ' ';
    box += IntToString(value);
  }
  box += ']';
  descriptor.SetAt("/FontBBox", box);
  descriptor.SetAtNumber("/Flags", flags);
  // The engine gives -120 for -12 degrees.
  descriptor.SetAtNumber("/ItalicAngle", italicAngle / 10.0);  // the engine gives tenths of a degree
  descriptor.SetAtNumber("/Ascent", ascent);
  descriptor.SetAtNumber("/Descent", descent);
  descriptor.SetAtNumber("/CapHeight", capHeight);
  descriptor.SetAtNumber("/StemV", stem);
  // A missing width of 0 is left out, the same as the PDF default.
  if (missingWidth != 0) descriptor.SetAtNumber("/MissingWidth", missingWidth);
  // The font program is referenced only when both its key and its object number are given.
  if (programKey && program) descriptor.SetAtReference(programKey, program);
}
