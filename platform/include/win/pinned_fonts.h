// Test helper: a fontconfig configuration that knows only the font files it is given, so what a test finds by a
// family's name does not depend on the other fonts a machine has. Point FONTCONFIG_FILE at File() in a child's
// environment, or hold a Scope for this process (the platform lists fonts once per configuration).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kq {

class PinnedFonts {
 public:
  // Links the files into `folder`/fonts and writes `folder`/fonts.conf, with `rules` (fontconfig elements) after
  // the folder.
  PinnedFonts(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& files,
              const std::string& rules = {})
      : file_(folder / "fonts.conf") {
    const auto fonts = folder / "fonts";
    std::filesystem::create_directories(fonts);
    for (const auto& font : files) {
      std::error_code ec;
      std::filesystem::create_symlink(std::filesystem::absolute(font), fonts / font.filename(), ec);
    }
    std::ofstream(file_) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                         << "<fontconfig>\n  <dir>" << fonts.string() << "</dir>\n  <cachedir>"
                         << (folder / "cache").string() << "</cachedir>\n"
                         << rules << "</fontconfig>\n";
  }

  const std::filesystem::path& File() const { return file_; }

  // FONTCONFIG_FILE names the configuration while the scope lives.
  class Scope {
   public:
    explicit Scope(const PinnedFonts& fonts) {
      if (const char* old = std::getenv("FONTCONFIG_FILE")) previous_ = old;
      setenv("FONTCONFIG_FILE", fonts.File().c_str(), 1);
    }
    ~Scope() {
      if (previous_)
        setenv("FONTCONFIG_FILE", previous_->c_str(), 1);
      else
        unsetenv("FONTCONFIG_FILE");
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::optional<std::string> previous_;
  };

 private:
  std::filesystem::path file_;
};

}  // namespace kq
