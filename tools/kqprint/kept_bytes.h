// The bytes of the pages kept between a job's check and its printing: values in the machine's own order (the bytes
// never leave the process), texts as their byte count then their bytes. Reading takes from the front of a view and
// throws JobError when the bytes end early, so kept bytes that are not a page's are refused, never read past.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "job_file.h"

namespace kqprint::kept {

template <class T>
void Put(std::string& out, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

inline void PutText(std::string& out, std::string_view text) {
  Put(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

inline std::string_view Take(std::string_view& in, std::size_t size) {
  if (in.size() < size) throw JobError("the pages kept for printing end early");
  const std::string_view taken = in.substr(0, size);
  in.remove_prefix(size);
  return taken;
}

template <class T>
T Get(std::string_view& in) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, Take(in, sizeof value).data(), sizeof value);
  return value;
}

// A count of items of at least `each` bytes that follow it: no larger than the bytes left can hold, so what it sizes
// is never more than those bytes.
inline std::size_t GetCount(std::string_view& in, std::size_t each) {
  const std::size_t count = Get<std::uint32_t>(in);
  if (count > in.size() / each) throw JobError("the pages kept for printing end early");
  return count;
}

// A text as PutText wrote it, viewed in `in`.
inline std::string_view GetText(std::string_view& in) { return Take(in, Get<std::uint32_t>(in)); }

}  // namespace kqprint::kept
