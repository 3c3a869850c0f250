/*
 * Reads a .docx package into a Document, with limits on part size, markup count, paragraphs, runs
 * and characters so that a hostile file fails with a DocxError instead of using unbounded memory.
 * ReadDocx finds the main part through the package relationships. It reads styles, numbering and
 * the main part's relationships first, then walks the body with a BodyReader, then appends the
 * referenced footnotes and counts comments and protection. BodyReader advances one position per
 * text unit plus one per paragraph mark. This keeps bookmark, hyperlink and shape positions in
 * step with Document::Text and ParagraphStarts.
 */
#include "docx_reader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kq::wordproc {

// Each paragraph's runs are joined and followed by "\r", so a document of "Hi" and an empty
// paragraph gives "Hi\r\r".
WString Document::Text() const {
  WString text;
  for (const auto& paragraph : paragraphs) text += paragraph.Text() + u"\r";
  return text;
}

// The same counting as Text without building the string: for "Hi" and an empty paragraph the
// starts are 0, 3 and the final 4.
std::vector<LONG> Document::ParagraphStarts() const {
  std::vector<LONG> starts;
  LONG at = 0;
  for (const auto& paragraph : paragraphs) {
    starts.push_back(at);
    // The +1 is the paragraph's "\r"; BodyReader adds the same 1 per paragraph, so positions it
    // records match these starts.
    at += static_cast<LONG>(paragraph.Text().size()) + 1;
  }
  starts.push_back(at);
  return starts;
}

// Groups the bound's digits by thousands from the right: 1000000 becomes "1000,000" and then
// "1,000,000", and a bound below 1000 is left as it is.
std::string TooMany(std::size_t bound, const char* what) {
  std::string digits = std::to_string(bound);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return std::string("too many ") + what + " (more than " + digits + ")";
}

namespace {

// 64 MiB; Part throws rather than allocate a buffer for a larger entry.
constexpr zip_uint64_t kMaxPartBytes = 64u << 20;  // a part larger than this is not a document we open
// English Metric Units per point, the unit DrawingML offsets and extents use: 914400 EMU is 72
// points.
constexpr double kEmuPerPoint = 12700;
// What a document may state, as word processors bound it: a page's side, a margin or a paragraph's spacing at most
// 22 inches, a page's side at least a tenth of an inch, line spacing at most 132 lines. Larger values are taken
// at the bound, so no stated size makes the layout or the printing run away.
constexpr double kMaxPagePoints = 1584;
// A tenth of an inch: the smallest page side, and the room Section keeps between opposite margins.
constexpr double kMinPagePoints = 7.2;
constexpr double kMaxLineFactor = 132;
// List numbers: counters stop at the largest a list states; letters (a..z, aa..zz, ...) are written up to thirty of
// them and roman numerals up to 3999, larger numbers in digits. A level's text and the list string are cut at
// kMaxListText units.
constexpr long kMaxListNumber = 2147483647;
// With Letters repeating one letter, this allows strings up to thirty letters long; larger numbers
// fall back to digits.
constexpr long kMaxLetterNumber = 26 * 30;
constexpr long kMaxRomanNumber = 3999;
constexpr std::size_t kMaxListText = 256;

// ---- The package ----

class Package {
 public:
  // A missing or unopenable file gets its own message; every other libzip error is reported as not
  // being a zip archive.
  explicit Package(const std::filesystem::path& file) {
    int error = 0;
    archive_ = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (!archive_) {
      if (error == ZIP_ER_NOENT || error == ZIP_ER_OPEN) throw DocxError("cannot open " + file.string());
      throw DocxError(file.string() + " is not a .docx file (not a zip archive)");
    }
  }
  // The archive is only read, so it is discarded rather than closed; nothing is ever written back.
  ~Package() { zip_discard(archive_); }
  // Copying would free the same archive twice.
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // A part that does not exist gives nullopt for the caller to handle; a part that exists but is
  // too large, unreadable or short throws.
  std::optional<std::string> Part(const std::string& name) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive_, name.c_str(), 0, &stat) != 0) return std::nullopt;
    // Without a known size no buffer can be sized, so an entry with no size is rejected like an
    // oversize one.
    if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > kMaxPartBytes) throw DocxError("the part " + name + " is too large");
    zip_file_t* file = zip_fopen(archive_, name.c_str(), 0);
    if (!file) throw DocxError("the part " + name + " cannot be read");
    std::string data(static_cast<std::size_t>(stat.size), '\0');
    const zip_int64_t got = zip_fread(file, data.data(), stat.size);
    zip_fclose(file);
    // A short or failed read means the stored size and the data disagree, so the part is treated
    // as damaged.
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) throw DocxError("the part " + name + " is damaged");
    return data;
  }

 private:
  zip_t* archive_ = nullptr;
};

// ---- XML helpers: elements and attributes are matched by their local names ----

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// The elements and attributes of a part, counted on its bytes before libxml2 builds a tree of them: the tree costs
// a few hundred bytes for each, whatever the part's size.
std::size_t Markup(const std::string& data) {
  // This is a rough count. Each '<' not followed by '/' is one start tag, comment or declaration,
  // and each '=' inside a tag outside quotes is one attribute. For example, <w:p w:rsidR="00A1">
  // counts 2.
  std::size_t count = 0;
  bool inTag = false;
  char quote = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    // Inside a quoted attribute value, '>' and '=' are text, so only the matching quote ends it.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (!inTag) {
      if (c == '<') {
        inTag = true;
        if (i + 1 < data.size() && data[i + 1] != '/') ++count;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '=') {
      ++count;
    } else if (c == '>') {
      inTag = false;
    }
  }
  return count;
}

XmlDoc ParseXml(const std::string& data, const std::string& part) {
  // xmlReadMemory takes an int length, so a larger buffer could not be passed whole.
  if (data.size() > static_cast<std::size_t>(INT32_MAX)) throw DocxError("the part " + part + " is too large");
  if (Markup(data) > kMaxPartMarkup)
    throw DocxError("the part " + part + " has " + TooMany(kMaxPartMarkup, "XML elements and attributes"));
  // XML_PARSE_NONET keeps libxml2 from fetching anything over the network; errors and warnings are
  // not printed, since the DocxError says what failed.
  xmlDoc* doc = xmlReadMemory(data.data(), static_cast<int>(data.size()), part.c_str(), nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // An empty or broken part can still yield a doc without a root, which every caller would
  // dereference.
  if (!doc || !xmlDocGetRootElement(doc)) {
    if (doc) xmlFreeDoc(doc);
    throw DocxError("the part " + part + " is not well-formed XML");
  }
  // A .docx never declares a document type; a part that does could have its text grow through entities.
  if (doc->intSubset || doc->extSubset) {
    xmlFreeDoc(doc);
    throw DocxError("the part " + part + " declares a document type, which a .docx never does");
  }
  return XmlDoc(doc);
}

// libxml2 keeps an element's name without its namespace prefix, so "p" matches w:p; the namespace
// itself is not checked.
bool Is(const xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::optional<std::string> Attr(const xmlNode* node, const char* name) {
  if (!node) return std::nullopt;
  for (const xmlAttr* a = node->properties; a; a = a->next) {
    if (std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0) continue;
    // An attribute node's content is its value, with entity and character references already
    // resolved.
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
  }
  return std::nullopt;
}

const xmlNode* Child(const xmlNode* node, const char* name) {
  if (!node) return nullptr;
  for (const xmlNode* c = node->children; c; c = c->next)
    if (Is(c, name)) return c;
  return nullptr;
}

// Searches depth first, in document order, and returns the first match at any depth below node;
// node itself is not tested.
const xmlNode* Descendant(const xmlNode* node, const char* name) {
  if (!node) return nullptr;
  for (const xmlNode* c = node->children; c; c = c->next) {
    if (Is(c, name)) return c;
    if (const xmlNode* found = Descendant(c, name)) return found;
  }
  return nullptr;
}

std::string Content(const xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// The whole text must be a decimal number: "12" gives 12, while "12pt" and "" give nullopt.
std::optional<long> Number(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(text->c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return value;
}

// Twips (twentieths of a point) as points, kept within [0, highest] points.
double TwipsWithin(long twips, double highest) { return std::clamp(twips / 20.0, 0.0, highest); }

// An on/off property: present without a value, or "1", "true", "on".
std::optional<bool> Toggle(const xmlNode* node) {
  // An absent element means the property is not stated, so the caller can inherit it. A value
  // other than "1", "true" or "on", such as "0" or "off", turns the property off.
  if (!node) return std::nullopt;
  const auto value = Attr(node, "val");
  return !value || *value == "1" || *value == "true" || *value == "on";
}

// ---- Styles ----

struct StyleProps {
  // Each field is unset when not stated, so inheritance can tell "not stated" apart from a stated
  // default value.
  std::optional<WString> family;
  std::optional<double> size;
  std::optional<bool> bold, italic;
  std::optional<DWORD> color;
  std::optional<int> outlineLevel;
  std::optional<double> spaceBefore, spaceAfter, lineFactor;
  std::optional<long> numId, numLevel;
};

void ReadRunProps(const xmlNode* rPr, StyleProps* p) {
  if (!rPr) return;
  // The ascii font is preferred, with hAnsi used when it is missing; other script slots are not
  // read.
  if (const xmlNode* fonts = Child(rPr, "rFonts")) {
    auto family = Attr(fonts, "ascii");
    if (!family) family = Attr(fonts, "hAnsi");
    if (family) p->family = WideFromUtf8(*family);
  }
  // Sizes are stored in half-points, so sz 24 is 12 points; the range accepted is up to 1599.5
  // points.
  if (auto size = Number(Attr(Child(rPr, "sz"), "val")); size && *size > 0 && *size < 3200) p->size = *size / 2.0;
  if (auto b = Toggle(Child(rPr, "b"))) p->bold = b;
  if (auto i = Toggle(Child(rPr, "i"))) p->italic = i;
  // The value is hex RRGGBB while RunFormat wants 0x00BBGGRR, so the first and third bytes swap:
  // "FF0000" becomes 0x0000FF. Values such as "auto" are not six hex digits and are left unset.
  if (auto color = Attr(Child(rPr, "color"), "val"); color && color->size() == 6) {
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(color->c_str(), &end, 16);
    if (*end == '\0') p->color = static_cast<DWORD>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
  }
}

void ReadParagraphProps(const xmlNode* pPr, StyleProps* p) {
  if (!pPr) return;
  // outlineLvl counts from 0 while Paragraph counts from 1, so 0 becomes 1 and the stated 9
  // becomes 10, body text.
  if (auto level = Number(Attr(Child(pPr, "outlineLvl"), "val")); level && *level >= 0 && *level <= 9)
    p->outlineLevel = static_cast<int>(*level) + 1;
  if (const xmlNode* spacing = Child(pPr, "spacing")) {
    if (auto before = Number(Attr(spacing, "before"))) p->spaceBefore = TwipsWithin(*before, kMaxPagePoints);
    if (auto after = Number(Attr(spacing, "after"))) p->spaceAfter = TwipsWithin(*after, kMaxPagePoints);
    const auto rule = Attr(spacing, "lineRule");
    // Line spacing is in 240ths of a line only under the "auto" rule, so 360 gives 1.5; exact and
    // at-least spacing are in twips and are ignored here.
    if (auto line = Number(Attr(spacing, "line")); line && *line > 0 && (!rule || *rule == "auto"))
      p->lineFactor = std::min(*line / 240.0, kMaxLineFactor);
  }
  if (const xmlNode* numPr = Child(pPr, "numPr")) {
    if (auto id = Number(Attr(Child(numPr, "numId"), "val"))) p->numId = *id;
    // A numPr without ilvl means level 0; numId is taken only when stated, so a paragraph can
    // inherit its list from its style.
    p->numLevel = Number(Attr(Child(numPr, "ilvl"), "val")).value_or(0);
  }
}

template <class T>
void Inherit(std::optional<T>& into, const std::optional<T>& from) {
  if (!into) into = from;
}

void InheritAll(StyleProps* p, const StyleProps& base) {
  Inherit(p->family, base.family);
  Inherit(p->size, base.size);
  Inherit(p->bold, base.bold);
  Inherit(p->italic, base.italic);
  Inherit(p->color, base.color);
  Inherit(p->outlineLevel, base.outlineLevel);
  Inherit(p->spaceBefore, base.spaceBefore);
  Inherit(p->spaceAfter, base.spaceAfter);
  Inherit(p->lineFactor, base.lineFactor);
  Inherit(p->numId, base.numId);
  Inherit(p->numLevel, base.numLevel);
}

struct Style {
  WString name;
  std::string basedOn;
  StyleProps props;
};

// Built-in names are stored in lower case ("heading 1"); the program shows them capitalised.
WString DisplayName(const std::string& stored) {
  std::string name = stored;
  // The rule affects only those lower-case built-in names: "heading 1" becomes "Heading 1", while
  // a custom "caption" is left as is. Subtracting 32 upper-cases an ASCII letter.
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z' && (name.rfind("heading ", 0) == 0 || name == "normal" ||
                                                           name == "title" || name == "hyperlink"))
    name[0] = static_cast<char>(name[0] - 32);
  return WideFromUtf8(name);
}

class Styles {
 public:
  void Read(const xmlNode* root) {
    // Document defaults are kept apart from the styles; ParagraphElement applies them last, under
    // every style.
    if (const xmlNode* defaults = Child(root, "docDefaults")) {
      ReadRunProps(Child(Child(defaults, "rPrDefault"), "rPr"), &defaults_);
      ReadParagraphProps(Child(Child(defaults, "pPrDefault"), "pPr"), &defaults_);
    }
    for (const xmlNode* s = root->children; s; s = s->next) {
      if (!Is(s, "style")) continue;
      const auto id = Attr(s, "styleId");
      if (!id) continue;
      Style style;
      // A style without a name element is shown under its id.
      style.name = DisplayName(Attr(Child(s, "name"), "val").value_or(*id));
      style.basedOn = Attr(Child(s, "basedOn"), "val").value_or("");
      ReadRunProps(Child(s, "rPr"), &style.props);
      ReadParagraphProps(Child(s, "pPr"), &style.props);
      // The built-in headings have their outline level by name.
      const std::string lower = Attr(Child(s, "name"), "val").value_or("");
      // Length 9 matches "heading " plus one character, so only levels 1 to 9 in a single digit
      // qualify, and a stated outlineLvl takes precedence.
      if (!style.props.outlineLevel && lower.size() == 9 && (lower.rfind("heading ", 0) == 0 ||
                                                             lower.rfind("Heading ", 0) == 0)) {
        const char digit = lower[8];
        if (digit >= '1' && digit <= '9') style.props.outlineLevel = digit - '0';
      }
      // The default paragraph style is the one used by paragraphs that state no pStyle; a later
      // default overrides an earlier one.
      if (Attr(s, "default").value_or("") == "1" && Attr(s, "type").value_or("") == "paragraph") defaultParagraph_ = *id;
      // A repeated styleId replaces the earlier style with that id.
      styles_[*id] = std::move(style);
    }
  }

  // The properties of a style with everything it is based on; a cycle of bases ends where it repeats.
  StyleProps Resolved(const std::string& id) const {
    StyleProps props;
    std::string at = id;
    // Each step fills only what derived styles left unset, so a style overrides its base. The
    // 32-step cap also ends a chain that loops back on itself.
    for (int depth = 0; depth < 32 && !at.empty(); ++depth) {
      auto it = styles_.find(at);
      if (it == styles_.end()) break;
      InheritAll(&props, it->second.props);
      at = it->second.basedOn;
    }
    return props;
  }
  WString Name(const std::string& id) const {
    auto it = styles_.find(id);
    // A paragraph whose style id is unknown, or empty, is shown as "Normal".
    return it == styles_.end() ? u"Normal" : it->second.name;
  }
  const StyleProps& Defaults() const { return defaults_; }
  const std::string& DefaultParagraph() const { return defaultParagraph_; }

 private:
  std::map<std::string, Style> styles_;
  StyleProps defaults_;
  std::string defaultParagraph_;
};

// ---- Numbering ----

WString Roman(long n, bool upper) {
  // Numbers above 3999 are written in digits. Zero and negative numbers get no roman digits and
  // come out as an empty string.
  if (n > kMaxRomanNumber) return WideFromUtf8(std::to_string(n));
  static const std::pair<int, const char*> kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                       {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                       {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"}, {1, "i"}};
  std::string text;
  // The greedy subtraction over descending values gives 1994 as "m", "cm", "xc", "iv", that is
  // "mcmxciv".
  for (const auto& [value, digits] : kDigits)
    for (; n >= value; n -= value) text += digits;
  if (upper)
    for (char& c : text) c = static_cast<char>(c - 32);
  return WideFromUtf8(text);
}

WString Letters(long n, bool upper) {
  if (n < 1) return u"";
  if (n > kMaxLetterNumber) return WideFromUtf8(std::to_string(n));
  const char base = upper ? 'A' : 'a';
  // a..z, then aa..zz, as word processors count letters.
  const std::string letter(static_cast<std::size_t>((n - 1) / 26 + 1), static_cast<char>(base + (n - 1) % 26));
  return WideFromUtf8(letter);
}

class Numbering {
 public:
  struct Level {
    long start = 1;
    std::string format = "decimal";
    WString text;
  };

  void Read(const xmlNode* root) {
    std::map<std::string, std::vector<Level>> abstracts;
    for (const xmlNode* a = root->children; a; a = a->next) {
      if (!Is(a, "abstractNum")) continue;
      // Every list gets nine levels with decimal format starting at 1, so a level the document
      // leaves out still numbers.
      std::vector<Level> levels(9);
      for (const xmlNode* l = a->children; l; l = l->next) {
        if (!Is(l, "lvl")) continue;
        const auto index = Number(Attr(l, "ilvl")).value_or(-1);
        if (index < 0 || index > 8) continue;
        Level& level = levels[static_cast<std::size_t>(index)];
        // A start outside 0 to kMaxListNumber is clamped, so the "-1" sentinel in Next can never
        // be a real start value.
        level.start = std::clamp(Number(Attr(Child(l, "start"), "val")).value_or(1), 0L, kMaxListNumber);
        level.format = Attr(Child(l, "numFmt"), "val").value_or("decimal");
        level.text = WideFromUtf8(Attr(Child(l, "lvlText"), "val").value_or(""));
        if (level.text.size() > kMaxListText) level.text.resize(kMaxListText);
      }
      // An abstractNum without an id is stored under the empty string and can only be reached by a
      // num that names "".
      abstracts[Attr(a, "abstractNumId").value_or("")] = std::move(levels);
    }
    for (const xmlNode* n = root->children; n; n = n->next) {
      if (!Is(n, "num")) continue;
      const auto id = Number(Attr(n, "numId"));
      // A num with no abstractNumId looks up "?", which no abstract id normally is, so it is
      // dropped; a num without a numeric id is also skipped.
      auto it = abstracts.find(Attr(Child(n, "abstractNumId"), "val").value_or("?"));
      if (id && it != abstracts.end()) lists_[*id] = it->second;
    }
  }

  // The list string of the next paragraph of list `id` at `level`; its counters move on.
  WString Next(long id, long level) {
    auto it = lists_.find(id);
    // An unknown list or an out-of-range level gives no list string, and no counters change.
    if (it == lists_.end() || level < 0 || level > 8) return u"";
    auto& counters = counters_[id];
    if (counters.empty()) counters.assign(9, kNotCounted);
    const auto& levels = it->second;
    const auto at = static_cast<std::size_t>(level);
    // The first paragraph at a level takes the level's start value; later ones add 1, stopping at
    // kMaxListNumber. All deeper levels restart, so after 2.1 and 2.2 the next level-0 paragraph
    // is 3, and its next sub-item is 3.1.
    counters[at] = counters[at] == kNotCounted ? levels[at].start : std::min(counters[at] + 1, kMaxListNumber);
    for (std::size_t deeper = at + 1; deeper < 9; ++deeper) counters[deeper] = kNotCounted;
    const Level& format = levels[at];
    // A bullet level's text is the bullet itself, with no placeholders expanded.
    if (format.format == "bullet") return format.text;
    if (format.format == "none") return u"";
    WString text;
    const WString& pattern = format.text;
    for (std::size_t i = 0; i < pattern.size() && text.size() < kMaxListText; ++i) {
      // %N stands for level N's current counter in that level's format. A level not yet reached
      // shows its start value, so "%1.%2" at level 1 after two level-0 paragraphs gives "2.1".
      if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] >= u'1' && pattern[i + 1] <= u'9') {
        const auto which = static_cast<std::size_t>(pattern[i + 1] - u'1');
        const long value = counters[which] == kNotCounted ? levels[which].start : counters[which];
        text += Formatted(value, levels[which].format);
        ++i;
      } else {
        text += pattern[i];
      }
    }
    // The loop stops once text reaches the cap, but one expansion can pass it, so the result is
    // cut here.
    if (text.size() > kMaxListText) text.resize(kMaxListText);
    return text;
  }

 private:
  static WString Formatted(long value, const std::string& format) {
    // The first letter of the format name tells upper from lower case. Any format not handled
    // here, including "decimal", is written in digits.
    if (format == "lowerLetter" || format == "upperLetter") return Letters(value, format[0] == 'u');
    if (format == "lowerRoman" || format == "upperRoman") return Roman(value, format[0] == 'u');
    return WideFromUtf8(std::to_string(value));
  }
  std::map<long, std::vector<Level>> lists_;
  // A level's counter before its first paragraph (a list may start at 0).
  static constexpr long kNotCounted = -1;
  // Counters are kept per list id (the num), so two nums sharing an abstract definition count
  // separately.
  std::map<long, std::vector<long>> counters_;
};

// ---- Relationships ----

std::map<std::string, std::string> ReadRelationships(const Package& package, const std::string& part) {
  std::map<std::string, std::string> targets;
  const auto data = package.Part(part);
  if (!data) return targets;
  const XmlDoc doc = ParseXml(*data, part);
  // Relationships missing an Id or Target are skipped; a repeated Id keeps the last Target.
  for (const xmlNode* r = xmlDocGetRootElement(doc.get())->children; r; r = r->next)
    if (Is(r, "Relationship"))
      if (auto id = Attr(r, "Id"), target = Attr(r, "Target"); id && target) targets[*id] = *target;
  return targets;
}

// ---- Footnotes ----

// The footnotes the text refers to, numbered 1, 2, ... in the order of their first reference, as a word processor
// numbers them.
class NoteNumbers {
 public:
  int Number(const std::string& id) {
    // try_emplace leaves an existing entry untouched, so a note referenced twice keeps the number
    // of its first reference.
    auto [it, added] = numbers_.try_emplace(id, static_cast<int>(order_.size()) + 1);
    if (added) order_.push_back(id);
    return it->second;
  }
  const std::vector<std::string>& Order() const { return order_; }

 private:
  std::map<std::string, int> numbers_;
  std::vector<std::string> order_;
};

// A note's reference mark: its number, smaller and raised over the text around it.
Run NoteMark(int number, RunFormat format) {
  // The mark rises by a third of the surrounding size and shrinks to 65% of it, but never below 4
  // points: 11-point text gets a 7.15-point mark raised by about 3.67 points.
  format.rise += format.size / 3;
  format.size = std::max(format.size * 0.65, 4.0);
  return {WideFromUtf8(std::to_string(number)), format};
}

// ---- The body ----

class BodyReader {
 public:
  // `start`: the text's position where what this reader reads begins; `note`: the number of the footnote it
  // reads (0 for the body), which a note's own mark shows.
  BodyReader(Document& document, const Styles& styles, Numbering& numbering,
             const std::map<std::string, std::string>& relationships, NoteNumbers& notes, LONG start = 0,
             int note = 0)
      : doc_(document),
        styles_(styles),
        numbering_(numbering),
        relationships_(relationships),
        notes_(notes),
        position_(start),
        note_(note) {}

  // Table rows and cells and content controls are flattened into their paragraphs in document
  // order, so table text reads like body text.
  void Block(const xmlNode* parent) {
    for (const xmlNode* n = parent->children; n; n = n->next) {
      if (Is(n, "p")) {
        ParagraphElement(n);
      } else if (Is(n, "tbl") || Is(n, "tr") || Is(n, "tc") || Is(n, "sdt") || Is(n, "sdtContent") ||
                 Is(n, "customXml")) {
        // The recursion keeps the same reader, so position, open bookmarks and open fields carry
        // through nested blocks.
        Block(n);
      } else if (Is(n, "sectPr")) {
        Section(n);
      } else if (Is(n, "bookmarkStart") || Is(n, "bookmarkEnd")) {
        BookmarkMark(n);
      }
    }
  }

  // This must be called after the last Block. Until then a bookmark whose end has not been seen
  // still ends where it started.
  void Finish() {
    // Bookmarks left open end with the text.
    for (auto& [id, index] : openBookmarks_) doc_.bookmarks[index].end = position_;
  }

 private:
  // The page size and margins of the most recently read sectPr win, so a document with several
  // sections ends up with the last one's page setup.
  void Section(const xmlNode* sectPr) {
    PageSetup& page = doc_.page;
    if (const xmlNode* size = Child(sectPr, "pgSz")) {
      auto side = [&](const char* name, float* value) {
        // A side of zero or less is ignored; otherwise it is clamped to between 7.2 and 1584
        // points.
        if (auto twips = Number(Attr(size, name)); twips && *twips > 0)
          *value = static_cast<float>(std::max(TwipsWithin(*twips, kMaxPagePoints), kMinPagePoints));
      };
      side("w", &page.width);
      side("h", &page.height);
    }
    if (const xmlNode* margins = Child(sectPr, "pgMar")) {
      auto set = [&](const char* name, float* value) {
        if (auto twips = Number(Attr(margins, name)); twips && *twips >= 0)
          *value = static_cast<float>(TwipsWithin(*twips, kMaxPagePoints));
      };
      set("left", &page.left);
      set("right", &page.right);
      set("top", &page.top);
      set("bottom", &page.bottom);
    }
    // Margins that leave no room are narrowed in proportion until a tenth of an inch is left between them.
    auto leaveRoom = [](float side, float* before, float* after) {
      // With a width of 100 points and margins of 72 on each side, the room is 92.8 points. Since
      // 144 > 92.8, each margin is scaled by 0.644 to 46.4. If the page itself is smaller than the
      // room needed, both margins become 0.
      const float room = side - static_cast<float>(kMinPagePoints);
      if (*before + *after > room) {
        const float share = room > 0 ? room / (*before + *after) : 0;
        *before *= share;
        *after *= share;
      }
    };
    leaveRoom(page.width, &page.left, &page.right);
    leaveRoom(page.height, &page.top, &page.bottom);
  }

  void ParagraphElement(const xmlNode* p) {
    if (doc_.paragraphs.size() >= kMaxParagraphs)
      throw DocxError("the document has " + TooMany(kMaxParagraphs, "paragraphs"));
    const xmlNode* pPr = Child(p, "pPr");
    // Precedence is direct paragraph properties, then the style and its bases, then document
    // defaults; with no pStyle, the document's default paragraph style is used.
    std::string styleId = Attr(Child(pPr, "pStyle"), "val").value_or(styles_.DefaultParagraph());
    StyleProps props;
    ReadParagraphProps(pPr, &props);
    InheritAll(&props, styles_.Resolved(styleId));
    InheritAll(&props, styles_.Defaults());
    // Saved so each run in the paragraph can inherit the paragraph's style, including its run
    // properties.
    paragraphProps_ = props;

    Paragraph paragraph;
    paragraph.styleName = styles_.Name(styleId);
    paragraph.outlineLevel = props.outlineLevel.value_or(10);
    paragraph.spaceBefore = props.spaceBefore.value_or(0);
    paragraph.spaceAfter = props.spaceAfter.value_or(0);
    paragraph.lineFactor = props.lineFactor.value_or(1);
    paragraph.pageBreakBefore = Toggle(Child(pPr, "pageBreakBefore")).value_or(false);
    // numId 0 stated directly means "not in a list". Because stated values win, it also removes a
    // list inherited from the style.
    if (props.numId && *props.numId != 0) paragraph.listString = numbering_.Next(*props.numId, props.numLevel.value_or(0));
    // A sectPr inside a paragraph ends a section there; it is read before the paragraph's content,
    // and only its page setup is used.
    if (Child(pPr, "sectPr")) Section(Child(pPr, "sectPr"));
    // current_ points at the local paragraph only while its runs are read; it is pushed into the
    // document afterwards.
    current_ = &paragraph;
    Inline(p, std::nullopt);
    current_ = nullptr;
    // This matches the "\r" that Document::Text adds after each paragraph.
    position_ += 1;  // the paragraph mark
    doc_.paragraphs.push_back(std::move(paragraph));
  }

  void Inline(const xmlNode* parent, std::optional<std::size_t> link) {
    for (const xmlNode* n = parent->children; n; n = n->next) {
      if (Is(n, "r")) {
        // The enclosing link index is passed down so a floating shape inside a link can be
        // attached to that link.
        RunElement(n, link);
      } else if (Is(n, "hyperlink")) {
        Hyperlink h;
        if (auto id = Attr(n, "id")) {
          auto it = relationships_.find(*id);
          // r:id names an external target in the relationships; anchor names a bookmark. A link
          // can have either, both or neither.
          if (it != relationships_.end()) h.address = WideFromUtf8(it->second);
        }
        if (auto anchor = Attr(n, "anchor")) h.subAddress = WideFromUtf8(*anchor);
        h.start = position_;
        doc_.hyperlinks.push_back(h);
        // An index rather than a reference is kept, because the recursion can push more hyperlinks
        // and move the vector's storage.
        const std::size_t index = doc_.hyperlinks.size() - 1;
        Inline(n, index);
        doc_.hyperlinks[index].end = position_;
      } else if (Is(n, "ins") || Is(n, "moveTo")) {
        ++doc_.revisions;
        Inline(n, link);
      } else if (Is(n, "del") || Is(n, "moveFrom")) {
        // Deleted text is counted as a revision, but nothing inside it is read, so its runs add no
        // positions.
        ++doc_.revisions;  // deleted text is not shown
      } else if (Is(n, "fldSimple")) {
        const auto fieldLink = FieldLink(Attr(n, "instr").value_or(""));
        // A simple field that is a hyperlink becomes the link for its contents; any other field
        // keeps the enclosing link.
        Inline(n, fieldLink ? fieldLink : link);
        if (fieldLink) doc_.hyperlinks[*fieldLink].end = position_;
      } else if (Is(n, "smartTag") || Is(n, "customXml") || Is(n, "sdt") || Is(n, "sdtContent")) {
        Inline(n, link);
      } else if (Is(n, "bookmarkStart") || Is(n, "bookmarkEnd")) {
        BookmarkMark(n);
      }
    }
  }

  void BookmarkMark(const xmlNode* n) {
    // Start and end are paired by id, so bookmarks can overlap or nest.
    const auto id = Attr(n, "id").value_or("");
    if (Is(n, "bookmarkStart")) {
      const auto name = Attr(n, "name");
      // An unnamed start cannot be linked to, so it is skipped; an end whose id is not open is
      // ignored.
      if (!name || name->empty()) return;
      doc_.bookmarks.push_back({WideFromUtf8(*name), position_, position_});
      // A second start with the same id replaces the open entry, and the earlier bookmark keeps an
      // empty range.
      openBookmarks_[id] = doc_.bookmarks.size() - 1;
    } else if (auto it = openBookmarks_.find(id); it != openBookmarks_.end()) {
      doc_.bookmarks[it->second].end = position_;
      openBookmarks_.erase(it);
    }
  }

  void RunElement(const xmlNode* r, std::optional<std::size_t> link) {
    const xmlNode* rPr = Child(r, "rPr");
    StyleProps props;
    ReadRunProps(rPr, &props);
    // Precedence is direct run properties, then the character style chain, then everything the
    // paragraph inherited.
    if (auto rStyle = Attr(Child(rPr, "rStyle"), "val")) InheritAll(&props, styles_.Resolved(*rStyle));
    InheritAll(&props, paragraphProps_);
    RunFormat format;
    format.family = props.family.value_or(u"Calibri");
    format.size = props.size.value_or(11);
    format.bold = props.bold.value_or(false);
    format.italic = props.italic.value_or(false);
    format.color = props.color.value_or(0);

    WString text;
    // Every run passes through here, so the run and character limits apply across the whole
    // reader, and position advances exactly by the text kept.
    const auto keep = [&](Run run) {
      if (++runs_ > kMaxRuns) throw DocxError("the document has " + TooMany(kMaxRuns, "runs of text"));
      if ((characters_ += run.text.size()) > kMaxCharacters)
        throw DocxError("the document has " + TooMany(kMaxCharacters, "characters"));
      position_ += static_cast<LONG>(run.text.size());
      current_->runs.push_back(std::move(run));
    };
    // Consecutive text, tab and break pieces share one format and become one run; a note mark or a
    // drawing ends the current piece.
    const auto flush = [&] {
      if (text.empty()) return;
      keep({std::move(text), format});
      text.clear();
    };
    const auto mark = [&](int number) {
      flush();
      keep(NoteMark(number, format));
    };
    for (const xmlNode* c = r->children; c; c = c->next) {
      // Complex fields can span several runs, so open fields are kept on a stack in the reader;
      // nested fields push and pop in order.
      if (Is(c, "fldChar")) {
        const auto type = Attr(c, "fldCharType").value_or("");
        if (type == "begin") {
          fields_.push_back({});
        } else if (type == "separate" && !fields_.empty() && fields_.back().inCode) {
          fields_.back().inCode = false;
          // The link is created at the separator, so its start is where the field's shown result
          // begins.
          fields_.back().link = FieldLink(fields_.back().instruction);
        } else if (type == "end" && !fields_.empty()) {
          // An end with no begin is ignored; a hyperlink field's link covers the result text read
          // since its separator.
          if (fields_.back().link) doc_.hyperlinks[*fields_.back().link].end = position_;
          fields_.pop_back();
        }
      } else if (!fields_.empty() && fields_.back().inCode) {
        // Field instructions are not shown; a hyperlink field's result becomes the link.
        if (Is(c, "instrText")) fields_.back().instruction += Content(c);
      } else if (Is(c, "t")) {
        text += WideFromUtf8(Content(c));
      } else if (Is(c, "tab")) {
        text += u"\t";
      } else if (Is(c, "br")) {
        // A page break becomes "\f", while a plain line break or carriage return becomes "\v", a
        // break inside the paragraph.
        text += Attr(c, "type").value_or("") == "page" ? u"\f" : u"\v";
      } else if (Is(c, "cr")) {
        text += u"\v";
      } else if (Is(c, "drawing")) {
        Drawing(c, link);
      } else if (Is(c, "footnoteReference")) {
        // The footnote gets its number the first time it is referenced; a reference without an id
        // shows nothing.
        if (auto id = Attr(c, "id")) mark(notes_.Number(*id));
      } else if (Is(c, "footnoteRef") && note_ > 0) {
        // footnoteRef marks a note's own number in the note text, so it is shown only when reading
        // a note, not the body.
        mark(note_);
      }
    }
    flush();
  }

  void Drawing(const xmlNode* drawing, std::optional<std::size_t> link) {
    const xmlNode* anchor = Child(drawing, "anchor");
    // Anchored drawings take no position in the text: the shape records the current position as
    // its anchor.
    if (!anchor) return;  // shapes in line with text are not placed on their own
    Shape shape;
    shape.anchor = position_;
    // relativeFrom "margin" maps to 0 and "page" to 1; any other value, such as "column" or
    // "paragraph", maps to 2. An offset of 914400 EMU is 72 points, and it is clamped to ±1584.
    auto place = [](const xmlNode* pos, const char* pageName, const char* marginName, float* offset, int* relative) {
      if (!pos) return;
      const auto from = Attr(pos, "relativeFrom").value_or("");
      *relative = from == marginName ? 0 : from == pageName ? 1 : 2;
      *offset = static_cast<float>(std::clamp(Number(Content(Child(pos, "posOffset"))).value_or(0) / kEmuPerPoint,
                                              -kMaxPagePoints, kMaxPagePoints));
    };
    place(Child(anchor, "positionH"), "page", "margin", &shape.left, &shape.relativeHorizontal);
    place(Child(anchor, "positionV"), "page", "margin", &shape.top, &shape.relativeVertical);
    if (const xmlNode* extent = Child(anchor, "extent")) {
      // The extent is in EMU, so cx 914400 gives a width of 72 points; a negative extent becomes
      // 0.
      shape.width = static_cast<float>(std::clamp(Number(Attr(extent, "cx")).value_or(0) / kEmuPerPoint, 0.0, kMaxPagePoints));
      shape.height = static_cast<float>(std::clamp(Number(Attr(extent, "cy")).value_or(0) / kEmuPerPoint, 0.0, kMaxPagePoints));
    }
    if (const xmlNode* xfrm = Descendant(anchor, "xfrm"))
      shape.rotation = static_cast<float>(std::fmod(Number(Attr(xfrm, "rot")).value_or(0) / 60000.0, 360.0));
    doc_.shapes.push_back(shape);
    const int index = static_cast<int>(doc_.shapes.size()) - 1;
    const xmlNode* click = Descendant(Child(anchor, "docPr"), "hlinkClick");
    // A shape's own click link becomes a zero-length hyperlink carrying the shape index; otherwise
    // a shape inside a text link marks that link instead.
    if (click) {
      Hyperlink h;
      h.start = h.end = position_;
      h.shape = index;
      if (auto id = Attr(click, "id"); id && relationships_.count(*id)) h.address = WideFromUtf8(relationships_.at(*id));
      doc_.hyperlinks.push_back(h);
    } else if (link) {
      doc_.hyperlinks[*link].shape = index;
    }
  }

  // A HYPERLINK field's instruction: HYPERLINK "target" for an address, HYPERLINK \l "name" for a bookmark. The
  // link begins here; nothing for any other field.
  std::optional<std::size_t> FieldLink(const std::string& instruction) {
    // The instruction's words; a quoted one may hold blanks.
    std::vector<std::string> words;
    // Words are split on spaces. A quoted word keeps its inner spaces, and an unclosed quote takes
    // the rest of the instruction.
    for (std::size_t at = 0; at < instruction.size();) {
      if (instruction[at] == ' ') {
        ++at;
      } else if (instruction[at] == '"') {
        const auto close = instruction.find('"', at + 1);
        words.push_back(instruction.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1));
        at = close == std::string::npos ? instruction.size() : close + 1;
      } else {
        const auto space = instruction.find(' ', at);
        words.push_back(instruction.substr(at, space == std::string::npos ? std::string::npos : space - at));
        at = space == std::string::npos ? instruction.size() : space;
      }
    }
    if (words.empty() || words[0] != "HYPERLINK") return std::nullopt;
    Hyperlink h;
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string& word = words[i];
      // For HYPERLINK \l "Intro", the word after \l becomes the bookmark; the first plain word
      // becomes the address, and later plain words are ignored.
      if (word == "\\l" && i + 1 < words.size()) {
        h.subAddress = WideFromUtf8(words[++i]);
      } else if ((word == "\\o" || word == "\\t") && i + 1 < words.size()) {
        ++i;  // a tip or a frame: not where the link leads
      } else if (word.empty() || word[0] != '\\') {
        if (h.address.empty()) h.address = WideFromUtf8(word);
      }
    }
    // A HYPERLINK with neither target would lead nowhere, so no link is made and its result is
    // plain text.
    if (h.address.empty() && h.subAddress.empty()) return std::nullopt;
    // The field's text is read after this, so the caller sets end later.
    h.start = h.end = position_;
    doc_.hyperlinks.push_back(h);
    return doc_.hyperlinks.size() - 1;
  }

  struct Field {
    // inCode is true from begin until separate: instruction text is gathered and nothing is shown.
    bool inCode = true;
    std::string instruction;
    std::optional<std::size_t> link;
  };

  Document& doc_;
  const Styles& styles_;
  Numbering& numbering_;
  const std::map<std::string, std::string>& relationships_;
  NoteNumbers& notes_;
  // Set only while ParagraphElement reads runs; RunElement writes through it.
  Paragraph* current_ = nullptr;
  StyleProps paragraphProps_;
  LONG position_ = 0;
  int note_ = 0;
  // These counts belong to this reader only, so the body and each footnote reader are limited
  // separately.
  std::size_t runs_ = 0, characters_ = 0;
  std::vector<Field> fields_;
  std::map<std::string, std::size_t> openBookmarks_;
};

int ProtectionOf(const xmlNode* settings) {
  const xmlNode* protection = Child(settings, "documentProtection");
  if (!protection) return -1;
  // Protection that is stated but not enforced counts as none.
  const auto enforced = Attr(protection, "enforcement").value_or("0");
  if (enforced != "1" && enforced != "true" && enforced != "on") return -1;
  const auto edit = Attr(protection, "edit").value_or("none");
  if (edit == "trackedChanges") return 0;
  if (edit == "comments") return 1;
  if (edit == "forms") return 2;
  if (edit == "readOnly") return 3;
  return -1;
}

std::string MainPartName(const Package& package) {
  // The relationships are iterated in the map's order of ids, and the first target ending in .xml
  // that contains "document" wins.
  for (const auto& [id, target] : ReadRelationships(package, "_rels/.rels")) {
    (void)id;
    // Zip entry names have no leading '/', so an absolute target "/word/document.xml" becomes
    // "word/document.xml".
    if (target.size() > 4 && target.substr(target.size() - 4) == ".xml" && target.find("document") != std::string::npos)
      return target[0] == '/' ? target.substr(1) : target;
  }
  return "word/document.xml";
}

// The footnotes the text refers to, at the end of the document (its one section), after a short rule, in the order
// of their numbers; each begins with its mark, and its links are the note part's own.
void ReadFootnotes(const Package& package, const std::string& folder, const Styles& styles, Numbering& numbering,
                   NoteNumbers& notes, Document& document) {
  // Nothing is added when the body referenced no footnotes, not even the rule.
  if (notes.Order().empty()) return;
  const auto data = package.Part(folder + "footnotes.xml");
  if (!data) return;
  const XmlDoc part = ParseXml(*data, folder + "footnotes.xml");
  std::map<std::string, const xmlNode*> footnotes;
  for (const xmlNode* n = xmlDocGetRootElement(part.get())->children; n; n = n->next)
    if (Is(n, "footnote") && Attr(n, "type").value_or("normal") == "normal")
      if (auto id = Attr(n, "id")) footnotes.emplace(*id, n);
  const auto relationships = ReadRelationships(package, folder + "_rels/footnotes.xml.rels");

  Paragraph rule;
  rule.styleName = u"Footnote Separator";
  rule.spaceBefore = 12;
  rule.runs.push_back({u"\u2014\u2014\u2014\u2014\u2014\u2014", RunFormat{}});
  document.paragraphs.push_back(std::move(rule));
  // The order grows no more: a note's own references are not numbered notes.
  const std::vector<std::string> order = notes.Order();
  // Taken after the rule is added, so the first note's positions begin just after the rule's "\r".
  LONG start = document.ParagraphStarts().back();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto found = footnotes.find(order[i]);
    // A referenced note that the part lacks is skipped, and its number is not given to any other
    // note.
    if (found == footnotes.end()) continue;
    const std::size_t before = document.paragraphs.size();
    // Each note gets its own reader starting at the end of everything before it; its number i+1 is
    // what a footnoteRef in it shows.
    BodyReader reader(document, styles, numbering, relationships, notes, start, static_cast<int>(i) + 1);
    reader.Block(found->second);
    reader.Finish();
    // The next note starts after this note's paragraphs, each one's text plus its "\r".
    for (std::size_t k = before; k < document.paragraphs.size(); ++k)
      start += static_cast<LONG>(document.paragraphs[k].Text().size()) + 1;
  }
}

}  // namespace

Document ReadDocx(const std::filesystem::path& file) {
  Package package(file);
  const std::string main = MainPartName(package);
  const auto body = package.Part(main);
  if (!body) throw DocxError(file.string() + " is not a word-processing document (no " + main + ")");
  // For "word/document.xml" the folder is "word/" and the leaf "document.xml", so the
  // relationships come from "word/_rels/document.xml.rels".
  const std::string folder = main.substr(0, main.rfind('/') + 1);
  const std::string leaf = main.substr(folder.size());

  Styles styles;
  // The parsed tree is a temporary that lives until the end of the statement, so Read finishes
  // before it is freed.
  if (auto data = package.Part(folder + "styles.xml")) styles.Read(xmlDocGetRootElement(ParseXml(*data, "styles").get()));
  Numbering numbering;
  if (auto data = package.Part(folder + "numbering.xml"))
    numbering.Read(xmlDocGetRootElement(ParseXml(*data, "numbering").get()));
  const auto relationships = ReadRelationships(package, folder + "_rels/" + leaf + ".rels");

  Document document;
  const XmlDoc doc = ParseXml(*body, main);
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  const xmlNode* bodyNode = Child(root, "body");
  // Both the root's local name and a body child are required; a part of another kind is rejected
  // rather than read as empty.
  if (!Is(root, "document") || !bodyNode) throw DocxError(file.string() + ": the main part holds no document body");
  NoteNumbers notes;
  BodyReader reader(document, styles, numbering, relationships, notes);
  reader.Block(bodyNode);
  reader.Finish();
  // A document always has at least one paragraph, so Text is never empty and ParagraphStarts has
  // at least two entries.
  if (document.paragraphs.empty()) document.paragraphs.emplace_back();
  // Footnotes come after the body and the added empty paragraph, so their positions follow all the
  // body text.
  ReadFootnotes(package, folder, styles, numbering, notes, document);

  if (auto data = package.Part(folder + "comments.xml")) {
    const XmlDoc comments = ParseXml(*data, "comments");
    // Only the comments are counted; their text and ranges are not read.
    for (const xmlNode* c = xmlDocGetRootElement(comments.get())->children; c; c = c->next)
      if (Is(c, "comment")) ++document.comments;
  }
  if (auto data = package.Part(folder + "settings.xml"))
    document.protection = ProtectionOf(xmlDocGetRootElement(ParseXml(*data, "settings").get()));
  return document;
}

}  // namespace kq::wordproc
