/*
 * Builds the JSON pages of the benchmark jobs and the PNG files their image ops name. Each page
 * maker takes a page index and uses it to shift positions, colours, icons or the first word or
 * letter, so neighbouring pages differ. WriteJob streams the pages into one job file, calling the
 * page maker once for each page, so no whole job is ever held in memory.
 */
#include "bench_jobs.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

namespace kqbench {

namespace {

// The text ops' font, named by file name, at 10 points.
Json Font() { return {{"file", kTextFont}, {"size", 10}}; }

Json TextOp(double x, double y, std::string text) {
  // "at" is the text's top left corner, which kqbench_cairo turns into a baseline by adding the
  // font's ascent.
  return {{"op", "text"}, {"at", {x, y}}, {"font", Font()}, {"color", "#000000"}, {"text", std::move(text)}};
}

// The letters of a UTF-8 string, each a string of its own.
std::vector<std::string> Letters(std::string_view utf8) {
  std::vector<std::string> letters;
  for (char c : utf8) {
    // A byte whose top two bits are 10 continues the letter before it; any other byte starts a new
    // letter, so a three-byte letter becomes one string of 3 bytes. The input must begin with a
    // starting byte, since back() needs a letter to exist.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) letters.emplace_back();
    letters.back() += c;
  }
  return letters;
}

// A PNG of smooth colours that differ with `seed`, so the pictures compress as photos and icons do.
bool WritePng(const std::filesystem::path& path, int width, int height, int seed) {
  // Three bytes a pixel, counted in size_t so width times height cannot overflow int.
  std::vector<png_byte> pixels(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      png_byte* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      // Red ramps from left to right, shifted by 40 for each seed and wrapped by the mask.
      p[0] = static_cast<png_byte>((x * 255 / width + seed * 40) & 0xFF);
      p[1] = static_cast<png_byte>((y * 255 / height + (x * y) / (width + 1)) & 0xFF);
      // Blue stays between 128 and 191 plus the seed, at most 200 for the seeds WritePictures
      // uses.
      p[2] = static_cast<png_byte>(128 + ((x ^ y) & 63) + seed);
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // Rows are tightly packed (stride 0) with no colour map; libpng returns nonzero on success.
  return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

}  // namespace

Json TextPage(long page) {
  static constexpr std::string_view kWords[] = {
      "the",     "printer", "writes",  "every", "page",   "as",     "vectors", "and",    "text",   "that",
      "stays",   "sharp",   "at",      "any",   "zoom",   "while",  "its",     "fonts",  "keep",   "their",
      "names",   "so",      "readers", "can",   "search", "copy",   "and",     "select", "lines",  "of",
      "running", "prose",   "across",  "a",     "whole",  "report", "quarter", "budget", "review", "notes"};
  constexpr std::size_t kWordCount = std::size(kWords);
  Json ops = Json::array();
  // Each page starts 7 words further into the list: page 3 starts at word 21.
  std::size_t word = static_cast<std::size_t>(page) * 7 % kWordCount;
  for (int line = 0; line < 60; ++line) {
    std::string text;
    // Words are added until the line holds at least 88 characters, so lines run to 88 or a word
    // longer, and the next line goes on from the next word.
    while (text.size() < 88) {
      if (!text.empty()) text += ' ';
      text += kWords[word++ % kWordCount];
    }
    ops.push_back(TextOp(60, 50 + 12 * line, std::move(text)));
  }
  return {{"ops", std::move(ops)}};
}

Json VectorPage(long page) {
  static constexpr const char* kColors[] = {"#1f3a93", "#c0392b", "#27ae60", "#f39c12", "#8e44ad", "#16a085"};
  Json ops = Json::array();
  for (int i = 0; i < 40; ++i) {
    // Five rows of eight 48 by 40 boxes on a 60-point grid, moved down by 0 to 6 points from page
    // to page.
    const double x = 60 + (i % 8) * 60, y = 60 + (i / 8) * 60 + page % 7;
    ops.push_back({{"op", "rect"}, {"rect", {x, y, x + 48, y + 40}}, {"fill", kColors[(page + i) % 6]}});
  }
  for (int i = 0; i < 40; ++i) {
    // Lines start 6 points apart and slope down by up to 29 points.
    const double y = 380 + i * 6;
    ops.push_back({{"op", "line"},
                   {"from", {60, y}},
                   {"to", {540, y + (page + i) % 30}},
                   {"stroke", {{"color", kColors[i % 6]}, {"width", 1 + i % 3}}}});
  }
  for (int i = 0; i < 10; ++i) {
    // Ten closed curves of one cubic and one straight side, 48 points apart.
    const double x = 60 + i * 48, y = 640 + (page + i) % 11;
    char d[160];
    std::snprintf(d, sizeof d, "M %g %g C %g %g %g %g %g %g L %g %g Z", x, y, x + 40, y - 30, x + 60, y + 50, x + 20,
                  y + 80, x, y + 60);
    ops.push_back({{"op", "path"},
                   {"d", d},
                   {"fill", kColors[(i + 3) % 6]},
                   {"stroke", {{"color", "#000000"}, {"width", 1}}}});
  }
  return {{"ops", std::move(ops)}};
}

Json ImagePage(long page) {
  Json ops = Json::array();
  // The 1200 by 800 photo goes into a 468 by 312 box, the same 3:2 shape.
  ops.push_back({{"op", "image"}, {"file", "photo.png"}, {"rect", {72, 72, 540, 384}}});
  for (int i = 0; i < 50; ++i) {
    // Five rows of ten icon boxes; the page shifts which of the ten icon files each box uses.
    const double x = 72 + (i % 10) * 46, y = 420 + (i / 10) * 46;
    ops.push_back({{"op", "image"},
                   {"file", "icon" + std::to_string((page + i) % 10) + ".png"},
                   {"rect", {x, y, x + 32, y + 32}}});
  }
  return {{"ops", std::move(ops)}};
}

Json RasterPage(long page, RasterKind kind) {
  static constexpr const char* kColors[] = {"#1f3a93", "#c0392b", "#27ae60", "#f39c12", "#8e44ad", "#16a085"};
  // Every op covers the whole page, so each one repaints all of it.
  const Json whole = {0, 0, 595, 842};  // A4 in points
  Json ops = Json::array();
  for (int i = 0; i < 40; ++i) {
    // The colour rotates with the page, the op and k, so neighbouring ops and pages differ.
    const auto color = [&](int k) { return kColors[(page + i + k) % 6]; };
    switch (kind) {
      case RasterKind::kRectangles: ops.push_back({{"op", "rect"}, {"rect", whole}, {"fill", color(0)}}); break;
      case RasterKind::kGradients:
        // Every third gradient (i = 2, 5, …) uses four corner colours; of the others, i % 3 == 1
        // runs vertically and i % 3 == 0 horizontally.
        if (i % 3 == 2)
          ops.push_back({{"op", "gradient"},
                         {"mode", "triangles"},
                         {"rect", whole},
                         {"colors", {color(0), color(1), color(2), color(3)}}});
        else
          ops.push_back(
              {{"op", "gradient"}, {"mode", i % 3 ? "rect-v" : "rect-h"}, {"rect", whole}, {"colors", {color(0), color(1)}}});
        break;
      case RasterKind::kStretches: ops.push_back({{"op", "image"}, {"file", "small.png"}, {"rect", whole}}); break;
    }
  }
  return {{"ops", std::move(ops)}};
}

Json GlyphPage(long page, bool outsideCodePages) {
  // Mkhedruli and lowercase Armenian: letters of the font that no Windows code page has.
  static const std::vector<std::string> kOutside = Letters(
      "აბგდევზთიკლმნოპჟრსტუფქღყშჩცძწჭხჯჰ"
      "աբգդեզէըթժիլխծկհձղճմյնշոչպջռսվտրցւփքօֆ");
  static const std::vector<std::string> kAscii = Letters("abcdefghijklmnopqrstuvwxyz");
  const std::vector<std::string>& letters = outsideCodePages ? kOutside : kAscii;
  Json ops = Json::array();
  // Each page starts one letter further along the list, wrapping at its end.
  std::size_t next = static_cast<std::size_t>(page) % letters.size();
  for (int line = 0; line < 10; ++line) {
    std::string text;
    // 60 letters a line, running on across lines and wrapping to the first letter.
    for (int i = 0; i < 60; ++i) text += letters[next++ % letters.size()];
    ops.push_back(TextOp(60, 60 + 14 * line, std::move(text)));
  }
  return {{"ops", std::move(ops)}};
}

bool WritePictures(const std::filesystem::path& folder) {
  // && stops at the first file that fails, so later files are not written and false is returned.
  bool written = WritePng(folder / "photo.png", 1200, 800, 0);
  for (int i = 0; i < 10; ++i) written = written && WritePng(folder / ("icon" + std::to_string(i) + ".png"), 32, 32, i);
  written = written && WritePng(folder / "small.png", 16, 16, 3);
  return written;
}

bool WriteJob(const std::filesystem::path& file, const Json& settings, long pages,
              const std::function<Json(long)>& page) {
  std::ofstream out(file, std::ios::binary);
  // The settings are written as given, ahead of the pages.
  out << "{\"document\": \"Benchmark\", \"settings\": " << settings.dump() << ", \"pages\": [";
  // Pages are separated by a comma and a newline; with no pages the array is empty.
  for (long i = 0; i < pages; ++i) out << (i ? ",\n" : "\n") << page(i).dump();
  out << "]}\n";
  // Success is the stream's state after flushing, so a failed open or a failed write gives false.
  return static_cast<bool>(out.flush());
}

}  // namespace kqbench
