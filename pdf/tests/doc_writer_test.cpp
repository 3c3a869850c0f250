/*
 * Tests the document writer's low-level contract: its initial state, how indirect objects are
 * serialised and their offsets kept in xrefOffsets, the checks on object numbers, the 64-bit byte
 * count and its file-size limit, the sticky write error, the closing of its file, and the
 * device-to-page conversion. A final test covers Matrix2x3::Concat. Most tests drive the fixture's
 * writer_ and read back what Output returns.
 */
#include <stdexcept>

#include "pdf/matrix.h"
#include "writer_fixture.h"

namespace {

using DocWriter = WriterTest;

// A default-built writer has no file, no objects and no progress window, and each of its three
// rectangle lists starts empty with room for at least 256 entries.
TEST_F(DocWriter, StartsEmpty) {
  CPDF_DocWriter fresh;
  EXPECT_EQ(fresh.outputFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fresh.lastObjectNumber, 0u);
  EXPECT_EQ(fresh.totalPages, 1);
  EXPECT_EQ(fresh.contentStream, nullptr);
  ASSERT_NE(fresh.progressArgs, nullptr);
  EXPECT_EQ(fresh.progressArgs->progressWindow.load(), nullptr);
  EXPECT_EQ(fresh.progressArgs->interactive.load(), 1u);
  EXPECT_EQ(fresh.progressWindow, nullptr);
  EXPECT_EQ(fresh.ProgressThread(), nullptr);
  for (const RectList* list : {&fresh.dirtyRects, &fresh.queuedSrcRects, &fresh.queuedDestRects}) {
    EXPECT_EQ(list->Count(), 0u);
    EXPECT_GE(list->Capacity(), 256u);
  }
}

// xrefOffsets[n - 1] holds the offset of object n, and object 1, never written, stays 0. The
// second object is "3 0 obj\n" (8 bytes) plus "7 \n" (3) plus "endobj\n" (7), which is 18 bytes.
TEST_F(DocWriter, IndirectObjectsAreWrittenAndTheirOffsetsRecorded) {
  writer_.lastObjectNumber = 3;
  CPDF_Dictionary dictionary;
  dictionary.SetAt("/Type", "/Catalog");
  dictionary.SetAtReference("/Pages", 1);
  ASSERT_TRUE(writer_.WriteIndirectObject(2, dictionary));
  ASSERT_TRUE(writer_.WriteIndirectObject(3, CPDF_Number(7)));
  const std::string first = "2 0 obj\n<<\n/Pages 1 0 R \n/Type /Catalog \n>>\nendobj\n";
  // A number ends in a blank; endobj still starts a line of its own.
  EXPECT_EQ(Output(), first + "3 0 obj\n7 \nendobj\n");
  EXPECT_EQ(writer_.xrefOffsets, (std::vector<std::uint64_t>{0, 0, first.size()}));
  EXPECT_EQ(writer_.bytesWritten, first.size() + 18);
}

// The table grows to the highest number written. Objects 4 to 6 in between stay 0 as free entries,
// and rewriting object 2 replaces its offset with the current byte count.
TEST_F(DocWriter, TheOffsetTableGrowsWithFreeEntriesAndKeepsTheLatestOffset) {
  writer_.lastObjectNumber = 7;
  for (int n = 1; n <= 3; ++n) writer_.WriteIndirectObject(n, CPDF_Literal("null"));
  writer_.WriteIndirectObject(7, CPDF_Literal("null"));
  ASSERT_EQ(writer_.xrefOffsets.size(), 7u);
  EXPECT_EQ(writer_.xrefOffsets[3], 0u);
  EXPECT_EQ(writer_.xrefOffsets[4], 0u);
  EXPECT_EQ(writer_.xrefOffsets[5], 0u);
  const std::uint64_t at = writer_.bytesWritten;
  writer_.WriteIndirectObject(2, CPDF_Literal("true"));
  EXPECT_EQ(writer_.xrefOffsets[1], at);
}

// Only numbers from 1 to lastObjectNumber are accepted. Any other number throws before a byte is
// written or the table grows.
TEST_F(DocWriter, ANumberNeverHandedOutIsAProgrammingError) {
  writer_.lastObjectNumber = 4;
  for (std::int32_t n : {0, -1, 5, 1000}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(writer_.WriteIndirectObject(n, CPDF_Literal("null")), std::out_of_range);
  }
  EXPECT_TRUE(writer_.xrefOffsets.empty());
  EXPECT_EQ(Output(), "");
}

// 5,000,000,000 does not fit in 32 bits, yet it is stored unchanged and the count keeps rising
// past it.
TEST_F(DocWriter, OffsetsAreSixtyFourBit) {
  writer_.lastObjectNumber = 1;
  writer_.bytesWritten = 5'000'000'000ULL;
  ASSERT_TRUE(writer_.WriteIndirectObject(1, CPDF_Literal("null")));
  EXPECT_EQ(writer_.xrefOffsets[0], 5'000'000'000ULL);
  EXPECT_EQ(writer_.bytesWritten, 5'000'000'000ULL + std::string("1 0 obj\nnull \nendobj\n").size());
}

// A write that would reach exactly kMaxFileBytes is accepted. One more byte is refused whole:
// nothing of it reaches the file and the count stays at the limit.
TEST_F(DocWriter, AFileThatWouldPassTenDigitsFailsTheJob) {
  writer_.bytesWritten = CPDF_DocWriter::kMaxFileBytes - 5;
  EXPECT_TRUE(writer_.WriteRaw("12345"));  // exactly up to the limit
  EXPECT_FALSE(writer_.WriteRaw("x"));
  EXPECT_EQ(writer_.writeError, ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(writer_.bytesWritten, CPDF_DocWriter::kMaxFileBytes);
  EXPECT_EQ(Output(), "12345");
}

// The Z: path reaches the host's /dev/full, where every write fails with ERROR_DISK_FULL and the
// byte count does not move.
TEST_F(DocWriter, AFailedWriteIsStickyAndNothingMoreIsWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  HANDLE good = writer_.outputFile;
  writer_.outputFile = CreateFileW(u"Z:\\dev\\full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer_.outputFile, INVALID_HANDLE_VALUE);
  writer_.lastObjectNumber = 2;
  EXPECT_FALSE(writer_.WriteIndirectObject(1, CPDF_Literal("null")));
  EXPECT_TRUE(writer_.HasWriteError());
  EXPECT_EQ(writer_.writeError, ERROR_DISK_FULL);
  EXPECT_EQ(writer_.bytesWritten, 0u);

  // Even with a healthy file behind the handle again, the writer stays failed.
  CloseHandle(writer_.outputFile);
  writer_.outputFile = good;
  EXPECT_FALSE(writer_.WriteIndirectObject(2, CPDF_Literal("null")));
  EXPECT_FALSE(writer_.WriteRaw("%%EOF"));
  EXPECT_EQ(writer_.writeError, ERROR_DISK_FULL);
  EXPECT_EQ(Output(), "");
}

// A default writer's handle is INVALID_HANDLE_VALUE, so its first write records
// ERROR_INVALID_HANDLE.
TEST_F(DocWriter, WritingWithoutAFileFails) {
  CPDF_DocWriter closed;
  EXPECT_FALSE(closed.WriteRaw("%PDF-1.3\n"));
  EXPECT_EQ(closed.writeError, ERROR_INVALID_HANDLE);
}

// The handle put into outputFile is closed when the writer is destroyed, which brings the
// open-handle count back to its earlier value.
TEST_F(DocWriter, TheWriterClosesItsFile) {
  const std::size_t before = kq::OpenHandleCount();
  {
    CPDF_DocWriter owner;
    owner.outputFile = CreateFileW(u"C:\\owned.pdf", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(kq::OpenHandleCount(), before + 1);
  }
  EXPECT_EQ(kq::OpenHandleCount(), before);
}

// x is scaled by pointsPerPixel, and y is measured up from the bottom: (3300 - 3000) * 0.24 = 72,
// while y = 0 gives 3300 * 0.24 = 792.
TEST_F(DocWriter, DeviceToPdfFlipsAndScales) {
  writer_.pageHeightPx = 3300;
  writer_.pointsPerPixel = 72.0 / 300;
  double x = 0, y = 0;
  writer_.DeviceToPdf(x, y);
  EXPECT_DOUBLE_EQ(x, 0);
  EXPECT_DOUBLE_EQ(y, 792);
  x = 300;
  y = 3000;
  writer_.DeviceToPdf(x, y);
  EXPECT_DOUBLE_EQ(x, 72);
  EXPECT_DOUBLE_EQ(y, 72);
  EXPECT_DOUBLE_EQ(writer_.ScaleToPoints(2550), 612);
}

TEST(Matrix, ConcatAppliesThisMatrixFirst) {
  Matrix2x3 m;
  m.Set(2, 0, 0, 3, 10, 20);
  Matrix2x3 identity;
  identity.Concat(m);
  EXPECT_EQ(std::vector<double>({identity.a, identity.b, identity.c, identity.d, identity.e, identity.f}),
            std::vector<double>({2, 0, 0, 3, 10, 20}));
  // A scale, then a rotation by 90 degrees: (1, 0) -> (2, 0) -> (0, 2).
  Matrix2x3 rotate;
  rotate.Set(0, 1, -1, 0, 0, 0);
  Matrix2x3 scale;
  scale.Set(2, 0, 0, 2, 1, 0);
  // The scale's offset (1, 0) is rotated too and ends up in f: the point (1, 0) maps to (3, 0)
  // under the scale and to (0, 3) under the rotation, and the result matrix gives 0 and 2 + 1 = 3.
  scale.Concat(rotate);
  EXPECT_EQ(std::vector<double>({scale.a, scale.b, scale.c, scale.d, scale.e, scale.f}),
            std::vector<double>({0, 2, -2, 0, 0, 1}));
}

}  // namespace
