/*
 * Tests how CPDF_DocWriter::ChooseDestination picks and opens a job's output file: default names
 * made from the document title in the configured folder, the Save As dialog, the question asked
 * when a file exists or cannot be written, batch settings and host folders. Each case loads a
 * writer from a device record with folder, default-name and overwrite options, and scripts the
 * simulated person's answers. It then checks outputPath, the part file made beside the
 * destination, the journal of boxes and dialogs, and the recorded file name. The destination
 * itself is never written here; only the part file is opened.
 */
#include <sys/stat.h>

#include <filesystem>

#include "driver_fixture.h"
#include "pdf/doc_writer.h"
#include "win/commdlg.h"
#include "win/handleapi.h"

namespace {

using drvtest::DriverTest;
using Kind = kq::JournalEntry::Kind;

// The full text of the question shown when the chosen or default file exists or cannot be used.
constexpr char16_t kQuestion[] =
    u"Could not write to the file. It might be an invalid path, or the file is in use by another application.\n"
    u"Do you want to try another file?";

class Destination : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    MakeFolder(u"C:\\Out");
  }
  // Closes the writer's output handle, so part files can be removed and the next test starts
  // clean.
  void TearDown() override { CloseOutput(); }

  // The defaults are folder C:\Out, default file name on, and no overwrite.
  struct Options {
    const char16_t* folder = u"C:\\Out";
    BYTE useDefaultFileName = 1;
    BYTE overwrite = 0;
  };
  // A writer loaded from a device with these options, as DrvStartDoc leaves it before the document starts.
  void Load(Options options) {
    // The previous writer's handle is closed before that writer is replaced.
    CloseOutput();
    DriverDevMode record = DefaultRecord();
    // The folder is zero-filled first. copy_n writes no terminator, so the fill ends the string,
    // and a shorter folder leaves no tail of the default.
    std::fill(std::begin(record.priv.Folder), std::end(record.priv.Folder), u'\0');
    std::copy_n(options.folder, std::char_traits<char16_t>::length(options.folder), record.priv.Folder);
    record.priv.UseDefFileName = options.useDefaultFileName;
    record.priv.Overwrite = options.overwrite;
    pdev = Enable(record);
    ASSERT_NE(pdev, nullptr);
    writer = std::make_unique<CPDF_DocWriter>();
    writer->LoadJobSettings(*pdev);
  }
  void CloseOutput() {
    if (writer && writer->outputFile != INVALID_HANDLE_VALUE) {
      CloseHandle(writer->outputFile);
      writer->outputFile = INVALID_HANDLE_VALUE;
    }
  }
  std::vector<kq::JournalEntry> Boxes() const { return JournalOf(Kind::MessageBox); }
  std::vector<kq::JournalEntry> Dialogs() const { return JournalOf(Kind::SaveAs); }
  bool FolderIsEmpty(kq::WStringView folder) const { return std::filesystem::is_empty(Host(folder)); }
  // The file a job writes into, beside its destination, until the document ends.
  static kq::WString PartOf(kq::WStringView path) {
    // Example: C:\Out\Report.pdf gives C:\Out\.~Report.pdf.kqpart. With no separator, npos + 1
    // wraps to 0 and the whole path becomes the name.
    const auto slash = path.find_last_of(u"\\/");
    return kq::WString(path.substr(0, slash + 1)) + u".~" + kq::WString(path.substr(slash + 1)) + u".kqpart";
  }

  drvtest::PdevPtr pdev;
  std::unique_ptr<CPDF_DocWriter> writer;
};

// The first two titles lose their application prefix; the lower-case one and the fourth keep
// theirs. Paths lose their folder and everything from the first dot. Leading spaces and control
// characters are removed. An empty result still gets .pdf.
TEST_F(Destination, DefaultNamesFollowTheTitleRules) {
  struct Case {
    const char16_t* document;  // nullptr: no document name
    const char16_t* path;
  } const cases[] = {
      {u"Microsoft Word - Report.docx", u"C:\\Out\\Report.pdf"},
      {u"Microsoft PowerPoint - Q3 Slides.pptx", u"C:\\Out\\Q3 Slides.pdf"},
      {u"microsoft word - notes.doc", u"C:\\Out\\microsoft word - notes.pdf"},  // the prefixes match case
      {u"Microsoft Excel - Book1.xlsx", u"C:\\Out\\Microsoft Excel - Book1.pdf"},
      {u"C:\\Docs\\a.b.c.txt", u"C:\\Out\\a.pdf"},
      {u"  Budget", u"C:\\Out\\Budget.pdf"},
      {u"Ab\x07" u"c", u"C:\\Out\\Abc.pdf"},
      {u"x.ps", u"C:\\Out\\x.pdf"},    // shorter than 5: the whole name, then cleaned
      {u"C:\\a", u"C:\\Out\\a.pdf"},
      {u"abc", u"C:\\Out\\abc.pdf"},
      {u"Microsoft Word - ", u"C:\\Out\\.pdf"},
      {u"Report:", u"C:\\Out\\.pdf"},  // nothing after the last separator
      {nullptr, u"C:\\Out\\.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document ? drvtest::Narrow(c.document) : "no name");
    Load({});
    // Success opens the part file under the chosen path without asking anything.
    ASSERT_TRUE(writer->ChooseDestination(c.document)) << JournalText();
    EXPECT_EQ(writer->outputPath, c.path);
    EXPECT_NE(writer->outputFile, INVALID_HANDLE_VALUE);
    EXPECT_EQ(writer->cancelled, 0u);
    EXPECT_EQ(writer->PartFile(), PartOf(c.path));
    CloseOutput();
    EXPECT_TRUE(Exists(PartOf(c.path)));
    EXPECT_FALSE(Exists(c.path)) << "the destination is made when the document ends";
    // The part file is removed so the next case starts with an empty folder.
    std::filesystem::remove(Host(PartOf(c.path)));
  }
  EXPECT_TRUE(Boxes().empty()) << JournalText();
  EXPECT_TRUE(Dialogs().empty()) << JournalText();
}

// A trailing backslash or slash is both recognised. The path keeps the folder's own separator.
TEST_F(Destination, AFolderEndingInASeparatorGetsNoSecondOne) {
  for (const char16_t* folder : {u"C:\\Out\\", u"C:\\Out/"}) {
    Load({.folder = folder});
    ASSERT_TRUE(writer->ChooseDestination(u"Report"));
    EXPECT_EQ(writer->outputPath, kq::WString(folder) + u"Report.pdf");
    CloseOutput();
    std::filesystem::remove(Host(u"C:\\Out\\Report.pdf"));
  }
}

// Without overwrite, an existing default file raises the question. No makes ChooseDestination
// fail, opens nothing and leaves the old file as it was.
TEST_F(Destination, AnExistingFileIsNotReplacedWithoutOverwrite) {
  WriteFile(u"C:\\Out\\Report.pdf", "old");
  Load({});
  person.AnswerMessageBox(IDNO);
  EXPECT_FALSE(writer->ChooseDestination(u"Microsoft Word - Report.docx"));
  EXPECT_EQ(writer->outputFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Contents(u"C:\\Out\\Report.pdf"), "old");
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Kelvo Quenzar Zedarod");
  EXPECT_EQ(boxes[0].text, kQuestion);
  EXPECT_EQ(boxes[0].style, MB_YESNO | MB_SETFOREGROUND);
  EXPECT_TRUE(Dialogs().empty());
}

// Yes opens Save As. A bare typed name is taken in the dialog's folder and gets .pdf.
TEST_F(Destination, YesToTheQuestionOpensTheSaveAsDialog) {
  WriteFile(u"C:\\Out\\Report.pdf", "old");
  Load({});
  person.AnswerMessageBox(IDYES, {u"", u"Do you want to try another file?"});
  person.AnswerSaveAs(u"Other");
  ASSERT_TRUE(writer->ChooseDestination(u"Microsoft Word - Report.docx")) << JournalText();
  EXPECT_EQ(writer->outputPath, u"C:\\Out\\Other.pdf") << "typed in the dialog's folder, with the default extension";
  EXPECT_EQ(Contents(u"C:\\Out\\Report.pdf"), "old");
  CloseOutput();
  EXPECT_TRUE(Exists(PartOf(u"C:\\Out\\Other.pdf")));
  const auto dialogs = Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, u"Print to PDF Document - Kelvo Quenzar Printer");
  // The dialog proposes the configured folder and the title with its prefix and extension removed.
  EXPECT_NE(dialogs[0].line.find("folder \"C:\\Out\", name \"Report\""), std::string::npos) << dialogs[0].line;
}

// With overwrite on, the existing file is taken without a question, and ReplacesDestination
// reports that it will be replaced.
TEST_F(Destination, WithOverwriteAnExistingFileIsTakenWithoutAsking) {
  WriteFile(u"C:\\Out\\Report.pdf", "old");
  Load({.overwrite = 1});
  ASSERT_TRUE(writer->ChooseDestination(u"Microsoft Word - Report.docx"));
  EXPECT_EQ(writer->outputPath, u"C:\\Out\\Report.pdf");
  EXPECT_TRUE(writer->ReplacesDestination());
  CloseOutput();
  EXPECT_EQ(Contents(u"C:\\Out\\Report.pdf"), "old") << "replaced only by a finished document";
  EXPECT_TRUE(Boxes().empty());
}

// With the default name off, Save As is shown straight away. The dialog's answer is used as the
// path.
TEST_F(Destination, TheSaveAsDialogIsAnswered) {
  Load({.useDefaultFileName = 0});
  // The count from before is compared afterwards to show that the dialog's thread has ended.
  const long threadsBefore = kq::RunningThreadCount(*machine);
  person.AnswerSaveAs(u"C:\\Out\\Chosen.pdf");
  ASSERT_TRUE(writer->ChooseDestination(u"Microsoft Word - Report.docx"));
  EXPECT_EQ(writer->outputPath, u"C:\\Out\\Chosen.pdf");
  EXPECT_EQ(writer->cancelled, 0u);
  CloseOutput();
  EXPECT_TRUE(Exists(PartOf(u"C:\\Out\\Chosen.pdf")));
  EXPECT_FALSE(Exists(PartOf(u"C:\\Out\\Report.pdf"))) << "no default name without the option";
  EXPECT_EQ(kq::RunningThreadCount(*machine), threadsBefore) << "the dialog's thread is gone";
  const auto dialogs = Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].answer, IDOK);
  EXPECT_EQ(dialogs[0].text, u"C:\\Out\\Chosen.pdf");
  // No file name is recorded until the document ends.
  EXPECT_FALSE(FileNameValue().has_value()) << "the document's end records the name, not the dialog";
}

// Choosing an existing file in the dialog asks "Confirm Save As" only when overwrite is off.
// Either way the old file keeps its bytes.
TEST_F(Destination, TheDialogAsksBeforeReplacingOnlyWithoutOverwrite) {
  for (BYTE overwrite : {0, 1}) {
    SCOPED_TRACE(overwrite ? "overwrite" : "no overwrite");
    WriteFile(u"C:\\Out\\Chosen.pdf", "old");
    const std::size_t boxesBefore = Boxes().size();
    Load({.useDefaultFileName = 0, .overwrite = overwrite});
    person.AnswerSaveAs(u"C:\\Out\\Chosen.pdf");
    person.AnswerMessageBox(IDYES, {u"Confirm Save As", u""});
    ASSERT_TRUE(writer->ChooseDestination(u"Chosen"));
    CloseOutput();
    EXPECT_EQ(Contents(u"C:\\Out\\Chosen.pdf"), "old");
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size() - boxesBefore, overwrite ? 0u : 1u) << JournalText();
    if (!overwrite) {
      EXPECT_EQ(boxes.back().caption, u"Confirm Save As");
    }
  }
}

// Cancelling Save As returns true with cancelled set to 1. No file is opened or made and the
// recorded name is "FALSE".
TEST_F(Destination, CancellingTheDialogCancelsTheJob) {
  Load({.useDefaultFileName = 0});
  person.CancelSaveAs();
  ASSERT_TRUE(writer->ChooseDestination(u"Microsoft Word - Report.docx"));
  EXPECT_EQ(writer->cancelled, 1u);
  EXPECT_EQ(writer->outputFile, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(writer->outputPath.empty());
  EXPECT_EQ(FileNameValue(), u"FALSE");
  EXPECT_TRUE(FolderIsEmpty(u"C:\\Out"));
  EXPECT_TRUE(Boxes().empty());
}

// Each dialog error first gives an OK box naming the error code and the proposed name, then the
// question. No fails with nothing made; Yes shows the dialog again.
TEST_F(Destination, ADialogErrorIsReportedAndMakesNoFile) {
  struct Case {
    DWORD error;
    int answer;
  } const cases[] = {{FNERR_INVALIDFILENAME, IDNO}, {CDERR_DIALOGFAILURE, IDNO}, {FNERR_BUFFERTOOSMALL, IDYES}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "error " << c.error);
    const std::size_t boxesBefore = Boxes().size(), dialogsBefore = Dialogs().size();
    Load({.useDefaultFileName = 0});
    person.FailSaveAs(c.error);
    person.AnswerMessageBox(c.answer, {u"", u"Do you want to try another file?"});
    if (c.answer == IDYES) person.AnswerSaveAs(u"C:\\Out\\Second.pdf");
    // Success follows only the Yes answer. cancelled stays 0 in both cases.
    EXPECT_EQ(writer->ChooseDestination(u"Microsoft Word - Report.docx"), c.answer == IDYES) << JournalText();
    EXPECT_EQ(writer->cancelled, 0u);
    EXPECT_EQ(FileNameValue(), u"FALSE");

    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size() - boxesBefore, 2u) << JournalText();
    const auto& report = boxes[boxesBefore];
    EXPECT_EQ(report.caption, u"Kelvo Quenzar Zedarod");
    EXPECT_EQ(report.style, MB_OK | MB_SETFOREGROUND);
    // Example: the error value is formatted into "Error = %d Name = Report".
    EXPECT_NE(report.text.find(kq::FormatWideString(u"Error = %d Name = Report", static_cast<int>(c.error))),
              kq::WString::npos)
        << drvtest::Narrow(report.text);
    EXPECT_NE(report.text.find(u"support@"), kq::WString::npos);
    EXPECT_EQ(boxes[boxesBefore + 1].text, kQuestion);

    if (c.answer == IDNO) {
      EXPECT_EQ(writer->outputFile, INVALID_HANDLE_VALUE);
      EXPECT_TRUE(FolderIsEmpty(u"C:\\Out")) << "nothing is made from the dialog's buffer";
    } else {
      EXPECT_EQ(writer->outputPath, u"C:\\Out\\Second.pdf");
      const auto dialogs = Dialogs();
      ASSERT_EQ(dialogs.size() - dialogsBefore, 2u);
      // The second showing proposes the title again, not what the failed dialog held.
      EXPECT_NE(dialogs.back().line.find("name \"Report\""), std::string::npos)
          << "the next showing proposes the title again: " << dialogs.back().line;
      CloseOutput();
      std::filesystem::remove(Host(u"C:\\Out\\Second.pdf"));
    }
  }
}

// A file held without sharing, a FIFO and a folder are each refused after being chosen. Overwrite
// is on, so no replace confirmation is asked; Yes leads to a second dialog that picks Free.pdf.
TEST_F(Destination, AChosenFileThatCannotBeWrittenLeadsToTheQuestion) {
  // Held open without sharing by another program; a FIFO, which is never opened (it would wait for a reader); a
  // folder.
  const HANDLE other = CreateFileW(u"C:\\Out\\Busy.pdf", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  ASSERT_EQ(::mkfifo(Host(u"C:\\Out\\Fifo.pdf").c_str(), 0600), 0);
  MakeFolder(u"C:\\Out\\Folder.pdf");
  for (const char16_t* chosen : {u"C:\\Out\\Busy.pdf", u"C:\\Out\\Fifo.pdf", u"C:\\Out\\Folder.pdf"}) {
    SCOPED_TRACE(drvtest::Narrow(chosen));
    const std::size_t boxesBefore = Boxes().size(), dialogsBefore = Dialogs().size();
    Load({.useDefaultFileName = 0, .overwrite = 1});
    person.AnswerSaveAs(chosen);
    person.AnswerMessageBox(IDYES, {u"", u"Do you want to try another file?"});
    person.AnswerSaveAs(u"C:\\Out\\Free.pdf");
    ASSERT_TRUE(writer->ChooseDestination(u"Busy"));
    EXPECT_EQ(writer->outputPath, u"C:\\Out\\Free.pdf");
    EXPECT_EQ(Dialogs().size() - dialogsBefore, 2u) << JournalText();
    ASSERT_EQ(Boxes().size() - boxesBefore, 1u);
    EXPECT_EQ(Boxes().back().text, kQuestion);
    // No part file was made beside the refused choice.
    EXPECT_FALSE(Exists(PartOf(chosen)));
  }
  CloseHandle(other);
}

// A default path that cannot be opened leads to the question without any dialog, and No makes
// ChooseDestination fail.
TEST_F(Destination, ADefaultPathThatCannotBeOpenedLeadsToTheQuestion) {
  ASSERT_EQ(::mkfifo(Host(u"C:\\Out\\Fifo.pdf").c_str(), 0600), 0);
  MakeFolder(u"C:\\Out\\Folder.pdf");
  struct Case {
    const char* what;
    const char16_t* folder;
    kq::WString document;
    // Overwrite is on for the last two cases, so the question comes from the failed open rather
    // than from the name already existing.
    BYTE overwrite = 0;
  } const cases[] = {
      {"a folder that does not exist", u"C:\\Missing", u"Report"},
      {"a name too long for the platform", u"C:\\Out", kq::WString(400, u'r')},
      // Never opened: it would wait for a reader.
      {"a FIFO in the file's place", u"C:\\Out", u"Fifo", 1},
      {"a folder in the file's place", u"C:\\Out", u"Folder", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t boxesBefore = Boxes().size();
    Load({.folder = c.folder, .overwrite = c.overwrite});
    person.AnswerMessageBox(IDNO, {u"", u"Do you want to try another file?"});
    EXPECT_FALSE(writer->ChooseDestination(c.document.c_str()));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size() - boxesBefore, 1u);
    EXPECT_EQ(boxes.back().text, kQuestion);
  }
  EXPECT_TRUE(Dialogs().empty());
}

TEST_F(Destination, AnUnansweredPersonEndsInACancelledJob) {
  // The question takes its default (Yes); the dialog is accepted once with its proposal, which cannot be written
  // either; asked again with no answer, the person cancels.
  Load({.folder = u"C:\\Missing"});
  // The return value is true even though the job ends cancelled; only the cancelled field tells a
  // cancel from a chosen file.
  ASSERT_TRUE(writer->ChooseDestination(u"Report")) << JournalText();
  EXPECT_EQ(writer->cancelled, 1u);
  EXPECT_EQ(FileNameValue(), u"FALSE");
  EXPECT_EQ(Dialogs().size(), 2u) << JournalText();
  EXPECT_EQ(Boxes().size(), 2u) << JournalText();
}

// Batch printer values supply the name and the folder. They override the record's empty folder and
// its options, and no question or dialog appears even though Daily.pdf exists.
TEST_F(Destination, BatchJobsNameTheFileWithoutAsking) {
  SetPrinterNumber(printer_value::kBatch, 1);
  SetPrinterText(printer_value::kDestName, u"Daily");
  SetPrinterText(printer_value::kFolder, u"C:\\Batch");
  MakeFolder(u"C:\\Batch");
  WriteFile(u"C:\\Batch\\Daily.pdf", "yesterday");
  Load({.folder = u"", .useDefaultFileName = 0, .overwrite = 0});
  // openFile is 0 for a batch job.
  EXPECT_EQ(writer->openFile, 0u);
  ASSERT_TRUE(writer->ChooseDestination(u"Microsoft Word - Report.docx"));
  EXPECT_EQ(writer->outputPath, u"C:\\Batch\\Daily.pdf");
  CloseOutput();
  // The old file stays until a finished document replaces it.
  EXPECT_EQ(Contents(u"C:\\Batch\\Daily.pdf"), "yesterday") << "replaced at the end, without asking";
  EXPECT_TRUE(writer->ReplacesDestination());
  EXPECT_TRUE(person.Journal().empty()) << JournalText();
}

// Batch mode without a configured name or folder falls back to the record's folder and the title
// rules.
TEST_F(Destination, BatchJobsWithoutANameUseTheTitle) {
  SetPrinterNumber(printer_value::kBatch, 1);
  Load({});
  ASSERT_TRUE(writer->ChooseDestination(u"Microsoft Word - Report.docx"));
  EXPECT_EQ(writer->outputPath, u"C:\\Out\\Report.pdf");
}

// A folder written as a host POSIX path is used as it stands, and the part file appears in that
// host directory.
TEST_F(Destination, APosixFolderNamesAHostFolder) {
  const auto host = std::filesystem::path(Host(u"C:\\")) / "posix-out";
  std::filesystem::create_directories(host);
  const kq::WString folder = kq::WideFromUtf8(host.string());
  Load({.folder = folder.c_str()});
  ASSERT_TRUE(writer->ChooseDestination(u"Report"));
  CloseOutput();
  EXPECT_TRUE(std::filesystem::exists(host / ".~Report.pdf.kqpart"));
}

}  // namespace
