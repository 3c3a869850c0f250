/*
 * Caches what a job reads: the file each font name resolves to, whether a font file is readable,
 * images by their canonical path, and text styles and fonts that repeat. Every font and image
 * found is added to the set of files read. Images are held weakly in the cache and strongly by
 * this page's map. PageDone moves that map to the previous page's and drops cache entries that no
 * page still holds, so an image met again on the next page is shared rather than read twice. Each
 * distinct warning is printed once.
 */
#include "job_files.h"


#include <iostream>
#include <system_error>

#include "image_file.h"
#include "win/enginefont.h"

namespace kqprint {

std::optional<std::filesystem::path> JobFiles::FontFile(const std::filesystem::path& name) {
  // A name looked up before gives its earlier answer, a failed search included, so a missing font
  // is searched for only once.
  if (const auto known = fonts_.find(name); known != fonts_.end()) return known->second;
  std::optional<std::filesystem::path> found;
  const std::filesystem::path beside = folder_ / name;
  std::error_code ec;
  // A file of that name in the job's folder wins over the font search; an empty name goes straight
  // to the search.
  if (!name.empty() && std::filesystem::is_regular_file(beside, ec))
    found = beside;
  else
    found = kq::FindFontFile(name);
  fonts_.emplace(name, found);
  if (found) read_.insert(*found);
  return found;
}

bool JobFiles::FontReadable(const std::filesystem::path& file) {
  if (const auto known = readableFonts_.find(file); known != readableFonts_.end()) return known->second;
  const bool readable = kq::FontFileReadable(file);
  readableFonts_.emplace(file, readable);
  return readable;
}

std::shared_ptr<const ImageFile> JobFiles::Image(const std::filesystem::path& name) {
  const std::filesystem::path path = name.is_absolute() ? name : folder_ / name;
  std::error_code ec;
  const std::filesystem::path key = std::filesystem::weakly_canonical(path, ec);
  // A new key gets an empty entry from operator[], whose lock gives null, so the image is read.
  std::shared_ptr<const ImageFile> image = images_[key].lock();
  if (!image) {
    ImageFile read = ReadImageFile(path);
    // When canonicalizing fails the key is empty and the image records the path as given.
    read.file = key.empty() ? path : key;
    image = std::make_shared<const ImageFile>(std::move(read));
    images_[key] = image;
    read_.insert(image->file);
  }
  // Holding the image in this page's map keeps it alive through this page and the next, so the
  // next page finds it in images_ without reading it again.
  thisPage_[key] = image;
  return image;
}

void JobFiles::Warn(const std::string& warning) {
  if (warned_.insert(warning).second) std::cerr << "kqprint: warning: " << warning << "\n";
}

namespace {

bool SameRect(const std::optional<RECTL>& a, const std::optional<RECTL>& b) {
  if (!a || !b) return !a && !b;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

bool SameStyle(const kq::TextStyle& a, const kq::TextStyle& b) {
  const kq::FontRequest& f = a.font;
  const kq::FontRequest& g = b.font;
  return f.file.native() == g.file.native() && f.faceName == g.faceName && f.faceIndex == g.faceIndex &&
         f.pointSize == g.pointSize && f.dpi == g.dpi && f.weight == g.weight && f.italic == g.italic &&
         f.vertical == g.vertical && f.escapement == g.escapement && a.color == b.color &&
         a.background == b.background && SameRect(a.opaqueRect, b.opaqueRect) && a.glyphIndices == b.glyphIndices;
}

}  // namespace

std::shared_ptr<const kq::TextStyle> JobFiles::Style(kq::TextStyle style) {
  // Only consecutive equal styles share one object: styles A, B, A make three objects, A, A, B
  // two.
  if (!lastStyle_ || !SameStyle(*lastStyle_, style)) lastStyle_ = std::make_shared<const kq::TextStyle>(std::move(style));
  return lastStyle_;
}

const kq::FontRequest& JobFiles::KeepFont(const nlohmann::ordered_json& font, kq::FontRequest request) {
  lastFontJson_ = font;
  return *(lastFont_ = std::move(request));
}

void JobFiles::PageDone() {
  lastPage_ = std::move(thisPage_);
  thisPage_.clear();
  // Entries whose image no page holds any more are dropped, so images_ keeps only the images of
  // the last two pages.
  std::erase_if(images_, [](const auto& entry) { return entry.second.expired(); });
}

}  // namespace kqprint
