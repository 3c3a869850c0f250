/*
 * Builds, from a font file in memory, a map from characters to the glyphs HarfBuzz substitutes for
 * them in vertical text. The GSUB lookups of the 'vert' and 'vrt2' features give the set of glyphs
 * they can replace. Each mapped character above U+00FF and up to U+FFFF whose nominal glyph is in
 * that set is then shaped alone, top to bottom. A result of one different glyph is recorded. Every
 * HarfBuzz object is created and destroyed within the call, so the file only needs to stay valid
 * until it returns.
 */
#include "vertical_forms.h"

#include <hb-ot.h>
#include <hb.h>

namespace kq::engine {

std::unordered_map<WCHAR, HGLYPH> VerticalForms(const BYTE* file, ULONG size, UINT faceIndex) {
  std::unordered_map<WCHAR, HGLYPH> forms;
  if (!file || size == 0) return forms;
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(file), size, HB_MEMORY_MODE_READONLY, nullptr,
                                   nullptr);
  hb_face_t* face = hb_face_create(blob, faceIndex);
  hb_font_t* font = hb_font_create(face);
  hb_set_t* lookups = hb_set_create();
  hb_set_t* substituted = hb_set_create();
  hb_set_t* characters = hb_set_create();
  hb_buffer_t* buffer = hb_buffer_create();
  // The glyphs that the features' lookups (of every script and language) replace: only their characters can
  // change in a vertical line, so only those are shaped.
  const hb_tag_t features[] = {HB_TAG('v', 'e', 'r', 't'), HB_TAG('v', 'r', 't', '2'), HB_TAG_NONE};
  hb_ot_layout_collect_lookups(face, HB_OT_TAG_GSUB, nullptr, nullptr, features, lookups);
  for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; hb_set_next(lookups, &lookup);)
    hb_ot_layout_lookup_collect_glyphs(face, HB_OT_TAG_GSUB, lookup, nullptr, substituted, nullptr, nullptr);
  // With no replaceable glyphs the character set stays empty and the loop below does nothing.
  if (!hb_set_is_empty(substituted)) hb_face_collect_unicodes(face, characters);
  // Starting from 0xFF, hb_set_next yields characters from U+0100 on, and the loop stops at the
  // first one past U+FFFF.
  for (hb_codepoint_t ch = 0xFF; hb_set_next(characters, &ch) && ch <= 0xFFFF;) {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(font, ch, &glyph) || !hb_set_has(substituted, glyph)) continue;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_codepoints(buffer, &ch, 1, 0, 1);
    hb_buffer_guess_segment_properties(buffer);
    // The direction is set after guessing, so top to bottom overrides whatever was guessed from
    // the character.
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    // Only a one-for-one replacement by a 16-bit glyph counts; a character shaped into several
    // glyphs or into its own glyph is left out.
    if (count == 1 && info[0].codepoint != glyph && info[0].codepoint <= 0xFFFF)
      forms.emplace(static_cast<WCHAR>(ch), info[0].codepoint);
  }
  hb_buffer_destroy(buffer);
  hb_set_destroy(characters);
  hb_set_destroy(substituted);
  hb_set_destroy(lookups);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return forms;
}

}  // namespace kq::engine
