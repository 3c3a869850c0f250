// Named destinations, the outline and link annotations from the add-in's tables.
#include <algorithm>
#include <map>

#include "pdf/doc_writer.h"
#include "pdf/tokens.h"

namespace {

// A destination's name or a file's path with every character it has.
std::string WholeString(kq::WStringView text) { return PdfLiteralFromBytes(PdfStringBytes(text)); }

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Whether a file link names a PDF document, by its extension.
bool IsPdfFile(kq::WStringView target) {
  static constexpr std::u16string_view kExtension = u".pdf";
  if (target.size() < kExtension.size()) return false;
  const auto tail = target.substr(target.size() - kExtension.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char16_t c = tail[i] >= u'A' && tail[i] <= u'Z' ? static_cast<char16_t>(tail[i] + 32) : tail[i];
    if (c != kExtension[i]) return false;
  }
  return true;
}

// The bytes of a path in a URI: unreserved ASCII, "/" and ":" as they stand, every other byte of its UTF-8
// percent-encoded.
std::string PercentEncodedPath(kq::WStringView path) {
  return PercentEncodedUtf8(path, [](unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/' || byte == ':';
  });
}

// A file link's target, a path in PDF file form ("/C/dir/f.txt" for a drive, "/server/share/f.txt" for a share, as
// the add-in writes them; "C:\dir\f.txt" and "\\server\share\f.txt" too), as an absolute file: URI. A relative
// target is taken from the folder of the document being written, where a reader would look for it.
std::string FileUri(kq::WStringView target, kq::WStringView documentPath) {
  kq::WString path(target);
  std::replace(path.begin(), path.end(), u'\\', u'/');
  const auto drive = [](const kq::WString& p) { return p.size() >= 2 && IsAsciiLetter(p[0]) && p[1] == u':'; };
  if (!drive(path) && path.rfind(u'/', 0) != 0) {
    kq::WString folder(documentPath);
    std::replace(folder.begin(), folder.end(), u'\\', u'/');
    const auto slash = folder.rfind(u'/');
    // Without a document path there is no folder to start from.
    if (slash == kq::WString::npos) return "file:" + PercentEncodedPath(path);
    path = folder.substr(0, slash + 1) + path;
  }
  if (drive(path)) return "file:///" + PercentEncodedPath(path);
  if (path.rfind(u"//", 0) == 0) return "file:" + PercentEncodedPath(path);
  // "/X/..." names drive X, "/name/..." a share on the machine "name".
  const auto second = path.find(u'/', 1);
  const std::size_t first = (second == kq::WString::npos ? path.size() : second) - 1;
  if (first == 1 && IsAsciiLetter(path[1]))
    return "file:///" + PercentEncodedPath(path.substr(1, 1) + u":" + path.substr(2));
  return "file://" + PercentEncodedPath(path.substr(1));
}

}  // namespace

std::int32_t CPDF_DocWriter::PrintedPageHeightPt() const {
  const bool pageAcross = pageWidthPx > pageHeightPx;
  const bool paperAcross = paperWidthPt > paperHeightPt;
  return pageAcross != paperAcross ? paperWidthPt : paperHeightPt;
}

void CPDF_DocWriter::WritePageLinks(CPDF_Dictionary& page) {
  if (pageLinks.empty()) return;
  const auto pageNumber = static_cast<std::int32_t>(pageObjects.size() + 1);
  const std::int64_t height = PrintedPageHeightPt();
  std::string annots = "[";
  CPDF_Dictionary annotation;
  CPDF_Dictionary action;
  const auto [from, to] = pageLinks.equal_range(pageNumber);
  for (auto it = from; it != to; ++it) {
    const LinkRecord& link = it->second;
    annotation.RemoveAll();
    annotation.SetAt("/Subtype", "/Link");
    if (link.kind == kLinkNamedDest) {
      annotation.SetAt("/Dest", WholeString(link.target));
    } else {
      action.RemoveAll();
      if (link.kind == kLinkUri) {
        action.SetAt("/URI", PdfLiteralFromBytes(PdfUriBytes(link.target)));
        action.SetAt("/S", "/URI");
      } else if (!pdfA1b) {
        action.SetAt("/F", WholeString(link.target));
        action.SetAt("/S", "/Launch");
      } else if (IsPdfFile(link.target)) {
        // PDF/A has no Launch actions: another PDF opens at its first page, any other file by its address.
        action.SetAt("/F", WholeString(link.target));
        action.SetAt("/D", "[0 /Fit]");
        action.SetAt("/S", "/GoToR");
      } else {
        action.SetAt("/URI", PdfLiteralFromBytes(FileUri(link.target, outputPath)));
        action.SetAt("/S", "/URI");
      }
      const auto actionNumber = NewObjectNumber();
      WriteIndirectObject(static_cast<std::int32_t>(actionNumber), action);
      annotation.SetAtReference("/A", actionNumber);
    }
    // Widened, so that no rectangle can overflow while it is flipped.
    std::string rect = "[";
    for (const std::int64_t value : {std::int64_t{link.left}, height - link.bottom, std::int64_t{link.right},
                                     height - link.top}) {
      if (rect.size() > 1) rect += ' ';
      rect += std::to_string(value);
    }
    rect += ']';
    annotation.SetAt("/Rect", rect);
    annotation.SetAt("/Border", "[0 0 0]");
    // PDF/A wants every annotation printed.
    if (pdfA1b) annotation.SetAtNumber("/F", 4);
    const auto number = NewObjectNumber();
    WriteIndirectObject(static_cast<std::int32_t>(number), annotation);
    annots += std::to_string(number) + " 0 R ";
  }
  annots += "]";
  page.SetAt("/Annots", annots);
}

void CPDF_DocWriter::WriteOutlinesAndDests(std::uint32_t& namesNumber, std::uint32_t& outlineRootNumber) {
  if (!namedDests.empty()) {
    // Readers look names up in a tree sorted by the strings' bytes; every name keeps its characters, so two names
    // have the same bytes only when they are the same.
    struct Entry {
      std::string literal;
      std::uint32_t pageObject;
      double fitH;
    };
    std::map<std::string, Entry> byBytes;
    const std::int64_t height = PrintedPageHeightPt();
    for (const auto& [name, dest] : namedDests) {
      if (dest.page < 1 || static_cast<std::size_t>(dest.page) > pageObjects.size()) continue;
      std::int64_t fitH = height - dest.y;
      if (fitH < 0 || fitH > height) fitH = 0;
      std::string bytes = PdfStringBytes(name);
      std::string literal = PdfLiteralFromBytes(bytes);
      byBytes.try_emplace(std::move(bytes),
                          Entry{std::move(literal), pageObjects[static_cast<std::size_t>(dest.page) - 1],
                                static_cast<double>(fitH)});
    }
    if (!byBytes.empty()) {
      CPDF_Array names;
      names.Reserve(2 * byBytes.size());
      for (auto& [bytes, entry] : byBytes) {
        names.Add(std::make_unique<CPDF_Literal>(std::move(entry.literal)));
        auto destination = std::make_unique<CPDF_Array>();
        destination->Add(std::make_unique<CPDF_Reference>(entry.pageObject));
        destination->Add(std::make_unique<CPDF_Literal>("/FitH"));
        destination->Add(std::make_unique<CPDF_Number>(entry.fitH));
        names.Add(std::move(destination));
      }
      const auto arrayNumber = NewObjectNumber();
      WriteIndirectObject(static_cast<std::int32_t>(arrayNumber), names);
      CPDF_Dictionary tree;
      tree.SetAtReference("/Names", arrayNumber);
      const auto treeNumber = NewObjectNumber();
      WriteIndirectObject(static_cast<std::int32_t>(treeNumber), tree);
      CPDF_Dictionary dests;
      dests.SetAtReference("/Dests", treeNumber);
      namesNumber = NewObjectNumber();
      WriteIndirectObject(static_cast<std::int32_t>(namesNumber), dests);
    }
  }

  if (!outlineItems.empty()) {
    const auto count = static_cast<std::int64_t>(outlineItems.size());
    // An index outside the table, or one that points an item at itself, counts as absent; the root (0) is only
    // ever a parent.
    auto isItem = [&](std::int32_t index, std::int64_t self) { return index >= 1 && index < count && index != self; };
    auto isParent = [&](std::int32_t index, std::int64_t self) { return index >= 0 && index < count && index != self; };

    const std::uint32_t root = NewObjectNumber();
    CPDF_Dictionary dictionary;
    dictionary.SetAt("/Type", "/Outlines");
    const OutlineItem& top = outlineItems[0];
    if (isItem(top.first, 0)) dictionary.SetAtReference("/First", root + static_cast<std::uint32_t>(top.first));
    if (isItem(top.last, 0)) dictionary.SetAtReference("/Last", root + static_cast<std::uint32_t>(top.last));
    WriteIndirectObject(static_cast<std::int32_t>(root), dictionary);

    for (std::int64_t i = 1; i < count; ++i) {
      const OutlineItem& item = outlineItems[static_cast<std::size_t>(i)];
      dictionary.RemoveAll();
      dictionary.SetAtText("/Title", item.title);
      dictionary.SetAt("/Dest", WholeString(item.destName));
      // An item whose parent is not in the table hangs from the root.
      const std::int32_t parent = isParent(item.parent, i) ? item.parent : 0;
      dictionary.SetAtReference("/Parent", root + static_cast<std::uint32_t>(parent));
      const std::pair<const char*, std::int32_t> links[] = {
          {"/Prev", item.prev}, {"/Next", item.next}, {"/First", item.first}, {"/Last", item.last}};
      for (const auto& [key, index] : links)
        if (isItem(index, i)) dictionary.SetAtReference(key, root + static_cast<std::uint32_t>(index));
      WriteIndirectObject(static_cast<std::int32_t>(NewObjectNumber()), dictionary);
    }
    outlineRootNumber = root;
  }
}
