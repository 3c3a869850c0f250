/*
 * Tests the Lirriel control's OpenFile method and its window handling on a temporary simulated
 * machine. The fixture registers the document server, writes two sample PDFs and a text file under
 * C:\Docs, creates the control through its module's class factory, and makes a plain host window.
 * A test must call Activate, which activates the control in place in that window, before OpenFile
 * can succeed. Helpers reach the control's object through its in-place window to read the item
 * count and the server window's caption. BrokenServer stands in for the registered server to make
 * loading fail, and the last two tests run kqview as a separate process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "ax_doc_con.h"
#include "container.h"
#include "lirriel_ctrl.h"
#include "lirriel_ids.h"
#include "pdf_fixture.h"
#include "win/window_surface.h"
#include "win/docserver_host.h"
#include "win/machine.h"
#include "win/paths.h"
#include "win/simulated_user.h"
#include "win/dispatch_object.h"
#include "win/unknown_object.h"
#include <sys/wait.h>
#include <functional>
#include "win/handleapi.h"

namespace {

// A stand-in for the document server: an object without IPersistFile, or one whose Load fails.
class BrokenServer final
    : public kq::UnknownObject<kq::Lifetime::kCounted, kq::OleObjectDefaults, IPersistFile> {
 public:
  explicit BrokenServer(bool persist) {
    // Without persist only IOleObject is answered, so a query for IPersistFile on this object
    // fails.
    Answer(IID_IOleObject, static_cast<IOleObject*>(this));
    if (persist) {
      Answer(IID_IPersistFile, static_cast<IPersistFile*>(this));
      Answer(IID_IPersist, static_cast<IPersistFile*>(this));
    }
  }
  HRESULT SetClientSite(IOleClientSite*) override { return S_OK; }
  HRESULT GetClientSite(IOleClientSite**) override { return E_NOTIMPL; }
  HRESULT Close(DWORD) override { return S_OK; }
  HRESULT DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return S_OK; }
  HRESULT GetUserClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
  HRESULT GetMiscStatus(DWORD, DWORD* status) override {
    *status = 0;
    return S_OK;
  }
  HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(LPCOLESTR, DWORD mode) override {
    // Records the mode Load was asked for, then always fails.
    lastMode = mode;
    return E_FAIL;
  }
  HRESULT Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
  HRESULT SaveCompleted(LPCOLESTR) override { return S_OK; }
  HRESULT GetCurFile(LPOLESTR*) override { return E_NOTIMPL; }

  // Static, so the test can still read it after the object has been released.
  static inline DWORD lastMode = 0;

 private:
  // Private, so the object is destroyed only through its reference count.
  ~BrokenServer() override = default;
};

// A host window with a site for the control, and the control made by its module's class factory.
class OpenFileTest : public ::testing::Test {
 protected:
  // machine_ is declared before scope_, so it already exists when scope_ is built from it.
  OpenFileTest() : scope_(machine_.Get()) {
    EXPECT_EQ(kq::RegisterDocumentServer(), 0u);
    std::filesystem::create_directories(Host("C:\\Docs"));
    viewer_testing::WritePdf(Host("C:\\Docs\\one.pdf"), 1);
    viewer_testing::WritePdf(Host("C:\\Docs\\three.pdf"), 3);
    // A file that is not a PDF, for the load-failure case.
    std::ofstream(Host("C:\\Docs\\notes.txt")) << "not a document";

    kq::ComPtr<IClassFactory> factory;
    EXPECT_EQ(AfxDllGetClassObject(CLSID_Lirriel, IID_IClassFactory, factory.PutVoid()), S_OK);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IOleObject, control_.PutVoid()), S_OK);
    EXPECT_EQ(control_.As(IID_IDispatch, &dispatch_), S_OK);
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.lpszClassName = u"OpenFileTestHost";
    // The host window uses DefWindowProcW, so it adds no behaviour of its own.
    RegisterClassW(&cls);
    host_ = CreateWindowExW(0, u"OpenFileTestHost", u"host", WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                            nullptr);
  }
  ~OpenFileTest() override {
    // The control is closed before its pointers are released, and the host window is destroyed
    // last.
    control_->Close(0);
    dispatch_.Reset();
    control_.Reset();
    DestroyWindow(host_);
  }

  std::filesystem::path Host(const std::string& windowsPath) const {
    // Maps a Windows path onto the temporary machine's host filesystem.
    return *kq::HostPathFromWindows(kq::WideFromUtf8(windowsPath));
  }
  void Activate() {
    RECT rect{0, 0, 640, 480};
    ASSERT_EQ(control_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host_, &rect), S_OK);
  }
  bool OpenFile(const std::string& path) {
    // Calls by name through IDispatch, as a script would.
    return kq::CallMethod(dispatch_.Get(), u"OpenFile", {kq::Variant(kq::WideFromUtf8(path))}).ToBool();
  }
  CLirrielCtrl& Control() const {
    kq::ComPtr<IOleInPlaceObject> inPlace;
    control_.As(IID_IOleInPlaceObject, &inPlace);
    HWND window = nullptr;
    inPlace->GetWindow(&window);
    // Maps the in-place window back to the MFC object; this works only while the control is active
    // and has a window.
    return *static_cast<CLirrielCtrl*>(CWnd::FromHandlePermanent(window));
  }
  HWND ControlWindow() const {
    kq::ComPtr<IOleInPlaceObject> inPlace;
    control_.As(IID_IOleInPlaceObject, &inPlace);
    HWND window = nullptr;
    inPlace->GetWindow(&window);
    return window;
  }
  COleDocument* Document() const { return static_cast<COleDocument*>(Control().m_pDocTemplate->m_pOnlyDoc); }
  std::size_t Items() const { return Document() ? Document()->ItemCount() : 0; }
  // The caption of the server's window inside the control.
  std::string Shown() const {
    // Depth-first search through all descendants of the host for the first window of the server's
    // view class.
    std::function<HWND(HWND)> find = [&](HWND parent) -> HWND {
      if (HWND hit = FindWindowExW(parent, nullptr, kq::kDocumentServerViewClass, nullptr)) return hit;
      for (HWND child = FindWindowExW(parent, nullptr, nullptr, nullptr); child;
           child = FindWindowExW(parent, child, nullptr, nullptr))
        if (HWND hit = find(child)) return hit;
      return nullptr;
    };
    HWND server = find(host_);
    if (!server) return "";
    WCHAR text[256] = {};
    // Captions longer than 255 characters are cut off.
    GetWindowTextW(server, text, 256);
    return kq::Utf8FromWide(text);
  }
  // Children of a window, direct ones only.
  static int Children(HWND parent) {
    int n = 0;
    for (HWND child = FindWindowExW(parent, nullptr, nullptr, nullptr); child;
         child = FindWindowExW(parent, child, nullptr, nullptr))
      ++n;
    return n;
  }

  kq::TemporaryMachine machine_;
  kq::MachineScope scope_;
  kq::ComPtr<IOleObject> control_;
  kq::ComPtr<IDispatch> dispatch_;
  HWND host_ = nullptr;
};

TEST_F(OpenFileTest, BeforeTheWindowExistsTheAnswerIsFalse) {
  // Without Activate the control has no window, so OpenFile reports false.
  EXPECT_FALSE(OpenFile("C:\\Docs\\one.pdf"));
}

TEST_F(OpenFileTest, EachCallReplacesTheItemAndAFailedCallKeepsIt) {
  Activate();
  EXPECT_TRUE(OpenFile("C:\\Docs\\one.pdf"));
  EXPECT_EQ(Items(), 1u);
  EXPECT_EQ(Shown(), "one.pdf - page 1 of 1");
  EXPECT_TRUE(OpenFile("C:\\Docs\\three.pdf"));
  EXPECT_EQ(Items(), 1u);
  EXPECT_EQ(Shown(), "three.pdf - page 1 of 3");
  // After the replacement, only the new item's storage remains.
  EXPECT_EQ(Document()->StorageNames(), std::vector<std::string>{"Embedding 2"});

  const std::size_t handles = kq::OpenHandleCount();
  // Missing files, wildcards, a UNC path, an empty string and a missing folder are all refused and
  // leave the current item showing.
  for (const char* path : {"C:\\Docs\\missing.pdf", "C:\\Docs\\*.pdf", "C:\\Docs\\t?ree.pdf", "\\\\server\\share\\a.pdf",
                           "", "C:\\Missing\\one.pdf"}) {
    EXPECT_FALSE(OpenFile(path)) << path;
    EXPECT_EQ(Items(), 1u) << path;
    EXPECT_EQ(Shown(), "three.pdf - page 1 of 3") << path;
  }
  EXPECT_FALSE(OpenFile("C:\\Docs\\" + std::string(300, 'a') + ".pdf"));
  // Failed calls leave no handle open.
  EXPECT_EQ(kq::OpenHandleCount(), handles);

  // A file the server cannot read: Load fails, the item goes, the next call works.
  EXPECT_FALSE(OpenFile("C:\\Docs\\notes.txt"));
  // A failed Load removes the old item as well.
  EXPECT_EQ(Items(), 0u);
  // The wait cursor taken during loading is given back.
  EXPECT_EQ(AfxGetApp()->m_nWaitCursorCount, 0);
  EXPECT_EQ(kq::OpenHandleCount(), handles);
  EXPECT_TRUE(OpenFile("C:\\Docs\\one.pdf"));
  EXPECT_EQ(Items(), 1u);
}

TEST_F(OpenFileTest, AServerWithoutPersistFileOrFailingLoadGivesFalseAndTheNextCallWorks) {
  Activate();
  for (bool persist : {false, true}) {
    kq::ComPtr<IClassFactory> broken = kq::ComPtr<IClassFactory>::Attach(new kq::ClassFactory(
        [persist](REFIID iid, void** object) {
          auto* server = new BrokenServer(persist);
          const HRESULT hr = server->QueryInterface(iid, object);
          // QueryInterface adds a reference for the caller, so the creation reference is dropped
          // here. If the query fails, the object is destroyed at once.
          server->Release();
          return hr;
        }));
    DWORD cookie = 0;
    // Registering an in-process class object overrides the server for CLSID_ViewerDocumentServer;
    // revoking it at the end of the iteration restores the real one.
    ASSERT_EQ(CoRegisterClassObject(CLSID_ViewerDocumentServer, broken.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    const std::size_t handles = kq::OpenHandleCount();
    EXPECT_FALSE(OpenFile("C:\\Docs\\one.pdf")) << persist;
    EXPECT_EQ(Items(), 0u);
    EXPECT_EQ(AfxGetApp()->m_nWaitCursorCount, 0);
    EXPECT_EQ(kq::OpenHandleCount(), handles);
    if (persist) {
      EXPECT_EQ(BrokenServer::lastMode, 0x10030u);
    }
    CoRevokeClassObject(cookie);
    EXPECT_TRUE(OpenFile("C:\\Docs\\three.pdf"));
    EXPECT_EQ(Items(), 1u);
  }
}

TEST_F(OpenFileTest, CreationTwiceMakesOneTemplateAndOneFrame) {
  Activate();
  CAxDocConTemplate* docTemplate = Control().m_pDocTemplate;
  CMainFrame* frame = docTemplate->m_pFrame;
  ASSERT_NE(frame, nullptr);
  CREATESTRUCTW cs{};
  // A second WM_CREATE must reuse the template and frame rather than make new ones.
  SendMessageW(ControlWindow(), WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
  EXPECT_EQ(Control().m_pDocTemplate, docTemplate);
  EXPECT_EQ(docTemplate->m_pFrame, frame);
  EXPECT_EQ(Children(ControlWindow()), 1);
  // The frame follows the control's size.
  ASSERT_TRUE(MoveWindow(ControlWindow(), 0, 0, 300, 200, TRUE));
  // WM_SIZE is sent explicitly so the frame resizes before it is measured.
  SendMessageW(ControlWindow(), WM_SIZE, 0, MAKELPARAM(300, 200));
  RECT frameRect{};
  GetClientRect(frame->m_hWnd, &frameRect);
  EXPECT_EQ(frameRect.right - frameRect.left, 300);
}

TEST_F(OpenFileTest, ARecreatedWindowGetsAFrameAndOpensFilesAgain) {
  Activate();
  EXPECT_TRUE(OpenFile("C:\\Docs\\one.pdf"));
  CAxDocConTemplate* docTemplate = Control().m_pDocTemplate;
  kq::ComPtr<IOleInPlaceObject> inPlace;
  ASSERT_EQ(control_.As(IID_IOleInPlaceObject, &inPlace), S_OK);
  // In-place deactivation destroys the control's window and frame, so OpenFile fails until the
  // next activation.
  ASSERT_EQ(inPlace->InPlaceDeactivate(), S_OK);
  EXPECT_EQ(ControlWindow(), nullptr);
  EXPECT_EQ(docTemplate->m_pFrame, nullptr);
  EXPECT_FALSE(OpenFile("C:\\Docs\\three.pdf"));

  Activate();
  // Reactivation keeps the same template and gives it a new frame.
  EXPECT_EQ(Control().m_pDocTemplate, docTemplate);
  EXPECT_NE(docTemplate->m_pFrame, nullptr);
  EXPECT_EQ(Children(ControlWindow()), 1);
  EXPECT_TRUE(OpenFile("C:\\Docs\\three.pdf"));
  EXPECT_EQ(Items(), 1u);
  EXPECT_EQ(Shown(), "three.pdf - page 1 of 3");
}

TEST_F(OpenFileTest, TheControlAnswersItsStatusAndShowsItsAboutBox) {
  DWORD status = 0;
  EXPECT_EQ(control_->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  EXPECT_EQ(status, 0x20191u);
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(u"OpenFile");
  EXPECT_EQ(dispatch_->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 1);
  name = const_cast<LPOLESTR>(u"AboutBox");
  EXPECT_EQ(dispatch_->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, -552);
  Activate();
  // The control's own drawing, under the frame: white, and the ellipse inscribed in it in the pen's black.
  kq::BitmapPixels pixels;
  ASSERT_TRUE(kq::ReadWindowPixels(ControlWindow(), &pixels));
  ASSERT_EQ(pixels.width, 640);
  ASSERT_EQ(pixels.height, 480);
  // Pixels are stored row by row, 640 to a row.
  const auto at = [&](int x, int y) { return pixels.pixels[static_cast<std::size_t>(y) * 640 + x]; };
  // The edge midpoints are black because the inscribed ellipse touches them; the corners, the
  // centre and a point just inside the left edge are white.
  for (auto [x, y] : {std::pair{0, 240}, std::pair{639, 240}, std::pair{320, 0}, std::pair{320, 479}})
    EXPECT_EQ(at(x, y), 0x000000u) << x << ", " << y;
  for (auto [x, y] : {std::pair{0, 0}, std::pair{20, 20}, std::pair{320, 240}, std::pair{3, 240}})
    EXPECT_EQ(at(x, y), 0xFFFFFFu) << x << ", " << y;

  // The About box is the modal dialog 1, with the control's icon; the person reads it and presses OK.
  kq::CallMethod(dispatch_.Get(), u"AboutBox");
  std::vector<std::string> lines;
  // Keeps only the journal lines about the About box, in the order they occurred.
  for (const auto& entry : machine_->Service<kq::SimulatedUser>().Journal())
    if (kq::Utf8FromWide(entry.caption) == "About Lirriel Control") lines.push_back(entry.line);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "window shown: \"About Lirriel Control\" (#32770)",
                       "person read \"About Lirriel Control\": an icon, \"Lirriel Control, Version 1.0\", [OK]",
                       "person pressed \"OK\" in \"About Lirriel Control\"",
                       "window hidden: \"About Lirriel Control\" (#32770)",
                       "window closed: \"About Lirriel Control\"",
                   }));
}

// kqview run as a person runs it, with these arguments: its exit status and all it wrote.
struct KqviewRun {
  int status = -1;
  std::string output;
};
KqviewRun Kqview(const std::filesystem::path& root, const std::string& arguments) {
  // KQ_ROOT and the leak-sanitizer suppressions apply to the child only; stderr is merged into the
  // output.
  const std::string command = "KQ_ROOT='" + root.string() + "' LSAN_OPTIONS=suppressions='" + KQ_SOURCE_DIR +
                              "/viewer-control/tests/lsan.supp' '" + KQ_BINARY_DIR + "/bin/kqview' " + arguments +
                              " 2>&1";
  KqviewRun run;
  FILE* pipe = popen(command.c_str(), "r");
  // A failed popen returns status -1 and no output.
  if (!pipe) return run;
  char chunk[256];
  while (fgets(chunk, sizeof chunk, pipe)) run.output += chunk;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// kqview plays the container end to end through the registry, the real libLirriel.so and the server.
TEST_F(OpenFileTest, KqviewOpensAFileAndWritesWhatTheControlShows) {
  const auto png = machine_->Root() / "shown.png";
  KqviewRun run =
      Kqview(machine_->Root(), "'" + Host("C:\\Docs\\three.pdf").string() + "' --png '" + png.string() + "'");
  const std::string& output = run.output;
  EXPECT_EQ(run.status, 0) << output;
  EXPECT_NE(output.find("OpenFile: TRUE"), std::string::npos) << output;
  EXPECT_NE(output.find("page 1 of 3"), std::string::npos) << output;
  std::ifstream in(png, std::ios::binary);
  char magic[8] = {};
  in.read(magic, 8);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");

  // A picture into a folder that does not exist: said, and exit 1.
  run = Kqview(machine_->Root(), "'" + Host("C:\\Docs\\three.pdf").string() + "' --png '" +
                                     (machine_->Root() / "no-folder" / "x.png").string() + "'");
  // output still refers to run.output, so after the reassignment it holds the second run's text.
  EXPECT_EQ(run.status, 1) << output;
  EXPECT_NE(output.find("could not be written"), std::string::npos) << output;
  // The failing run must produce no sanitizer report.
  EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;

  // A missing file is bad input: exit 3.
  EXPECT_EQ(Kqview(machine_->Root(), "/no/such/file.pdf").status, 3);
}

// A page of the largest size a PDF states, 200 inches square, would be 19,200 x 19,200 pixels at 96 dpi: it is
// drawn at the resolution that keeps it within 100 million pixels, and kqview says so.
TEST_F(OpenFileTest, KqviewDrawsALargePageWithinItsPixels) {
  // 14400 points at 72 per inch is 200 inches. At 50 dpi that is 10,000 pixels a side, exactly 100
  // million pixels; at 96 dpi it would be about 368.6 million.
  viewer_testing::WritePdf(Host("C:\\Docs\\legal.pdf"), 1, "0 0 14400 14400");
  const auto png = machine_->Root() / "legal.png";
  const KqviewRun run =
      Kqview(machine_->Root(), "'" + Host("C:\\Docs\\legal.pdf").string() + "' --png '" + png.string() + "'");
  const std::string& output = run.output;
  EXPECT_EQ(run.status, 0) << output;
  EXPECT_NE(output.find("kqview: the page has more than 100 million pixels at 96 dpi; it is drawn at 50 dpi\n"),
            std::string::npos)
      << output;
  // The picture's size from its header: 10,000 x 10,000.
  std::ifstream in(png, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  // Reads four bytes as a big-endian integer; in a PNG, offsets 16 and 20 hold the width and
  // height.
  const auto be32 = [&](int at) {
    return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 | std::uint32_t{header[at + 2]} << 8 |
           header[at + 3];
  };
  EXPECT_EQ(be32(16), 10000u);
  EXPECT_EQ(be32(20), 10000u);
}

}  // namespace
