/*
 * Answers interface queries from a table of interface IDs and pointers: IID_IUnknown gets the
 * first row, other IDs a linear search, and any found pointer is AddRef'd.
 */
#include "win/unknown_object.h"

namespace kq {

IUnknown* InterfaceTable::Find(const IID& iid) const {
  if (rows_.empty()) return nullptr;
  if (iid == IID_IUnknown) return rows_.front().second;
  for (const auto& [id, as] : rows_)
    if (id == iid) return as;
  return nullptr;
}

HRESULT InterfaceTable::Query(const IID& iid, void** object) const {
  if (!object) return E_POINTER;
  IUnknown* found = Find(iid);
  *object = found;
  if (!found) return E_NOINTERFACE;
  found->AddRef();
  return S_OK;
}

}  // namespace kq
