// The drawing entries on a device's real surface: what is drawn at all (no device, no writer, the ignore-background
// test), the clip each call gets, the vector rows, the transparent rows with the engine drawing into the page
// bitmap, and the glyph mode of fonts.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "driver_fixture.h"
#include "pdf/encoders.h"
#include "telodrv/draw_entries.h"
#include "telodrv/os_version.h"
#include "win/enginebrush.h"
#include "win/enginedraw.h"
#include "win/enginefont.h"
#include "win/enginepath.h"

namespace {

using drvtest::DriverTest;

// Copy pen in both bytes of a MIX: the low byte is the foreground mix, the high byte the
// background mix.
constexpr MIX kCopyPen = R2_COPYPEN | (R2_COPYPEN << 8);

// A raster operation reads the page when its result depends on the destination: 0xCCCC copies the
// source and 0xF0F0 the pattern, so neither does, while 0x6666 combines source and page with XOR.
TEST(PageReadingOperations, RopsAndMixesThatReadThePage) {
  struct Case {
    ULONG rop;
    bool uses;
  } rops[] = {{0xCCCC, false}, {0x6666, true}, {0xF0F0, false}, {0x5A5A, true}, {0x5555, true},
              {0x0000, false}, {0xFFFF, false}, {0x00AA, true},  {0x0F0F, false}, {0x8888, true}};
  for (const auto& c : rops) EXPECT_EQ(telodrv::UsesDestination(c.rop), c.uses) << std::hex << c.rop;

  struct MixCase {
    ULONG code;
    bool uses;
  } mixes[] = {{R2_BLACK, false},  {R2_NOTCOPYPEN, false}, {R2_COPYPEN, false}, {R2_WHITE, false},
               {R2_XORPEN, true},  {R2_NOT, true},         {R2_NOP, true},      {R2_MASKPEN, true},
               {R2_MERGEPEN, true}, {R2_NOTMERGEPEN, true}};
  for (const auto& c : mixes) {
    EXPECT_EQ(telodrv::MixUsesDestination(c.code | (c.code << 8)), c.uses) << c.code;
    // R2_NOP keeps the page as it is; with it in the high byte the expected answers stay those of
    // the low byte.
    EXPECT_EQ(telodrv::MixUsesDestination(c.code | (R2_NOP << 8)), c.uses) << "only the foreground counts";
  }
}

// Open enables a device and its surface, locks the surface to reach its pixels and gives the
// device a writer with an empty content stream; Take then reads back the PDF operators the entries
// wrote, Pixel the page bitmap the engine drew into, and EngineCallNames the engine calls made
// since the last look.
class DrawEntries : public DriverTest {
 protected:
  // The lock taken in Open is released before the surface is disabled, since the SURFOBJ it
  // returned belongs to that surface.
  ~DrawEntries() override {
    if (so_) EngUnlockSurface(so_);
    if (pdev_ && surface_) telodrv::DrvDisableSurface(HandleFromPdev(pdev_.get()));
  }

  // A device of the printer's defaults (Letter at 300 dpi) with its surface and a writer on an open page.
  void Open(bool transparent, bool ignoreBackground = false) {
    SetCountry(u"1");
    DriverDevMode record = DefaultRecord();
    // GDIPunt is the transparent mode: the engine also draws into the page bitmap, which the
    // writer can later cut regions from.
    record.priv.GDIPunt = transparent;
    // With this set, drawing whose raster operation or mix reads the page is left out.
    record.priv.IgnoreBackground = ignoreBackground;
    record.dm.dmPrintQuality = 300;
    record.dm.dmYResolution = 300;
    pdev_ = Enable(record);
    ASSERT_NE(pdev_, nullptr);
    surface_ = telodrv::DrvEnableSurface(HandleFromPdev(pdev_.get()));
    ASSERT_NE(surface_, nullptr);
    so_ = EngLockSurface(surface_);
    ASSERT_NE(so_, nullptr);
    // The surface must carry the device handle, or the entries would find no device behind it.
    ASSERT_EQ(so_->dhpdev, HandleFromPdev(pdev_.get()));
    pdev_->writer = std::make_unique<CPDF_DocWriter>();
    Writer().LoadJobSettings(*pdev_);
    // The writer takes transparent mode from the device record.
    ASSERT_EQ(Writer().gdiPunt, DWORD{transparent});
    Writer().contentStream = std::make_unique<std::string>();
    // Calls made while enabling the surface are cleared, so each test sees only the engine calls
    // its own entries make.
    kq::ClearEngineCalls(*machine);
  }
  CPDF_DocWriter& Writer() { return *pdev_->writer; }
  // A transparent device whose text the engine draws into the page bitmap too, and DejaVu Sans at `points`.
  std::unique_ptr<kq::RealizedFont> TransparentWithText(double points) {
    Open(true);
    Writer().fontEmbed = 0;
    kq::FontRequest request;
    request.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    request.pointSize = points;
    auto font = kq::RealizedFont::Realize(request);
    // 501 is one of the versions whose text the engine draws into the page bitmap, as the text
    // test below shows for every version up to 600.
    if (font) OsVersionNumber = 501;  // the test puts it back
    return font;
  }
  std::string Take() {
    // An open text object is closed first, so the content holds whole text operators; the stream
    // is left empty, so each Take returns only what was written since the last one.
    Writer().textWriter.EndText(*Writer().contentStream);
    return std::exchange(*Writer().contentStream, std::string());
  }
  std::vector<std::string> EngineCallNames() {
    std::vector<std::string> names;
    for (const auto& call : kq::EngineCalls(*machine)) names.push_back(call.name);
    // Clearing here makes the next call return only newer engine calls.
    kq::ClearEngineCalls(*machine);
    return names;
  }
  // The page bitmap's pixel as red, green, blue.
  std::array<BYTE, 3> Pixel(LONG x, LONG y) const {
    // lDelta is the row stride in bytes and may be negative, hence the signed product; each pixel
    // takes three bytes.
    const auto* row = static_cast<const BYTE*>(so_->pvScan0) + static_cast<std::ptrdiff_t>(y) * so_->lDelta;
    return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  }

  // The corners are in device pixels, going right, down and left from the top left, and the figure
  // is closed so fills and strokes end where they start.
  static std::unique_ptr<kq::PathObject> Square(double left, double top, double size) {
    auto path = std::make_unique<kq::PathObject>();
    EXPECT_TRUE(path->MoveTo(left, top));
    EXPECT_TRUE(path->LineTo(left + size, top));
    EXPECT_TRUE(path->LineTo(left + size, top + size));
    EXPECT_TRUE(path->LineTo(left, top + size));
    path->CloseFigure();
    return path;
  }

  drvtest::PdevPtr pdev_;
  HSURF surface_ = nullptr;
  // The locked surface of the device; Pixel reads the page bitmap through it.
  SURFOBJ* so_ = nullptr;
};

TEST_F(DrawEntries, CallsWithoutADeviceOrAWriterDrawNothing) {
  Open(false);
  auto brush = kq::BrushObject::Solid(0);
  RECTL rect{0, 0, 10, 10};
  // A SURFOBJ with no device handle: both calls report success and write nothing.
  SURFOBJ bare{};
  EXPECT_TRUE(telodrv::DrvBitBlt(&bare, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, brush->Object(),
                                 nullptr, 0xF0F0));
  EXPECT_TRUE(telodrv::DrvLineTo(&bare, nullptr, brush->Object(), 0, 0, 5, 5, &rect, kCopyPen));
  EXPECT_EQ(Take(), "");
  // With the writer gone the entry still returns TRUE instead of failing.
  pdev_->writer.reset();
  EXPECT_TRUE(telodrv::DrvBitBlt(so_, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, brush->Object(),
                                 nullptr, 0xF0F0));
}

TEST_F(DrawEntries, VectorRowsWriteTheirConverters) {
  Open(false);
  auto blue = kq::BrushObject::Solid(0xFF0000);
  RECTL rect{100, 100, 300, 200};
  EXPECT_TRUE(telodrv::DrvBitBlt(so_, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, blue->Object(),
                                 nullptr, 0xF0F0));
  // At 300 dpi a pixel is 0.24 point: the rectangle 100..300 by 100..200 gives x 24, width 48 and
  // height 24, and its bottom at 200 px gives 792 - 48 = 744 on the 792-point Letter page, whose y
  // grows upwards. Brush colours are 0x00BBGGRR, so 0xFF0000 is blue, 0 0 1.
  EXPECT_EQ(Take(), "0 0 1 sc 24 744 48 24 re f\n");

  SURFOBJ* mask = so_;  // any surface stands for a mask here: without a source nothing is drawn
  EXPECT_TRUE(telodrv::DrvBitBlt(so_, nullptr, mask, nullptr, nullptr, &rect, nullptr, nullptr, blue->Object(),
                                 nullptr, 0xF0F0));
  EXPECT_EQ(Take(), "");

  RECTL bounds{10, 20, 111, 21};
  EXPECT_TRUE(telodrv::DrvLineTo(so_, nullptr, blue->Object(), 10, 20, 110, 20, &bounds, R2_COPYPEN));
  // The line runs through pixel centres: x 10.5 px gives 2.52 pt, y 20.5 px gives 792 - 4.92 =
  // 787.08, and a one-pixel width gives 0.24.
  EXPECT_EQ(Take(), "0 0 1 SC 0.24 w [] 0 d 2.52 787.08 m 26.52 787.08 l S ");

  auto square = Square(100, 100, 100);
  EXPECT_TRUE(telodrv::DrvFillPath(so_, square->Object(), nullptr, blue->Object(), nullptr, kCopyPen,
                                   FP_ALTERNATEMODE));
  // Alternate fill mode writes f*, the even-odd fill; the square 100..200 becomes 24..48 points
  // across and 768 down to 744.
  EXPECT_EQ(Take(), "0 J 0 j 24 768 m 48 768 l 48 744 l 24 744 l h f* \n");

  auto pen = kq::LineAttributes::Cosmetic();
  EXPECT_TRUE(telodrv::DrvStrokePath(so_, square->Object(), nullptr, nullptr, blue->Object(), nullptr, pen.Object(),
                                     kCopyPen));
  EXPECT_EQ(Take(), "0 J 0 j 24 768 m 48 768 l 48 744 l 24 744 l h S \n");

  auto red = kq::BrushObject::Solid(0x0000FF);
  EXPECT_TRUE(telodrv::DrvStrokeAndFillPath(so_, square->Object(), nullptr, nullptr, blue->Object(), pen.Object(),
                                            red->Object(), nullptr, kCopyPen, FP_WINDINGMODE));
  // Winding mode writes B, which strokes and fills in one operator; the red brush gives the fill
  // colour 1 0 0 sc.
  EXPECT_EQ(Take(), "0 J 0 j 1 0 0 sc 24 768 m 48 768 l 48 744 l 24 744 l h B \n");
  EXPECT_TRUE(EngineCallNames().empty()) << "vector mode leaves the engine out";
}

TEST_F(DrawEntries, PathsGetTheClipTheirBoundsNeed) {
  Open(false);
  auto brush = kq::BrushObject::Solid(0);
  // The corners are fractional, so the clip test works on the path's bounds rounded outwards.
  auto square = Square(100.5, 100.5, 99);  // bounds 100 .. 200 once rounded outwards
  auto holding = kq::ClipObject::Rectangle(RECTL{100, 100, 199, 199});
  EXPECT_TRUE(telodrv::DrvFillPath(so_, square->Object(), holding->Object(), brush->Object(), nullptr, kCopyPen,
                                   FP_WINDINGMODE));
  // A clip that holds the whole path is not written, so no clip is open.
  EXPECT_EQ(Writer().clipId, 0u) << Take();
  auto cutting = kq::ClipObject::Rectangle(RECTL{100, 100, 198, 199});
  // Drops the content of the call above, so the next Take starts with the clip.
  Take();
  EXPECT_TRUE(telodrv::DrvFillPath(so_, square->Object(), cutting->Object(), brush->Object(), nullptr, kCopyPen,
                                   FP_WINDINGMODE));
  // The cutting clip is one pixel narrower: 98 by 99 pixels give 23.52 by 23.76 points, its bottom
  // at 199 px gives 792 - 47.76 = 744.24, and the q before it lets the clip be closed again.
  EXPECT_EQ(Take().rfind("q 24 744.24 23.52 23.76 re W* n ", 0), 0u);
  // clipId records the open clip, so the page end can close it.
  EXPECT_NE(Writer().clipId, 0u);

  // A clip that holds a stroke's points but not its width is written.
  Open(false);
  // A 20-pixel round-capped pen reaches 10 pixels past the square's points, outside the holding
  // clip.
  auto wide = kq::LineAttributes::Geometric(20, JOIN_ROUND, ENDCAP_ROUND);
  EXPECT_TRUE(telodrv::DrvStrokePath(so_, square->Object(), holding->Object(), nullptr, brush->Object(), nullptr,
                                     wide.Object(), kCopyPen));
  EXPECT_NE(Writer().clipId, 0u) << Take();
}

TEST_F(DrawEntries, IgnoreBackgroundSkipsWhatReadsThePage) {
  // Transparent and ignoring the background: neither the PDF nor the page bitmap gets drawing that
  // reads the page.
  Open(true, true);
  auto brush = kq::BrushObject::Solid(0);
  RECTL rect{100, 100, 300, 200};
  // 0x5A5A combines the pattern with the page, so it reads it.
  EXPECT_TRUE(telodrv::DrvBitBlt(so_, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, brush->Object(),
                                 nullptr, 0x5A5A));
  EXPECT_TRUE(telodrv::DrvLineTo(so_, nullptr, brush->Object(), 0, 0, 50, 50, &rect, R2_XORPEN));
  auto square = Square(100, 100, 100);
  EXPECT_TRUE(telodrv::DrvFillPath(so_, square->Object(), nullptr, brush->Object(), nullptr,
                                   R2_NOT | (R2_NOT << 8), FP_WINDINGMODE));
  EXPECT_EQ(Take(), "");
  EXPECT_TRUE(EngineCallNames().empty()) << "not drawn into the page bitmap either";

  // Pattern copy and copy pen do not read the page, so they are still written.
  EXPECT_TRUE(telodrv::DrvBitBlt(so_, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, brush->Object(),
                                 nullptr, 0xF0F0));
  EXPECT_TRUE(telodrv::DrvFillPath(so_, square->Object(), nullptr, brush->Object(), nullptr, kCopyPen,
                                   FP_WINDINGMODE));
  EXPECT_NE(Take(), "") << "what does not read the page is drawn";
}

TEST_F(DrawEntries, TransparentRowsLetTheEngineDrawIntoThePageBitmap) {
  Open(true);
  auto red = kq::BrushObject::Solid(0x0000FF);
  RECTL rect{100, 100, 300, 200};
  EXPECT_TRUE(telodrv::DrvBitBlt(so_, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, red->Object(),
                                 nullptr, 0xF0F0));
  // In transparent mode the operators are the same as in vector mode, and the engine also paints
  // the rectangle into the bitmap.
  EXPECT_EQ(Take(), "1 0 0 sc 24 744 48 24 re f\n");
  EXPECT_EQ(Pixel(150, 150), (std::array<BYTE, 3>{255, 0, 0}));
  // Outside the rectangle the bitmap is still white paper.
  EXPECT_EQ(Pixel(350, 150), (std::array<BYTE, 3>{255, 255, 255}));

  // An inverting blit has no colour: only the bitmap shows it.
  EXPECT_TRUE(telodrv::DrvBitBlt(so_, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, nullptr, nullptr,
                                 0x5555));
  EXPECT_EQ(Take(), "");
  // 0x5555 inverts the page: red (255, 0, 0) becomes (0, 255, 255) in the bitmap while the PDF
  // gets nothing.
  EXPECT_EQ(Pixel(150, 150), (std::array<BYTE, 3>{0, 255, 255}));

  auto green = kq::BrushObject::Solid(0x00FF00);
  auto square = Square(400, 100, 100);
  EXPECT_TRUE(telodrv::DrvFillPath(so_, square->Object(), nullptr, green->Object(), nullptr, kCopyPen,
                                   FP_WINDINGMODE));
  // The winding fill writes f.
  EXPECT_NE(Take().find(" f \n"), std::string::npos);
  EXPECT_EQ(Pixel(450, 150), (std::array<BYTE, 3>{0, 255, 0}));

  auto pen = kq::LineAttributes::Cosmetic();
  RECTL bounds{400, 300, 501, 301};
  EXPECT_TRUE(telodrv::DrvLineTo(so_, nullptr, green->Object(), 400, 300, 500, 300, &bounds, R2_COPYPEN));
  EXPECT_TRUE(telodrv::DrvStrokePath(so_, square->Object(), nullptr, nullptr, red->Object(), nullptr, pen.Object(),
                                     kCopyPen));
  EXPECT_TRUE(telodrv::DrvStrokeAndFillPath(so_, square->Object(), nullptr, nullptr, red->Object(), pen.Object(),
                                            green->Object(), nullptr, kCopyPen, FP_WINDINGMODE));
  // The green line on row 300 shows in the bitmap; the square drawn above ends at row 200.
  EXPECT_EQ(Pixel(450, 300), (std::array<BYTE, 3>{0, 255, 0}));
  // One engine call for each entry above, in the order they were made, both blits included.
  EXPECT_EQ(EngineCallNames(), (std::vector<std::string>{"EngBitBlt", "EngBitBlt", "EngFillPath", "EngLineTo",
                                                         "EngStrokePath", "EngStrokeAndFillPath"}));
  const std::string content = Take();
  EXPECT_NE(content.find(" l S "), std::string::npos) << "the line is written as a vector too";
  EXPECT_NE(content.find(" S \n"), std::string::npos);
  EXPECT_NE(content.find(" B \n"), std::string::npos);
}

TEST_F(DrawEntries, TransparentTextGoesIntoTheBitmapOnTheSystemsThatNeedIt) {
  Open(true);
  Writer().fontEmbed = 0;  // named fonts show their text as it is
  kq::FontRequest request;
  request.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  auto font = kq::RealizedFont::Realize(request);
  ASSERT_NE(font, nullptr);
  auto black = kq::BrushObject::Solid(0);
  LONG x = 300;
  for (std::uint32_t version : {501u, 600u, 601u, 1000u}) {
    OsVersionNumber = version;
    kq::TextRequest text{u"Hi", {x, 600}};
    auto string = kq::TextString::Build(*font, text);
    EXPECT_TRUE(telodrv::DrvTextOut(so_, string->Object(), font->Object(), nullptr, nullptr, nullptr,
                                    black->Object(), nullptr, nullptr, kCopyPen));
    // The PDF gets the text at every version.
    EXPECT_NE(Take().find("[(Hi)]TJ"), std::string::npos) << version;
    // The text waits for a read of the page bitmap.
    const RECTL area{x, 500, x + 200, 700};
    // The hook called before a read of the page bitmap lets waiting text be drawn, so the count
    // below sees what a reader would.
    Writer().beforeBitmapRead(so_, area);
    int dark = 0;
    for (LONG y = area.top; y < area.bottom; ++y)
      for (LONG px = area.left; px < area.right; ++px) dark += Pixel(px, y)[0] != 255;
    // 501 and 600 must show dark pixels, 601 and 1000 none.
    EXPECT_EQ(dark > 0, version <= 600) << version;
    // Each version draws at its own place, 300 pixels further right, so earlier strings do not
    // count.
    x += 300;
  }
  // Restores the version the other tests expect.
  InitOsVersion();
}

TEST_F(DrawEntries, TextGetsItsClipWithoutBounds) {
  Open(false);
  Writer().fontEmbed = 0;
  kq::FontRequest request;
  request.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  auto font = kq::RealizedFont::Realize(request);
  ASSERT_NE(font, nullptr);
  auto black = kq::BrushObject::Solid(0);
  auto clip = kq::ClipObject::Rectangle(RECTL{0, 0, 2550, 3300});
  auto string = kq::TextString::Build(*font, kq::TextRequest{u"Hi", {300, 600}});
  EXPECT_TRUE(telodrv::DrvTextOut(so_, string->Object(), font->Object(), clip->Object(), nullptr, nullptr,
                                  black->Object(), nullptr, nullptr, kCopyPen));
  const std::string content = Take();
  // A clip holding the whole page is still written for text, unlike for paths: 2550 by 3300 pixels
  // at 300 dpi become 612 by 792 points.
  EXPECT_EQ(content.rfind("q 0 0 612 792 re W* n ", 0), 0u) << content;
  EXPECT_NE(content.find("[(Hi)]TJ"), std::string::npos);
}

TEST_F(DrawEntries, AFaultBeneathAnEntryShowsOneBoxAndTheEntryFails) {
  Open(false);
  // A complex clip the engine did not make has no outline to give, which the clip step cannot work without.
  CLIPOBJ foreign{};
  foreign.iUniq = 7;
  foreign.iDComplexity = DC_COMPLEX;
  foreign.rclBounds = RECTL{0, 0, 10, 10};
  auto square = Square(100, 100, 100);
  auto brush = kq::BrushObject::Solid(0);
  auto pen = kq::LineAttributes::Cosmetic();
  // The exported entry is called, which turns the failure beneath it into one message box naming
  // the entry and a FALSE result.
  EXPECT_FALSE(::DrvStrokePath(so_, square->Object(), &foreign, nullptr, brush->Object(), nullptr, pen.Object(),
                               kCopyPen));
  const auto boxes = JournalOf(kq::JournalEntry::Kind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u) << JournalText();
  EXPECT_NE(boxes[0].text.find(u"Error tag = \"DrvStrokePath\"."), kq::WString::npos);
  EXPECT_EQ(Take(), "") << "nothing of the failed call reached the page";
  EXPECT_EQ(Writer().clipId, 0u) << "no clip is open, so the page end closes none";
}

// A copy of DejaVu Sans whose OS/2 table asks for restricted embedding (fsType 2), as C:\Restricted.ttf.
std::filesystem::path RestrictedFont() {
  // The file is read whole; its numbers are big-endian, which u16 and u32 read.
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                      static_cast<unsigned char>(bytes[at + 1]));
  };
  const auto u32 = [&](std::size_t at) { return (std::uint32_t{u16(at)} << 16) | u16(at + 2); };
  // The table count sits at byte 4, and the table records start at byte 12, 16 bytes each: tag,
  // checksum, offset, length.
  const std::uint16_t tables = u16(4);
  for (std::uint16_t i = 0; i < tables; ++i) {
    const std::size_t record = 12 + 16 * std::size_t{i};
    if (bytes.compare(record, 4, "OS/2") == 0) {
      // The offset field at byte 8 of the record locates the OS/2 table, whose fsType sits at byte
      // 8 of that table.
      const std::size_t fsType = u32(record + 8) + 8;
      bytes[fsType] = 0;
      // fsType becomes 0x0002 in big-endian order.
      bytes[fsType + 1] = 2;
    }
  }
  // The font is written at the host path that C:\Restricted.ttf maps to, so it can be realized
  // from that file.
  const auto path = *kq::HostPathFromWindows(u"C:\\Restricted.ttf");
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST_F(DrawEntries, GlyphModeFollowsTheFontAndTheJobsEmbedding) {
  Open(false);
  kq::FontRequest restrictedRequest;
  restrictedRequest.file = RestrictedFont();
  auto restricted = kq::RealizedFont::Realize(restrictedRequest);
  ASSERT_NE(restricted, nullptr);
  // The engine reports an fsType of 2 as FM_TYPE_LICENSED.
  ASSERT_EQ(restricted->Metrics().fsType, FM_TYPE_LICENSED);
  kq::FontRequest openRequest;
  openRequest.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  auto open = kq::RealizedFont::Realize(openRequest);
  ASSERT_NE(open, nullptr);
  ASSERT_NE(open->Metrics().fsType, FM_TYPE_LICENSED);
  const DHPDEV device = HandleFromPdev(pdev_.get());

  // restrictedMode is the mode expected for the restricted font: outlines only where the job would
  // embed it, that is all fonts, PDF/A-1b or a face list naming it; no embedding and non-standard
  // fonts keep glyph handles, and the open font keeps them in every case.
  struct Case {
    const char* what;
    BYTE pdfA1b;
    DWORD fontEmbed;
    std::vector<std::u16string> faces;
    ULONG restrictedMode;
  } cases[] = {
      {"no embedding", 0, 0, {}, FO_HGLYPHS},
      {"all fonts", 0, 2, {}, FO_PATHOBJ},
      {"non-standard fonts", 0, 3, {}, FO_HGLYPHS},
      {"PDF/A-1b", 1, 0, {}, FO_PATHOBJ},
      {"listed fonts, listed", 0, 1, {u"Arial", u"DejaVu Sans"}, FO_PATHOBJ},
      {"listed fonts, not listed", 0, 1, {u"Arial"}, FO_HGLYPHS},
  };
  for (const auto& c : cases) {
    Writer().pdfA1b = c.pdfA1b;
    Writer().fontEmbed = c.fontEmbed;
    // Each case replaces the face list, with an empty one where the case does not use it.
    Writer().fontFaces = std::make_unique<FontFaceList>(c.faces);
    EXPECT_EQ(telodrv::DrvGetGlyphMode(device, restricted->Object()), c.restrictedMode) << c.what;
    EXPECT_EQ(telodrv::DrvGetGlyphMode(device, open->Object()), FO_HGLYPHS) << c.what;
  }

  FONTOBJ untyped = *open->Object();
  untyped.flFontType = 0;
  // A font with no type flags gets outlines even though its embedding is open.
  EXPECT_EQ(telodrv::DrvGetGlyphMode(device, &untyped), FO_PATHOBJ) << "a font of no type";
  FONTOBJ notTrueType = *restricted->Object();
  // A restricted font that is not TrueType keeps glyph handles.
  notTrueType.flFontType = FO_TYPE_OPENTYPE | FO_POSTSCRIPT;
  EXPECT_EQ(telodrv::DrvGetGlyphMode(device, &notTrueType), FO_HGLYPHS);

  Writer().fontEmbed = 2;
  // Even with all fonts embedded, no writer means glyph handles, as before the first document; so
  // does a null device.
  pdev_->writer.reset();
  EXPECT_EQ(telodrv::DrvGetGlyphMode(device, restricted->Object()), FO_HGLYPHS) << "before the first document";
  EXPECT_EQ(telodrv::DrvGetGlyphMode(nullptr, restricted->Object()), FO_HGLYPHS);
}

// A 24-bit source bitmap of 8 x 8 pixels, blue-green-red in memory, every pixel the colour `rgb` (0x00BBGGRR).
struct SourceBitmap {
  explicit SourceBitmap(ULONG rgb) {
    // Top-down, so row 0 is at pvScan0 and lDelta is positive.
    hsurf = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 8}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
    so = EngLockSurface(hsurf);
    for (LONG y = 0; y < 8; ++y)
      for (LONG x = 0; x < 8; ++x) {
        BYTE* p = static_cast<BYTE*>(so->pvScan0) + y * so->lDelta + 3 * x;
        // For red 0x0000FF, bytes 0 and 1 get 0 and byte 2 gets 0xFF.
        p[0] = static_cast<BYTE>(rgb >> 16), p[1] = static_cast<BYTE>(rgb >> 8), p[2] = static_cast<BYTE>(rgb);
      }
    kq::PaletteInfo bgr;
    bgr.mode = PAL_BGR;
    kq::PaletteInfo device;
    device.mode = PAL_RGB;
    // The xlate tells the entries the source is in BGR order and the device in RGB, so red stays
    // red on the page.
    xlate = kq::XlateObject::Between(bgr, device);
  }
  ~SourceBitmap() {
    EngUnlockSurface(so);
    EngDeleteSurface(hsurf);
  }
  HSURF hsurf = nullptr;
  SURFOBJ* so = nullptr;
  std::unique_ptr<kq::XlateObject> xlate;
};

TEST_F(DrawEntries, ImageAndGradientEntriesWriteImagesAndShadingsInVectorMode) {
  Open(false);
  Writer().colorSpaceNumber = 2;
  SourceBitmap red(0x0000FF);
  RECTL dest{100, 100, 108, 108}, big{100, 200, 116, 216}, src{0, 0, 8, 8};
  POINTL at{0, 0};
  BLENDOBJ blend{};
  EXPECT_TRUE(telodrv::DrvBitBlt(so_, red.so, nullptr, nullptr, red.xlate->Object(), &dest, &at, nullptr, nullptr,
                                 nullptr, 0xCCCC));
  EXPECT_TRUE(telodrv::DrvCopyBits(so_, red.so, nullptr, red.xlate->Object(), &dest, &at));
  EXPECT_TRUE(telodrv::DrvStretchBlt(so_, red.so, nullptr, nullptr, red.xlate->Object(), nullptr, nullptr, &big, &src,
                                     nullptr, COLORONCOLOR));
  EXPECT_TRUE(telodrv::DrvStretchBltROP(so_, red.so, nullptr, nullptr, red.xlate->Object(), nullptr, nullptr, &big,
                                        &src, nullptr, COLORONCOLOR, nullptr, 0x6666));
  EXPECT_TRUE(telodrv::DrvAlphaBlend(so_, red.so, nullptr, red.xlate->Object(), &big, &src, &blend));
  EXPECT_TRUE(telodrv::DrvTransparentBlt(so_, red.so, nullptr, red.xlate->Object(), &big, &src, 0, 0));
  // The raster operations that leave the image out of the page.
  EXPECT_TRUE(telodrv::DrvStretchBltROP(so_, red.so, nullptr, nullptr, red.xlate->Object(), nullptr, nullptr, &big,
                                        &src, nullptr, COLORONCOLOR, nullptr, 0x0C0C));
  // The six calls before the 0x0C0C one queue an image each; that raster operation leaves the
  // image out, so it queues none.
  EXPECT_EQ(Writer().queuedImages.size(), 6u);
  EXPECT_EQ(Take(), "") << "24-bit images wait in the queue";
  EXPECT_TRUE(EngineCallNames().empty());

  // A parallelogram is written at once, after the queue; its clip is the box of its four corners.
  POINTFIX corners[3] = {{100 * 16, 300 * 16}, {140 * 16, 290 * 16}, {110 * 16, 340 * 16}};
  auto clip = kq::ClipObject::Rectangle(RECTL{0, 0, 2000, 2000});
  EXPECT_TRUE(telodrv::DrvPlgBlt(so_, red.so, nullptr, clip->Object(), red.xlate->Object(), nullptr, nullptr, corners,
                                 &src, nullptr, COLORONCOLOR));
  std::string content = Take();
  // Seven lines: the queue is written first, then the parallelogram's image, numbered Im7 after
  // the six queued ones.
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 7) << content;
  EXPECT_NE(content.find("/Im7 Do Q\n"), std::string::npos) << content;
  EXPECT_TRUE(Writer().queuedImages.empty());

  // A horizontal gradient from red at the left vertex to blue at the right; TRIVERTEX colours are
  // 16 bits, so 0xFF00 is full.
  TRIVERTEX v[2] = {{100, 400, 0xFF00, 0, 0, 0}, {300, 450, 0, 0, 0xFF00, 0}};
  GRADIENT_RECT mesh{0, 1};
  RECTL extents{100, 400, 300, 450};
  EXPECT_TRUE(telodrv::DrvGradientFill(so_, nullptr, nullptr, v, 2, &mesh, 1, &extents, nullptr, GRADIENT_FILL_RECT_H));
  // The shading takes the next number after the seven images and is drawn between BX and EX.
  EXPECT_NE(Take().find("BX /Sh8 sh EX Q \n"), std::string::npos);
  EXPECT_EQ(Writer().pageShadings, std::vector<std::uint32_t>{8});
  // A cancelled job writes nothing for the same gradient.
  Writer().cancelled = 1;
  EXPECT_TRUE(telodrv::DrvGradientFill(so_, nullptr, nullptr, v, 2, &mesh, 1, &extents, nullptr, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(Take(), "");
}

TEST_F(DrawEntries, TransparentImageEntriesDrawIntoThePageAndLeaveRegionsToTheFallback) {
  Open(true);
  SourceBitmap red(0x0000FF);
  RECTL dest{100, 100, 108, 108}, src{0, 0, 8, 8};
  POINTL at{0, 0};
  // 0x6666 XORs the source with the page, so in transparent mode the result goes to the bitmap and
  // its area to dirtyRects.
  EXPECT_TRUE(telodrv::DrvBitBlt(so_, red.so, nullptr, nullptr, red.xlate->Object(), &dest, &at, nullptr, nullptr,
                                 nullptr, 0x6666));
  EXPECT_EQ(Pixel(104, 104), (std::array<BYTE, 3>{0, 255, 255})) << "red XOR white";
  // Left greater than right makes a mirrored destination; its region is stored as 200..220.
  RECTL mirrored{220, 100, 200, 120};
  EXPECT_TRUE(telodrv::DrvStretchBlt(so_, red.so, nullptr, nullptr, red.xlate->Object(), nullptr, nullptr, &mirrored,
                                     &src, nullptr, COLORONCOLOR));
  TRIVERTEX v[2] = {{300, 100, 0xFF00, 0, 0, 0}, {400, 150, 0, 0, 0xFF00, 0}};
  GRADIENT_RECT mesh{0, 1};
  RECTL extents{300, 100, 400, 150};
  EXPECT_TRUE(telodrv::DrvGradientFill(so_, nullptr, nullptr, v, 2, &mesh, 1, &extents, nullptr, GRADIENT_FILL_RECT_H));
  POINTFIX corners[3] = {{500 * 16, 100 * 16}, {540 * 16, 90 * 16}, {510 * 16, 140 * 16}};
  EXPECT_TRUE(telodrv::DrvPlgBlt(so_, red.so, nullptr, nullptr, red.xlate->Object(), nullptr, nullptr, corners, &src,
                                 nullptr, COLORONCOLOR));
  EXPECT_EQ(EngineCallNames(),
            (std::vector<std::string>{"EngBitBlt", "EngStretchBlt", "EngGradientFill", "EngPlgBlt"}));
  // None of these writes operators at once; each leaves a region to be cut from the bitmap later.
  EXPECT_EQ(Take(), "");
  // The plg's region is the box of its four corners (D = B + C - A = (550, 130)).
  const std::vector<RECTL> expected{{100, 100, 108, 108}, {200, 100, 220, 120}, {300, 100, 400, 150}, {500, 90, 550, 140}};
  ASSERT_EQ(Writer().dirtyRects.Count(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const RECTL& r = Writer().dirtyRects[i];
    EXPECT_TRUE(r.left == expected[i].left && r.top == expected[i].top && r.right == expected[i].right &&
                r.bottom == expected[i].bottom)
        << i << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  // The next vector output writes the regions first.
  auto green = kq::BrushObject::Solid(0x00FF00);
  auto square = Square(600, 100, 50);
  // The fill is vector output, so the four waiting regions are written as images before it and the
  // list is emptied.
  EXPECT_TRUE(telodrv::DrvFillPath(so_, square->Object(), nullptr, green->Object(), nullptr, kCopyPen, FP_WINDINGMODE));
  const std::string content = Take();
  EXPECT_LT(content.find(" Do Q\n"), content.find(" f \n")) << content;
  EXPECT_EQ(Writer().dirtyRects.Count(), 0u);

  // A clip change between two blits writes the first blit's region before the new clip.
  EXPECT_TRUE(telodrv::DrvBitBlt(so_, red.so, nullptr, nullptr, red.xlate->Object(), &dest, &at, nullptr, nullptr,
                                 nullptr, 0xCCCC));
  auto clip = kq::ClipObject::Rectangle(RECTL{0, 0, 50, 50});
  RECTL corner{0, 0, 100, 100};
  // This blit's clip differs from the first blit's, which had none, so the first region is written
  // before the new clip; this blit's own region waits.
  EXPECT_TRUE(telodrv::DrvBitBlt(so_, red.so, nullptr, clip->Object(), red.xlate->Object(), &corner, &at, nullptr,
                                 nullptr, nullptr, 0xCCCC));
  const std::string clipped = Take();
  EXPECT_NE(clipped.find(" Do Q\n"), std::string::npos) << clipped;
  EXPECT_LT(clipped.find(" Do Q\n"), clipped.find(" re W n")) << clipped;
  EXPECT_EQ(Writer().dirtyRects.Count(), 1u) << "the second blit waits";

  // With the ignore-background setting the alpha, colour-key and gradient entries draw nothing at all.
  Open(true, true);
  BLENDOBJ blend{};
  EXPECT_TRUE(telodrv::DrvAlphaBlend(so_, red.so, nullptr, red.xlate->Object(), &dest, &src, &blend));
  EXPECT_TRUE(telodrv::DrvTransparentBlt(so_, red.so, nullptr, red.xlate->Object(), &dest, &src, 0, 0));
  EXPECT_TRUE(telodrv::DrvGradientFill(so_, nullptr, nullptr, v, 2, &mesh, 1, &extents, nullptr, GRADIENT_FILL_RECT_H));
  EXPECT_TRUE(EngineCallNames().empty());
  // Nothing was drawn, so no region waits.
  EXPECT_EQ(Writer().dirtyRects.Count(), 0u);
}

// A JPEG source (the file in pvBits) of one colour, as the engine hands it over.
struct JpegSource {
  JpegSource(std::array<std::uint8_t, 3> rgb, std::size_t cutShort = 0) {
    std::vector<std::uint8_t> pixels;
    // 64 pixels of three bytes: an 8 by 8 RGB image of one colour.
    for (int i = 0; i < 64; ++i) pixels.insert(pixels.end(), rgb.begin(), rgb.end());
    file = *DctEncode(DctImage{pixels.data(), static_cast<std::int32_t>(pixels.size()), 8, 8});
    // cutShort drops that many bytes from the end, for a truncated file.
    file.resize(file.size() - cutShort);
    so.iBitmapFormat = BMF_JPEG;
    // The JPEG surface carries the compressed file itself in pvBits, with cjBits as its length.
    so.pvBits = so.pvScan0 = file.data();
    so.cjBits = static_cast<ULONG>(file.size());
    so.sizlBitmap = SIZEL{8, 8};
  }
  std::string file;
  SURFOBJ so{};
};

// In transparent mode a JPEG copied as it is passes through and reaches the page bitmap, so a region cut later over
// it shows it; one blended, keyed or drawn with a raster operation is the engine's drawing, left to the fallback.
TEST_F(DrawEntries, TransparentJpegSourcesReachThePageBitmap) {
  Open(true);
  JpegSource red({255, 0, 0});
  auto identity = kq::XlateObject::Identity();
  XLATEOBJ* xlate = identity->Object();
  RECTL src{0, 0, 8, 8};
  POINTL at{0, 0};
  // SourceConstantAlpha 128 is about half strength, 255 full.
  BLENDOBJ half{{AC_SRC_OVER, 0, 128, 0}};
  BLENDOBJ full{{AC_SRC_OVER, 0, 255, 0}};
  const struct {
    const char* what;
    LONG x;  // the destination is x .. x + 8 on rows 100 .. 108
    bool passes;
    std::array<int, 3> pixel;
    std::function<BOOL(RECTL*)> draw;
  } cases[] = {
      {"BitBlt copy", 100, true, {255, 0, 0},
       [&](RECTL* d) { return telodrv::DrvBitBlt(so_, &red.so, nullptr, nullptr, xlate, d, &at, nullptr, nullptr,
                                                 nullptr, 0xCCCC); }},
      {"BitBlt XOR", 120, false, {0, 255, 255},
       [&](RECTL* d) { return telodrv::DrvBitBlt(so_, &red.so, nullptr, nullptr, xlate, d, &at, nullptr, nullptr,
                                                 nullptr, 0x6666); }},
      {"StretchBlt", 140, true, {255, 0, 0},
       [&](RECTL* d) { return telodrv::DrvStretchBlt(so_, &red.so, nullptr, nullptr, xlate, nullptr, nullptr, d, &src,
                                                     nullptr, COLORONCOLOR); }},
      {"StretchBltROP copy", 160, false, {255, 0, 0},
       [&](RECTL* d) { return telodrv::DrvStretchBltROP(so_, &red.so, nullptr, nullptr, xlate, nullptr, nullptr, d,
                                                        &src, nullptr, COLORONCOLOR, nullptr, 0xCCCC); }},
      {"CopyBits", 180, true, {255, 0, 0},
       [&](RECTL* d) { return telodrv::DrvCopyBits(so_, &red.so, nullptr, xlate, d, &at); }},
      {"PlgBlt", 200, true, {255, 0, 0},
       [&](RECTL* d) {
         POINTFIX corners[3] = {{d->left * 16, d->top * 16}, {d->right * 16, d->top * 16}, {d->left * 16, d->bottom * 16}};
         return telodrv::DrvPlgBlt(so_, &red.so, nullptr, nullptr, xlate, nullptr, nullptr, corners, &src, nullptr,
                                   COLORONCOLOR);
       }},
      {"AlphaBlend at full strength", 220, true, {255, 0, 0},
       [&](RECTL* d) { return telodrv::DrvAlphaBlend(so_, &red.so, nullptr, xlate, d, &src, &full); }},
      {"AlphaBlend at half", 240, false, {255, 127, 127},
       [&](RECTL* d) { return telodrv::DrvAlphaBlend(so_, &red.so, nullptr, xlate, d, &src, &half); }},
      {"TransparentBlt", 260, false, {255, 0, 0},
       [&](RECTL* d) { return telodrv::DrvTransparentBlt(so_, &red.so, nullptr, xlate, d, &src, 0xFFFFFF, 0); }},
  };
  // The regions are cleared before each case, so the count is that case's alone.
  for (const auto& c : cases) {
    RECTL dest{c.x, 100, c.x + 8, 108};
    Writer().dirtyRects.Clear();
    EXPECT_TRUE(c.draw(&dest)) << c.what;
    const std::string content = Take();
    // A source that passes through is written as an image at once (Do Q) and leaves no region;
    // every other case leaves one region for the fallback.
    EXPECT_EQ(content.find(" Do Q\n") != std::string::npos, c.passes) << c.what << ": " << content;
    EXPECT_EQ(Writer().dirtyRects.Count(), c.passes ? 0u : 1u) << c.what;
    const auto p = Pixel(c.x + 4, 104);
    // JPEG is lossy, hence a tolerance of 8 per channel; at half strength red over white keeps red
    // at 255 and gives 255 - 128 = 127 for green and blue.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.pixel[k], 8) << c.what << ", channel " << k;
  }

  // A file of another size than the engine says is scaled to that size, as the pass-through shows it whole.
  JpegSource small({255, 0, 0});
  // The file is 8 by 8, but the surface says 16 by 16.
  small.so.sizlBitmap = SIZEL{16, 16};
  RECTL large{300, 100, 316, 116};
  EXPECT_TRUE(telodrv::DrvBitBlt(so_, &small.so, nullptr, nullptr, xlate, &large, &at, nullptr, nullptr, nullptr,
                                 0xCCCC));
  Take();
  // 315,115 is the last pixel of the 16 by 16 destination, so the scaled photo covers all of it.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(Pixel(315, 115)[k], (std::array<int, 3>{255, 0, 0})[k], 8) << k;

  // An XOR line drawn later over the copied photo is cut from the bitmap with the photo beneath it.
  Writer().dirtyRects.Clear();
  auto white = kq::BrushObject::Solid(0xFFFFFF);
  RECTL bounds{100, 104, 109, 105};
  // The line crosses the photo of the first case on row 104; XOR reads the page, so it goes to the
  // bitmap and leaves a region.
  EXPECT_TRUE(telodrv::DrvLineTo(so_, nullptr, white->Object(), 100, 104, 108, 104, &bounds, R2_XORPEN));
  const auto p = Pixel(104, 104);
  // Red XOR white: (255, 0, 0) becomes (0, 255, 255), which needs the photo in the bitmap beneath
  // the line.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], (std::array<int, 3>{0, 255, 255})[k], 8) << "channel " << k;
  EXPECT_EQ(Writer().dirtyRects.Count(), 1u);
}

TEST_F(DrawEntries, BrokenJpegSourcesDrawNothingInEitherMode) {
  // 20 bytes short, so the JPEG cannot be decoded.
  JpegSource cut({255, 0, 0}, 20);
  auto identity = kq::XlateObject::Identity();
  RECTL dest{100, 100, 108, 108}, src{0, 0, 8, 8};
  POINTL at{0, 0};
  BLENDOBJ half{{AC_SRC_OVER, 0, 128, 0}};
  for (bool transparent : {false, true}) {
    Open(transparent);
    EXPECT_TRUE(telodrv::DrvBitBlt(so_, &cut.so, nullptr, nullptr, identity->Object(), &dest, &at, nullptr, nullptr,
                                   nullptr, 0xCCCC));
    EXPECT_TRUE(telodrv::DrvStretchBlt(so_, &cut.so, nullptr, nullptr, identity->Object(), nullptr, nullptr, &dest,
                                       &src, nullptr, COLORONCOLOR));
    EXPECT_TRUE(telodrv::DrvAlphaBlend(so_, &cut.so, nullptr, identity->Object(), &dest, &src, &half));
    // Neither mode writes an image, keeps one for the page or leaves a region.
    EXPECT_EQ(Take(), "") << transparent;
    EXPECT_TRUE(Writer().pageImages.empty()) << transparent;
    EXPECT_EQ(Writer().dirtyRects.Count(), 0u) << transparent;
    if (transparent) {
      // The transparent page bitmap stays white.
      EXPECT_EQ(Pixel(104, 104), (std::array<BYTE, 3>{255, 255, 255}));
    }
  }
}

// A new page whitens what the last one drew, through every entry that draws into the page bitmap: a region cut
// from the new page must show white paper wherever it draws nothing. The text's glyphs reach past the string's
// own box (slanted, a tail below the line, a vertical face's turned glyphs).
TEST_F(DrawEntries, ANewPageWhitensEverythingTheLastOneDrew) {
  // Transparent mode with named fonts; each entry below draws at its own place, so a leftover of
  // any of them would show.
  Open(true);
  Writer().fontEmbed = 0;
  auto red = kq::BrushObject::Solid(0x0000FF);
  RECTL rect{100, 100, 300, 200};
  EXPECT_TRUE(telodrv::DrvBitBlt(so_, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, red->Object(),
                                 nullptr, 0xF0F0));
  auto square = Square(400, 100, 100);
  EXPECT_TRUE(telodrv::DrvFillPath(so_, square->Object(), nullptr, red->Object(), nullptr, kCopyPen, FP_WINDINGMODE));
  auto wide = kq::LineAttributes::Geometric(9, JOIN_MITER, ENDCAP_SQUARE);
  auto other = Square(600, 100, 50);
  EXPECT_TRUE(telodrv::DrvStrokePath(so_, other->Object(), nullptr, nullptr, red->Object(), nullptr, wide.Object(),
                                     kCopyPen));
  auto third = Square(700, 100, 50);
  EXPECT_TRUE(telodrv::DrvStrokeAndFillPath(so_, third->Object(), nullptr, nullptr, red->Object(), wide.Object(),
                                            red->Object(), nullptr, kCopyPen, FP_WINDINGMODE));
  EXPECT_TRUE(telodrv::DrvLineTo(so_, nullptr, red->Object(), 820, 120, 900, 180, nullptr, R2_COPYPEN));
  SourceBitmap source(0x00FF00);
  // mirrored runs from 300 back to 200, a reversed destination.
  RECTL dest{100, 300, 180, 380}, src{0, 0, 8, 8}, mirrored{300, 300, 200, 400};
  POINTL at{0, 0};
  EXPECT_TRUE(telodrv::DrvCopyBits(so_, source.so, nullptr, source.xlate->Object(), &dest, &at));
  EXPECT_TRUE(telodrv::DrvStretchBlt(so_, source.so, nullptr, nullptr, source.xlate->Object(), nullptr, nullptr,
                                     &mirrored, &src, nullptr, COLORONCOLOR));
  BLENDOBJ blend{};
  blend.BlendFunction.SourceConstantAlpha = 128;
  RECTL blended{400, 300, 480, 380};
  EXPECT_TRUE(telodrv::DrvAlphaBlend(so_, source.so, nullptr, source.xlate->Object(), &blended, &src, &blend));
  RECTL keyed{500, 300, 580, 380};
  EXPECT_TRUE(telodrv::DrvTransparentBlt(so_, source.so, nullptr, source.xlate->Object(), &keyed, &src, 0, 0));
  TRIVERTEX v[2] = {{600, 300, 0xFF00, 0, 0, 0}, {700, 350, 0, 0, 0xFF00, 0}};
  GRADIENT_RECT mesh{0, 1};
  RECTL extents{600, 300, 700, 350};
  EXPECT_TRUE(telodrv::DrvGradientFill(so_, nullptr, nullptr, v, 2, &mesh, 1, &extents, nullptr, GRADIENT_FILL_RECT_H));
  POINTFIX corners[3] = {{800 * 16, 300 * 16}, {840 * 16, 290 * 16}, {810 * 16, 340 * 16}};
  EXPECT_TRUE(telodrv::DrvPlgBlt(so_, source.so, nullptr, nullptr, source.xlate->Object(), nullptr, nullptr, corners,
                                 &src, nullptr, COLORONCOLOR));

  auto black = kq::BrushObject::Solid(0);
  // Text reaches the page bitmap only at versions up to 600.
  OsVersionNumber = 501;
  struct Face {
    bool italic, vertical;
  } faces[] = {{false, false}, {true, false}, {false, true}};
  LONG y = 600;
  for (const Face& face : faces) {
    kq::FontRequest request;
    request.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    request.pointSize = 40;
    request.italic = face.italic;
    request.vertical = face.vertical;
    auto font = kq::RealizedFont::Realize(request);
    ASSERT_NE(font, nullptr);
    // The string's glyphs reach above and below the line: tall and descending letters, an accented
    // capital and an ideograph.
    kq::TextRequest text{u"fjQ\u00c5\u4e00", {100, y}};
    auto string = kq::TextString::Build(*font, text);
    // The opaque rectangle lies apart from the text, at 1000..1100, painted with the red brush.
    RECTL opaque{1000, y - 100, 1100, y};
    EXPECT_TRUE(telodrv::DrvTextOut(so_, string->Object(), font->Object(), nullptr, nullptr, &opaque,
                                    black->Object(), red->Object(), nullptr, kCopyPen));
    y += 400;
  }
  InitOsVersion();
  // This page's regions are dropped, so the read below only whitens and cuts nothing.
  Writer().dirtyRects.Clear();
  const auto* bits = static_cast<const BYTE*>(so_->pvBits);
  // Something was drawn, or the check below would prove nothing.
  ASSERT_FALSE(std::all_of(bits, bits + so_->cjBits, [](BYTE b) { return b == 0xFF; }));

  // The global entry, as the engine calls it, starts the next page.
  EXPECT_TRUE(DrvStartPage(so_));
  ASSERT_NE(Writer().beforeBitmapRead, nullptr);
  // Reading the whole bitmap makes the writer whiten whatever of the last page it has not whitened
  // yet.
  Writer().beforeBitmapRead(so_, RECTL{0, 0, so_->sizlBitmap.cx, so_->sizlBitmap.cy});
  const auto* dark = std::find_if(bits, bits + so_->cjBits, [](BYTE b) { return b != 0xFF; });
  // On failure the byte offset is turned into a row, offset / lDelta, and an x, offset % lDelta /
  // 3.
  EXPECT_EQ(dark, bits + so_->cjBits) << "row " << (dark - bits) / so_->lDelta << ", x "
                                      << (dark - bits) % so_->lDelta / 3;
}

// The last page's ink is whitened only as the new page meets it, yet whatever reads the page bitmap sees white
// paper wherever the new page has not drawn: a raster operation reading the destination, a blend, a region cut
// over an old line, a blit whose source is the page itself, and the whole page once it is read.
TEST_F(DrawEntries, TheLastPagesInkNeverShowsThroughTheNewOne) {
  // 40-point text drawn into the page bitmap at once rather than waiting.
  auto font = TransparentWithText(40);
  ASSERT_NE(font, nullptr);
  pdev_->ink.SetTextWaits(false);  // the text is the last page's ink
  auto black = kq::BrushObject::Solid(0);
  // Four lines of text 400 pixels apart, each with more than 1000 dark pixels in its box below.
  for (LONG y : {300, 700, 1100, 1500}) {
    kq::TextRequest text{u"HHHHHH", {100, y}};
    auto string = kq::TextString::Build(*font, text);
    EXPECT_TRUE(telodrv::DrvTextOut(so_, string->Object(), font->Object(), nullptr, nullptr, nullptr,
                                    black->Object(), nullptr, nullptr, kCopyPen));
  }
  InitOsVersion();
  const auto darkIn = [&](const RECTL& r) {
    int dark = 0;
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) dark += Pixel(x, y) != std::array<BYTE, 3>{255, 255, 255};
    return dark;
  };
  const auto uniform = [&](const RECTL& r) {
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x)
        if (Pixel(x, y) != Pixel(r.left, r.top)) return false;
    return true;
  };
  const RECTL lines[] = {{100, 150, 900, 320}, {100, 550, 900, 720}, {100, 950, 900, 1120}, {100, 1350, 900, 1520}};
  for (const RECTL& line : lines) ASSERT_GT(darkIn(line), 1000);
  // The last page's regions are dropped, so only the whitening of its ink is tested.
  Writer().dirtyRects.Clear();
  EXPECT_TRUE(DrvStartPage(so_));

  auto blue = kq::BrushObject::Solid(0xFF0000);
  RECTL xored{150, 200, 250, 280};
  EXPECT_TRUE(telodrv::DrvBitBlt(so_, nullptr, nullptr, nullptr, nullptr, &xored, nullptr, nullptr, blue->Object(),
                                 nullptr, 0x5A5A));
  // The XOR result is one colour across the rectangle, so no old glyph beneath it took part.
  EXPECT_TRUE(uniform(xored));
  // Blue (0, 0, 255) XOR white (255, 255, 255) gives (255, 255, 0).
  EXPECT_EQ(Pixel(xored.left, xored.top), (std::array<BYTE, 3>{255, 255, 0})) << "blue XOR white";
  SourceBitmap green(0x00FF00);
  BLENDOBJ blend{};
  blend.BlendFunction.SourceConstantAlpha = 128;
  RECTL blended{150, 600, 250, 680}, src{0, 0, 8, 8};
  EXPECT_TRUE(telodrv::DrvAlphaBlend(so_, green.so, nullptr, green.xlate->Object(), &blended, &src, &blend));
  EXPECT_TRUE(uniform(blended));
  const RECTL cut{300, 950, 900, 1120};  // a line the new page does not meet
  // The cut covers the third line right of x 300, where the new page draws nothing, yet must show
  // no dark pixel.
  Writer().WriteRasterRegion(so_, cut);
  EXPECT_EQ(darkIn(cut), 0);
  RECTL copied{100, 1800, 900, 1970};
  POINTL from{100, 1350};
  // The source is the page itself, at the fourth line; the copy must bring white paper.
  EXPECT_TRUE(telodrv::DrvCopyBits(so_, so_, nullptr, nullptr, &copied, &from));
  EXPECT_EQ(darkIn(copied), 0);

  Writer().beforeBitmapRead(so_, RECTL{0, 0, so_->sizlBitmap.cx, so_->sizlBitmap.cy});
  // After the full read, only the two areas this page drew on are dark.
  EXPECT_EQ(darkIn(RECTL{0, 0, so_->sizlBitmap.cx, so_->sizlBitmap.cy}), darkIn(xored) + darkIn(blended));
}

// A page's text survives the last page's ink being whitened around it and under it, and nothing of the last page
// shows once the page is read: the boxes the driver counts for a string the engine draws at once hold all it draws.
TEST_F(DrawEntries, ThisPagesGlyphsSurviveTheLastPagesInkBeingWhitened) {
  auto font = TransparentWithText(10);
  ASSERT_NE(font, nullptr);
  pdev_->ink.SetTextWaits(false);
  // Lines every 42 pixels from 100 to 1000; shift moves the whole block down and right.
  const auto draw = [&](BRUSHOBJ* brush, LONG shift) {
    for (LONG y = 100; y < 1000; y += 42) {
      kq::TextRequest text{u"Quick brown fox jumps (gyp) over lazy dogs; VAT, fi{j}|", {60 + shift, y + shift}};
      auto string = kq::TextString::Build(*font, text);
      EXPECT_TRUE(telodrv::DrvTextOut(so_, string->Object(), font->Object(), nullptr, nullptr, nullptr, brush,
                                      nullptr, nullptr, kCopyPen));
    }
  };
  // 0x996633 is (0x33, 0x66, 0x99) as red, green, blue, so a green value of 0x66 marks this page's
  // text.
  auto black = kq::BrushObject::Solid(0), blue = kq::BrushObject::Solid(0x996633);
  draw(black->Object(), 0);
  EXPECT_TRUE(DrvStartPage(so_));
  draw(blue->Object(), 3);  // overlapping the last page's text, off by a few pixels
  const RECTL all{0, 0, so_->sizlBitmap.cx, so_->sizlBitmap.cy};
  std::vector<std::array<BYTE, 3>> drawn;
  for (LONG y = all.top; y < all.bottom; ++y)
    for (LONG x = all.left; x < all.right; ++x) drawn.push_back(Pixel(x, y));
  Writer().beforeBitmapRead(so_, all);
  InitOsVersion();
  std::size_t ours = 0, other = 0, i = 0;
  for (LONG y = all.top; y < all.bottom; ++y)
    for (LONG x = all.left; x < all.right; ++x, ++i) {
      const auto now = Pixel(x, y);
      // Pixels of this page's text must be unchanged by the whitening; every other pixel must be
      // white.
      if (drawn[i][1] == 0x66) {
        ours += 1;
        EXPECT_EQ(now, drawn[i]) << x << "," << y;
      } else {
        other += now != std::array<BYTE, 3>{255, 255, 255};
      }
    }
  // At least 1000 pixels of this page's text, so the comparison is not empty.
  EXPECT_GT(ours, 1000u);
  EXPECT_EQ(other, 0u) << "the last page's text shows";
}

// Text waits until something draws over it or reads it, yet every raster region shows exactly the pixels of
// drawing it at once: under a later raster operation, blend or gradient, copied from the page bitmap elsewhere on
// it, under region cuts that meet a later string
// before an earlier one beneath it, under text the engine draws at once, clipped with its opaque and extra
// rectangles, and on the next page, where nothing of the last page's text shows. Each case runs with text drawn
// at once and with text waiting, on a white page, and the regions cut must match.
TEST_F(DrawEntries, WaitingTextShowsInEveryRegionAsDrawnAtOnce) {
  auto font = TransparentWithText(40);
  ASSERT_NE(font, nullptr);
  auto black = kq::BrushObject::Solid(0), blue = kq::BrushObject::Solid(0xCC6633),
       red = kq::BrushObject::Solid(0x0000FF), yellow = kq::BrushObject::Solid(0x00FFFF);
  // Sends one string through DrvTextOut; the clip, extra rectangles, opaque rectangle and its
  // brush are optional.
  const auto text = [&](const char16_t* s, POINTL at, BRUSHOBJ* brush, MIX mix = kCopyPen, CLIPOBJ* clip = nullptr,
                        RECTL* extra = nullptr, RECTL* opaque = nullptr, BRUSHOBJ* back = nullptr) {
    auto string = kq::TextString::Build(*font, kq::TextRequest{s, at});
    EXPECT_TRUE(telodrv::DrvTextOut(so_, string->Object(), font->Object(), clip, extra, opaque, brush, back, nullptr,
                                    mix));
  };
  // An earlier string and a longer one over it, and one far below that nothing reads on its page. The arrows are
  // glyphs past the font's first thousand.
  EXPECT_GE(font->GlyphOf(U'\u2192'), 1024u);
  const auto lines = [&] {
    text(u"Ham\u2192\u21D2", {100, 400}, black->Object());
    text(u"Quixotic jigsaw", {130, 420}, blue->Object());
    text(u"far below", {100, 2000}, black->Object());
  };
  struct Shot {
    RECTL rect;
    std::vector<std::array<BYTE, 3>> pixels;
  };
  std::vector<Shot> shots;
  // Records the region's pixels row by row, left to right, in the same order for both runs.
  const auto shoot = [&](const RECTL& r) {
    Shot shot{r, {}};
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) shot.pixels.push_back(Pixel(x, y));
    shots.push_back(std::move(shot));
  };
  const auto cut = [&](const RECTL& r) {
    // Cuts a region from the page bitmap as the writer does, then records what it shows.
    Writer().WriteRasterRegion(so_, r);
    shoot(r);
  };
  SourceBitmap green(0x00FF00);
  RECTL over{150, 300, 600, 450}, src{0, 0, 8, 8};
  // A band of rows 380..430 across the page, the clip of one string.
  auto band = kq::ClipObject::Rectangle(RECTL{0, 380, 2550, 430});
  struct Case {
    const char* name;
    // strings is the number of strings a case draws; when text does not wait, the engine draws all
    // of them.
    int strings;
    int drawnAtOnce;  // those the engine draws when they come although text waits
    std::function<void()> draw;
  } cases[] = {
      {"an XOR blit", 3, 0,
       [&] {
         lines();
         EXPECT_TRUE(telodrv::DrvBitBlt(so_, nullptr, nullptr, nullptr, nullptr, &over, nullptr, nullptr,
                                        blue->Object(), nullptr, 0x5A5A));
         cut(RECTL{100, 250, 1000, 500});
       }},
      {"an alpha blend", 3, 0,
       [&] {
         lines();
         BLENDOBJ blend{};
         blend.BlendFunction.SourceConstantAlpha = 128;
         EXPECT_TRUE(telodrv::DrvAlphaBlend(so_, green.so, nullptr, green.xlate->Object(), &over, &src, &blend));
         cut(RECTL{100, 250, 1000, 500});
       }},
      {"a gradient", 3, 0,
       [&] {
         lines();
         TRIVERTEX v[2] = {{over.left, over.top, 0xFF00, 0, 0, 0}, {over.right, over.bottom, 0, 0, 0xFF00, 0}};
         GRADIENT_RECT mesh{0, 1};
         EXPECT_TRUE(telodrv::DrvGradientFill(so_, nullptr, nullptr, v, 2, &mesh, 1, &over, nullptr,
                                              GRADIENT_FILL_RECT_H));
         // The pending raster is written before the gradient's area is recorded, then the wider
         // region is cut.
         Writer().FlushPendingRaster(so_);
         shoot(over);
         cut(RECTL{100, 250, 1000, 500});
       }},
      {"a copy of the page's own pixels", 3, 0,
       [&] {
         lines();
         RECTL copied{100, 1000, 1000, 1250};
         POINTL from{100, 250};
         // A copy whose source is the page: rows from 250 are copied to rows from 1000, text
         // included.
         EXPECT_TRUE(telodrv::DrvCopyBits(so_, so_, nullptr, nullptr, &copied, &from));
         cut(copied);
       }},
      {"region cuts, the later string's first", 3, 0,
       [&] {
         lines();
         // The region right of x 1000 holds only the later, longer string, and is cut before the
         // region over both strings.
         cut(RECTL{1000, 250, 1700, 500});
         cut(RECTL{100, 250, 700, 500});
       }},
      {"text drawn at once", 4, 1,
       [&] {
         lines();
         // XOR text reads the page, so even while text waits the engine draws it at once: the one
         // string counted in drawnAtOnce.
         text(u"XOR", {200, 410}, red->Object(), R2_XORPEN | (R2_XORPEN << 8));
         cut(RECTL{100, 250, 1000, 500});
       }},
      {"a clip, an opaque rectangle and an underline", 5, 0,
       [&] {
         lines();
         RECTL opaque{150, 330, 700, 440};
         // The list of extra rectangles ends with an empty one: a line under the string and a
         // vertical bar.
         RECTL extra[3] = {{160, 425, 900, 432}, {300, 300, 310, 800}, {0, 0, 0, 0}};
         // The band clips the string and its extras; the yellow brush paints the opaque rectangle.
         text(u"Wavy", {160, 410}, red->Object(), kCopyPen, band->Object(), extra, &opaque, yellow->Object());
         text(u"on top", {400, 430}, black->Object());
         cut(RECTL{100, 250, 1000, 500});
       }},
      {"the next page", 4, 0,
       [&] {
         lines();
         cut(RECTL{100, 300, 300, 450});
         EXPECT_TRUE(DrvStartPage(so_));
         text(u"second page", {100, 1000}, blue->Object());
         // The cut reaches row 2000, where the last page's "far below" stood; only this page's
         // string may show.
         cut(RECTL{0, 0, so_->sizlBitmap.cx, 2200});
       }},
  };
  for (const Case& c : cases) {
    std::vector<Shot> atOnce;
    for (const bool waits : {false, true}) {
      // Each run starts on white paper with no recorded ink, no regions and no engine calls.
      std::memset(so_->pvBits, 0xFF, so_->cjBits);
      pdev_->ink.Clear();
      pdev_->ink.SetTextWaits(waits);
      Writer().dirtyRects.Clear();
      shots.clear();
      kq::ClearEngineCalls(*machine);
      c.draw();
      const auto names = EngineCallNames();
      const auto texts = std::count(names.begin(), names.end(), "EngTextOut");
      // With text drawn at once every string is an EngTextOut; while text waits only those drawn
      // at once are, 4 and 1 for the XOR text case.
      EXPECT_EQ(texts, waits ? c.drawnAtOnce : c.strings) << c.name << (waits ? ", waiting" : ", at once");
      // The run with text drawn at once is the reference for the waiting run.
      if (!waits) atOnce = std::move(shots);
    }
    ASSERT_EQ(shots.size(), atOnce.size()) << c.name;
    for (std::size_t i = 0; i < shots.size(); ++i) {
      const RECTL& r = shots[i].rect;
      const auto& want = atOnce[i].pixels;
      const auto& got = shots[i].pixels;
      // A region must show something, or matching it would prove nothing.
      EXPECT_TRUE(std::any_of(want.begin(), want.end(), [](const auto& p) { return p != std::array<BYTE, 3>{255, 255, 255}; }))
          << c.name << ", region " << i << " shows no text";
      const auto wrong = std::mismatch(want.begin(), want.end(), got.begin());
      if (wrong.first != want.end()) {
        const auto at = static_cast<LONG>(wrong.first - want.begin());
        // The first mismatch index is turned back into a pixel: for the region 100..1000 by
        // 250..500, index 1805 is x 100 + 1805 % 900 = 105, y 250 + 1805 / 900 = 252.
        ADD_FAILURE() << c.name << ", region " << i << " differs first at " << r.left + at % (r.right - r.left) << ","
                      << r.top + at / (r.right - r.left);
      }
    }
  }
  InitOsVersion();
}

}  // namespace
