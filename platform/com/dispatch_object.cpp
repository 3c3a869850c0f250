/*
 * Implements late-bound automation over IDispatch without type information, plus event connections
 * and a class factory. DispatchObject keeps a table of named properties and methods whose DISPIDs
 * are their one-based places in it. GetIDsOfNames maps names to those ids, and Invoke puts the
 * caller's reversed and named arguments into positional order, wraps them in DispatchArgs and
 * calls the member's getter, setter or method. DispatchArgs converts each argument on demand and
 * throws DispatchFault carrying the argument's position, which Invoke turns back into the caller's
 * array index or an exception record. ConnectionPoint holds advised sinks by cookie under a mutex
 * and fires methods on them through IDispatch, while ClassFactory hands creation to a stored
 * callback and turns its exceptions into HRESULTs.
 */
#include "win/dispatch_object.h"

namespace kq {

// ---- DispatchArgs ----

bool DispatchArgs::Has(std::size_t i) const {
  // An argument counts as absent when it is past the end, is a null slot left between named
  // arguments, or is the VT_ERROR/DISP_E_PARAMNOTFOUND marker for an omitted optional argument,
  // looked for through one by-reference variant.
  if (i >= args_.size() || !args_[i]) return false;
  const VARIANT* v = args_[i];
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
  return !(v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
}

bool DispatchArgs::SetOut(std::size_t i, LONG value) const {
  const VARIANT* v = Raw(i);
  // Only by-reference arguments can receive a value: I2 and R4 targets get the value cast down, a
  // referenced variant is cleared and becomes an I4, and any other type returns false.
  if (!v || !(v->vt & VT_BYREF) || !v->byref) return false;
  switch (v->vt & ~VT_BYREF) {
    case VT_I4: *v->plVal = value; return true;
    case VT_I2: *v->piVal = static_cast<SHORT>(value); return true;
    case VT_R4: *v->pfltVal = static_cast<FLOAT>(value); return true;
    case VT_VARIANT:
      VariantClear(v->pvarVal);
      v->pvarVal->vt = VT_I4;
      v->pvarVal->lVal = value;
      return true;
    default: return false;
  }
}

Variant DispatchArgs::Converted(std::size_t i, VARTYPE vt) const {
  Variant out;
  // Callers check Has first, since a null slot would go straight to VariantChangeType; overflow is
  // reported as such and every other failure as a type mismatch, both with the argument's
  // position.
  const HRESULT hr = VariantChangeType(out.Put(), args_[i], 0, vt);
  if (FAILED(hr)) throw DispatchFault(hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH, "", static_cast<UINT>(i));
  return out;
}

namespace {

[[noreturn]] void Missing(std::size_t i) { throw DispatchFault(DISP_E_PARAMNOTOPTIONAL, "", static_cast<UINT>(i)); }

}  // namespace

INT DispatchArgs::Int(std::size_t i, std::optional<INT> fallback) const {
  // A missing argument yields the fallback if one is given; otherwise Missing throws, and the
  // comma expression only gives the conditional a value of the right type. Int(2, 5) with two
  // arguments returns 5, while Int(2) throws DISP_E_PARAMNOTOPTIONAL for position 2.
  if (!Has(i)) return fallback ? *fallback : (Missing(i), 0);
  return Converted(i, VT_I4).Raw().lVal;
}

FLOAT DispatchArgs::Float(std::size_t i, std::optional<FLOAT> fallback) const {
  if (!Has(i)) return fallback ? *fallback : (Missing(i), 0.0f);
  return Converted(i, VT_R4).Raw().fltVal;
}

bool DispatchArgs::Bool(std::size_t i, std::optional<bool> fallback) const {
  if (!Has(i)) return fallback ? *fallback : (Missing(i), false);
  return Converted(i, VT_BOOL).Raw().boolVal != VARIANT_FALSE;
}

WString DispatchArgs::Text(std::size_t i, std::optional<WString> fallback) const {
  if (!Has(i)) return fallback ? *fallback : (Missing(i), WString());
  const Variant text = Converted(i, VT_BSTR);
  const BSTR b = text.Raw().bstrVal;
  // A null BSTR after conversion reads as an empty string.
  return b ? WString(b, SysStringLen(b)) : WString();
}

ComPtr<IDispatch> DispatchArgs::Object(std::size_t i) const {
  // Objects have no fallback, and a conversion that leaves no IDispatch pointer counts as a type
  // mismatch.
  if (!Has(i)) Missing(i);
  const Variant object = Converted(i, VT_DISPATCH);
  if (!object.Raw().pdispVal) throw DispatchFault(DISP_E_TYPEMISMATCH, "", static_cast<UINT>(i));
  return ComPtr<IDispatch>(object.Raw().pdispVal);
}

// ---- DispatchObject ----

namespace {

// A member's failure as Invoke reports it: DISP_E_EXCEPTION, with the code and the text in the caller's record.
HRESULT Raised(EXCEPINFO* exception, HRESULT code, const char* text) {
  // The record is reset first so that no field from an earlier call survives.
  if (exception) {
    *exception = EXCEPINFO{};
    exception->scode = code;
    exception->bstrDescription = SysAllocString(WideFromUtf8(text).c_str());
  }
  return DISP_E_EXCEPTION;
}

}  // namespace

HRESULT DispatchObject::GetTypeInfoCount(UINT* count) {
  // Reporting zero type infos matches GetTypeInfo, which returns E_NOTIMPL.
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

void DispatchObject::AddProperty(WStringView name, Getter get, Setter put, std::vector<WString> parameters) {
  // Properties are always appended, even under a name already in the table.
  members_.push_back({WString(name), std::move(parameters), std::move(get), std::move(put), nullptr});
}

void DispatchObject::AddMethod(WStringView name, Method call, std::vector<WString> parameters) {
  // A method whose name matches an existing member, ignoring ASCII case, is attached to that
  // member, which keeps its own parameter names; the parameters passed here are then unused.
  for (auto& member : members_) {
    if (EqualsIgnoreAsciiCase(member.name, name)) {
      member.call = std::move(call);
      return;
    }
  }
  members_.push_back({WString(name), std::move(parameters), nullptr, nullptr, std::move(call)});
}

// Members are numbered from 1 in the order they were added.
DispatchObject::Member* DispatchObject::Find(DISPID id) {
  // Id 1 is members_[0]; zero, negative ids and ids past the end find nothing.
  if (id < 1 || static_cast<std::size_t>(id) > members_.size()) return nullptr;
  return &members_[static_cast<std::size_t>(id) - 1];
}

HRESULT DispatchObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  // Every id starts as DISPID_UNKNOWN so that any name left unmatched, including all of them when
  // the member is unknown, reads as unknown.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  const Member* found = nullptr;
  for (std::size_t m = 0; m < members_.size() && names[0]; ++m) {
    if (EqualsIgnoreAsciiCase(members_[m].name, names[0])) {
      found = &members_[m];
      ids[0] = static_cast<DISPID>(m + 1);
      break;
    }
  }
  if (!found) return DISP_E_UNKNOWNNAME;
  // Named arguments get their parameter's position as their id.
  HRESULT hr = S_OK;
  // Parameter ids are zero-based positions: with parameters {"x", "y"}, the names {"Move", "y"}
  // give the member's id and then 1. An unmatched name stays DISPID_UNKNOWN and makes the result
  // DISP_E_UNKNOWNNAME, while the other ids are still filled.
  for (UINT i = 1; i < count; ++i) {
    for (std::size_t p = 0; p < found->parameters.size() && names[i]; ++p)
      if (EqualsIgnoreAsciiCase(found->parameters[p], names[i])) ids[i] = static_cast<DISPID>(p);
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT DispatchObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* exception, UINT* argumentError) {
  Member* member = Find(id);
  if (!member) return DISP_E_MEMBERNOTFOUND;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // A null DISPPARAMS is treated as a call with no arguments.
  if (!params) params = &none;
  if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
  if (params->cNamedArgs > params->cArgs) return E_INVALIDARG;

  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  const VARIANT* putValue = nullptr;
  // Positional arguments follow the named ones in the array, last one first.
  const UINT namedCount = params->cNamedArgs;
  std::vector<const VARIANT*> args(params->cArgs - namedCount, nullptr);
  // With cArgs 3 and cNamedArgs 1, rgvarg[0] is the named argument, args[0] points at rgvarg[2]
  // and args[1] at rgvarg[1].
  for (UINT i = 0; i < params->cArgs - namedCount; ++i) args[i] = &params->rgvarg[params->cArgs - 1 - i];
  for (UINT n = 0; n < namedCount; ++n) {
    const DISPID name = params->rgdispidNamedArgs ? params->rgdispidNamedArgs[n] : DISPID_UNKNOWN;
    // The DISPID_PROPERTYPUT name marks the value of a put; in any other call it is negative and
    // fails the check below.
    if (name == DISPID_PROPERTYPUT && put) {
      putValue = &params->rgvarg[n];
      continue;
    }
    if (name < 0 || static_cast<std::size_t>(name) >= member->parameters.size()) {
      if (argumentError) *argumentError = n;
      return DISP_E_PARAMNOTFOUND;
    }
    // A named argument beyond the positional ones grows args with null slots, which Has reports as
    // absent; one naming an already filled position replaces it.
    if (args.size() <= static_cast<std::size_t>(name)) args.resize(static_cast<std::size_t>(name) + 1, nullptr);
    args[static_cast<std::size_t>(name)] = &params->rgvarg[n];
  }
  // A put needs its value even for members without parameters.
  if (put && !putValue) return DISP_E_PARAMNOTOPTIONAL;

  try {
    const DispatchArgs call(std::move(args), putValue);
    Variant value;
    // Put flags take precedence; a call carrying both method and get flags runs the method if the
    // member has one, and the getter otherwise.
    if (put) {
      if (!member->put) return DISP_E_MEMBERNOTFOUND;
      member->put(call);
    } else if ((flags & DISPATCH_METHOD) && member->call) {
      value = member->call(call);
    } else if ((flags & DISPATCH_PROPERTYGET) && member->get) {
      value = member->get(call);
    } else {
      return DISP_E_MEMBERNOTFOUND;
    }
    if (result) {
      // The caller's result is cleared before ownership of the value is handed over to it.
      VariantClear(result);
      *result = value.Detach();
    }
    return S_OK;
  } catch (const DispatchFault& fault) {
    if (fault.Argument()) {
      // Arguments are reported by their place in the array, as the caller laid them out.
      if (argumentError) *argumentError = params->cArgs - 1 - *fault.Argument();
      if (fault.Code() == DISP_E_TYPEMISMATCH || fault.Code() == DISP_E_PARAMNOTOPTIONAL ||
          fault.Code() == DISP_E_OVERFLOW)
        return fault.Code();
    }
    return Raised(exception, fault.Code(), fault.what());
  } catch (const ComError& error) {
    return Raised(exception, error.Code(), error.what());
  } catch (const std::bad_alloc&) {
    // Running out of memory is reported without filling the exception record.
    return E_OUTOFMEMORY;
  } catch (const std::exception& error) {
    // Nothing a member throws crosses the object's boundary; the caller gets a failure with its text.
    return Raised(exception, E_FAIL, error.what());
  }
}

// ---- ConnectionPoint ----

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  std::lock_guard lock(mutex_);
  *container = container_;
  // After Disconnect the container is null, and the call fails with the out-pointer set to null.
  if (!container_) return E_UNEXPECTED;
  container_->AddRef();
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  ComPtr<IUnknown> held;
  // The sink must answer the connection's interface, and that interface pointer is what is kept
  // and fired on.
  if (FAILED(sink->QueryInterface(iid_, held.PutVoid())) || !held) return CONNECT_E_CANNOTCONNECT;
  std::lock_guard lock(mutex_);
  // Advising is refused once disconnected; cookies come from an increasing counter.
  if (!container_) return E_UNEXPECTED;
  *cookie = nextCookie_++;
  sinks_.emplace(*cookie, std::move(held));
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  // Declared before the lock, released is destroyed after the lock is freed, so the sink's final
  // Release never runs under the mutex.
  ComPtr<IUnknown> released;
  std::lock_guard lock(mutex_);
  auto it = sinks_.find(cookie);
  if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
  released = std::move(it->second);
  sinks_.erase(it);
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections) *connections = nullptr;
  return E_NOTIMPL;
}

std::vector<ComPtr<IUnknown>> ConnectionPoint::Sinks() const {
  // Returns copies so firing runs without the lock, and sinks can be advised or unadvised in the
  // meantime.
  std::lock_guard lock(mutex_);
  std::vector<ComPtr<IUnknown>> sinks;
  for (const auto& [cookie, sink] : sinks_) sinks.push_back(sink);
  return sinks;
}

void ConnectionPoint::FireDispatch(DISPID member, const std::vector<Variant>& args) const {
  std::vector<VARIANT> raw;
  // Arguments go in reversed, as rgvarg expects; raw holds shallow copies, so args keeps ownership
  // and nothing is cleared here.
  for (std::size_t i = args.size(); i-- > 0;) raw.push_back(args[i].Raw());
  for (const auto& sink : Sinks()) {
    ComPtr<IDispatch> dispatch;
    // Sinks that do not answer IDispatch are skipped, and each sink's result and failure are
    // dropped once its exception strings are freed.
    if (FAILED(sink->QueryInterface(IID_IDispatch, dispatch.PutVoid()))) continue;
    DISPPARAMS params{raw.empty() ? nullptr : raw.data(), nullptr, static_cast<UINT>(raw.size()), 0};
    Variant result;
    EXCEPINFO exception{};
    dispatch->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.Put(), &exception,
                     nullptr);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
  }
}

void ConnectionPoint::Disconnect() {
  // As in Unadvise, the sinks leave the map under the lock but are released only after it is
  // freed.
  std::map<DWORD, ComPtr<IUnknown>> released;
  std::lock_guard lock(mutex_);
  container_ = nullptr;
  released.swap(sinks_);
}

// ---- ClassFactory ----

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Aggregation is not supported, and no exception from the callback leaves CreateInstance.
  if (outer) return CLASS_E_NOAGGREGATION;
  try {
    return create_(riid, object);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const ComError& error) {
    return error.Code();
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (lock)
    ++locks_;
  else
    --locks_;
  return S_OK;
}

}  // namespace kq
