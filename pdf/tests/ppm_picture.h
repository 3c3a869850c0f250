// A rendered page read back from a binary PPM (8-bit RGB), as pdftoppm and mutool write it, and what tests ask of
// it. Shared by the document writer's tests and the end-to-end tests of the tools.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kq::testing {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;

  std::array<int, 3> At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
  }
  // Dark pixels (every channel below 128) in the rectangle, clipped to the picture.
  int Ink(int left, int top, int right, int bottom) const {
    int dark = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
      for (int x = std::max(left, 0); x < std::min(right, width); ++x) {
        const auto p = At(x, y);
        dark += p[0] < 128 && p[1] < 128 && p[2] < 128;
      }
    return dark;
  }
};

inline std::optional<Picture> ReadPpm(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  Picture picture;
  in >> magic >> picture.width >> picture.height >> maxValue;
  if (magic != "P6" || maxValue != 255 || picture.width <= 0 || picture.height <= 0) return std::nullopt;
  in.get();
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  in.read(reinterpret_cast<char*>(picture.pixels.data()), static_cast<std::streamsize>(picture.pixels.size()));
  if (!in) return std::nullopt;
  return picture;
}

}  // namespace kq::testing
