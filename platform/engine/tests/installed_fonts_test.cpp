// Installed fonts by family and style, against a fontconfig configuration of known files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_font.h"
#include "win/enginefont.h"
#include "win/machine.h"
#include "win/pinned_fonts.h"

namespace {

const std::filesystem::path kInterRoman = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";

class InstalledFonts : public ::testing::Test {
 protected:
  // A family whose condensed and black faces also answer to "Regular" under a longer family name, as large
  // families name them, and whose files sort before its regular face.
  static std::filesystem::path Face(const std::filesystem::path& folder, const std::string& file,
                                    const std::string& style, int weight, int width) {
    const auto out = folder / file;
    const std::string command = "/usr/bin/python3 '" KQ_SOURCE_DIR "/platform/engine/tests/make_font_face.py' '" +
                                testfont::kDejaVuSans.string() + "' '" + out.string() + "' 'Pinned Sans' '" + style +
                                "' " + std::to_string(weight) + " " + std::to_string(width);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
  }

  kq::TemporaryMachine machine_;
  kq::MachineScope scope_{machine_.Get()};
};

TEST_F(InstalledFonts, AFamilyAloneOrInRegularIsItsRegularFaceAndAStyleIsExactlyThatFace) {
  const auto made = machine_->Root() / "made";
  std::filesystem::create_directories(made);
  // A variable font whose default instance is its thinnest.
  const auto thinDefault = made / "ThinDefault.ttf";
  const std::string command = "/usr/bin/python3 '" KQ_SOURCE_DIR "/platform/engine/tests/make_variable_font.py' '" +
                              thinDefault.string() + "' 'Thin Default' glyf 100";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const kq::PinnedFonts fonts(machine_->Root() / "fontconfig",
                              {Face(made, "PinnedSans-Black.ttf", "Black", 900, 5),
                               Face(made, "PinnedSans-Condensed.ttf", "Condensed", 400, 3),
                               Face(made, "PinnedSans-Regular.ttf", "Regular", 400, 5),
                               Face(made, "PinnedSans-Bold.ttf", "Bold", 700, 5), testfont::kDejaVuSans,
                               testfont::kDejaVuSansBold, kInterRoman, thinDefault});
  const kq::PinnedFonts::Scope pinned(fonts);
  const struct {
    std::u16string family, style;
    std::string file;
    unsigned index;
  } cases[] = {
      {u"Pinned Sans", u"", "PinnedSans-Regular.ttf", 0},
      {u"Pinned Sans", u"Regular", "PinnedSans-Regular.ttf", 0},
      {u"pinned sans", u"BOLD", "PinnedSans-Bold.ttf", 0},
      {u"Pinned Sans", u"Condensed", "PinnedSans-Condensed.ttf", 0},
      {u"Pinned Sans", u"Black", "PinnedSans-Black.ttf", 0},
      {u"Pinned Sans Condensed", u"", "PinnedSans-Condensed.ttf", 0},
      {u"Pinned Sans Black", u"Regular", "PinnedSans-Black.ttf", 0},
      // A family whose regular face is called otherwise.
      {u"DejaVu Sans", u"Regular", "DejaVuSans.ttf", 0},
      {u"DejaVu Sans", u"Bold", "DejaVuSans-Bold.ttf", 0},
      // A variable font: its default instance, and its named ones by their number above the face's.
      {u"Inter", u"", "Inter-roman.var.ttf", 0},
      {u"Inter", u"Bold", "Inter-roman.var.ttf", 7u << 16},
      {u"Inter", u"Thin", "Inter-roman.var.ttf", 1u << 16},
      {u"Thin Default", u"", "ThinDefault.ttf", 2u << 16},
      {u"Thin Default", u"Bold", "ThinDefault.ttf", 3u << 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kq::Utf8FromWide(c.family) + " / " + kq::Utf8FromWide(c.style));
    const auto found = kq::FindInstalledFont(c.family, c.style);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->file.filename(), c.file);
    EXPECT_EQ(found->faceIndex, c.index);
  }

  for (const auto& [family, style] : {std::pair<std::u16string, std::u16string>{u"Pinned Sans", u"Heavy"},
                                      {u"Pinned Sans Black", u"Bold"},
                                      {u"No Such Family", u""},
                                      {u"No Such Family", u"Regular"}})
    EXPECT_FALSE(kq::FindInstalledFont(family, style)) << kq::Utf8FromWide(family) << " / " << kq::Utf8FromWide(style);
  // The styles under the family's own name.
  const auto styles = kq::InstalledStyles(u"Pinned Sans");
  EXPECT_EQ(styles, (std::vector<kq::WString>{u"Black", u"Bold", u"Condensed", u"Regular"}));
  EXPECT_EQ(kq::InstalledStyles(u"Pinned Sans Condensed"), std::vector<kq::WString>{u"Regular"});
  EXPECT_TRUE(kq::InstalledStyles(u"No Such Family").empty());
}

}  // namespace
