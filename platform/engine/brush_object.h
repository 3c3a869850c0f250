// The engine's side of its BRUSHOBJs: the pattern value of a brush at a device pixel.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "win/enginebrush.h"

namespace kq::engine {

class BrushSampler {
 public:
  // A brush the engine did not make is usable when it is solid; anything else fails with ERROR_INVALID_PARAMETER.
  // `origin` (null: 0, 0) is where the pattern's top-left pixel lies.
  static std::optional<BrushSampler> Of(BRUSHOBJ* pbo, const POINTL* origin);

  bool Solid() const { return !values_; }
  ULONG Color() const { return color_; }
  ULONG At(LONG x, LONG y) const {
    return values_ ? (*values_)[Index(x, y)] : color_;
  }
  // Between the lines of a hatch.
  bool Background(LONG x, LONG y) const { return lines_ && !(*lines_)[Index(x, y)]; }
  // At(x0 + i, y) for n pixels.
  void Row(LONG x0, LONG y, std::size_t n, ULONG* out) const {
    if (!values_) {
      std::fill(out, out + n, color_);
      return;
    }
    Walk(x0, y, n, [&](std::size_t i, std::size_t at) { out[i] = (*values_)[at]; });
  }
  // Background(x0 + i, y) for n pixels.
  void BackgroundRow(LONG x0, LONG y, std::size_t n, BYTE* out) const {
    if (!lines_) {
      std::fill(out, out + n, BYTE{0});
      return;
    }
    Walk(x0, y, n, [&](std::size_t i, std::size_t at) { out[i] = !(*lines_)[at]; });
  }

 private:
  // Calls f(i, index of pixel x0 + i) along a row, the pattern's column wrapping without a division.
  template <class F>
  void Walk(LONG x0, LONG y, std::size_t n, F&& f) const {
    const std::size_t first = Index(x0, y), width = static_cast<std::size_t>(width_);
    const std::size_t row = first - first % width;
    std::size_t column = first % width;
    for (std::size_t i = 0; i < n; ++i) {
      f(i, row + column);
      if (++column == width) column = 0;
    }
  }
  std::size_t Index(LONG x, LONG y) const {
    const LONGLONG px = ((LONGLONG{x} - origin_.x) % width_ + width_) % width_;
    const LONGLONG py = ((LONGLONG{y} - origin_.y) % height_ + height_) % height_;
    return static_cast<std::size_t>(py * width_ + px);
  }
  ULONG color_ = 0;
  const std::vector<ULONG>* values_ = nullptr;
  const std::vector<BYTE>* lines_ = nullptr;
  LONG width_ = 1, height_ = 1;
  POINTL origin_{0, 0};
};

}  // namespace kq::engine
