/*
 * Checks what CPDF_DocWriter's two job-ending calls release. FillJob puts a writer in the state of
 * a job with one page written: two fonts that count their own destruction, filled page and
 * cross-reference lists, a named destination, an outline item, a link, and two real open handles.
 * ResetJob must clear all of it, close both handles, and do nothing more when called a second
 * time. CloseJob must clear only the job's destinations, outline, links, mapping, job number,
 * progress window and face list, and keep the fonts, page objects and output file.
 */
#include "driver_fixture.h"
#include "pdf/doc_writer.h"
#include "win/handleapi.h"
#include "win/synchapi.h"

namespace {

using drvtest::DriverTest;

class JobCleanup : public DriverTest {
 protected:
  // A font that counts its destruction.
  struct CountedFont : CPDF_Font {
    // The font holds a reference to the caller's counter, so that counter must outlive the font;
    // the overrides do nothing, so the font adds nothing to any output.
    CountedFont(CPDF_DocWriter& writer, int& count) : CPDF_Font(&writer, u"Counted"), destroyed(count) {}
    ~CountedFont() override { ++destroyed; }
    void Prepare(const IFIMETRICS&) override {}
    MappedChar MapChar(char32_t, HGLYPH, bool) override { return {}; }
    void WriteResources() override {}
    int& destroyed;
  };

  // A writer in the middle of an add-in job with one page written.
  void FillJob(CPDF_DocWriter& writer, int& fontsDestroyed) {
    // Two fonts are pushed, so a full release leaves the counter at 2.
    writer.documentFonts.push_back(std::make_unique<CountedFont>(writer, fontsDestroyed));
    writer.documentFonts.push_back(std::make_unique<CountedFont>(writer, fontsDestroyed));
    writer.pageObjects = {5};
    writer.xrefOffsets = {0, 15, 48};
    writer.pageFonts = {7};
    writer.pageImages = {8};
    writer.pageShadings = {9};
    writer.namedDests[u"top"] = {1, 0};
    writer.outlineItems.push_back(OutlineItem{u"root", u""});
    writer.pageLinks.emplace(1, LinkRecord{0, 0, 10, 10, u"top", kLinkNamedDest});
    // CreateEventW here and CreateFileW below each open one handle, so FillJob raises the
    // open-handle count by exactly 2, which the test checks before resetting.
    writer.mapping = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // any handle stands for the mapping here
    writer.addinJob = 1;
    writer.progressWindow = reinterpret_cast<HWND>(0x4242);
    writer.fontFaces = std::make_unique<FontFaceList>();
    writer.outputFile = CreateFileW(u"C:\\job.pdf", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    writer.outputPath = u"C:\\job.pdf";
    // The pending text selects a font by resource name, so ResetJob has to drop it together with
    // the fonts.
    writer.textWriter.state = CPDF_TextWriter::kPending;
    writer.textWriter.pendingText = "/F9 12 Tf ";
  }
};

TEST_F(JobCleanup, ResetJobReleasesWhatBelongsToOneDocument) {
  // The count is taken before the writer exists, so the final comparison requires ResetJob to
  // close every handle opened since then.
  const std::size_t handlesBefore = kq::OpenHandleCount();
  CPDF_DocWriter writer;
  int fontsDestroyed = 0;
  FillJob(writer, fontsDestroyed);
  // If the file could not be created, the handle count below would be one short and every later
  // check would mean nothing.
  ASSERT_NE(writer.outputFile, INVALID_HANDLE_VALUE);
  ASSERT_EQ(kq::OpenHandleCount(), handlesBefore + 2);

  writer.ResetJob();
  EXPECT_EQ(fontsDestroyed, 2) << "through the fonts' virtual destructors";
  EXPECT_EQ(writer.textWriter.state, CPDF_TextWriter::kIdle) << "no pending text names a font that is gone";
  EXPECT_TRUE(writer.textWriter.pendingText.empty());
  EXPECT_TRUE(writer.documentFonts.empty());
  EXPECT_TRUE(writer.pageObjects.empty());
  EXPECT_TRUE(writer.xrefOffsets.empty());
  EXPECT_TRUE(writer.pageFonts.empty());
  EXPECT_TRUE(writer.pageImages.empty());
  EXPECT_TRUE(writer.pageShadings.empty());
  EXPECT_EQ(writer.outputFile, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(writer.outputPath.empty());
  EXPECT_FALSE(writer.DocumentOpen());
  EXPECT_TRUE(writer.namedDests.empty());
  EXPECT_TRUE(writer.outlineItems.empty());
  EXPECT_TRUE(writer.pageLinks.empty());
  EXPECT_EQ(writer.mapping, nullptr);
  EXPECT_EQ(writer.addinJob, 0u);
  EXPECT_EQ(writer.progressWindow, nullptr);
  EXPECT_EQ(writer.fontFaces, nullptr);
  EXPECT_EQ(kq::OpenHandleCount(), handlesBefore) << "the file and the mapping are closed";

  // Again: nothing more to release.
  writer.ResetJob();
  // A second reset must not close the same handles again, so the count stays where the first reset
  // left it.
  EXPECT_EQ(kq::OpenHandleCount(), handlesBefore);
}

TEST_F(JobCleanup, CloseJobKeepsTheDocumentsObjects) {
  CPDF_DocWriter writer;
  int fontsDestroyed = 0;
  FillJob(writer, fontsDestroyed);
  writer.CloseJob();
  EXPECT_TRUE(writer.namedDests.empty());
  EXPECT_TRUE(writer.outlineItems.empty());
  EXPECT_TRUE(writer.pageLinks.empty());
  EXPECT_EQ(writer.mapping, nullptr);
  EXPECT_EQ(writer.addinJob, 0u);
  EXPECT_EQ(writer.progressWindow, nullptr);
  EXPECT_EQ(writer.fontFaces, nullptr);
  // No font destroyed and the single page object still present show that CloseJob leaves the
  // document's own objects alone.
  EXPECT_EQ(fontsDestroyed, 0);
  EXPECT_EQ(writer.pageObjects.size(), 1u);
  EXPECT_NE(writer.outputFile, INVALID_HANDLE_VALUE) << "the document's file is the document's end's to close";
  // Closes the output file that CloseJob kept open, so the test does not leave the handle behind.
  writer.ResetJob();
}

}  // namespace
