// The engine's side of its XLATEOBJs: translating pixel values in drawing calls.
#pragma once

#include <cstddef>
#include <optional>

#include "win/enginebrush.h"

namespace kq::engine {

class Translator {
 public:
  // Null translates nothing; a translation the engine did not make is read from its public fields (XO_TRIVIAL,
  // XO_TABLE), anything else fails with ERROR_INVALID_PARAMETER.
  static std::optional<Translator> Of(XLATEOBJ* pxlo);
  ULONG operator()(ULONG value) const {
    if (swap_) return Swap(value);
    if (object_) return Translate(object_, value);
    if (table_) return value < entries_ ? table_[value] : 0;
    return value;
  }
  // out[i] = (*this)(in[i]) for n values; in and out may be the same.
  void Row(const ULONG* in, ULONG* out, std::size_t n) const;
  bool Trivial() const { return !object_ && !table_ && !swap_; }

 private:
  // Between red-green-blue and blue-green-red values the first and third bytes change places.
  static ULONG Swap(ULONG v) { return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16); }
  static ULONG Translate(const XlateObject::Impl* object, ULONG value);
  bool swap_ = false;
  const XlateObject::Impl* object_ = nullptr;
  const ULONG* table_ = nullptr;
  ULONG entries_ = 0;
};

}  // namespace kq::engine
