// A variable font's named instance as a TrueType font of its own: its outlines and advances as FreeType varies
// them, so that everything that reads the font (realisation, glyph outlines, the driver's embedding) sees the
// instance and nothing else.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "font_file.h"
#include "win/machine.h"

namespace kq::engine {

// Face `index` of the file, whose upper 16 bits name the instance (from 1) as FreeType and fontconfig count them:
// a static TrueType font with the instance's outlines (composite glyphs flattened, hinting dropped) and advances,
// its metrics as the instance varies them, the tables of the variations left out and its names those of the
// instance ("Inter" in style "Bold" is "Inter Bold", PostScript name "Inter-Bold"). Null with the last error:
// ERROR_FILE_NOT_FOUND when the file has no such instance, ERROR_NOT_SUPPORTED when the instance cannot be built
// as a TrueType font (outlines that are not TrueType's, coordinates that do not fit).
std::shared_ptr<const std::vector<BYTE>> BuildNamedInstance(const MappedFile& file, UINT index);

// Built instances of the machine, kept while the font file stays as it was.
class InstanceCache {
 public:
  explicit InstanceCache(Machine&) {}
  // As BuildNamedInstance, built once per file and instance.
  std::shared_ptr<const std::vector<BYTE>> Get(const std::filesystem::path& file, UINT index);

 private:
  struct Entry;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;  // the most recently used last
};

}  // namespace kq::engine
