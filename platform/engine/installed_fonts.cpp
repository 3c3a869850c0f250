// The fonts installed on the host, as fontconfig knows them: its files, and its families and styles by name.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "win/enginefont.h"

namespace kq {

namespace {

// One face fontconfig lists: its file, index, families and styles (each may have several names, a family's
// style standing at the same place as the family).
struct ListedFace {
  std::filesystem::path file;
  UINT index = 0;  // the face in a collection; the upper 16 bits name a variable font's instance
  std::vector<WString> families;
  std::vector<WString> styles;
  int weight = 0;
  int width = FC_WIDTH_NORMAL;
  int slant = 0;
};

std::vector<WString> Strings(FcPattern* pattern, const char* object) {
  std::vector<WString> values;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i)
    values.push_back(WideFromUtf8(reinterpret_cast<const char*>(value)));
  return values;
}

ListedFace Listed(FcPattern* font) {
  ListedFace face;
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) face.file = reinterpret_cast<const char*>(file);
  int index = 0;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index >= 0)
    face.index = static_cast<UINT>(index);
  FcPatternGetInteger(font, FC_WEIGHT, 0, &face.weight);
  FcPatternGetInteger(font, FC_WIDTH, 0, &face.width);
  FcPatternGetInteger(font, FC_SLANT, 0, &face.slant);
  face.families = Strings(font, FC_FAMILY);
  face.styles = Strings(font, FC_STYLE);
  return face;
}

// What fontconfig answers under one configuration: its faces, listed once, and the configuration for matching.
class FontList {
 public:
  // The configuration is let go once the faces are listed: its caches stay mapped while it lives, and most jobs
  // never ask it to match a family.
  FontList() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_WIDTH, FC_SLANT, nullptr);
    if (FcFontSet* set = all && objects ? FcFontList(config, all, objects) : nullptr) {
      for (int i = 0; i < set->nfont; ++i) {
        ListedFace face = Listed(set->fonts[i]);
        if (!face.file.empty()) faces_.push_back(std::move(face));
      }
      FcFontSetDestroy(set);
    }
    if (objects) FcObjectSetDestroy(objects);
    if (all) FcPatternDestroy(all);
    FcConfigDestroy(config);
    // A stable order: by file, then face.
    std::stable_sort(faces_.begin(), faces_.end(), [](const ListedFace& a, const ListedFace& b) {
      return a.file != b.file ? a.file < b.file : a.index < b.index;
    });
    for (const ListedFace& face : faces_)
      if (files_.empty() || files_.back() != face.file) files_.push_back(face.file);
  }
  ~FontList() {
    if (config_) FcConfigDestroy(config_);
  }
  FontList(const FontList&) = delete;
  FontList& operator=(const FontList&) = delete;

  const std::vector<ListedFace>& Faces() const { return faces_; }
  const std::vector<std::filesystem::path>& Files() const { return files_; }

  // The face fontconfig chooses for the pattern's family and style, as `fc-match` does; nothing when it can only
  // offer another family.
  std::optional<ListedFace> Match(WStringView family, WStringView style) const {
    std::call_once(configLoaded_, [this] { config_ = FcInitLoadConfigAndFonts(); });
    if (!config_) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    const std::string name = Utf8FromWide(family);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    if (style.empty()) {
      FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
      FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
      FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    } else {
      const std::string wanted = Utf8FromWide(style);
      FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(wanted.c_str()));
    }
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config_, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;
    ListedFace face = Listed(match);
    FcPatternDestroy(match);
    if (face.file.empty()) return std::nullopt;
    return face;
  }

 private:
  mutable std::once_flag configLoaded_;
  mutable FcConfig* config_ = nullptr;  // for matching, loaded when first asked
  std::vector<ListedFace> faces_;
  std::vector<std::filesystem::path> files_;
};

// The list of the configuration the environment names (FONTCONFIG_FILE, FONTCONFIG_PATH), read once per
// configuration: a program that points fontconfig elsewhere sees the fonts found there.
const FontList& Fonts() {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<const FontList>> lists;
  std::string key;
  for (const char* variable : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) {
    const char* value = std::getenv(variable);
    key += value ? value : "";
    key += '\n';
  }
  std::lock_guard lock(mutex);
  auto& list = lists[key];
  if (!list) list = std::make_unique<const FontList>();
  return *list;
}

bool Named(const std::vector<WString>& names, WStringView wanted) {
  return std::any_of(names.begin(), names.end(), [&](const WString& n) { return EqualsIgnoreAsciiCase(n, wanted); });
}

// Whether the face has the style under the family's name: its names pair up, so that "Noto Sans Black" in
// style "Regular" is not "Noto Sans" in style "Regular".
bool HasStyle(const ListedFace& face, WStringView family, WStringView style) {
  for (std::size_t i = 0; i < face.families.size() && i < face.styles.size(); ++i)
    if (EqualsIgnoreAsciiCase(face.families[i], family) && EqualsIgnoreAsciiCase(face.styles[i], style)) return true;
  return false;
}

// The style a family gives the face, for messages.
const WString* StyleUnder(const ListedFace& face, WStringView family) {
  for (std::size_t i = 0; i < face.families.size() && i < face.styles.size(); ++i)
    if (EqualsIgnoreAsciiCase(face.families[i], family)) return &face.styles[i];
  return nullptr;
}

}  // namespace

const std::vector<std::filesystem::path>& InstalledFontFiles() { return Fonts().Files(); }

std::optional<InstalledFont> FindInstalledFont(WStringView family, WStringView style) {
  const FontList& fonts = Fonts();
  if (style.empty() || EqualsIgnoreAsciiCase(style, u"Regular")) {
    // The family's regular face is the one fontconfig chooses at regular weight, normal width and roman slant.
    const auto match = fonts.Match(family, {});
    if (!match || !Named(match->families, family)) return std::nullopt;
    const WString* named = StyleUnder(*match, family);
    return InstalledFont{match->file, match->index, named ? *named : WString(u"Regular")};
  }
  // A named style is exactly that face: fontconfig's choice when it is one, else the first listed.
  if (const auto match = fonts.Match(family, style); match && HasStyle(*match, family, style))
    return InstalledFont{match->file, match->index, WString(style)};
  for (const ListedFace& face : fonts.Faces())
    if (HasStyle(face, family, style)) return InstalledFont{face.file, face.index, WString(style)};
  return std::nullopt;
}

std::vector<WString> InstalledStyles(WStringView family) {
  std::vector<WString> styles;
  for (const ListedFace& face : Fonts().Faces()) {
    const WString* style = StyleUnder(face, family);
    if (style && std::find(styles.begin(), styles.end(), *style) == styles.end()) styles.push_back(*style);
  }
  return styles;
}

}  // namespace kq
