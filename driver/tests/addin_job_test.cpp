// The add-in job reader over real shared memory: the claim, the tables it fills, the add-in's progress dialog, and
// what a taken, malformed or unusable block leaves.
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <thread>

#include "driver_fixture.h"
#include "handover/handover_block.h"
#include "pdf/doc_writer.h"
#include "pdf/progress_protocol.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/memoryapi.h"

namespace {

using drvtest::DriverTest;
using Kind = kq::JournalEntry::Kind;

// Publishes a handover block in named shared memory, as the add-in does, so that
// CPDF_DocWriter::OpenAddinJob finds it by handover::kSharedMemoryName.
class AddinJob : public DriverTest {
 protected:
  // C:\Out is the folder of the default output path in Document.
  void SetUp() override {
    DriverTest::SetUp();
    MakeFolder(u"C:\\Out");
  }
  // Closes the fixture's mapping handle so no block survives into the next test.
  void TearDown() override { Unpublish(); }

  // Publishes a block as the add-in does: a whole-unit mapping holding the writer's buffer.
  void Publish(const handover::Content& content) {
    handover::BlockWriter writer;
    ASSERT_TRUE(writer.Start());
    handover::WriteContent(writer, content);
    PublishBytes(writer.Data(), writer.Size());
  }
  void PublishBytes(const std::byte* bytes, std::size_t size) {
    // The old handle is closed first. While a mapping of that name is open, CreateFileMappingW
    // opens the existing object instead of making one of the new size.
    Unpublish();
    block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size),
                               handover::kSharedMemoryName);
    ASSERT_NE(block, nullptr);
    // Size 0 maps the whole mapping.
    void* view = MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    // The bytes stay after the view is unmapped, because the handle in block keeps the mapping
    // alive.
    std::memcpy(view, bytes, size);
    UnmapViewOfFile(view);
  }
  void Unpublish() {
    if (block) CloseHandle(block);
    block = nullptr;
  }
  // The taken flag as the add-in's mapping holds it.
  std::uint32_t TakenFlag() const {
    // Reads through a fresh view of the fixture's own handle, so it sees what the reader wrote
    // into the shared pages.
    const auto* view = static_cast<const std::byte*>(MapViewOfFile(block, FILE_MAP_READ, 0, 0, 0));
    std::uint32_t flag = 0;
    std::memcpy(&flag, view + handover::kTakenFlagOffset, 4);
    UnmapViewOfFile(view);
    return flag;
  }

  // Two bookmarks, two outline entries, three links (two of them on page 2) and three pages,
  // written to the given path.
  static handover::Content Document(kq::WString path = u"C:\\Out\\Report.pdf") {
    handover::Content content;
    content.bookmarks.emplace(u"intro", handover::Position{1, 72});
    content.bookmarks.emplace(u"_Toc1", handover::Position{2, 100});
    content.outline.push_back({u"", u"", -1, -1, -1, 1, 1});
    content.outline.push_back({u"1 Introduction", u"_Toc1", 0, -1, -1, -1, -1});
    content.links.emplace(2, handover::LinkRecord{u"https://example.org/", handover::kLinkUri, 72, 100, 144, 112});
    content.links.emplace(1, handover::LinkRecord{u"intro", handover::kLinkDestination, 10, 20, 30, 40});
    content.links.emplace(2, handover::LinkRecord{u"/C/f.pdf", handover::kLinkLaunch, 1, 2, 3, 4});
    content.pageCount = 3;
    content.outputPath = std::move(path);
    return content;
  }

  HANDLE block = nullptr;
};

// With nothing published, OpenAddinJob returns false and leaves mapping, addinJob and outputFile
// at their defaults.
TEST_F(AddinJob, WithoutABlockTheJobIsAnOrdinaryOne) {
  CPDF_DocWriter writer;
  EXPECT_FALSE(writer.OpenAddinJob());
  EXPECT_EQ(writer.mapping, nullptr);
  EXPECT_EQ(writer.addinJob, 0u);
  EXPECT_EQ(writer.outputFile, INVALID_HANDLE_VALUE);
}

TEST_F(AddinJob, AFreeBlockIsClaimedAndFillsTheTables) {
  Publish(Document());
  CPDF_DocWriter writer;
  ASSERT_TRUE(writer.OpenAddinJob());
  // A flag of 1 means the block has been claimed.
  EXPECT_EQ(TakenFlag(), 1u);
  EXPECT_NE(writer.mapping, nullptr) << "held until the job ends";
  EXPECT_EQ(writer.addinJob, 1u);
  EXPECT_EQ(writer.totalPages, 3);
  EXPECT_EQ(writer.outputPath, u"C:\\Out\\Report.pdf");
  EXPECT_NE(writer.outputFile, INVALID_HANDLE_VALUE);
  // The part file is the destination's name prefixed with ".~" and suffixed with ".kqpart". The
  // destination itself does not exist until the document ends.
  EXPECT_EQ(writer.PartFile(), u"C:\\Out\\.~Report.pdf.kqpart") << "written beside the destination";
  EXPECT_TRUE(Exists(writer.PartFile()));
  EXPECT_FALSE(Exists(u"C:\\Out\\Report.pdf"));
  EXPECT_EQ(writer.progressWindow, nullptr) << "no add-in dialog runs";

  ASSERT_EQ(writer.namedDests.size(), 2u);
  // Keys are compared by code unit: '_' (0x5F) sorts before 'i' (0x69).
  EXPECT_EQ(writer.namedDests.begin()->first, u"_Toc1") << "code-unit order";
  EXPECT_EQ(writer.namedDests.at(u"intro").page, 1);
  EXPECT_EQ(writer.namedDests.at(u"intro").y, 72);
  ASSERT_EQ(writer.outlineItems.size(), 2u);
  EXPECT_EQ(writer.outlineItems[1].title, u"1 Introduction");
  EXPECT_EQ(writer.outlineItems[1].destName, u"_Toc1");
  EXPECT_EQ(writer.outlineItems[0].first, 1);
  std::vector<std::pair<std::int32_t, kq::WString>> links;
  // Links come out in page order and, within page 2, in the order they were added.
  for (const auto& [page, link] : writer.pageLinks) links.emplace_back(page, link.target);
  EXPECT_EQ(links, (std::vector<std::pair<std::int32_t, kq::WString>>{
                       {1, u"intro"}, {2, u"https://example.org/"}, {2, u"/C/f.pdf"}}));
  // find(2) returns the first link added for page 2, which is the URI.
  const LinkRecord& uri = writer.pageLinks.find(2)->second;
  EXPECT_EQ(std::tie(uri.left, uri.top, uri.right, uri.bottom, uri.kind),
            std::make_tuple(72, 100, 144, 112, kLinkUri));

  // A second job during the same conversion finds the block taken and leaves its tables alone.
  CPDF_DocWriter second;
  // An entry set beforehand, used to check that a failed claim leaves the table untouched.
  second.namedDests[u"own"] = {1, 1};
  EXPECT_FALSE(second.OpenAddinJob());
  EXPECT_EQ(second.namedDests.size(), 1u);
  EXPECT_EQ(second.mapping, nullptr);
  EXPECT_EQ(second.addinJob, 0u);

  // ResetJob releases the writer's mapping handle. Once the fixture closes its own handle as well,
  // the named object is gone.
  writer.ResetJob();
  EXPECT_EQ(writer.mapping, nullptr);
  Unpublish();
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, handover::kSharedMemoryName), nullptr)
      << "gone once both sides closed their handles";
}

// The add-in's dialog is matched by the exact caption handover::kStatusCaption; a window of the
// suite with a different caption is not taken.
TEST_F(AddinJob, TheAddinsDialogIsFoundByItsCaption) {
  // Another window of the suite with a similar caption is not taken for it.
  const HWND driverDialog = CreateWindowExW(0, WC_DIALOG, u"Kelvo Quenzar Zedarod", WS_POPUP, 0, 0, 10, 10, nullptr,
                                            nullptr, nullptr, nullptr);
  const HWND addinDialog = CreateWindowExW(0, WC_DIALOG, handover::kStatusCaption, WS_POPUP, 0, 0, 10, 10, nullptr,
                                           nullptr, nullptr, nullptr);
  ASSERT_NE(addinDialog, nullptr);
  Publish(Document());
  CPDF_DocWriter writer;
  ASSERT_TRUE(writer.OpenAddinJob());
  EXPECT_EQ(writer.progressWindow, addinDialog);
  // The ProgressWindow accessor returns the same window as the field.
  EXPECT_EQ(writer.ProgressWindow(), addinDialog);
  writer.ResetJob();
  EXPECT_EQ(writer.progressWindow, nullptr);
  DestroyWindow(addinDialog);
  DestroyWindow(driverDialog);
}

TEST_F(AddinJob, AMalformedBlockIsDroppedAndStaysTaken) {
  // Bookmark section declared 3 bytes longer than its one record.
  handover::BlockWriter bytes;
  ASSERT_TRUE(bytes.Start());
  // A record's size is the sum of the sizes returned by its three appends.
  const std::size_t record = bytes.AppendString(u"n") + bytes.AppendInt(1) + bytes.AppendInt(2);
  bytes.SetHeaderWord(handover::kBookmarkSizeOffset, static_cast<std::uint32_t>(record + 3));
  // The page count and the output path follow, the same raw layout PageCountsBelowOneCountAsOne
  // writes.
  bytes.AppendInt(1);
  bytes.AppendString(u"C:\\Out\\Bad.pdf");
  PublishBytes(bytes.Data(), bytes.Size());
  CPDF_DocWriter writer;
  // Reading fails, so no table is filled, no handle is kept and no output file is made.
  EXPECT_FALSE(writer.OpenAddinJob());
  EXPECT_TRUE(writer.namedDests.empty());
  EXPECT_EQ(writer.mapping, nullptr);
  EXPECT_EQ(writer.addinJob, 0u);
  EXPECT_FALSE(Exists(u"C:\\Out\\Bad.pdf"));
  // The block stays claimed, so a malformed block is used up rather than read again by a later
  // job.
  EXPECT_EQ(TakenFlag(), 1u) << "no later job reads it either";
}

// An empty path and a path in a missing folder both fail to open the output. Tables, mapping and
// path from the block are cleared, but settings set before the call survive, and the block stays
// taken.
TEST_F(AddinJob, AFileThatCannotBeMadeReleasesOnlyTheAddinsPart) {
  for (const kq::WString& path : {kq::WString(), kq::WString(u"C:\\No such folder\\x.pdf")}) {
    SCOPED_TRACE(drvtest::Narrow(path));
    Publish(Document(path));
    CPDF_DocWriter writer;
    writer.fontFaces = std::make_unique<FontFaceList>();
    writer.pdfA1b = 1;
    EXPECT_FALSE(writer.OpenAddinJob());
    EXPECT_TRUE(writer.namedDests.empty());
    EXPECT_TRUE(writer.outlineItems.empty());
    EXPECT_TRUE(writer.pageLinks.empty());
    EXPECT_EQ(writer.mapping, nullptr);
    EXPECT_EQ(writer.addinJob, 0u);
    EXPECT_EQ(writer.outputFile, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(writer.outputPath.empty());
    EXPECT_NE(writer.fontFaces, nullptr) << "the job's settings stay for the ordinary road";
    EXPECT_EQ(writer.pdfA1b, 1);
    EXPECT_EQ(TakenFlag(), 1u);
  }
}

// Counts of 0 and -7 both give totalPages 1. ResetJob releases the mapping before the next round
// publishes again.
TEST_F(AddinJob, PageCountsBelowOneCountAsOne) {
  for (std::int32_t count : {0, -7}) {
    handover::BlockWriter bytes;
    ASSERT_TRUE(bytes.Start());
    bytes.AppendInt(count);
    bytes.AppendString(u"C:\\Out\\Count.pdf");
    PublishBytes(bytes.Data(), bytes.Size());
    CPDF_DocWriter writer;
    ASSERT_TRUE(writer.OpenAddinJob());
    EXPECT_EQ(writer.totalPages, 1) << count;
    writer.ResetJob();
  }
}

// Twenty rounds give the two claims many chances to interleave. The sum of the two results must be
// exactly 1.
TEST_F(AddinJob, OfTwoJobsRacingForOneBlockExactlyOneClaimsIt) {
  for (int round = 0; round < 20; ++round) {
    Publish(Document());
    CPDF_DocWriter first, second;
    std::atomic<int> ready{0};
    bool claimed[2] = {false, false};
    auto race = [&](CPDF_DocWriter& writer, bool& result) {
      // Each thread binds itself to the fixture's machine before it calls into the driver.
      kq::MachineScope bound(machine.Get());
      ++ready;
      // Spins until both threads are ready, so the two claims start as close together as possible.
      while (ready < 2) {
      }
      result = writer.OpenAddinJob();
    };
    std::thread a(race, std::ref(first), std::ref(claimed[0]));
    std::thread b(race, std::ref(second), std::ref(claimed[1]));
    a.join();
    b.join();
    EXPECT_EQ(claimed[0] + claimed[1], 1) << "round " << round;
    first.ResetJob();
    second.ResetJob();
  }
}

// An add-in job goes the road of every job: its file is put in place only at a complete end, so one that fails
// leaves the earlier file as it was, and one that ends replaces it.
TEST_F(AddinJob, AFailingAddinJobLeavesTheEarlierFile) {
  // Three ways a job ends unfinished: an abort, EndDocument throwing PdfOutputError after a write
  // error, and a reset in the middle of the job.
  const std::function<void(CPDF_DocWriter&)> failures[] = {
      [](CPDF_DocWriter& w) { w.AbortJob(); },
      [](CPDF_DocWriter& w) {
        w.writeError = ERROR_DISK_FULL;
        EXPECT_THROW(w.EndDocument(), PdfOutputError);
      },
      [](CPDF_DocWriter& w) { w.ResetJob(); },
  };
  constexpr char16_t kPdf[] = u"C:\\Out\\Report.pdf";
  const std::string earlier = "%PDF-1.3 the earlier file\n%%EOF";
  WriteFile(kPdf, earlier);
  // The extra round, with i equal to the array size, ends the document normally.
  for (std::size_t i = 0; i <= std::size(failures); ++i) {
    SCOPED_TRACE(i);
    Publish(Document());
    auto pdev = Enable(DefaultRecord());
    ASSERT_NE(pdev, nullptr);
    pdev->writer = std::make_unique<CPDF_DocWriter>();
    CPDF_DocWriter& writer = *pdev->writer;
    writer.LoadJobSettings(*pdev);
    ASSERT_TRUE(writer.StartDocument(u"Microsoft Word - Report.docx")) << JournalText();
    ASSERT_TRUE(writer.StartPage());
    writer.EndPage(nullptr);
    // While the job runs, pages go to the part file and the destination keeps its old bytes.
    EXPECT_EQ(Contents(kPdf), earlier) << "untouched while the job runs";
    if (i == std::size(failures)) {
      writer.EndDocument();
      EXPECT_EQ(Contents(kPdf).substr(0, 8), "%PDF-1.3");
      EXPECT_NE(Contents(kPdf), earlier);
      // On success the recorded file name is the path; every failing end records "FALSE".
      EXPECT_EQ(FileNameValue(), kPdf);
    } else {
      failures[i](writer);
      EXPECT_EQ(Contents(kPdf), earlier);
      EXPECT_EQ(FileNameValue(), u"FALSE");
    }
    // No part file is left after any of the four endings.
    EXPECT_FALSE(Exists(u"C:\\Out\\.~Report.pdf.kqpart"));
  }
}

// StartDocument on an add-in job: the block's path without a Save As dialog, no progress dialog of the driver's own,
// and the structure in the file.
TEST_F(AddinJob, AnAddinDocumentNeedsNoDialogAndCarriesItsStructure) {
  Publish(Document());
  DriverDevMode record = DefaultRecord();
  auto pdev = Enable(record);
  ASSERT_NE(pdev, nullptr);
  pdev->writer = std::make_unique<CPDF_DocWriter>();
  CPDF_DocWriter& writer = *pdev->writer;
  writer.LoadJobSettings(*pdev);
  ASSERT_TRUE(writer.StartDocument(u"Microsoft Word - Report.docx")) << JournalText();
  // An add-in job starts no progress thread of the driver's own.
  EXPECT_EQ(writer.ProgressThread(), nullptr);
  // Three pages, matching the block's page count.
  for (int page = 1; page <= 3; ++page) {
    ASSERT_TRUE(writer.StartPage());
    writer.EndPage(nullptr);
  }
  writer.EndDocument();
  EXPECT_EQ(FileNameValue(), u"C:\\Out\\Report.pdf");
  // No Save As dialog was shown and no window was journaled.
  EXPECT_TRUE(JournalOf(Kind::SaveAs).empty()) << JournalText();
  EXPECT_TRUE(JournalOf(Kind::WindowShown).empty()) << JournalText();
  const std::string pdf = Contents(u"C:\\Out\\Report.pdf");
  // Markers for the outline, the named destinations, a bookmark name, the URI action and the
  // launch action, as they appear in the file's text.
  for (const char* expected : {"/Outlines", "/Dests", "(_Toc1)", "/URI (https://example.org/)", "/Launch"})
    EXPECT_NE(pdf.find(expected), std::string::npos) << expected;
}

// A block whose path is no file for a PDF (one of the machine's own files, a folder, a FIFO, the document being
// printed, which its program holds) gets the question of any file that cannot be written: on No the job is
// cancelled, on Yes the ordinary road follows; either way the file is left as it was.
TEST_F(AddinJob, ABlocksPathThatIsNoFileForAPdfIsQuestioned) {
  // The machine's root holds registry.db, one of its own files. new.pdf names a file that does not
  // yet exist in that root.
  const auto root = machine->Root();
  ASSERT_TRUE(std::filesystem::exists(root / "registry.db"));
  ASSERT_EQ(::mkfifo(Host(u"C:\\Out\\pipe.pdf").c_str(), 0600), 0);
  WriteFile(u"C:\\Out\\Report.docx", "PK the document");
  // Opened for reading with read sharing only, so any open for writing fails while this handle is
  // held.
  const HANDLE document = CreateFileW(u"C:\\Out\\Report.docx", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(document, INVALID_HANDLE_VALUE);
  const kq::WString paths[] = {
      kq::WindowsPathFromPosix((root / "registry.db").string()),
      kq::WindowsPathFromPosix((root / "new.pdf").string()),
      u"C:\\Out",
      u"C:\\Out\\pipe.pdf",
      u"C:\\Out\\Report.docx",
  };
  for (const kq::WString& path : paths) {
    // Each path is tried twice, with the answers No and Yes.
    for (const int answer : {IDNO, IDYES}) {
      SCOPED_TRACE(drvtest::Narrow(path) + (answer == IDNO ? ", No" : ", Yes"));
      // Only regular files have their contents compared afterwards.
      const std::string before = std::filesystem::is_regular_file(Host(path)) ? Contents(path) : std::string();
      const std::size_t boxes = JournalOf(Kind::MessageBox).size();
      Publish(Document(path));
      // The answer goes to the box whose text contains the question.
      person.AnswerMessageBox(answer, {u"", u"Do you want to try another file?"});
      CPDF_DocWriter writer;
      // On No the job is settled as cancelled and OpenAddinJob returns true. On Yes it returns
      // false so the ordinary road follows.
      EXPECT_EQ(writer.OpenAddinJob(), answer == IDNO);
      ASSERT_EQ(JournalOf(Kind::MessageBox).size(), boxes + 1) << JournalText();
      EXPECT_EQ(writer.cancelled, answer == IDNO ? 1u : 0u);
      EXPECT_EQ(writer.outputFile, INVALID_HANDLE_VALUE);
      if (answer == IDNO) {
        EXPECT_EQ(FileNameValue(), u"FALSE");
      } else {
        EXPECT_EQ(writer.addinJob, 0u) << "the ordinary road follows";
      }
      writer.ResetJob();
      if (!before.empty()) {
        EXPECT_EQ(Contents(path), before);
      }
    }
  }
  // No file was created in the root, and the FIFO is still a FIFO, so it was never replaced.
  EXPECT_FALSE(std::filesystem::exists(root / "new.pdf"));
  EXPECT_TRUE(std::filesystem::is_fifo(Host(u"C:\\Out\\pipe.pdf")));
  CloseHandle(document);
}

}  // namespace
