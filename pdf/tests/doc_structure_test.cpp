/*
 * Tests how the writer turns link records, named destinations and outline items into PDF objects.
 * Each test fills the writer's public fields through the Structure fixture, calls WritePageLinks
 * or WriteOutlinesAndDests, and compares what Output returns, either byte for byte or by search.
 * New objects are numbered upward from lastObjectNumber, so with the fixture's 200 the first new
 * object is 201, and each expected number follows from the order of writing. Link rectangles and
 * destination heights are flipped against the page height in points.
 */
#include "writer_fixture.h"

namespace {

using namespace std::string_literals;

// A letter-sized portrait page at 300 dpi (612 x 792 points) after `pagesDone` pages numbered 101, 102, ...,
// with object numbers handed out up to 200.
class Structure : public WriterTest {
 protected:
  // pageObjects holds the object numbers of the pages already done, so the page being written is
  // number pagesDone + 1. Setting lastObjectNumber to 200 makes every object written afterwards
  // start at 201.
  void Page(int pagesDone) {
    writer_.pageWidthPx = 2550;
    writer_.pageHeightPx = 3300;
    writer_.pointsPerPixel = 72.0 / 300;
    writer_.paperWidthPt = 612;
    writer_.paperHeightPt = 792;
    writer_.pageObjects.clear();
    for (int i = 0; i < pagesDone; ++i) writer_.pageObjects.push_back(101 + static_cast<std::uint32_t>(i));
    writer_.lastObjectNumber = 200;
  }

  // Returns the raw token stored under /Annots, or "(none)" when the key is missing or does not
  // hold a literal.
  std::string Annots(const CPDF_Dictionary& page) {
    const auto* annots = dynamic_cast<const CPDF_Literal*>(page.Find("/Annots"));
    return annots ? annots->Token() : "(none)";
  }

  // The arguments come in a different order from LinkRecord's fields. The default box, from (72,
  // 100) to (144, 112), is written as /Rect [72 680 144 692] on a 792-point page: 792 - 112 = 680
  // and 792 - 100 = 692.
  static LinkRecord Link(std::int32_t kind, const char16_t* target, std::int32_t left = 72, std::int32_t top = 100,
                         std::int32_t right = 144, std::int32_t bottom = 112) {
    return LinkRecord{left, top, right, bottom, target, kind};
  }
};

// The current page is 3. A URI link takes an action object and then its annotation (201, 202). A
// named destination takes only an annotation (203). Kind 5 takes a Launch action and then its
// annotation (204, 205). The link keyed to page 4 is not written, so /Annots lists 202, 203 and
// 205 and lastObjectNumber ends at 205.
TEST_F(Structure, LinksOfThePageAreWrittenInTheirOrder) {
  Page(2);
  writer_.pageLinks.emplace(3, Link(kLinkUri, u"http://example.com/a(b)"));
  writer_.pageLinks.emplace(3, Link(kLinkNamedDest, u"intro"));
  writer_.pageLinks.emplace(3, Link(5, u"C:\\docs\\other.pdf", 0, 0, 10, 20));
  writer_.pageLinks.emplace(4, Link(kLinkUri, u"http://later"));
  CPDF_Dictionary page;
  writer_.WritePageLinks(page);
  EXPECT_EQ(Annots(page), "[202 0 R 203 0 R 205 0 R ]");
  EXPECT_EQ(writer_.lastObjectNumber, 205u);
  EXPECT_EQ(Output(),
            "201 0 obj\n<<\n/S /URI \n/URI (http://example.com/a\\(b\\)) \n>>\nendobj\n"
            "202 0 obj\n<<\n/A 201 0 R \n/Border [0 0 0] \n/Rect [72 680 144 692] \n/Subtype /Link \n>>\nendobj\n"
            "203 0 obj\n<<\n/Border [0 0 0] \n/Dest (intro) \n/Rect [72 680 144 692] \n/Subtype /Link \n>>\nendobj\n"
            "204 0 obj\n<<\n/F (C:\\\\docs\\\\other.pdf) \n/S /Launch \n>>\nendobj\n"
            "205 0 obj\n<<\n/A 204 0 R \n/Border [0 0 0] \n/Rect [0 772 10 792] \n/Subtype /Link \n>>\nendobj\n");
}

// PDF/A-1b has no Launch actions and wants every annotation printed: another PDF opens at its first page through
// a remote go-to, any other file through an absolute, percent-encoded file: address.
TEST_F(Structure, InPdfA1bFileLinksOpenWithoutLaunchingAndEveryLinkPrints) {
  // With no pages done, every link keyed to page 1 belongs to the current page.
  Page(0);
  writer_.pdfA1b = 1;
  writer_.outputPath = u"Z:\\home\\ann\\out\\report.pdf";
  const struct {
    const char16_t* target;
    const char* action;  // the action object's body
  } cases[] = {
      {u"/C/docs/Appendix.PDF", "<<\n/D [0 /Fit] \n/F (/C/docs/Appendix.PDF) \n/S /GoToR \n>>\n"},
      {u"other.pdf", "<<\n/D [0 /Fit] \n/F (other.pdf) \n/S /GoToR \n>>\n"},
      {u"/C/docs/notes 1 (draft).txt", "<<\n/S /URI \n/URI (file:///C:/docs/notes%201%20%28draft%29.txt) \n>>\n"},
      {u"/srv/share/Gr\u00FC\u00DFe.doc", "<<\n/S /URI \n/URI (file://srv/share/Gr%C3%BC%C3%9Fe.doc) \n>>\n"},
      {u"data/sheet.xlsx", "<<\n/S /URI \n/URI (file:///Z:/home/ann/out/data/sheet.xlsx) \n>>\n"},
      {u"C:\\raw\\a#b.txt", "<<\n/S /URI \n/URI (file:///C:/raw/a%23b.txt) \n>>\n"},
      {u"\\\\host\\s\\c.txt", "<<\n/S /URI \n/URI (file://host/s/c.txt) \n>>\n"},
      {u"/D", "<<\n/S /URI \n/URI (file:///D:) \n>>\n"},
  };
  // Each file link comes before its annotation. Its action object is therefore numbered 201, 203,
  // 205 and so on, which the check loop below steps through by twos.
  for (const auto& c : cases) writer_.pageLinks.emplace(1, Link(1, c.target));
  writer_.pageLinks.emplace(1, Link(kLinkUri, u"https://example.org/"));
  writer_.pageLinks.emplace(1, Link(kLinkNamedDest, u"intro"));
  CPDF_Dictionary page;
  writer_.WritePageLinks(page);
  const std::string out = Output();
  // No file link may turn into a Launch action. Each becomes a GoToR when it names a PDF and a
  // file: URI otherwise, with relative paths resolved against the folder of outputPath.
  EXPECT_EQ(out.find("/Launch"), std::string::npos);
  std::uint32_t number = 201;
  for (const auto& c : cases) {
    const std::string action = std::to_string(number) + " 0 obj\n" + c.action + "endobj\n";
    EXPECT_NE(out.find(action), std::string::npos) << action;
    number += 2;
  }
  // Every annotation, of every kind, carries the Print flag.
  std::size_t annotations = 0, printed = 0;
  // Counts every link annotation, and below every occurrence of the /F 4 flag. There are 8 file
  // links, 1 URI and 1 named destination, so 10 of each are expected.
  for (std::size_t at = out.find("/Subtype /Link"); at != std::string::npos; at = out.find("/Subtype /Link", at + 1))
    ++annotations;
  for (std::size_t at = out.find("/F 4 \n"); at != std::string::npos; at = out.find("/F 4 \n", at + 1)) ++printed;
  EXPECT_EQ(annotations, std::size(cases) + 2);
  EXPECT_EQ(printed, annotations);
}

// A job with no links at all leaves /Annots off the page dictionary entirely.
TEST_F(Structure, PagesWithoutLinksGetAnEmptyListOnlyWhenTheJobHasLinks) {
  Page(0);
  CPDF_Dictionary page;
  writer_.WritePageLinks(page);
  EXPECT_EQ(Annots(page), "(none)");

  // Once any page has a link, every page gets /Annots. With done == 1 the current page is 2, which
  // lists its single annotation 201; pages 1 and 3 get an empty array.
  writer_.pageLinks.emplace(2, Link(kLinkNamedDest, u"x"));
  for (int done = 0; done < 3; ++done) {
    Page(done);
    page.RemoveAll();
    writer_.WritePageLinks(page);
    EXPECT_EQ(Annots(page), done == 1 ? "[201 0 R ]" : "[]") << "page " << done + 1;
  }
}

// With pixels wider than tall, the paper's shorter side becomes the page height. The default box
// then flips to 612 - 112 = 500 and 612 - 100 = 512.
TEST_F(Structure, LinksAreFlippedWithTheHeightOfThePageAsPrinted) {
  // The same paper printed across: the page is 792 x 612 points.
  Page(0);
  writer_.pageWidthPx = 3300;
  writer_.pageHeightPx = 2550;
  EXPECT_EQ(writer_.PrintedPageHeightPt(), 612);
  writer_.pageLinks.emplace(1, Link(kLinkNamedDest, u"x"));
  CPDF_Dictionary page;
  writer_.WritePageLinks(page);
  EXPECT_NE(Output().find("/Rect [72 500 144 512]"), std::string::npos);
  // Portrait keeps the paper's length.
  Page(0);
  EXPECT_EQ(writer_.PrintedPageHeightPt(), 792);
}

// Flipping is done in a wider type than int32. Bottom becomes 792 - 2147483647 = -2147482855 and
// top becomes 792 + 2147483648 = 2147484440, with no wrap.
TEST_F(Structure, ExtremeRectanglesDoNotOverflow) {
  Page(0);
  writer_.pageLinks.emplace(1, Link(kLinkNamedDest, u"x", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
  CPDF_Dictionary page;
  writer_.WritePageLinks(page);
  EXPECT_NE(Output().find("/Rect [-2147483648 -2147482855 2147483647 2147484440]"), std::string::npos);
}

// Pages 1 to 3 map to page objects 101 to 103. Name b on page 1 at 92 gets /FitH 792 - 92 = 700.
// Heights outside 0..792 give 0. Names sort as bytes, so "C" (0x43) comes before "a" and "b". The
// name array is object 201, the /Names dictionary 202 and the /Dests holder 203, which is returned
// in names. Without outline items, outline stays 0.
TEST_F(Structure, NamedDestinationsFormASortedNameTree) {
  Page(3);
  writer_.namedDests[u"b"] = {1, 92};
  writer_.namedDests[u"a"] = {2, 800};  // below the page's bottom: the bottom edge
  writer_.namedDests[u"C"] = {3, -5};   // above the page's top: the bottom edge as well
  std::uint32_t names = 0, outline = 0;
  writer_.WriteOutlinesAndDests(names, outline);
  EXPECT_EQ(names, 203u);
  EXPECT_EQ(outline, 0u);
  EXPECT_EQ(Output(),
            "201 0 obj\n[ (C) [ 103 0 R /FitH 0 ] (a) [ 102 0 R /FitH 0 ] (b) [ 101 0 R /FitH 700 ] ] \nendobj\n"
            "202 0 obj\n<<\n/Names 201 0 R \n>>\nendobj\n"
            "203 0 obj\n<<\n/Dests 202 0 R \n>>\nendobj\n");
}

// Height 0 flips to the page top, 792. The text strings begin with the byte FE, so they sort after
// every single-byte name; between themselves they order by their UTF-16 bytes.
TEST_F(Structure, NamesKeepTheirCharactersAndAreSortedByTheirBytes) {
  Page(2);
  // In code page 1252, U+0152 is the byte 8C and U+00E9 the byte E9: the bytes' order is not the code units'.
  writer_.namedDests[u"\u00E9"] = {1, 0};
  writer_.namedDests[u"\u0152"] = {2, 0};
  // Names the code page cannot hold are text strings, so two of one length stay two destinations.
  writer_.namedDests[u"x\u4E2D"] = {1, 0};
  writer_.namedDests[u"x\u6587"] = {2, 0};
  std::uint32_t names = 0, outline = 0;
  writer_.WriteOutlinesAndDests(names, outline);
  const std::string out = Output();
  EXPECT_EQ(out.substr(0, out.find(" \nendobj")),
            "201 0 obj\n[ (\x8C) [ 102 0 R /FitH 792 ] (\xE9) [ 101 0 R /FitH 792 ] "
            "(\xFE\xFF\0xN-) [ 101 0 R /FitH 792 ] (\xFE\xFF\0xe\x87) [ 102 0 R /FitH 792 ] ]"s);
}

// Nothing is cut short: the 300-character address comes out whole. URI targets are percent-encoded
// as UTF-8 but keep '#' and the space. Targets the code page can hold are written as single bytes;
// others become FE FF text strings whose CR byte is written as \015.
TEST_F(Structure, TargetsKeepEveryCharacterAndTheirWholeLength) {
  Page(0);
  const std::u16string longAddress = u"https://example.org/" + std::u16string(300, u'a');
  struct Case {
    std::int32_t kind;
    std::u16string target;
    std::string written;
  };
  const Case cases[] = {
      {kLinkUri, longAddress, "/URI (https://example.org/" + std::string(300, 'a') + ")"},
      {kLinkUri, u"https://example.org/caf\u00E9#\u65E5 x", "/URI (https://example.org/caf%C3%A9#%E6%97%A5 x)"},
      // A kanji whose low byte is CR: escaped, or a reader would take it for a line end.
      {1, u"/C/\u4E0D.pdf", "/F (\xFE\xFF\0/\0C\0/N\\015\0.\0p\0d\0f)"s},
      {1, u"/C/na\u00EFve.pdf", "/F (/C/na\xEFve.pdf)"},
      {kLinkNamedDest, u"\u898B\u51FA\u3057", "/Dest (\xFE\xFF\x89\x8BQ\xFA" "0W)"},
      // Bytes that open as a byte-order mark would be read as UTF-16: such a name is written as one.
      {kLinkNamedDest, u"\u00FE\u00FFx", "/Dest (\xFE\xFF\0\xFE\0\xFF\0x)"s},
  };
  for (const auto& c : cases) writer_.pageLinks.emplace(1, Link(c.kind, c.target.c_str()));
  CPDF_Dictionary page;
  writer_.WritePageLinks(page);
  const std::string out = Output();
  for (const auto& c : cases) EXPECT_NE(out.find(c.written), std::string::npos) << c.written;
}

// With two pages done, page 0 and page 3 have no page object. Both names are dropped, no object is
// written, lastObjectNumber stays 200, and names and outline keep the values passed in.
TEST_F(Structure, DestinationsOnPagesThatDoNotExistAreSkipped) {
  Page(2);
  writer_.namedDests[u"none"] = {0, 10};
  writer_.namedDests[u"past"] = {3, 10};
  std::uint32_t names = 77, outline = 78;
  writer_.WriteOutlinesAndDests(names, outline);
  EXPECT_EQ(names, 77u);  // nothing written, nothing set
  EXPECT_EQ(outline, 78u);
  EXPECT_EQ(writer_.lastObjectNumber, 200u);
  EXPECT_EQ(Output(), "");
}

// Outline item i is written as object 201 + i, and the root becomes 201, which is returned in
// outline. Titles are written as FE FF text strings even when plain ASCII, while destinations stay
// byte strings with their parentheses escaped. No name tree is written, so names stays 0.
TEST_F(Structure, AnOutlineOfARootAndTwoEntries) {
  Page(1);
  writer_.outlineItems = {
      {u"", u"", -1, -1, -1, 1, 2},
      {u"One", u"d1", 0, -1, 2, -1, -1},
      {u"Tw\u00F6", u"d(2)", 0, 1, -1, -1, -1},
  };
  std::uint32_t names = 0, outline = 0;
  writer_.WriteOutlinesAndDests(names, outline);
  EXPECT_EQ(outline, 201u);
  EXPECT_EQ(names, 0u);
  EXPECT_EQ(writer_.lastObjectNumber, 203u);
  EXPECT_EQ(Output(),
            "201 0 obj\n<<\n/First 202 0 R \n/Last 203 0 R \n/Type /Outlines \n>>\nendobj\n"
            "202 0 obj\n<<\n/Dest (d1) \n/Next 203 0 R \n/Parent 201 0 R \n/Title (\xFE\xFF"s + '\0' + "O"s + '\0' +
                "n"s + '\0' + "e) \n>>\nendobj\n"
                "203 0 obj\n<<\n/Dest (d\\(2\\)) \n/Parent 201 0 R \n/Prev 202 0 R \n/Title (\xFE\xFF"s +
                '\0' + "T"s + '\0' + "w"s + '\0' + "\xF6) \n>>\nendobj\n");
}

// Indexes outside the table, negative, pointing to the item itself or pointing to the root are
// left out. The root keeps only /Type because its last child, 7, is invalid. Each item's /Parent
// is still the root, 201, even when its own parent index is invalid.
TEST_F(Structure, InvalidOutlineIndexesAreTreatedAsAbsent) {
  Page(1);
  writer_.outlineItems = {
      {u"", u"", -1, -1, -1, -1, 7},        // the root's last child lies outside the table
      {u"A", u"a", 99, -5, 1, 0, 2},        // parent outside, prev negative, next itself, first the root
      {u"B", u"b", 2, 1, 3, 1000, -1},      // its own parent; next outside
  };
  std::uint32_t names = 0, outline = 0;
  writer_.WriteOutlinesAndDests(names, outline);
  const std::string out = Output();
  EXPECT_EQ(out.substr(0, out.find("endobj\n") + 7), "201 0 obj\n<<\n/Type /Outlines \n>>\nendobj\n");
  const std::size_t a = out.find("202 0 obj");
  const std::size_t b = out.find("203 0 obj");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  const std::string itemA = out.substr(a, b - a);
  const std::string itemB = out.substr(b);
  EXPECT_NE(itemA.find("/Last 203 0 R \n/Parent 201 0 R \n/Title"), std::string::npos) << itemA;
  for (const char* absent : {"/Prev", "/Next", "/First"}) EXPECT_EQ(itemA.find(absent), std::string::npos) << absent;
  EXPECT_NE(itemB.find("/Parent 201 0 R \n/Prev 202 0 R \n/Title"), std::string::npos) << itemB;
  for (const char* absent : {"/Next", "/First", "/Last"}) EXPECT_EQ(itemB.find(absent), std::string::npos) << absent;
}

// The root's first and last index 1 lies past the one-entry table, so no child links are written.
TEST_F(Structure, AnOutlineOfOnlyTheRootHasNoChildren) {
  Page(1);
  writer_.outlineItems = {{u"", u"", -1, -1, -1, 1, 1}};
  std::uint32_t names = 0, outline = 0;
  writer_.WriteOutlinesAndDests(names, outline);
  EXPECT_EQ(outline, 201u);
  EXPECT_EQ(Output(), "201 0 obj\n<<\n/Type /Outlines \n>>\nendobj\n");
}

}  // namespace
