// Reads an Office Open XML word-processing file (.docx) into the document model.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "document_model.h"

namespace kq::wordproc {

// A file that is not a readable .docx: missing, not a zip archive, no main part, or XML that does not parse.
class DocxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a document may hold, so that none costs the word processor more than 1 GB however its parts are
// compressed: the elements and attributes of each part, counted before the part is parsed; paragraphs, runs and
// characters (UTF-16 units), counted while the body is read; pages, counted while it is laid out. A 1,000-page
// manual holds a tenth of each or less. A document beyond one of them raises DocxError naming it.
inline constexpr std::size_t kMaxPartMarkup = 2'000'000;
inline constexpr std::size_t kMaxParagraphs = 200'000;
inline constexpr std::size_t kMaxRuns = 300'000;
inline constexpr std::size_t kMaxCharacters = 8'000'000;
inline constexpr int kMaxPages = 20'000;

// "too many paragraphs (more than 200,000)": what a document beyond a bound has.
std::string TooMany(std::size_t bound, const char* what);

// What the reader does not understand it skips; a file it cannot read at all raises DocxError.
Document ReadDocx(const std::filesystem::path& file);

}  // namespace kq::wordproc
