// A JSON reader's complaint about a file's syntax, said as the kq programs say a place in a file: "LINE:COLUMN: not
// JSON: what is wrong", without the library's own tag, and with a byte that is no character shown as \xNN.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kqtools {

// `what` is the reader's message ("[json.exception.parse_error.101] parse error at line 2, column 5: syntax error
// ..."); the result goes after "FILE:".
inline std::string JsonSyntaxProblem(std::string_view what) {
  std::string place;
  if (const auto tag = what.find("] "); what.starts_with("[json.exception.") && tag != std::string_view::npos)
    what.remove_prefix(tag + 2);
  unsigned line = 0, column = 0;
  const std::string text(what);
  if (std::sscanf(text.c_str(), "parse error at line %u, column %u: ", &line, &column) == 2) {
    place = std::to_string(line) + ":" + std::to_string(column) + ": ";
    if (const auto colon = what.find(": "); colon != std::string_view::npos) what.remove_prefix(colon + 2);
  } else if (what.starts_with("parse error: ")) {
    what.remove_prefix(13);
  }
  // Bytes that make no UTF-8 character, and control characters, are shown by their value.
  std::string shown;
  for (std::size_t i = 0; i < what.size();) {
    const auto byte = static_cast<unsigned char>(what[i]);
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    for (std::size_t k = 1; length && k < length; ++k)
      if (i + k >= what.size() || (static_cast<unsigned char>(what[i + k]) >> 6) != 0x2) length = 0;
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
      ++i;
    } else {
      shown.append(what.substr(i, length));
      i += length;
    }
  }
  return place + "not JSON: " + shown;
}

}  // namespace kqtools
