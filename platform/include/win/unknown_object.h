// IUnknown written once: a component object that answers QueryInterface from a table of its interfaces and keeps
// its references. Objects derive from UnknownObject with the interfaces they implement; one QueryInterface, AddRef
// and Release serve every interface of the object.
#pragma once

#include <atomic>
#include <utility>
#include <vector>

#include "win/objbase.h"

namespace kq {

// The interfaces an object answers: each interface id with the pointer handed out for it. The first row's pointer
// is the object's identity, answered for IUnknown too, so that every interface's IUnknown is the same pointer.
class InterfaceTable {
 public:
  void Add(const IID& iid, IUnknown* as) { rows_.emplace_back(iid, as); }
  // The pointer for `iid`, null when the object does not answer it.
  IUnknown* Find(const IID& iid) const;
  // QueryInterface's contract over the table: E_POINTER for a null out-pointer, E_NOINTERFACE with a null answer,
  // else S_OK with the pointer referenced through its own AddRef.
  HRESULT Query(const IID& iid, void** object) const;

 private:
  std::vector<std::pair<IID, IUnknown*>> rows_;
};

// How an object's references end.
enum class Lifetime {
  kCounted,  // references are counted; when the last goes, LastReleased runs (by default the object deletes itself)
  kFixed,    // the object lives as long as its owner or the process; references are not counted
};

template <Lifetime kLifetime, class... Interfaces>
class UnknownObject : public Interfaces... {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override { return table_.Query(iid, object); }
  // A fixed object answers 2 and 1, so that no caller reads a count that reached zero.
  ULONG AddRef() override {
    if constexpr (kLifetime == Lifetime::kFixed) return 2;
    return ++references_;
  }
  ULONG Release() override {
    if constexpr (kLifetime == Lifetime::kFixed) return 1;
    const ULONG left = --references_;
    if (left == 0) LastReleased();
    return left;
  }

 protected:
  // A counted object starts with `references`, the reference its maker holds.
  explicit UnknownObject(ULONG references = 1) : references_(references) {}
  virtual ~UnknownObject() = default;

  // The object answers QueryInterface for `iid` with `as`; the first row names the object's identity.
  void Answer(const IID& iid, IUnknown* as) { table_.Add(iid, as); }
  // The last reference went. Objects owned elsewhere, or whose end is more than their deletion, override it.
  virtual void LastReleased() { delete this; }

 private:
  std::atomic<ULONG> references_;
  InterfaceTable table_;
};

}  // namespace kq
