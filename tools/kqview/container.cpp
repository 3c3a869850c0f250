/*
 * Builds a window to host the control and drives the control through COM. The constructor starts
 * COM, registers the document server and finds the control's class by ProgID, registering the
 * control from its library only when the first lookup fails. It then creates the control, makes a
 * visible letter-sized window and activates the control in place inside that window through a
 * ContainerSite. Any step that fails stores a message in failure_ and returns, leaving later
 * members unset, so each public method checks control_ or window_ first. ShownDocument and
 * WritePng search the window tree for the document server's view, then read its caption or send it
 * a render message.
 */
#include "container.h"

#include <dlfcn.h>

#include <filesystem>

#include "win/docserver_host.h"
#include "win/libloaderapi.h"
#include "win/paths.h"
#include "win/user.h"

namespace kqview {

namespace {

constexpr char16_t kProgId[] = u"LIRRIEL.LirrielCtrl.1";
constexpr char16_t kContainerClass[] = u"KqViewContainer";
// A letter page at 96 dots per inch.
constexpr int kWidth = 816;
constexpr int kHeight = 1056;

// Passes every message to default handling.
LRESULT ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// libLirriel.so beside this program's folder: <build>/bin/kqview gives <build>/lib/libLirriel.so.
std::string ControlLibrary() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // The result is turned into narrow UTF-8 because RegisterControl loads it with LoadLibraryA.
  return kq::Utf8FromWide(kq::WindowsPathFromPosix((self.parent_path().parent_path() / "lib" / "libLirriel.so").string()));
}

// Registers the control through its own DllRegisterServer.
bool RegisterControl() {
  HMODULE library = LoadLibraryA(ControlLibrary().c_str());
  if (!library) return false;
  auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(library, "DllRegisterServer"));
  // A library that does not export DllRegisterServer counts as a failed registration.
  const bool registered = registerServer && SUCCEEDED(registerServer());
  // The library is unloaded whether or not registration succeeded; CoCreateInstance later loads it
  // again by class.
  FreeLibrary(library);
  return registered;
}

}  // namespace

// The container's site for the control: the control lives in the container's window.
// The container owns its site.
class ContainerSite final : public kq::OleSiteDefaults<kq::Lifetime::kFixed> {
 public:
  explicit ContainerSite(HWND window) : window_(window) {}
  HRESULT GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = window_;
    return S_OK;
  }
  // Each activation request and notification is accepted and nothing is done.
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override { return S_OK; }
  HRESULT OnUIActivate() override { return S_OK; }
  // No frame or document window is given, and any null out-pointer is skipped; position and clip
  // are both the container's whole client area, so the control fills the window.
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                           OLEINPLACEFRAMEINFO*) override {
    if (frame) *frame = nullptr;
    if (document) *document = nullptr;
    RECT client{};
    GetClientRect(window_, &client);
    if (position) *position = client;
    if (clip) *clip = client;
    return S_OK;
  }
  HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT OnInPlaceDeactivate() override { return S_OK; }
  HRESULT DeactivateAndUndo() override { return S_OK; }
  HRESULT OnPosRectChange(LPCRECT) override { return S_OK; }

 private:
  HWND window_;
};

std::string WindowsPathOf(const std::string& typed) {
  const bool windows = typed.size() >= 2 && typed[1] == ':';
  return windows ? typed : kq::Utf8FromWide(kq::WindowsPathFromPosix(typed));
}

Container::Container() {
  CoInitialize(nullptr);
  if (kq::RegisterDocumentServer() != ERROR_SUCCESS) {
    failure_ = "the document server is not built";
    return;
  }
  CLSID clsid{};
  // Because of the &&, RegisterControl runs only when the ProgID is not yet known; after it
  // succeeds the lookup below is repeated to fill clsid.
  if (FAILED(CLSIDFromProgID(kProgId, &clsid)) && !RegisterControl()) {
    failure_ = "the control could not be registered";
    return;
  }
  if (FAILED(CLSIDFromProgID(kProgId, &clsid))) {
    failure_ = "the control's ProgID is not registered";
    return;
  }
  // A call that reports success but leaves control_ null is also treated as a failure.
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, control_.PutVoid())) ||
      !control_) {
    failure_ = "the control could not be created";
    return;
  }
  WNDCLASSW cls{};
  cls.lpfnWndProc = ContainerProc;
  cls.lpszClassName = kContainerClass;
  RegisterClassW(&cls);
  window_ = CreateWindowExW(0, kContainerClass, u"kqview", WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                            nullptr, nullptr);
  if (!window_) {
    failure_ = "the container's window could not be made";
    return;
  }
  // The site is owned through this raw pointer and deleted in the destructor.
  site_ = new ContainerSite(window_);
  control_->SetClientSite(site_);
  RECT client{};
  GetClientRect(window_, &client);
  // A failure here still leaves control_ set, so OpenFile can be called even though failure_ is
  // not empty.
  if (FAILED(control_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, window_, &client)))
    failure_ = "the control did not make its window";
}

// The control is closed and detached from its site before the window is destroyed and the site
// deleted, so the control never holds a deleted site or a destroyed window.
Container::~Container() {
  if (control_) {
    control_->Close(0);
    control_->SetClientSite(nullptr);
    control_.Reset();
  }
  if (window_) DestroyWindow(window_);
  delete site_;
  CoUninitialize();
}

std::optional<bool> Container::OpenFile(const std::string& windowsPath) {
  if (!control_) return std::nullopt;
  kq::ComPtr<IDispatch> dispatch;
  // The control is asked for IDispatch so OpenFile can be called by name; a ComError from the call
  // also gives nothing.
  if (FAILED(control_.As(IID_IDispatch, &dispatch)) || !dispatch) return std::nullopt;
  try {
    return kq::CallMethod(dispatch.Get(), u"OpenFile", {kq::Variant(kq::WideFromUtf8(windowsPath))}).ToBool();
  } catch (const kq::ComError&) {
    return std::nullopt;
  }
}

// Searches depth-first: a direct child of the view class wins, otherwise each child's subtree is
// searched in order, and the first match is returned.
HWND Container::FindServerWindow(HWND parent) const {
  if (HWND hit = FindWindowExW(parent, nullptr, kq::kDocumentServerViewClass, nullptr)) return hit;
  for (HWND child = FindWindowExW(parent, nullptr, nullptr, nullptr); child;
       child = FindWindowExW(parent, child, nullptr, nullptr))
    if (HWND hit = FindServerWindow(child)) return hit;
  return nullptr;
}

std::optional<std::string> Container::ShownDocument() const {
  if (!window_) return std::nullopt;
  HWND server = FindServerWindow(window_);
  if (!server) return std::nullopt;
  WCHAR text[512] = {};
  // A caption longer than 511 characters is truncated.
  GetWindowTextW(server, text, 512);
  return kq::Utf8FromWide(text);
}

std::optional<double> Container::WritePng(const std::string& path) const {
  if (!window_) return std::nullopt;
  HWND server = FindServerWindow(window_);
  // The path goes as a pointer to its narrow string in lParam, and the reply is the resolution
  // times 100, so 9600 becomes 96.0; a reply of 0 or less, or no server window, gives nothing.
  const LRESULT dpi = server ? SendMessageW(server, kq::WM_KQ_RENDER_PNG, 0, reinterpret_cast<LPARAM>(path.c_str())) : 0;
  if (dpi <= 0) return std::nullopt;
  return static_cast<double>(dpi) / 100;
}

}  // namespace kqview
