// Controls: their interfaces, the module's class factories and exports, and the registry entries of classes and
// type libraries.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "win/classlib.h"
#include "win/wingdi.h"
#include "win/findfile.h"
#include "win/paths.h"
#include "win/registry.h"
#include "win/unknown_object.h"

IMPLEMENT_DYNAMIC(COleControl, CWnd)
IMPLEMENT_DYNAMIC(COleControlModule, CWinApp)
IMPLEMENT_DYNAMIC(COleObjectFactory, CCmdTarget)
IMPLEMENT_DYNAMIC(COlePropertyPage, CCmdTarget)

namespace {

// Counts live controls and property-page objects; AfxDllCanUnloadNow reads it together with the
// server locks below.
std::atomic<LONG> gObjects{0};
// Net count of LockServer calls: each lock adds one and each unlock takes one away.
std::atomic<LONG> gLocks{0};

// A function-local static lets factories that are themselves static objects register from their
// constructors, whatever the order of static initialisation across files.
std::vector<COleObjectFactory*>& Factories() {
  static std::vector<COleObjectFactory*> factories;
  return factories;
}

}  // namespace

LONG AfxGetObjectCount() { return gObjects.load(); }

// ---- The control's interfaces ----

class COleControl::Interfaces final
    : public kq::UnknownObject<kq::Lifetime::kCounted, IDispatch, kq::OleObjectDefaults, IOleInPlaceObject> {
 public:
  // Registers the interfaces QueryInterface answers. IOleWindow is answered through
  // IOleInPlaceObject, which derives from it in COM.
  explicit Interfaces(COleControl& control) : control_(control) {
    Answer(IID_IDispatch, static_cast<IDispatch*>(this));
    Answer(IID_IOleObject, static_cast<IOleObject*>(this));
    Answer(IID_IOleInPlaceObject, static_cast<IOleInPlaceObject*>(this));
    Answer(IID_IOleWindow, static_cast<IOleInPlaceObject*>(this));
  }
  // The control's own dispatch interface.
  void AnswerDispatch(const IID& iid) { Answer(iid, static_cast<IDispatch*>(this)); }

  // IDispatch over the control's dispatch map.
  HRESULT GetTypeInfoCount(UINT* count) override {
    // Reports no type information, in line with GetTypeInfo returning E_NOTIMPL.
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  // Only the first name is looked up in the dispatch map, ignoring ASCII case, and every id starts
  // as DISPID_UNKNOWN. When more than one name is asked for, the first id is still filled but the
  // result is DISP_E_UNKNOWNNAME.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const auto& map = control_.GetDispatchMap();
    auto it = std::find_if(map.begin(), map.end(),
                           [&](const AfxDispatchEntry& e) { return kq::EqualsIgnoreAsciiCase(e.name, names[0]); });
    if (it == map.end()) return DISP_E_UNKNOWNNAME;
    ids[0] = it->dispid;
    if (count > 1) result = DISP_E_UNKNOWNNAME;
    return result;
  }
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                 UINT*) override {
    // Only method calls and property gets reach the map; a call with neither flag, such as a bare
    // property put, gets DISP_E_MEMBERNOTFOUND.
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
    const auto& map = control_.GetDispatchMap();
    auto it = std::find_if(map.begin(), map.end(), [&](const AfxDispatchEntry& e) { return e.dispid == member; });
    if (it == map.end()) return DISP_E_MEMBERNOTFOUND;
    // Entries never receive a null parameter block, because a call without one is given this empty
    // DISPPARAMS.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // The extra reference keeps these interfaces, and so the control, alive if the called entry
    // releases the last outside reference. The Release below may then destroy both.
    ULONG hold = AddRef();
    (void)hold;
    HRESULT hr = S_OK;
    try {
      hr = it->call(&control_, params ? params : &none, result);
    } catch (const COleDispatchException& e) {
      if (exception) {
        *exception = EXCEPINFO{};
        exception->wCode = e.m_wCode;
        exception->bstrDescription = SysAllocString(kq::WideFromUtf8(e.m_strDescription).c_str());
      }
      hr = DISP_E_EXCEPTION;
    } catch (const CException&) {
      hr = E_FAIL;
    }
    Release();
    return hr;
  }

  // IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override {
    // The new site is referenced before the old one is released, so passing the site already held
    // never drops its count to zero in between.
    if (site) site->AddRef();
    if (control_.m_pClientSite) control_.m_pClientSite->Release();
    control_.m_pClientSite = site;
    // A control its container never initialised starts from its reset state.
    if (site && !control_.initialised_) {
      control_.initialised_ = true;
      control_.OnResetState();
    }
    return S_OK;
  }
  HRESULT GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = control_.m_pClientSite;
    if (*site) (*site)->AddRef();
    return S_OK;
  }
  HRESULT Close(DWORD) override { return InPlaceDeactivate(); }
  HRESULT DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT position) override {
    // Properties and hide are handled at once. The activation verbs go on to show or create the
    // window, and any other verb gets OLEOBJ_E_NOVERBS.
    switch (verb) {
      case OLEIVERB_PROPERTIES:
        return control_.OnProperties() ? S_OK : E_FAIL;
      case OLEIVERB_HIDE:
        if (control_.m_hWnd) control_.ShowWindow(SW_HIDE);
        return S_OK;
      case OLEIVERB_PRIMARY:
      case OLEIVERB_SHOW:
      case OLEIVERB_OPEN:
      case OLEIVERB_UIACTIVATE:
      case OLEIVERB_INPLACEACTIVATE:
        break;
      default:
        return OLEOBJ_E_NOVERBS;
    }
    // An existing window is only shown again, so repeated activation never creates a second one.
    if (control_.m_hWnd) {
      control_.ShowWindow(SW_SHOW);
      return S_OK;
    }
    // Without a parent window, the site given with the verb, or else the stored client site, is
    // asked for its in-place site's window.
    if (!parent) {
      kq::ComPtr<IOleInPlaceSite> inPlace;
      IOleClientSite* from = site ? site : control_.m_pClientSite;
      if (from && SUCCEEDED(from->QueryInterface(IID_IOleInPlaceSite, inPlace.PutVoid())) && inPlace)
        inPlace->GetWindow(&parent);
    }
    if (!parent) return E_INVALIDARG;
    // A null position creates the window with an empty rectangle.
    RECT rect = position ? *position : RECT{0, 0, 0, 0};
    return control_.CreateControlWindow(parent, rect) ? S_OK : E_FAIL;
  }
  HRESULT GetUserClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = control_.GetClassID();
    return S_OK;
  }
  HRESULT GetUserType(DWORD, LPOLESTR* userType) override {
    if (!userType) return E_POINTER;
    const kq::WString name = control_.GetUserTypeName();
    *userType = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (!*userType) return E_OUTOFMEMORY;
    std::copy(name.begin(), name.end(), *userType);
    (*userType)[name.size()] = 0;
    return S_OK;
  }
  HRESULT GetMiscStatus(DWORD, DWORD* status) override {
    if (!status) return E_POINTER;
    *status = control_.GetMiscStatus();
    return S_OK;
  }

  // IOleWindow, IOleInPlaceObject
  HRESULT GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = control_.m_hWnd;
    // With no window yet, the handle returned is null and the result is E_FAIL.
    return *window ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT InPlaceDeactivate() override {
    if (control_.m_hWnd) control_.DestroyWindow();
    return S_OK;
  }
  HRESULT UIDeactivate() override { return S_OK; }
  HRESULT SetObjectRects(LPCRECT position, LPCRECT) override {
    if (!position) return E_POINTER;
    // Only the position rectangle is used, with its size taken from its edges (left 10, right 110
    // gives width 100). With no window the call succeeds and does nothing.
    if (control_.m_hWnd)
      control_.MoveWindow(position->left, position->top, position->right - position->left,
                          position->bottom - position->top);
    return S_OK;
  }
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }

 private:
  // The control's destruction: its window goes first, then the control, which owns these interfaces.
  void LastReleased() override {
    // The window is destroyed while the control still exists. Deleting the control then destroys
    // this object through the control's ownership, so no member may be touched after it.
    if (control_.m_hWnd) control_.DestroyWindow();
    delete &control_;
  }

  COleControl& control_;
};

// Each control counts in gObjects from construction until its destructor, so the module does not
// report that it can unload while a control lives.
COleControl::COleControl() : interfaces_(std::make_unique<Interfaces>(*this)) { ++gObjects; }

COleControl::~COleControl() {
  // Drops the reference that SetClientSite took.
  if (m_pClientSite) m_pClientSite->Release();
  --gObjects;
}

// A dispatch IID makes QueryInterface also answer that IID with the control's IDispatch; the
// events IID is only stored.
void COleControl::InitializeIIDs(const IID* dispatch, const IID* events) {
  if (dispatch) {
    dispatchIid_ = *dispatch;
    interfaces_->AnswerDispatch(*dispatch);
  }
  if (events) eventsIid_ = *events;
}

// The IDispatch pointer serves as the control's identity IUnknown.
IUnknown* COleControl::GetControllingUnknown() { return static_cast<IDispatch*>(interfaces_.get()); }

HRESULT COleControl::InternalQueryInterface(REFIID iid, void** object) {
  return interfaces_->QueryInterface(iid, object);
}

ULONG COleControl::InternalAddRef() { return interfaces_->AddRef(); }

ULONG COleControl::InternalRelease() { return interfaces_->Release(); }

BOOL COleControl::CreateControlWindow(HWND parent, const RECT& position) {
  // The wrapper only lends the container's handle to CreateEx as the parent. Clearing it afterward
  // leaves the temporary holding no window when it goes out of scope.
  CWnd parentWindow;
  parentWindow.m_hWnd = parent;
  const BOOL created = CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, position,
                                &parentWindow, 0);
  parentWindow.m_hWnd = nullptr;
  // A window that is shown is painted.
  if (created) SendMessageW(m_hWnd, WM_PAINT, 0, 0);
  return created;
}

LRESULT COleControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Every message except WM_PAINT goes to the base window procedure. Painting draws through a
  // context from GetDC over the whole client area, which OnDraw receives as both rectangles.
  if (message != WM_PAINT) return CWnd::WindowProc(message, wParam, lParam);
  RECT bounds{};
  ::GetClientRect(m_hWnd, &bounds);
  if (HDC dc = GetDC(m_hWnd)) {
    OnDraw(dc, bounds, bounds);
    ReleaseDC(m_hWnd, dc);
  }
  return 0;
}

int COleControl::OnCreate(CREATESTRUCTW* cs) { return CWnd::OnCreate(cs); }
void COleControl::OnSize(UINT type, int cx, int cy) { CWnd::OnSize(type, cx, cy); }

void COleControl::DoPropExchange(CPropExchange*) {}

void COleControl::OnResetState() {
  // Runs the control's property exchange with a new exchange object built with TRUE, then
  // invalidates the control so it is redrawn.
  CPropExchange reset(TRUE);
  DoPropExchange(&reset);
  InvalidateControl();
}

BOOL COleControl::ExchangeVersion(CPropExchange* px, DWORD version, BOOL) {
  // No data is persisted: loading takes the current version, saving writes it.
  if (px) px->m_dwVersion = version;
  return TRUE;
}

BOOL COleControl::OnProperties() {
  // Shows one message box for each property-page ID the control lists, captioned with its type
  // name plus Properties. A control with none shows nothing and still succeeds.
  for (const CLSID& page : GetPropPageIDs()) {
    (void)page;
    const kq::WString caption = GetUserTypeName() + u" Properties";
    MessageBoxW(m_hWnd, AfxLoadString(200).c_str(), caption.c_str(), MB_OK);
  }
  return TRUE;
}

void COlePropertyPage::DoDataExchange(CDataExchange* dx) { DDP_PostProcessing(dx); }
void DDP_PostProcessing(CDataExchange*) {}

// ---- Class factories ----

// The factory is a static object of its module.
class COleObjectFactory::ClassObjectImpl final : public kq::UnknownObject<kq::Lifetime::kFixed, IClassFactory> {
 public:
  explicit ClassObjectImpl(COleObjectFactory& factory) : factory_(factory) { Answer(IID_IClassFactory, this); }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused: any outer unknown gets CLASS_E_NOAGGREGATION, with the out pointer
    // left null.
    if (outer) return CLASS_E_NOAGGREGATION;
    return factory_.CreateInstance(iid, object);
  }
  HRESULT LockServer(BOOL lock) override {
    // Locks and unlocks are counted, not matched; AfxDllCanUnloadNow reports S_FALSE while the
    // count is not zero.
    lock ? ++gLocks : --gLocks;
    return S_OK;
  }

 private:
  COleObjectFactory& factory_;
};

namespace {

// A property page as a component object: it answers IUnknown and lives as long as its references.
class PageObject final : public kq::UnknownObject<kq::Lifetime::kCounted, IUnknown> {
 public:
  // The page is owned: it is deleted with this object when the last reference goes.
  explicit PageObject(COlePropertyPage* page) : page_(page) {
    Answer(IID_IUnknown, this);
    ++gObjects;
  }

 private:
  ~PageObject() override {
    delete page_;
    --gObjects;
  }
  COlePropertyPage* page_;
};

}  // namespace

COleObjectFactory::COleObjectFactory(const CLSID& clsid, const CRuntimeClass* cls, const char16_t* progId)
    : m_clsid(clsid), m_pRuntimeClass(cls), m_lpszProgID(progId) {
  // Each factory registers itself in construction order, which is the order that lookups and
  // registry updates follow.
  Factories().push_back(this);
}

COleObjectFactory::~COleObjectFactory() {
  auto& list = Factories();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

IClassFactory* COleObjectFactory::ClassObject() {
  // The class object is made on first request and then reused, so every caller gets the same one
  // while the factory lives.
  if (!classObject_) classObject_ = std::make_unique<ClassObjectImpl>(*this);
  return classObject_.get();
}

BOOL COleObjectFactory::UpdateRegistryAll(BOOL registering) {
  // Stops at the first factory that fails, and the factories after it are not updated.
  for (COleObjectFactory* factory : Factories())
    if (!factory->UpdateRegistry(registering)) return FALSE;
  return TRUE;
}

HRESULT COleObjectFactory::CreateInstance(REFIID iid, void** object) {
  // A factory without a runtime class, or whose class makes no object, reports E_OUTOFMEMORY.
  CObject* made = m_pRuntimeClass ? m_pRuntimeClass->CreateObject() : nullptr;
  if (!made) return E_OUTOFMEMORY;
  if (auto* control = dynamic_cast<COleControl*>(made)) {
    // The query gives the caller its reference, and the release gives up the one the new control
    // was made with. A failed query therefore leaves no reference, and the control goes.
    const HRESULT hr = control->InternalQueryInterface(iid, object);
    control->InternalRelease();
    return hr;
  }
  if (auto* page = dynamic_cast<COlePropertyPage*>(made)) {
    // A property page is wrapped in a counted PageObject, with the same hand-over of references as
    // for a control.
    auto* unknown = new PageObject(page);
    const HRESULT hr = unknown->QueryInterface(iid, object);
    unknown->Release();
    return hr;
  }
  // An object that is neither a control nor a page is deleted at once.
  delete made;
  return E_NOINTERFACE;
}

HRESULT AfxDllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The first factory with the class ID answers, so a class ID registered twice is served by the
  // earlier factory.
  for (COleObjectFactory* factory : Factories()) {
    if (factory->m_clsid != clsid) continue;
    return factory->ClassObject()->QueryInterface(iid, object);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// The module can unload only when no objects live and no locks are held.
HRESULT AfxDllCanUnloadNow() { return gObjects.load() == 0 && gLocks.load() == 0 ? S_OK : S_FALSE; }

// ---- Registry entries ----

namespace {

// Its address lies in this module, so dladdr on it finds the file this code was loaded from.
void ModuleAnchor() {}

bool SetValue(const kq::WString& key, LPCWSTR name, const kq::WString& value) {
  HKEY opened = nullptr;
  // Creates the key under HKEY_CLASSES_ROOT, or opens it if it exists, and writes one string
  // value. A null name sets the key's default value.
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The size is in bytes and includes the terminator, so a 4-character value takes 10 bytes.
  const LSTATUS r = RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(opened);
  return r == ERROR_SUCCESS;
}

// The module file's short path name, as registrations write it.
kq::WString ModuleShortPath() {
  const std::string path = AfxModuleFileName();
  std::vector<char> shortPath(path.size() + 1);
  // The buffer holds the long path plus its terminator. GetShortPathNameA returns 0 on failure and
  // a larger size when the short path does not fit; either case falls back to the long path.
  DWORD length = GetShortPathNameA(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
  return kq::WideFromUtf8(length > 0 && length < shortPath.size() ? std::string(shortPath.data(), length) : path);
}

}  // namespace

std::string AfxModuleFileName() {
  Dl_info info{};
  // An empty name comes back when the address maps to no loaded file.
  if (dladdr(reinterpret_cast<const void*>(&ModuleAnchor), &info) == 0 || !info.dli_fname) return {};
  return kq::Utf8FromWide(kq::WindowsPathFromPosix(info.dli_fname));
}

BOOL AfxOleRegisterControlClass(const CLSID& clsid, const char16_t* progId, UINT typeNameId, UINT bitmapId,
                                UINT flags, DWORD miscStatus, const GUID& typeLib, WORD major, WORD minor) {
  const kq::WString key = u"CLSID\\" + kq::GuidText(clsid);
  const kq::WString path = ModuleShortPath();
  const kq::WString typeName = AfxLoadString(typeNameId);
  char number[32];
  std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(miscStatus));
  char bitmap[32];
  // The toolbox value is the module path followed by a comma, a space and the bitmap id: id 1 adds
  // ", 1".
  std::snprintf(bitmap, sizeof bitmap, ", %u", bitmapId);
  char version[32];
  // The version text is major.minor, so major 1 and minor 0 give 1.0.
  std::snprintf(version, sizeof version, "%u.%u", major, minor);
  // The writes run in order and stop at the first failure, leaving earlier ones in place. The misc
  // status goes in decimal under MiscStatus\1, with MiscStatus itself set to 0.
  bool ok = SetValue(key, nullptr, typeName) && SetValue(key + u"\\ProgID", nullptr, progId) &&
            SetValue(key + u"\\InprocServer32", nullptr, path) &&
            SetValue(key + u"\\ToolboxBitmap32", nullptr, path + kq::WideFromUtf8(bitmap)) &&
            SetValue(key + u"\\MiscStatus", nullptr, u"0") &&
            SetValue(key + u"\\MiscStatus\\1", nullptr, kq::WideFromUtf8(number)) &&
            SetValue(key + u"\\Control", nullptr, u"") && SetValue(key + u"\\TypeLib", nullptr, kq::GuidText(typeLib)) &&
            SetValue(key + u"\\Version", nullptr, kq::WideFromUtf8(version)) &&
            SetValue(progId, nullptr, typeName) && SetValue(kq::WString(progId) + u"\\CLSID", nullptr, kq::GuidText(clsid));
  // The optional threading-model and insertable entries are written only when every required entry
  // succeeded.
  if (ok && (flags & afxRegApartmentThreading))
    ok = SetValue(key + u"\\InprocServer32", u"ThreadingModel", u"Apartment");
  if (ok && (flags & afxRegInsertable))
    ok = SetValue(key + u"\\Insertable", nullptr, u"") && SetValue(kq::WString(progId) + u"\\Insertable", nullptr, u"");
  return ok;
}

BOOL AfxOleRegisterPropertyPageClass(const CLSID& clsid, UINT typeNameId) {
  const kq::WString key = u"CLSID\\" + kq::GuidText(clsid);
  return SetValue(key, nullptr, AfxLoadString(typeNameId)) && SetValue(key + u"\\InprocServer32", nullptr, ModuleShortPath());
}

BOOL AfxOleUnregisterClass(const CLSID& clsid, const char16_t* progId) {
  const kq::WString key = u"CLSID\\" + kq::GuidText(clsid);
  LSTATUS r = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  // A key that is already gone counts as removed, so unregistering twice still succeeds. A null
  // ProgID removes only the class key.
  bool ok = r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
  if (progId) {
    r = RegDeleteTreeW(HKEY_CLASSES_ROOT, progId);
    ok = ok && (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND);
  }
  return ok;
}

BOOL AfxOleRegisterTypeLib(const AfxTypeLibrary& library) {
  kq::TypeLibRegistration registration;
  registration.libid = library.libid;
  registration.major = library.major;
  registration.minor = library.minor;
  registration.name = library.name;
  registration.path = ModuleShortPath();
  const auto cut = registration.path.find_last_of(u'\\');
  // The help directory is the module path up to its last backslash (dir\x.dll gives dir); a path
  // without a backslash gives an empty directory.
  registration.helpDir = cut == kq::WString::npos ? kq::WString() : registration.path.substr(0, cut);
  registration.interfaces = library.interfaces;
  return SUCCEEDED(kq::RegisterTypeLibEntries(registration));
}

BOOL AfxOleUnregisterTypeLib(const GUID& libid, WORD major, WORD minor) {
  const HRESULT hr = UnRegisterTypeLib(libid, major, minor, 0, SYS_WIN32);
  // A library that was never registered counts as unregistered.
  return SUCCEEDED(hr) || hr == TYPE_E_LIBNOTREGISTERED;
}
