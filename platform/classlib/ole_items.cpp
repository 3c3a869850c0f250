// Documents of embedded items, and the items with their client and in-place sites.
#include <algorithm>
#include <cstdio>

#include "win/classlib.h"

IMPLEMENT_DYNAMIC(COleDocument, CDocument)
IMPLEMENT_DYNAMIC(COleClientItem, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDocObjectItem, COleClientItem)

// ---- Documents ----

COleDocument::~COleDocument() { COleDocument::DeleteContents(); }

// POSITION here is a one-based index with 0 meaning the end: with three items, position 1 returns
// the first and becomes 2, and position 3 returns the last and becomes 0; a zero or out-of-range
// position returns null and is reset to 0.
COleClientItem* COleDocument::GetNextItem(POSITION& position) const {
  if (position == 0 || position > m_items.size()) {
    position = 0;
    return nullptr;
  }
  COleClientItem* item = m_items[position - 1];
  position = position < m_items.size() ? position + 1 : 0;
  return item;
}

void COleDocument::AddItem(COleClientItem* item) { m_items.push_back(item); }

void COleDocument::RemoveItem(COleClientItem* item) {
  // Removes every copy of the pointer, and does nothing if it is absent.
  m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
}

// Returns the first in-place active item; a null view matches an item shown in any view.
COleClientItem* COleDocument::GetInPlaceActiveItem(CWnd* view) const {
  for (COleClientItem* item : m_items)
    if (item->IsInPlaceActive() && (!view || item->GetActiveView() == view)) return item;
  return nullptr;
}

// The loop ends only because Delete(TRUE) deletes the front item and its destructor removes it
// from m_items, so each pass sees a new front.
void COleDocument::DeleteContents() {
  while (!m_items.empty()) m_items.front()->Delete(TRUE);
}

BOOL COleDocument::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  // Item numbering restarts only when the base class accepts the new document.
  m_dwNextItemNumber = 0;
  return TRUE;
}

// Items whose storage was never named, or was cleared by Delete, are skipped.
std::vector<std::string> COleDocument::StorageNames() const {
  std::vector<std::string> names;
  for (const COleClientItem* item : m_items)
    if (!item->m_storageName.empty()) names.push_back(item->m_storageName);
  return names;
}

// ---- The item's sites ----

// The item owns its sites; references only count.
class COleClientItem::Site final : public kq::OleSiteDefaults<kq::Lifetime::kCounted> {
 public:
  // The count starts at zero and LastReleased does nothing, so dropping the last reference leaves
  // the site alive; the item's destructor deletes it.
  explicit Site(COleClientItem& item) : OleSiteDefaults(0), item_(item) {}

  // IOleWindow, IOleInPlaceSite
  HRESULT GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = item_.m_pView ? item_.m_pView->m_hWnd : nullptr;
    // Fails when no view is attached or the view has no window yet.
    return *window ? S_OK : E_FAIL;
  }
  // S_FALSE refuses in-place activation while the item has no view.
  HRESULT CanInPlaceActivate() override { return item_.m_pView ? S_OK : S_FALSE; }
  HRESULT OnInPlaceActivate() override {
    item_.m_nItemState = activeState;
    // The in-place interface is queried only if not already held; OnInPlaceDeactivate or the
    // item's Deactivate releases it and resets it to null.
    if (!item_.m_lpInPlaceObject && item_.m_lpObject)
      item_.m_lpObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&item_.m_lpInPlaceObject));
    item_.OnActivate();
    return S_OK;
  }
  HRESULT OnUIActivate() override {
    item_.m_nItemState = activeUIState;
    return S_OK;
  }
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                           OLEINPLACEFRAMEINFO*) override {
    // No frame or document window is offered; position and clip are both the view's client
    // rectangle, or an empty one when there is no window.
    if (frame) *frame = nullptr;
    if (document) *document = nullptr;
    RECT client{};
    if (item_.m_pView && item_.m_pView->m_hWnd) item_.m_pView->GetClientRect(&client);
    if (position) *position = client;
    if (clip) *clip = client;
    return S_OK;
  }
  HRESULT OnUIDeactivate(BOOL undoable) override {
    item_.OnDeactivateUI(undoable);
    return S_OK;
  }
  HRESULT OnInPlaceDeactivate() override {
    // Both this and the item's Deactivate null the pointer after releasing it, so whichever runs
    // second finds nothing to release.
    item_.m_nItemState = loadedState;
    if (item_.m_lpInPlaceObject) {
      item_.m_lpInPlaceObject->Release();
      item_.m_lpInPlaceObject = nullptr;
    }
    return S_OK;
  }
  HRESULT DeactivateAndUndo() override { return item_.m_lpInPlaceObject ? item_.m_lpInPlaceObject->InPlaceDeactivate() : S_OK; }
  HRESULT OnPosRectChange(LPCRECT position) override {
    if (!position) return E_POINTER;
    item_.OnChangeItemPosition(*position);
    return S_OK;
  }

 private:
  void LastReleased() override {}

  COleClientItem& item_;
};

// ---- Items ----

COleClientItem::COleClientItem(COleDocument* document) : m_pDocument(document), site_(new Site(*this)) {
  // Registering here lets the document's DeleteContents reach every item built against it.
  if (m_pDocument) m_pDocument->AddItem(this);
}

// Release runs first so the embedded object drops its client site before the site is deleted on
// the last line.
COleClientItem::~COleClientItem() {
  Release();
  if (m_pDocument) m_pDocument->RemoveItem(this);
  delete site_;
}

IOleClientSite* COleClientItem::GetClientSite() { return static_cast<IOleClientSite*>(site_); }

void COleClientItem::GetItemStorage() {
  if (!m_pDocument) return;
  // A compound-file document names the storage from the new number, so item 3 becomes "Embedding
  // 3"; otherwise only the number is stored.
  m_dwItemNumber = m_pDocument->GetNewItemNumber();
  if (m_pDocument->m_bCompoundFile) {
    char name[32];
    std::snprintf(name, sizeof name, "Embedding %lu", static_cast<unsigned long>(m_dwItemNumber));
    m_storageName = name;
  }
}

void COleClientItem::Release() {
  if (!m_lpObject) return;
  Close();
  // The pointer is cleared before the object is called, so any call back into Release or Close
  // during SetClientSite or the object's Release finds no object and returns.
  IOleObject* object = m_lpObject;
  m_lpObject = nullptr;
  object->SetClientSite(nullptr);
  object->Release();
  m_nItemState = emptyState;
}

void COleClientItem::Close() {
  if (!m_lpObject) return;
  if (IsInPlaceActive()) Deactivate();
  m_lpObject->Close(0);
}

void COleClientItem::Deactivate() {
  if (m_lpInPlaceObject) m_lpInPlaceObject->InPlaceDeactivate();
  // Checked again because InPlaceDeactivate can call the site's OnInPlaceDeactivate, which already
  // releases and clears the pointer.
  if (m_lpInPlaceObject) {
    m_lpInPlaceObject->Release();
    m_lpInPlaceObject = nullptr;
  }
  // An item with no object keeps its state, which Release sets to empty.
  if (m_lpObject) m_nItemState = loadedState;
}

void COleClientItem::Delete(BOOL autoDelete) {
  Release();
  m_storageName.clear();
  // Deleting the item also removes it from its document through the destructor.
  if (autoDelete) delete this;
}

BOOL COleClientItem::DoVerb(LONG verb, CView* view, LPMSG message) {
  if (!m_lpObject) return FALSE;
  // A given view replaces the stored one and stays for later verbs.
  if (view) m_pView = view;
  RECT position{};
  if (m_pView && m_pView->m_hWnd) m_pView->GetClientRect(&position);
  const HRESULT hr = m_lpObject->DoVerb(verb, message, GetClientSite(), -1, m_pView ? m_pView->m_hWnd : nullptr,
                                        &position);
  // On failure the user sees the HRESULT in hex, and FALSE is returned.
  if (FAILED(hr)) {
    char text[96];
    std::snprintf(text, sizeof text, "The embedded object could not carry out the action (0x%08X).",
                  static_cast<unsigned>(hr));
    MessageBoxA(m_pView ? m_pView->m_hWnd : nullptr, text, "Object", MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  return TRUE;
}

void COleClientItem::SetItemRects(LPCRECT position, LPCRECT clip) {
  if (!m_lpInPlaceObject) return;
  RECT client{};
  if (m_pView && m_pView->m_hWnd) m_pView->GetClientRect(&client);
  // Either null rectangle falls back to the view's client rectangle, which is empty when the view
  // has no window; nothing happens unless an in-place object is held.
  m_lpInPlaceObject->SetObjectRects(position ? position : &client, clip ? clip : &client);
}

void COleClientItem::OnChange(OLE_NOTIFICATION, DWORD) {
  // Every notification redraws all of the document's views.
  if (m_pDocument) m_pDocument->UpdateAllViews(nullptr);
}

BOOL COleClientItem::OnChangeItemPosition(const RECT& position) {
  SetItemRects(&position);
  return TRUE;
}

void COleClientItem::OnDeactivateUI(BOOL) {
  // Only a UI-active item drops to active; other states are left unchanged.
  if (m_nItemState == activeUIState) m_nItemState = activeState;
}

BOOL COleDocObjectItem::OnPreparePrinting(CView* view, CPrintInfo* info, BOOL) {
  return AfxDoPreparePrinting(view, info);
}

void COleDocObjectItem::OnPrint(CView*, CPrintInfo*, BOOL) {}
