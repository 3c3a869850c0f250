/*
 * Tests how the document writer starts a document and turns each page into a compressed
 * content-stream object followed by its page object, reading the bytes back through the fixture's
 * File, ObjectAt, Value, StreamData and Inflate helpers. StartDocument writes the header, the
 * colour space and the ICC profile, and reserves object 1 for the pages root. StartPage opens a
 * content stream and EndPage closes it, leaving the page waiting. SettlePage, or any call that
 * numbers a new object, writes the waiting page first. xrefOffsets holds object n's offset at
 * index n - 1, and pageObjects lists the page objects already written. Further cases cover the
 * media box, link annotations, aborted jobs, the progress window and a start with no destination.
 */
#include "document_fixture.h"
#include "image_fixture.h"

namespace doctest {
namespace {

using Pages = DocumentTest;

// Each pdfA1b value gives its own header, and both cases then expect the same colour-space object
// 2 and compressed profile object 3, with nothing else written by the start.
TEST_F(Pages, TheStartWritesTheHeaderTheColourSpaceAndTheProfile) {
  struct Case {
    BYTE pdfA1b;
    std::string header;
  } const cases[] = {
      {0, "%PDF-1.3\n%\x8E\x9D\xA3\xB4\xC5\xD6\xE7\xF8\n"},
      {1, "%PDF-1.3\n%\x81\x82\x83\x84\n%\x8E\x9D\xA3\xB4\xC5\xD6\xE7\xF8\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.pdfA1b});
    writer_.pdfA1b = c.pdfA1b;
    ASSERT_EQ(writer_.StartDocument(u"Report"), TRUE);
    EXPECT_TRUE(writer_.DocumentOpen());
    EXPECT_EQ(writer_.title, u"Report");

    const std::string colorSpace = "2 0 obj\n[/ICCBased 3 0 R]\nendobj\n";
    const std::string profile = ProfileObject();
    EXPECT_EQ(File(), c.header + colorSpace + profile);
    EXPECT_EQ(Inflate(StreamData(profile)), ProfileBytes());
    // Object 1, the pages root, has no offset yet. Object 2 starts right after the header, and
    // object 3 starts 33 bytes later, which is the length of the colour-space object (8 + 18 + 7
    // bytes).
    EXPECT_EQ(writer_.xrefOffsets, (std::vector<std::uint64_t>{0, c.header.size(), c.header.size() + 33}));
    EXPECT_EQ(writer_.bytesWritten, c.header.size() + colorSpace.size() + profile.size());
    EXPECT_EQ(writer_.lastObjectNumber, 3u);
    // The pages root takes number 1 before any other object, although the start does not write it.
    EXPECT_EQ(writer_.pagesRootNumber, 1u);
    EXPECT_EQ(writer_.colorSpaceNumber, 2u);
    // ResetJob returns the writer to having no open document, so the next case writes its own file
    // from the header.
    writer_.ResetJob();
  }
  // Each document of the job's own started the progress thread.
  AwaitProgressThread(2);
}

TEST_F(Pages, APageIsItsCompressedContentThenItsPageObject) {
  ASSERT_TRUE(writer_.StartDocument(u"Report"));
  const std::size_t start = File().size();
  writer_.StartPage();
  ASSERT_NE(writer_.contentStream, nullptr);
  // Every page's content opens by selecting colour space CS1 for filling (cs) and for stroking
  // (CS); the page's resources map that name to object 2.
  EXPECT_EQ(*writer_.contentStream, "/CS1 cs /CS1 CS ");
  // What the drawing code leaves: content, a font and an image on the page, an open clip, a pending text run.
  *writer_.contentStream += "0 0 m 10 10 l S\n";
  writer_.pageFonts = {9};
  writer_.pageImages = {12};
  writer_.clipId = 4;
  writer_.textWriter.pendingText = "/F9 10 Tf 0 Tr 72 700 TD [(x";
  writer_.textWriter.state = CPDF_TextWriter::kInString;
  // EndPage closes what the drawing left open: the text run in a string ends with )]TJ and ET, and
  // the open clip ends with Q, as the inflated stream below shows.
  writer_.EndPage(nullptr);
  // SettlePage writes the page that EndPage left waiting; without this call the file would still
  // end after the profile object.
  writer_.SettlePage();

  const std::string file = File();
  const std::string contents = ObjectAt(file, start);
  // The contents take number 4, the first after the three numbers used by the start, and the page
  // object takes 5.
  ASSERT_EQ(contents.substr(0, 8), "4 0 obj\n");
  EXPECT_EQ(Value(contents, "/Filter"), "/FlateDecode");
  EXPECT_EQ(Inflate(StreamData(contents)), "/CS1 cs /CS1 CS 0 0 m 10 10 l S\nBT /F9 10 Tf 0 Tr 72 700 TD [(x)]TJ ET\nQ ");
  // The page dictionary lists its keys in alphabetical order. Fonts and images are named from
  // their object numbers (F9, Im12), and PageIndex counts pages from 1.
  EXPECT_EQ(ObjectAt(file, start + contents.size()),
            "5 0 obj\n<<\n/Contents 4 0 R \n/MediaBox [0 0 612 792] \n/PageIndex 1 \n/Parent 1 0 R \n"
            "/Resources <</Font <</F9 9 0 R >> /Shading <<>> /XObject <</Im12 12 0 R >> /ColorSpace <</CS1 2 0 R>> "
            ">> \n/Type /Page \n>>\nendobj\n");
  EXPECT_EQ(writer_.xrefOffsets[3], start);
  EXPECT_EQ(writer_.xrefOffsets[4], start + contents.size());
  EXPECT_EQ(writer_.pageObjects, std::vector<std::uint32_t>{5});
  // Once the page is written, its per-page state is released: no content stream, no fonts and no
  // images remain.
  EXPECT_EQ(writer_.contentStream, nullptr);
  EXPECT_TRUE(writer_.pageFonts.empty());
  EXPECT_TRUE(writer_.pageImages.empty());

  // The next page starts with a clean state, whatever the last one left.
  writer_.strokeColorSet = writer_.fillColorSet = writer_.lineWidthSet = 1;
  writer_.dashText = "[3] 0 d";
  writer_.clipText = "0 0 10 10 re";
  writer_.pageShadings = {7};
  writer_.textWriter.pendingText = "/F9 10 Tf 0 Tr 72 700 TD [(stale";
  writer_.textWriter.state = CPDF_TextWriter::kInString;
  // StartPage must clear the clip, the stroke-colour, fill-colour and line-width flags, the dash,
  // the shadings and the stale text run.
  writer_.StartPage();
  EXPECT_EQ(writer_.clipId, 0u);
  EXPECT_TRUE(writer_.clipText.empty());
  EXPECT_EQ(writer_.strokeColorSet + writer_.fillColorSet + writer_.lineWidthSet, 0u);
  EXPECT_TRUE(writer_.dashText.empty());
  EXPECT_TRUE(writer_.pageShadings.empty());
  const std::size_t second = File().size();
  writer_.EndPage(nullptr);
  writer_.SettlePage();
  const std::string more = File();
  const std::string contents2 = ObjectAt(more, second);
  // Only the colour-space selection remains, so no stale text from the previous page reaches this
  // stream.
  EXPECT_EQ(Inflate(StreamData(contents2)), "/CS1 cs /CS1 CS ");
  const std::string page2 = ObjectAt(more, second + contents2.size());
  EXPECT_EQ(Value(page2, "/PageIndex"), "2");
  EXPECT_EQ(Value(page2, "/Resources"),
            "<</Font <<>> /Shading <<>> /XObject <<>> /ColorSpace <</CS1 2 0 R>> >>");
  // Page 2 takes object 6 for its contents and object 7 for itself, so the list of pages is 5,
  // then 7.
  EXPECT_EQ(writer_.pageObjects, (std::vector<std::uint32_t>{5, 7}));
}

TEST_F(Pages, TheMediaBoxIsThePageInPoints) {
  struct Case {
    std::int32_t width, height;
    double pointsPerPixel;
    std::string box;
  } const cases[] = {
      {2550, 3300, 72.0 / 300, "[0 0 612 792]"},
      {3300, 2550, 72.0 / 300, "[0 0 792 612]"},
      {4961, 7016, 72.0 / 600, "[0 0 595.32 841.92]"},
  };
  ASSERT_TRUE(writer_.StartDocument(u"Report"));
  // Each box is pixels times points per pixel: 2550 x 72/300 = 612 and 3300 x 0.24 = 792, while
  // 4961 x 72/600 = 595.32 and 7016 x 0.12 = 841.92. Landscape swaps the first pair.
  for (const auto& c : cases) {
    writer_.pageWidthPx = c.width;
    writer_.pageHeightPx = c.height;
    writer_.pointsPerPixel = c.pointsPerPixel;
    writer_.StartPage();
    // The offset is taken after StartPage, which writes nothing here because the previous page was
    // already settled.
    const std::size_t start = File().size();
    writer_.EndPage(nullptr);
    writer_.SettlePage();
    const std::string file = File();
    // The page object follows its contents, so its offset is the contents' start plus the
    // contents' size.
    EXPECT_EQ(Value(ObjectAt(file, start + ObjectAt(file, start).size()), "/MediaBox"), c.box);
  }
}

TEST_F(Pages, LinkAnnotationsStandBetweenTheContentsAndThePage) {
  // The link is keyed by page number 1 and is set before the document starts, so the first page
  // picks it up.
  writer_.pageLinks.emplace(1, LinkRecord{72, 100, 144, 112, u"http://example.com", kLinkUri});
  ASSERT_TRUE(writer_.StartDocument(u"Report"));
  writer_.StartPage();
  writer_.EndPage(nullptr);
  writer_.SettlePage();
  const std::string file = File();
  std::vector<std::string> order;
  // Reads every object from 4 to the last in number order, through index n - 1 for object n.
  for (std::uint32_t n = 4; n <= writer_.lastObjectNumber; ++n)
    order.push_back(ObjectAt(file, writer_.xrefOffsets[n - 1]));
  // There are four objects: contents 4, the URI action 5, the link annotation 6, and page 7, whose
  // Annots array lists 6.
  ASSERT_EQ(order.size(), 4u);
  EXPECT_NE(order[0].find("/Filter /FlateDecode"), std::string::npos);
  EXPECT_EQ(Value(order[1], "/S"), "/URI");
  EXPECT_EQ(Value(order[2], "/Subtype"), "/Link");
  EXPECT_EQ(Value(order[3], "/Annots"), "[6 0 R ]");
  // Index 4 is object 5 and index 6 is object 7, so the action is in the file before the page that
  // refers to its annotation.
  EXPECT_LT(writer_.xrefOffsets[4], writer_.xrefOffsets[6]);
}

// A page's content is compressed while the next page is drawn: its objects wait, and go into the file before
// anything numbered or written after it (whatever numbers an object settles the page first), so the file is the one
// written at once; a job given up meanwhile leaves no page behind and the next document prints whole.
TEST_F(Pages, AnEndedPagesObjectsGoBeforeAnythingNumberedOrWrittenAfterIt) {
  ASSERT_TRUE(writer_.StartDocument(u"Report"));
  const std::size_t start = File().size();
  writer_.StartPage();
  *writer_.contentStream += "0 0 m 10 10 l S\n";
  writer_.EndPage(nullptr);
  // EndPage only leaves the page waiting: one page is counted as ended, but none of its bytes are
  // in the file yet.
  EXPECT_EQ(writer_.PagesEnded(), 1u);
  writer_.StartPage();
  *writer_.contentStream += "1 1 m 5 5 l S\n";
  // An object the next page draws (here an image) takes its number after the ended page's two.
  ImageRecord image;
  image.width = image.height = 1;
  image.pixels = {0, 0, 0};
  // Placing the image numbers a new object, which first writes the waiting page as objects 4 and
  // 5.
  writer_.PlaceImage(image, RECTL{0, 0, 1, 1}, *writer_.contentStream);
  EXPECT_EQ(image.objectNumber, 6u);
  std::string file = File();
  const std::string contents = ObjectAt(file, start);
  ASSERT_EQ(contents.substr(0, 8), "4 0 obj\n");
  EXPECT_EQ(Inflate(StreamData(contents)), "/CS1 cs /CS1 CS 0 0 m 10 10 l S\n");
  const std::string page = ObjectAt(file, start + contents.size());
  EXPECT_EQ(page.substr(0, 8), "5 0 obj\n");
  EXPECT_EQ(ObjectAt(file, start + contents.size() + page.size()).substr(0, 8), "6 0 obj\n");
  // The first page is listed as soon as it is written; the second page is still being drawn.
  EXPECT_EQ(writer_.pageObjects, (std::vector<std::uint32_t>{5}));

  writer_.EndPage(nullptr);
  EXPECT_EQ(writer_.PagesEnded(), 2u);
  // AbortJob drops the second, still waiting page along with the document, so the count of ended
  // pages falls to 0.
  writer_.AbortJob();
  EXPECT_EQ(writer_.PagesEnded(), 0u);
  EXPECT_FALSE(writer_.DocumentOpen());

  ASSERT_TRUE(writer_.StartDocument(u"Report"));
  const std::size_t again = File().size();
  writer_.StartPage();
  *writer_.contentStream += "2 2 m 3 3 l S\n";
  writer_.EndPage(nullptr);
  writer_.SettlePage();
  file = File();
  EXPECT_EQ(Inflate(StreamData(ObjectAt(file, again))), "/CS1 cs /CS1 CS 2 2 m 3 3 l S\n");
  // The new document numbers from the start again: its page is 5, and nothing of the aborted job
  // stays in the list.
  EXPECT_EQ(writer_.pageObjects, (std::vector<std::uint32_t>{5}));
}

// Every drawing that makes an object while the last page waits for its compression writes that page first: the
// page's content and page objects keep numbers 4 and 5 and their place in the file, and the new object is 6.
TEST_F(Pages, EveryRoadThatMakesAnObjectWhileAPageWaitsWritesThePageFirst) {
  TestBitmap bitmap(BMF_24BPP, 4, 4, true);
  auto identity = kq::XlateObject::Identity();
  const TRIVERTEX vertices[] = {{0, 0, 0, 0, 0, 0}, {10, 10, 0xFF00, 0xFF00, 0xFF00, 0}};
  const GRADIENT_RECT mesh{0, 1};
  struct Case {
    const char* road;
    std::function<void(CPDF_DocWriter&)> draw;
  } const cases[] = {
      {"an image",
       [&](CPDF_DocWriter& w) {
         w.DrawBitmap(bitmap.so(), identity->Object(), {0, 0, 4, 4}, {0, 0, 4, 4});
         w.FlushImageQueue();
       }},
      {"a parallelogram image",
       [&](CPDF_DocWriter& w) {
         const POINTL corners[3] = {{0, 0}, {4, 0}, {0, 4}};
         w.DrawParallelogramImage(bitmap.so(), nullptr, identity->Object(), corners, {0, 0, 4, 4});
       }},
      {"a raster region", [&](CPDF_DocWriter& w) { w.WriteRasterRegion(bitmap.so(), {0, 0, 4, 4}); }},
      {"a merged batch",
       [&](CPDF_DocWriter& w) {
         auto image = std::make_unique<ImageRecord>();
         image->width = image->height = 1;
         image->pixels = {1, 2, 3};
         // One queued 1 x 1 image with its source and destination rectangles gives DrawMergedImage
         // a batch to merge.
         w.queuedImages.push_back(std::move(image));
         w.queuedSrcRects.Add({0, 0, 1, 1});
         w.queuedDestRects.Add({0, 0, 4, 4});
         EXPECT_TRUE(w.DrawMergedImage({0, 0, 4, 4}));
       }},
      {"a shading",
       [&](CPDF_DocWriter& w) { w.GradientFill(vertices, 2, &mesh, 1, {0, 0, 10, 10}, GRADIENT_FILL_RECT_H); }},
  };
  // Each road runs in a fresh document, because AbortJob ends the loop body, so every case finds
  // objects 4 and 5 waiting.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    ASSERT_TRUE(writer_.StartDocument(u"Report"));
    const std::size_t start = File().size();
    writer_.StartPage();
    writer_.EndPage(nullptr);
    // An empty list of page objects shows that EndPage wrote nothing and the page still waits.
    ASSERT_EQ(writer_.pageObjects.size(), 0u) << "the page waits";
    writer_.StartPage();
    c.draw(writer_);
    const std::string file = File();
    const std::string contents = ObjectAt(file, start);
    const std::string page = ObjectAt(file, start + contents.size());
    EXPECT_EQ(contents.substr(0, 8), "4 0 obj\n");
    EXPECT_EQ(page.substr(0, 8), "5 0 obj\n");
    // Whatever the road, its first object comes directly after the page object in the file.
    EXPECT_EQ(ObjectAt(file, start + contents.size() + page.size()).substr(0, 8), "6 0 obj\n");
    writer_.AbortJob();
  }
}

// Asking for a number never writes the page that waits: whatever forgets to settle it first is caught by the debug
// check instead of putting its object before the page's.
TEST_F(Pages, ANumberAskedForWhileAPageWaitsWritesNothing) {
  // The threadsafe style re-executes the test binary for each death check instead of only forking,
  // which gtest advises when other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(writer_.StartDocument(u"Report"));
  writer_.StartPage();
  writer_.EndPage(nullptr);
  const std::size_t size = File().size();
  // In a debug build each call must stop on the check. In a release build the call runs normally,
  // and the checks below must still hold.
  EXPECT_DEBUG_DEATH(writer_.NewObjectNumber(), "a page waits");
  EXPECT_DEBUG_DEATH(writer_.WriteRaw("%"), "a page waits");
  // Neither call wrote a byte, and the page is still waiting.
  EXPECT_EQ(File().size(), size);
  EXPECT_EQ(writer_.PagesEnded(), 1u);
}

// The text and the positions the progress window gets at each page start.
struct PageProgress {
  kq::WString text;
  std::optional<WPARAM> position;
};

// Starts and ends the given number of pages. For each page it keeps the last status text and bar
// position the window received during that page's StartPage; a page with no bar message has no
// position.
std::vector<PageProgress> RunPages(CPDF_DocWriter& writer, ProgressWindow& window, int pages) {
  std::vector<PageProgress> seen;
  for (int i = 0; i < pages; ++i) {
    writer.StartPage();
    PageProgress page;
    for (const auto& m : window.Take()) {
      if (m.control == IDC_PROGRESS_TEXT && m.message == WM_SETTEXT) page.text = m.text;
      if (m.control == IDC_PROGRESS_BAR && m.message == PBM_SETPOS) page.position = m.wParam;
    }
    seen.push_back(page);
    // The page's objects wait while the next page starts: it is counted all the same.
    writer.EndPage(nullptr);
  }
  return seen;
}

TEST_F(Pages, AJobOfItsOwnCyclesThroughThePositionsInStepsOfFive) {
  ProgressWindow window;
  Stubs().progressWindow = window.Handle();
  ASSERT_TRUE(writer_.StartDocument(u"Report"));
  AwaitProgressThread();
  const auto seen = RunPages(writer_, window, 24);
  for (int page = 1; page <= 24; ++page) {
    SCOPED_TRACE(page);
    const auto& p = seen[static_cast<std::size_t>(page - 1)];
    EXPECT_EQ(p.text, u"Printing page " + kq::WideFromUtf8(std::to_string(page)));
    // Positions step by 5 and wrap at 110. Page 21 gives 100; page 22 gives 105, which is past the
    // bar, so nothing is sent; page 23 wraps to 0 and sends nothing; page 24 gives 5.
    const int position = (page - 1) * 5 % 110;
    if (position >= 1 && position <= 100) {
      EXPECT_EQ(p.position, static_cast<WPARAM>(position));
    } else {
      EXPECT_EQ(p.position, std::nullopt);  // page 1 (0), page 22 (105), page 23 (0)
    }
  }
}

TEST_F(Pages, AnAddinJobGoesFromSeventyOverItsAnnouncedPages) {
  struct Case {
    std::int32_t announced;
    std::vector<std::optional<WPARAM>> positions;
  } const cases[] = {
      {10, {70, 73, 76, 79, 82, 85, 88, 91, 94, 97}},
      {0, {70, 100, std::nullopt}},  // no pages announced counts as one
      {-3, {70, 100, std::nullopt}},
  };
  // With 10 pages announced, positions start at 70 and rise in steps of 30 / 10 = 3. With zero or
  // a negative count, one page spans 70 to 100, and the third page, past 100, sends no position.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced);
    ProgressWindow window;
    Stubs().addin = true;
    Stubs().addinPages = c.announced;
    Stubs().addinWindow = window.Handle();
    ASSERT_TRUE(writer_.StartDocument(u"Report"));
    // StartDocument in an add-in job never calls the stub's chooser.
    EXPECT_EQ(Stubs().chooseCalls, 0);
    std::vector<std::optional<WPARAM>> positions;
    for (const auto& p : RunPages(writer_, window, static_cast<int>(c.positions.size())))
      positions.push_back(p.position);
    EXPECT_EQ(positions, c.positions);
    // ResetJob lets each case begin its own job with a new window.
    writer_.ResetJob();
  }
  // The add-in's dialog shows the job: the driver starts none of its own.
  EXPECT_EQ(kq::RunningThreadCount(*machine_), 0);
  EXPECT_EQ(Stubs().progressThreads, 0);
}

TEST_F(Pages, WithoutADestinationNothingIsOpenAndNothingWritten) {
  struct Case {
    JobStubs::Destination destination;
    BOOL result;
    std::optional<kq::WString> fileName;
  } const cases[] = {
      {JobStubs::Destination::Fail, FALSE, u"FALSE"},  // never an earlier job's file
      {JobStubs::Destination::Cancel, TRUE, u"FALSE"},
  };
  // A failed choice makes StartDocument return FALSE and a cancelled one returns TRUE. Either way
  // every later call must do nothing, and the result stays the text FALSE.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.destination));
    Stubs().destination = c.destination;
    EXPECT_EQ(writer_.StartDocument(u"Report"), c.result);
    EXPECT_FALSE(writer_.DocumentOpen());
    EXPECT_EQ(writer_.title, u"Report");
    // StartPage still reports success, but with no document open it creates no content stream.
    EXPECT_EQ(writer_.StartPage(), TRUE);
    EXPECT_EQ(writer_.contentStream, nullptr);
    writer_.EndPage(nullptr);
    writer_.SettlePage();
    writer_.EndDocument();
    // No file exists, no object number is taken, and no progress thread starts.
    EXPECT_FALSE(Exists());
    EXPECT_EQ(writer_.lastObjectNumber, 0u);
    EXPECT_EQ(ResultValue(), c.fileName);
    EXPECT_EQ(Stubs().progressThreads, 0);
  }
}

TEST_F(Pages, TheTitleIsSetOrEmptiedAtEveryStart) {
  ASSERT_TRUE(writer_.StartDocument(u"First"));
  EXPECT_EQ(writer_.title, u"First");
  writer_.EndDocument();
  // A null title empties the title rather than keeping the previous document's.
  ASSERT_TRUE(writer_.StartDocument(nullptr));
  EXPECT_EQ(writer_.title, u"");
  writer_.EndDocument();
}

}  // namespace
}  // namespace doctest
