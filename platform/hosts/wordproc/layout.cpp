/*
 * Lays out a document's paragraphs into pages of lines for measuring and drawing. FontCache wraps
 * a FontChoice: it picks a face for each UTF-16 unit, realises each face at a size and style once
 * at 720 dpi and memoises advances, so one cache serves every later layout. Composer takes
 * paragraphs in document order and breaks each greedily into lines within the margins. It appends
 * a LineBox per line, a CharBox per text position plus one per paragraph mark, and TextPieces that
 * join neighbouring characters of one format and face. Its vertical position, page and piece state
 * carry from one paragraph to the next.
 */
#include "layout.h"

#include "docx_reader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

namespace kq::wordproc {

namespace {

// Engine units convert back to points by multiplying by 72 over this value, so an advance of 120
// units is 12 points.
constexpr LONG kMeasureDpi = 720;  // ten units to the point
constexpr double kTabStop = 36;    // default tab stops every half inch from the margin

}  // namespace

FontRequest FontFor(const FontFace& face, const RunFormat& format, LONG dpi) {
  FontRequest request;
  request.file = face.file;
  request.faceIndex = face.index;
  request.pointSize = format.size;
  request.dpi = dpi;
  // A face without the style has it simulated.
  request.weight = format.bold ? FW_BOLD : FW_NORMAL;
  request.italic = format.italic;
  return request;
}

// Faces are keyed by address, which works because FontChoice hands out one lasting object per
// face. An entry's font can be null when realising fails even at 11 points. Such an entry is still
// stored, so the failure is not retried, and each measuring method checks for it.
struct FontCache::Impl {
  struct Entry {
    std::unique_ptr<RealizedFont> font;
    std::unordered_map<WCHAR, double> advances;
  };
  using StyleKey = std::tuple<WString, bool, bool>;
  FontChoice choice;
  std::map<std::tuple<const FontFace*, double, bool, bool>, Entry> fonts;
  std::map<StyleKey, const FontFace*> primaries;

  Entry& For(const FontFace& face, const RunFormat& format) {
    auto key = std::make_tuple(&face, format.size, format.bold, format.italic);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    const FontRequest request = FontFor(face, format, kMeasureDpi);
    Entry entry;
    entry.font = RealizedFont::Realize(request);
    if (!entry.font) {
      // A size the engine refuses falls back to the ordinary text size of the same face.
      FontRequest fallback = request;
      fallback.pointSize = 11;
      entry.font = RealizedFont::Realize(fallback);
    }
    return fonts.emplace(key, std::move(entry)).first->second;
  }

  const FontFace& Primary(const RunFormat& format) {
    const FontFace*& primary = primaries[StyleKey{format.family, format.bold, format.italic}];
    if (!primary) primary = &choice.Primary(format);
    return *primary;
  }

  // Every unit starts with the primary face. The units that face lacks are gathered and passed to
  // Fallbacks in a single call, so FontChoice can keep them in one face. where[k] holds the text
  // position of missing[k], which puts found[k] back in its place.
  std::vector<const FontFace*> Faces(const RunFormat& format, WStringView text) {
    const FontFace& primary = Primary(format);
    std::vector<const FontFace*> faces(text.size(), &primary);
    const Entry& own = For(primary, format);
    // Controls, blanks and halves of a pair stay with the run's own face; the characters it lacks go together.
    std::u32string missing;
    std::vector<std::size_t> where;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const WCHAR c = text[i];
      // Units below 0x21 are controls and the space. Surrogate halves are single units rather than
      // characters, so they cannot be looked up alone. When the primary face could not be
      // realised, the glyph test never passes and every other unit goes to the fallbacks. In "a中"
      // with a Latin face, only position 1 is missing.
      if (c < 0x21 || (c >= 0xD800 && c <= 0xDFFF) || (own.font && own.font->GlyphOf(c) != 0)) continue;
      missing.push_back(c);
      where.push_back(i);
    }
    if (missing.empty()) return faces;
    const std::vector<const FontFace*> found = choice.Fallbacks(format, missing);
    for (std::size_t k = 0; k < where.size(); ++k) faces[where[k]] = found[k];
    return faces;
  }
};

FontCache::FontCache() : impl_(std::make_unique<Impl>()) {}
FontCache::~FontCache() = default;

const FontFace& FontCache::Primary(const RunFormat& format) { return impl_->Primary(format); }

std::vector<const FontFace*> FontCache::Faces(const RunFormat& format, WStringView text) {
  return impl_->Faces(format, text);
}

// Advances are memoised per unit. Glyph advances come in 720-dpi units, so 80 units give 80 × 72 /
// 720 = 8 points. Without a realised font, a unit counts as half the point size: 6 points at 12.
double FontCache::Advance(const FontFace& face, const RunFormat& format, WCHAR c) {
  auto& entry = impl_->For(face, format);
  if (!entry.font) return format.size * 0.5;
  auto it = entry.advances.find(c);
  if (it != entry.advances.end()) return it->second;
  const double points = entry.font->Advance(entry.font->GlyphOf(c)) * 72.0 / kMeasureDpi;
  entry.advances.emplace(c, points);
  return points;
}

double FontCache::LineHeight(const FontFace& face, const RunFormat& format) {
  auto& entry = impl_->For(face, format);
  if (!entry.font) return format.size * 1.2;
  const IFIMETRICS& m = entry.font->Metrics();
  const double em = m.fwdUnitsPerEm > 0 ? m.fwdUnitsPerEm : 2048;
  return (m.fwdWinAscender + m.fwdWinDescender) / em * format.size;
}

double FontCache::Ascent(const FontFace& face, const RunFormat& format) {
  auto& entry = impl_->For(face, format);
  if (!entry.font) return format.size;
  const IFIMETRICS& m = entry.font->Metrics();
  const double em = m.fwdUnitsPerEm > 0 ? m.fwdUnitsPerEm : 2048;
  return m.fwdWinAscender / em * format.size;
}

namespace {

class Composer {
 public:
  Composer(const Document& document, FontCache& fonts, Layout& layout)
      : doc_(document), fonts_(fonts), out_(layout), y_(document.page.top) {}

  void Paragraph(const wordproc::Paragraph& p) {
    // The characters of the paragraph with their formats, then the mark.
    struct Char {
      WCHAR c;
      const RunFormat* format;
      const FontFace* face;
    };
    std::vector<Char> chars;
    for (const auto& run : p.runs) {
      const std::vector<const FontFace*> faces = fonts_.Faces(run.format, run.text);
      for (std::size_t k = 0; k < run.text.size(); ++k) chars.push_back({run.text[k], &run.format, faces[k]});
    }
    static const RunFormat kDefault;
    const RunFormat* markFormat = p.runs.empty() ? &kDefault : &p.runs.back().format;

    // A page break or space before is dropped at the top of a page, so a paragraph that already
    // starts a page does not leave an empty one.
    if (p.pageBreakBefore && !PageIsEmpty()) NewPage();
    if (!PageIsEmpty()) y_ += p.spaceBefore;

    const double left = doc_.page.left;
    const double right = doc_.page.width - doc_.page.right;
    double indent = 0;
    const std::vector<const FontFace*> listFaces = fonts_.Faces(*markFormat, p.listString);
    if (!p.listString.empty()) {
      for (std::size_t k = 0; k < p.listString.size(); ++k)
        indent += fonts_.Advance(*listFaces[k], *markFormat, p.listString[k]);
      // A label 10 points wide gives ceil(16 / 18) × 18 = 18, and one 14 points wide gives 36, so
      // at least 6 points always separate label and text.
      indent = std::ceil((indent + 6) / 18) * 18;  // the text starts at the next quarter-inch step
    }
    const double start = left + indent;
    const FontFace& markFace = fonts_.Primary(*markFormat);

    std::size_t i = 0;
    bool first = true;
    // The loop runs at least once, so an empty paragraph still gets a line and a mark box.
    while (i < chars.size() || first) {
      // One line: take characters while they fit; break after the last blank when one does not.
      double x = start;
      std::size_t end = i;
      std::size_t lastBreak = SIZE_MAX;
      bool forced = false, pageBreak = false;
      std::vector<double> xs;
      while (end < chars.size()) {
        const WCHAR c = chars[end].c;
        if (c == u'\f' || c == u'\v') {
          xs.push_back(x);
          ++end;
          forced = true;
          pageBreak = c == u'\f';
          break;
        }
        // Tab stops count from the left margin, not from the indented start. With left at 72 and x
        // at 100, floor(28 / 36) + 1 = 1 stop gives 108 − 100 = 8 points. A character already on a
        // stop at 108 moves a full 36.
        double w = c == u'\t' ? (std::floor((x - left) / kTabStop) + 1) * kTabStop + left - x
                              : fonts_.Advance(*chars[end].face, *chars[end].format, c);
        // A blank never breaks the line, so trailing blanks hang past the margin. The first unit
        // is always taken, so a unit wider than the line cannot stall the loop. With a break
        // point, the line ends just after it; without one, the line ends before the overflowing
        // unit.
        if (x + w > right && c != u' ' && end > i) {
          if (lastBreak != SIZE_MAX) end = lastBreak + 1;
          break;
        }
        xs.push_back(x);
        x += w;
        if (c == u' ' || c == u'\t' || c == u'-') lastBreak = end;
        ++end;
      }
      const bool last = end >= chars.size() && !forced;
      // The line's height is that of its tallest font (the mark's when it is empty or the paragraph's last).
      double height = 0, ascent = 0;
      for (std::size_t k = i; k < end; ++k) {
        // A raised mark needs its rise above the others' ascent.
        const double rise = chars[k].format->rise;
        height = std::max(height, fonts_.LineHeight(*chars[k].face, *chars[k].format) + rise);
        ascent = std::max(ascent, fonts_.Ascent(*chars[k].face, *chars[k].format) + rise);
      }
      if (height == 0 || last) {
        height = std::max(height, fonts_.LineHeight(markFace, *markFormat));
        ascent = std::max(ascent, fonts_.Ascent(markFace, *markFormat));
      }
      height *= p.lineFactor;
      // A line that does not fit starts a new page unless the page is still empty. A line taller
      // than the page is therefore placed rather than pushed on forever.
      if (y_ + height > doc_.page.height - doc_.page.bottom && !PageIsEmpty()) NewPage();
      const int line = static_cast<int>(out_.lines.size());
      out_.lines.push_back({page_, y_, height, ascent});
      lineOnPage_ = true;
      if (first && !p.listString.empty())
        out_.pieces.push_back({line, left, p.listString, *markFormat, *listFaces[0]});
      // Boxes and drawn pieces of the line.
      double lineEnd = start;
      for (std::size_t k = i; k < end; ++k) {
        const double cx = k - i < xs.size() ? xs[k - i] : lineEnd;
        const double next = k + 1 < end && k + 1 - i < xs.size() ? xs[k + 1 - i] : x;
        out_.chars.push_back({line, cx, std::max(0.0, next - cx)});
        lineEnd = next;
        const WCHAR c = chars[k].c;
        if (c == u'\t' || c == u'\f' || c == u'\v') continue;
        const FontFace& face = *chars[k].face;
        // A unit joins the last piece only when it is on the same line, has the same format object
        // and face, and directly follows that piece's last unit. A skipped tab leaves pieceEnd_
        // behind, so text after a tab starts a new piece at its own x.
        if (!out_.pieces.empty() && out_.pieces.back().line == line && pieceFormat_ == chars[k].format &&
            pieceEnd_ == k && out_.pieces.back().face == face) {
          out_.pieces.back().text += c;
        } else {
          out_.pieces.push_back({line, cx, WString(1, c), *chars[k].format, face});
          pieceFormat_ = chars[k].format;
        }
        pieceEnd_ = k + 1;
      }
      y_ += height;
      i = end;
      first = false;
      if (last) {
        out_.chars.push_back({line, lineEnd, 0});  // the paragraph mark
        break;
      }
      if (pageBreak) NewPage();
      if (end >= chars.size()) {
        // A break as the paragraph's last character: the mark sits on a line of its own.
        const int markLine = static_cast<int>(out_.lines.size());
        const double h = fonts_.LineHeight(markFace, *markFormat) * p.lineFactor;
        out_.lines.push_back({page_, y_, h, fonts_.Ascent(markFace, *markFormat)});
        lineOnPage_ = true;
        out_.chars.push_back({markLine, start, 0});
        y_ += h;
        break;
      }
    }
    y_ += p.spaceAfter;
    // Positions restart at zero in the next paragraph, so clearing the format keeps a piece from
    // running on into it.
    pieceFormat_ = nullptr;
  }

  void Done() { out_.pages = page_; }

 private:
  bool PageIsEmpty() const { return !lineOnPage_; }
  void NewPage() {
    // Passing kMaxPages stops the layout with a DocxError; the opener reports this as a document
    // that cannot be opened.
    if (++page_ > kMaxPages) throw DocxError("the document has " + TooMany(kMaxPages, "pages"));
    y_ = doc_.page.top;
    lineOnPage_ = false;
  }

  const Document& doc_;
  FontCache& fonts_;
  Layout& out_;
  double y_;
  int page_ = 1;
  bool lineOnPage_ = false;
  const RunFormat* pieceFormat_ = nullptr;
  std::size_t pieceEnd_ = 0;
};

}  // namespace

Layout LayOut(const Document& document, FontCache& fonts) {
  Layout layout;
  Composer composer(document, fonts, layout);
  for (const auto& paragraph : document.paragraphs) composer.Paragraph(paragraph);
  composer.Done();
  return layout;
}

}  // namespace kq::wordproc
