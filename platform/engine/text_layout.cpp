#include "text_layout.h"

#include <fribidi.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace kq::engine {

namespace {

template <class T, void (*Destroy)(T*)>
struct Deleter {
  void operator()(T* p) const { Destroy(p); }
};
using Blob = std::unique_ptr<hb_blob_t, Deleter<hb_blob_t, hb_blob_destroy>>;
using Face = std::unique_ptr<hb_face_t, Deleter<hb_face_t, hb_face_destroy>>;
using Font = std::unique_ptr<hb_font_t, Deleter<hb_font_t, hb_font_destroy>>;
using Buffer = std::unique_ptr<hb_buffer_t, Deleter<hb_buffer_t, hb_buffer_destroy>>;

// Lines kept per font, counted in UTF-16 units, and words known to be plain: a long document's come and go.
constexpr std::size_t kMostCachedUnits = 1 << 15;
constexpr std::size_t kMostWords = 1 << 14;

// The platform's plain text out sets no kerning and no optional ligatures; every script is treated alike.
const std::array<hb_feature_t, 3> kFeatures = {
    hb_feature_t{HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    hb_feature_t{HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    hb_feature_t{HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
};

std::u32string CodePoints(WStringView text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    out += c;
  }
  return out;
}

struct Run {
  std::size_t start = 0, length = 0;
  FriBidiLevel level = 0;
};

// The runs of one embedding level in visual order; nothing when the bidirectional algorithm fails.
std::optional<std::vector<Run>> VisualRuns(const std::u32string& chars) {
  const auto count = static_cast<FriBidiStrIndex>(chars.size());
  // Embedding levels by the bidirectional algorithm, the paragraph's direction from its first strong character.
  std::vector<FriBidiCharType> types(chars.size());
  std::vector<FriBidiBracketType> brackets(chars.size());
  std::vector<FriBidiLevel> levels(chars.size());
  const auto* input = reinterpret_cast<const FriBidiChar*>(chars.data());
  fribidi_get_bidi_types(input, count, types.data());
  fribidi_get_bracket_types(input, count, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), count, &direction, levels.data()) == 0)
    return std::nullopt;

  // Runs of one level, then reversed from the highest level down to the lowest odd one.
  std::vector<Run> runs;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (runs.empty() || runs.back().level != levels[i]) runs.push_back({i, 0, levels[i]});
    ++runs.back().length;
  }
  int highest = 0, lowestOdd = 255;
  for (const Run& run : runs) {
    highest = std::max<int>(highest, run.level);
    if (run.level % 2) lowestOdd = std::min<int>(lowestOdd, run.level);
  }
  for (int level = highest; level >= lowestOdd && level > 0; --level) {
    for (std::size_t i = 0; i < runs.size();) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < runs.size() && runs[end].level >= level) ++end;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(end));
      i = end;
    }
  }
  return runs;
}

// Whether the space's glyph is the character's own and in none of the lookups that shaping in `script` applies.
bool SpaceInNoLookup(const RealizedFont& realized, hb_face_t* face, hb_font_t* font, hb_script_t script) {
  hb_codepoint_t space = 0;
  if (!hb_font_get_nominal_glyph(font, U' ', &space) || space != realized.GlyphOf(U' ')) return false;
  hb_segment_properties_t properties = HB_SEGMENT_PROPERTIES_DEFAULT;
  properties.direction = HB_DIRECTION_LTR;
  properties.script = script;
  properties.language = hb_language_get_default();
  hb_shape_plan_t* plan = hb_shape_plan_create_cached(face, &properties, kFeatures.data(),
                                                      static_cast<unsigned>(kFeatures.size()), nullptr);
  hb_set_t* lookups = hb_set_create();
  hb_set_t* glyphs = hb_set_create();
  bool apart = true;
  for (const hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    hb_set_clear(lookups);
    hb_ot_shape_plan_collect_lookups(plan, table, lookups);
    for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; apart && hb_set_next(lookups, &lookup);) {
      hb_set_clear(glyphs);
      hb_ot_layout_lookup_collect_glyphs(face, table, lookup, glyphs, glyphs, glyphs, glyphs);
      apart = !hb_set_has(glyphs, space);
    }
  }
  hb_set_destroy(glyphs);
  hb_set_destroy(lookups);
  hb_shape_plan_destroy(plan);
  return apart;
}

// The script HarfBuzz takes a line for: that of its first character of a script of its own.
hb_script_t LineScript(const std::u32string& chars) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  for (const char32_t c : chars) {
    const hb_script_t script = hb_unicode_script(unicode, c);
    if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN) return script;
  }
  return HB_SCRIPT_INVALID;
}

// Whether the bidirectional algorithm leaves every character of the line at level 0: nothing that reads right to
// left, no Arabic digits and no explicit direction.
bool LeftToRightOnly(const std::u32string& chars) {
  std::vector<FriBidiCharType> types(chars.size());
  fribidi_get_bidi_types(reinterpret_cast<const FriBidiChar*>(chars.data()), static_cast<FriBidiStrIndex>(chars.size()),
                         types.data());
  for (const FriBidiCharType type : types) {
    if (FRIBIDI_IS_RTL(type) || FRIBIDI_IS_EXPLICIT(type) || FRIBIDI_IS_ISOLATE(type) || type == FRIBIDI_TYPE_AN) return false;
  }
  return true;
}

// Whether a shaped glyph is the character's own glyph, unmoved, at its advance.
bool PlainGlyph(const RealizedFont& font, hb_font_t* shaper, const hb_glyph_info_t& info,
                const hb_glyph_position_t& at, unsigned index, char32_t ch) {
  return info.cluster == index && info.codepoint == font.GlyphOf(ch) && at.x_offset == 0 && at.y_offset == 0 &&
         at.y_advance == 0 && at.x_advance == hb_font_get_glyph_h_advance(shaper, info.codepoint);
}

// Whether chars[start, end) shaped alone, left to right in `script`, is plain.
bool Plain(const RealizedFont& font, hb_font_t* shaper, const std::u32string& chars, std::size_t start,
           std::size_t end, hb_script_t script) {
  Buffer buffer(hb_buffer_create());
  hb_buffer_add_utf32(buffer.get(), reinterpret_cast<const std::uint32_t*>(chars.data() + start),
                      static_cast<int>(end - start), 0, static_cast<int>(end - start));
  hb_buffer_set_script(buffer.get(), script);
  hb_buffer_guess_segment_properties(buffer.get());
  hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
  hb_shape(shaper, buffer.get(), kFeatures.data(), static_cast<unsigned>(kFeatures.size()));
  unsigned glyphs = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &glyphs);
  const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer.get(), &glyphs);
  if (glyphs != end - start) return false;
  for (unsigned g = 0; g < glyphs; ++g)
    if (!PlainGlyph(font, shaper, info[g], position[g], g, chars[start + g])) return false;
  return true;
}

}  // namespace

struct TextShaper::Faces {
  Blob blob;
  Face face;
  Font font;
  double pixelsPerUnit = 0;
  // By script: whether the space's glyph is the character's own and in none of the lookups shaping applies, so
  // that no substitution or placement reaches across a space and a line lays out as its words do, each alone.
  std::unordered_map<hb_script_t, bool> spaceApart;
};

TextShaper::TextShaper(const RealizedFont& font) : font_(font) {
  FONTOBJ* object = const_cast<RealizedFont&>(font).Object();
  // An "@" face sets its vertical lines glyph by glyph, its vertical forms coming from its glyph set.
  if (object->flFontType & FO_VERT_FACE) return;
  ULONG size = 0;
  const void* data = FONTOBJ_pvTrueTypeFontFile(object, &size);
  if (!data || size == 0) return;
  auto faces = std::make_unique<Faces>();
  // The font's file stays mapped while the font lives.
  faces->blob.reset(hb_blob_create(static_cast<const char*>(data), size, HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  faces->face.reset(hb_face_create(faces->blob.get(), font.MappedFaceIndex()));
  const unsigned unitsPerEm = hb_face_get_upem(faces->face.get());
  if (hb_face_get_glyph_count(faces->face.get()) == 0 || unitsPerEm == 0) return;
  faces->font.reset(hb_font_create(faces->face.get()));
  hb_font_set_scale(faces->font.get(), static_cast<int>(unitsPerEm), static_cast<int>(unitsPerEm));
  faces->pixelsPerUnit = font.EmPixels() / unitsPerEm;
  faces_ = std::move(faces);
}

TextShaper::~TextShaper() = default;

std::shared_ptr<const LaidOutText> TextShaper::LayOut(WStringView text) {
  if (!faces_ || text.empty()) return nullptr;
  WString key(text);
  if (const auto found = laidOut_.find(key); found != laidOut_.end()) return found->second;
  std::shared_ptr<const LaidOutText> result;
  if (!WordsArePlain(text))
    if (auto shaped = Shape(text)) result = std::make_shared<const LaidOutText>(std::move(*shaped));
  if (cachedUnits_ + text.size() > kMostCachedUnits) {
    laidOut_.clear();
    cachedUnits_ = 0;
  }
  cachedUnits_ += text.size();
  laidOut_.emplace(std::move(key), result);
  return result;
}

bool TextShaper::WordsArePlain(WStringView text) {
  const std::u32string chars = CodePoints(text);
  if (!LeftToRightOnly(chars)) return false;
  const hb_script_t script = LineScript(chars);
  auto apart = faces_->spaceApart.find(script);
  if (apart == faces_->spaceApart.end())
    apart = faces_->spaceApart
                .emplace(script, SpaceInNoLookup(font_, faces_->face.get(), faces_->font.get(), script))
                .first;
  if (!apart->second) return false;
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  std::size_t start = 0;
  while (start < chars.size()) {
    std::size_t end = chars.find(U' ', start);
    if (end == std::u32string::npos) end = chars.size();
    if (end > start) {
      // A mark after a space could reach back to it.
      const hb_unicode_general_category_t first = hb_unicode_general_category(unicode, chars[start]);
      if (first == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
          first == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK || first == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK)
        return false;
      std::u32string word = chars.substr(start, end - start);
      word += static_cast<char32_t>(script);  // the key holds the script the word is shaped in
      auto found = plainWords_.find(word);
      if (found == plainWords_.end()) {
        if (plainWords_.size() >= kMostWords) plainWords_.clear();
        found = plainWords_.emplace(std::move(word), Plain(font_, faces_->font.get(), chars, start, end, script)).first;
      }
      if (!found->second) return false;
    }
    start = end + 1;
  }
  // The spaces are plain too: no lookup has their glyph.
  return true;
}

std::optional<LaidOutText> TextShaper::Shape(WStringView text) const {
  const std::u32string chars = CodePoints(text);
  const auto runs = VisualRuns(chars);
  if (!runs) return std::nullopt;
  hb_font_t* shaper = faces_->font.get();
  const double scale = faces_->pixelsPerUnit;

  LaidOutText out;
  // Whether the layout is each character's own glyph at its advance, one after the other, left to right.
  bool plain = runs->size() == 1 && runs->front().level % 2 == 0;
  Buffer buffer(hb_buffer_create());
  for (const Run& run : *runs) {
    hb_buffer_clear_contents(buffer.get());
    // The whole line is the context, so letters join across the run's ends as they do in the text.
    hb_buffer_add_utf32(buffer.get(), reinterpret_cast<const std::uint32_t*>(chars.data()),
                        static_cast<int>(chars.size()), static_cast<unsigned>(run.start),
                        static_cast<int>(run.length));
    hb_buffer_guess_segment_properties(buffer.get());
    hb_buffer_set_direction(buffer.get(), run.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(shaper, buffer.get(), kFeatures.data(), static_cast<unsigned>(kFeatures.size()));
    unsigned glyphs = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &glyphs);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer.get(), &glyphs);
    plain = plain && glyphs == chars.size();
    // The glyphs go in visual order, as the platform's script processor hands them.
    for (unsigned g = 0; g < glyphs; ++g) {
      const hb_codepoint_t glyph = info[g].codepoint;
      const hb_glyph_position_t& at = position[g];
      plain = plain && PlainGlyph(font_, shaper, info[g], at, g, chars[g]);
      // Glyph handles of the platform are 16-bit.
      out.glyphs += static_cast<char16_t>(glyph <= 0xFFFF ? glyph : 0);
      out.advances.push_back(at.x_advance * scale);
      out.offsets.push_back({at.x_offset * scale, at.y_offset * scale});
    }
  }
  if (plain) return std::nullopt;
  return out;
}

}  // namespace kq::engine
