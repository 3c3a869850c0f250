// The document writer's document and page operations driving the real job operations: destination, progress
// dialog and reset.
#include "driver_fixture.h"
#include "pdf/doc_writer.h"
#include "pdf/progress_protocol.h"

namespace {

using drvtest::DriverTest;
using Kind = kq::JournalEntry::Kind;

// Each test gets a device whose output folder C:\Out exists, and compares windows and running
// threads after the job with the counts taken before it, so a dialog or worker thread that
// outlives its document fails the test.
class DocumentJob : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    MakeFolder(u"C:\\Out");
    // The counts are taken after the base setup, so whatever that setup opens is not charged to
    // the job.
    windowsBefore = person.WindowCount();
    threadsBefore = kq::RunningThreadCount(*machine);
  }
  // A writer as DrvStartDoc makes it for a device naming its files in C:\Out.
  void Load(BYTE useDefaultFileName) {
    DriverDevMode record = DefaultRecord();
    // Zeroing the whole field first leaves a terminator after the six characters copied next.
    std::fill(std::begin(record.priv.Folder), std::end(record.priv.Folder), u'\0');
    std::copy_n(u"C:\\Out", 6, record.priv.Folder);
    // 1 names the file from the document title; 0 leads to the Save As dialog unless batch
    // settings give the name.
    record.priv.UseDefFileName = useDefaultFileName;
    record.priv.Overwrite = 1;
    record.priv.OpenFile = 0;
    record.priv.PPOption = 0;
    pdev = Enable(record);
    ASSERT_NE(pdev, nullptr);
    // The writer is made and loaded in the same order as at the start of a document, so its job
    // settings come from this device record.
    pdev->writer = std::make_unique<CPDF_DocWriter>();
    pdev->writer->LoadJobSettings(*pdev);
  }
  void ExpectNothingLeft() {
    EXPECT_EQ(pdev->writer->ProgressThread(), nullptr);
    EXPECT_EQ(person.WindowCount(), windowsBefore) << JournalText();
    EXPECT_EQ(kq::RunningThreadCount(*machine), threadsBefore);
  }

  drvtest::PdevPtr pdev;
  std::size_t windowsBefore = 0;
  long threadsBefore = 0;
};

TEST_F(DocumentJob, AnOwnJobShowsItsProgressAndLeavesNothingBehind) {
  Load(1);
  CPDF_DocWriter& writer = *pdev->writer;
  // Only the part of the title after " - " is kept, with its extension replaced: the title here
  // gives C:\Out\Report.pdf.
  ASSERT_TRUE(writer.StartDocument(u"Microsoft Word - Report.docx")) << JournalText();
  EXPECT_EQ(writer.outputPath, u"C:\\Out\\Report.pdf");
  for (int page = 1; page <= 3; ++page) {
    ASSERT_TRUE(writer.StartPage());
    const HWND dialog = writer.ProgressWindow();
    ASSERT_NE(dialog, nullptr);
    // The dialog shows the number of the page being started, 1 to 3 here.
    EXPECT_EQ(person.ControlText(dialog, IDC_PROGRESS_TEXT), kq::FormatWideString(u"Printing page %d", page));
    writer.EndPage(nullptr);
  }
  writer.EndDocument();
  ExpectNothingLeft();
  EXPECT_EQ(Contents(u"C:\\Out\\Report.pdf").substr(0, 8), "%PDF-1.3");
  EXPECT_EQ(FileNameValue(), u"C:\\Out\\Report.pdf");
  // One progress dialog for the whole document, not one per page.
  EXPECT_EQ(JournalOf(Kind::WindowShown).size(), 1u);
  EXPECT_EQ(JournalOf(Kind::WindowClosed).size(), 1u);

  // The next document on the same writer gets a dialog of its own.
  writer.ResetJob();
  writer.LoadJobSettings(*pdev);
  ASSERT_TRUE(writer.StartDocument(u"Second"));
  ASSERT_TRUE(writer.StartPage());
  EXPECT_NE(writer.ProgressWindow(), nullptr);
  writer.EndPage(nullptr);
  writer.EndDocument();
  ExpectNothingLeft();
  EXPECT_EQ(JournalOf(Kind::WindowShown).size(), 2u);
}

TEST_F(DocumentJob, ACancelledJobShowsNoProgress) {
  Load(0);
  CPDF_DocWriter& writer = *pdev->writer;
  // The Save As dialog will be dismissed, so the document still starts but is marked cancelled,
  // and its page calls must go through without output.
  person.CancelSaveAs();
  ASSERT_TRUE(writer.StartDocument(u"Microsoft Word - Report.docx"));
  EXPECT_EQ(writer.cancelled, 1u);
  EXPECT_EQ(writer.ProgressThread(), nullptr);
  writer.StartPage();
  writer.EndPage(nullptr);
  writer.EndDocument();
  ExpectNothingLeft();
  // "FALSE" is what a cancelled job records as its file name.
  EXPECT_EQ(FileNameValue(), u"FALSE");
  EXPECT_FALSE(Exists(u"C:\\Out\\Report.pdf"));
  EXPECT_EQ(JournalOf(Kind::WindowShown).size(), 1u) << "only the Save As dialog: " << JournalText();
}

TEST_F(DocumentJob, ABatchJobShowsNothing) {
  // Batch settings give the file name, Daily.pdf, without asking anyone, so the journal stays
  // empty.
  SetPrinterNumber(printer_value::kBatch, 1);
  SetPrinterText(printer_value::kDestName, u"Daily");
  Load(0);
  CPDF_DocWriter& writer = *pdev->writer;
  ASSERT_TRUE(writer.StartDocument(u"Report"));
  EXPECT_EQ(writer.outputPath, u"C:\\Out\\Daily.pdf");
  writer.StartPage();
  writer.EndPage(nullptr);
  writer.EndDocument();
  ExpectNothingLeft();
  EXPECT_TRUE(person.Journal().empty()) << JournalText();
  EXPECT_EQ(FileNameValue(), u"C:\\Out\\Daily.pdf");
}

TEST_F(DocumentJob, DisablingTheDeviceMidJobEndsTheDialog) {
  Load(1);
  ASSERT_TRUE(pdev->writer->StartDocument(u"Report"));
  ASSERT_TRUE(pdev->writer->StartPage());
  ASSERT_NE(pdev->writer->ProgressWindow(), nullptr);
  pdev.reset();  // DrvDisablePDEV with the document still open
  // Nothing is left even though EndPage and EndDocument never ran.
  EXPECT_EQ(person.WindowCount(), windowsBefore);
  EXPECT_EQ(kq::RunningThreadCount(*machine), threadsBefore);
}

}  // namespace
