/*
 * Chooses font files for runs through fontconfig: a primary face for each combination of family,
 * bold and italic, and faces for characters that the primary face lacks. FontChoice forwards to
 * Impl, whose For builds and caches an Entry per key on first use. Fallbacks reuses that entry's
 * pattern and candidate list to cover a set of characters, and caches the answer per set. Faces
 * are interned in one std::set, so the pointers and references handed out stay valid as long as
 * the FontChoice lives. A family that fontconfig cannot really match is replaced by a DejaVu
 * family of the same kind.
 */
#include "font_choice.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace kq::wordproc {

namespace {

// Both strings pass through FoldAscii before the search, so a family's capitalisation does not
// stop the lowercase needles below from matching.
bool Contains(const WString& text, std::u16string_view part) {
  WString folded;
  for (WCHAR c : text) folded += FoldAscii(c);
  WString wanted;
  for (WCHAR c : part) wanted += FoldAscii(c);
  return folded.find(wanted) != WString::npos;
}

// The stand-in family for one that is not installed, by its kind.
const char* StandInFamily(const WString& family) {
  // Mono is tested first, so a family naming both mono and serif gets DejaVu Sans Mono; "Times New
  // Roman" gets DejaVu Serif. A name containing both "sans" and "serif" is not serif and gets
  // DejaVu Sans.
  const bool mono = Contains(family, u"courier") || Contains(family, u"mono") || Contains(family, u"consolas");
  const bool serif = Contains(family, u"times") || (Contains(family, u"serif") && !Contains(family, u"sans")) ||
                     Contains(family, u"cambria") || Contains(family, u"georgia") ||
                     Contains(family, u"garamond") || Contains(family, u"book");
  return mono ? "DejaVu Sans Mono" : serif ? "DejaVu Serif" : "DejaVu Sans";
}

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;

// FcConfigSubstitute and then FcDefaultSubstitute fill in the pattern as fontconfig expects before
// FcFontMatch or FcFontSort is called on it.
Pattern Request(FcConfig* config, const std::string& family, const RunFormat& format) {
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, format.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, format.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddInteger(pattern.get(), FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  return pattern;
}

FontFace FaceOf(const FcPattern* font) {
  FontFace face;
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) face.file = reinterpret_cast<const char*>(file);
  int index = 0;
  // The index is written only when fontconfig reports a positive one; otherwise it stays at
  // FontFace's default.
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index > 0) face.index = static_cast<unsigned>(index);
  return face;
}

// Checks every family name of the match, ignoring case. A false result means fontconfig
// substituted some other family for the requested one.
bool HasFamily(const FcPattern* font, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
  return false;
}

bool IsTrueType(const FcPattern* font) {
  FcChar8* format = nullptr;
  return FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
         FcStrCmp(format, reinterpret_cast<const FcChar8*>("TrueType")) == 0;
}

}  // namespace

struct FontChoice::Impl {
  using Key = std::tuple<WString, bool, bool>;
  struct Entry {
    const FontFace* primary = nullptr;
    Pattern pattern;  // what was asked, for the faces that stand in for missing characters
    FontSet candidates;  // sorted once, on the first missing character
    // By the characters a run's face lacks, in code point order: a face for each.
    std::map<std::u32string, std::vector<const FontFace*>> fallbacks;
  };
  FcConfig* config = FcInitLoadConfigAndFonts();
  std::map<Key, Entry> entries;
  std::set<FontFace> faces;  // each face once

  // std::set::insert returns the existing equal element if there is one, and set nodes never move,
  // so each face has a single stable address.
  const FontFace* Intern(FontFace face) { return &*faces.insert(std::move(face)).first; }

  // A face for each of the characters: one that has them all (the first TrueType one, else the first), else as
  // few as cover them, the one that has the most left first; the primary face for those no face has.
  std::vector<const FontFace*> Cover(Entry& entry, const std::u32string& chars) {
    // The sort is done lazily, on the first lookup for a new character set. With trimming off,
    // FcFontSort lists every font, closest first. Without a pattern, which happens when the config
    // failed to load, every character keeps the primary face.
    if (!entry.candidates && entry.pattern) {
      FcResult result = FcResultNoMatch;
      entry.candidates.reset(FcFontSort(config, entry.pattern.get(), FcFalse, nullptr, &result));
    }
    std::vector<const FontFace*> chosen(chars.size(), entry.primary);
    if (!entry.candidates) return chosen;
    const auto charsetOf = [](const FcPattern* font) {
      FcCharSet* charset = nullptr;
      return FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch ? charset : nullptr;
    };
    const FcPattern* whole = nullptr;
    // Fonts without a charset are skipped. The first TrueType font holding all the characters
    // wins; otherwise the first covering font in sort order is used.
    for (int i = 0; i < entry.candidates->nfont; ++i) {
      const FcPattern* font = entry.candidates->fonts[i];
      const FcCharSet* charset = charsetOf(font);
      if (!charset || !std::all_of(chars.begin(), chars.end(), [&](char32_t c) { return FcCharSetHasChar(charset, c); }))
        continue;
      if (!whole) whole = font;
      if (IsTrueType(font)) {
        whole = font;
        break;
      }
    }
    if (whole) return std::vector<const FontFace*>(chars.size(), Intern(FaceOf(whole)));
    std::vector<bool> left(chars.size(), true);
    // Greedy cover. Each round takes the font holding the most characters still left. A tie goes
    // to an earlier font unless a later one is TrueType and the earlier one is not. For example,
    // with {A,B,C}, where X holds A and B and Y holds C, X is taken, then Y, then no font scores
    // above zero and the loop returns.
    for (;;) {
      const FcPattern* best = nullptr;
      std::size_t bestCount = 0;
      bool bestTrueType = false;
      for (int i = 0; i < entry.candidates->nfont; ++i) {
        const FcPattern* font = entry.candidates->fonts[i];
        const FcCharSet* charset = charsetOf(font);
        if (!charset) continue;
        std::size_t count = 0;
        for (std::size_t k = 0; k < chars.size(); ++k) count += left[k] && FcCharSetHasChar(charset, chars[k]);
        const bool trueType = IsTrueType(font);
        if (count > bestCount || (count == bestCount && count > 0 && trueType && !bestTrueType)) {
          best = font;
          bestCount = count;
          bestTrueType = trueType;
        }
      }
      if (!best) return chosen;
      const FontFace* face = Intern(FaceOf(best));
      const FcCharSet* charset = charsetOf(best);
      for (std::size_t k = 0; k < chars.size(); ++k)
        if (left[k] && FcCharSetHasChar(charset, chars[k])) {
          chosen[k] = face;
          left[k] = false;
        }
    }
  }

  // Clearing the entries first destroys their patterns and font sets while the config they came
  // from still exists.
  ~Impl() {
    entries.clear();
    if (config) FcConfigDestroy(config);
  }

  // If no face in the match carries the requested family, the lookup is retried with the DejaVu
  // family of the same kind. The entry keeps that retried pattern, so its fallbacks are sorted
  // around it.
  Entry& For(const RunFormat& format) {
    const Key key{format.family, format.bold, format.italic};
    auto it = entries.find(key);
    if (it != entries.end()) return it->second;
    Entry entry;
    FontFace primary;
    std::string family = Utf8FromWide(format.family);
    FcResult result = FcResultNoMatch;
    if (config) {
      entry.pattern = Request(config, family, format);
      Pattern match(FcFontMatch(config, entry.pattern.get(), &result));
      if (!match || !HasFamily(match.get(), family)) {
        family = StandInFamily(format.family);
        entry.pattern = Request(config, family, format);
        match.reset(FcFontMatch(config, entry.pattern.get(), &result));
      }
      if (match) primary = FaceOf(match.get());
    }
    if (primary.file.empty()) primary.file = "DejaVuSans.ttf";  // looked up by the engine
    entry.primary = Intern(std::move(primary));
    return entries.emplace(key, std::move(entry)).first->second;
  }
};

FontChoice::FontChoice() : impl_(std::make_unique<Impl>()) {}
FontChoice::~FontChoice() = default;

const FontFace& FontChoice::Primary(const RunFormat& format) { return *impl_->For(format).primary; }

std::vector<const FontFace*> FontChoice::Fallbacks(const RunFormat& format, const std::u32string& missing) {
  // The result lines up with missing position by position. For U"BAB" the set is "AB", it is
  // covered once, and the result is [face of B, face of A, face of B].
  Impl::Entry& entry = impl_->For(format);
  // The faces depend on which characters are missing, not on their order or how often they come.
  std::u32string set = missing;
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  auto known = entry.fallbacks.find(set);
  if (known == entry.fallbacks.end()) known = entry.fallbacks.emplace(set, impl_->Cover(entry, set)).first;
  std::vector<const FontFace*> faces;
  faces.reserve(missing.size());
  for (char32_t c : missing)
    faces.push_back(known->second[static_cast<std::size_t>(std::lower_bound(set.begin(), set.end(), c) - set.begin())]);
  return faces;
}

}  // namespace kq::wordproc
