// Pages rendered by the outside readers for end-to-end tests: pdftoppm's or mutool's picture of page 1 as 8-bit
// RGB pixels (read by ppm_picture.h), and what tests ask of it.
#pragma once

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "endtoend_fixture.h"
#include "ppm_picture.h"

namespace e2e {

using kq::testing::Picture;
using kq::testing::ReadPpm;

// Page 1 at `dpi` through pdftoppm.
inline std::optional<Picture> Render(const std::filesystem::path& pdf, int dpi) {
  const std::filesystem::path base = pdf.parent_path() / (pdf.stem().string() + "-render");
  const CommandResult run = RunCommand("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile " +
                                       Quote(pdf.string()) + " " + Quote(base.string()));
  if (run.status != 0) {
    ADD_FAILURE() << run.output;
    return std::nullopt;
  }
  return ReadPpm(base.string() + ".ppm");
}

// Page 1 at `dpi` through mutool draw.
inline std::optional<Picture> RenderWithMupdf(const std::filesystem::path& pdf, int dpi) {
  const std::filesystem::path file = pdf.parent_path() / (pdf.stem().string() + "-mupdf.ppm");
  const CommandResult run = RunCommand("mutool draw -q -r " + std::to_string(dpi) + " -o " + Quote(file.string()) +
                                       " " + Quote(pdf.string()) + " 1");
  if (run.status != 0) {
    ADD_FAILURE() << run.output;
    return std::nullopt;
  }
  return ReadPpm(file);
}

inline bool Near(std::array<int, 3> a, std::array<int, 3> b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 24) return false;
  return true;
}

}  // namespace e2e
