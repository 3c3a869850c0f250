/*
 * Checks the standard-face lookup. Each style of the three families is a standard face in any
 * ASCII case. It maps to a base name of its own that starts with its family's base and says bold
 * and italic (or oblique) just when the face does. Near misses, base names, the empty string and
 * null are not standard and give an empty base name.
 */
#include "fonts/standard_faces.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

// The three families with their base family, each in its four styles.
struct Family {
  std::string face;
  std::string base;
};
// Three families in four styles make twelve faces, which the count of distinct bases below relies
// on.
const Family kFamilies[] = {{"Arial", "Helvetica"}, {"Times New Roman", "Times"}, {"Courier New", "Courier"}};
const char* const kStyles[] = {"", " Bold", " Italic", " Bold Italic"};

std::string Folded(std::string text, int (*fold)(int)) {
  for (char& c : text) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
  return text;
}

TEST(StandardFaces, EveryStyleOfTheFamiliesResolvesToItsOwnBaseFont) {
  std::set<std::string> bases;
  for (const Family& family : kFamilies) {
    for (const std::string style : kStyles) {
      const std::string face = family.face + style;
      ASSERT_TRUE(IsStandardFace(face.c_str())) << face;
      const std::string base = StandardFaceBaseName(face.c_str());
      // rfind from position 0 matches only at the start, so this checks that the base name begins
      // with the family's base.
      EXPECT_EQ(base.rfind(family.base, 0), 0u) << face << " gives " << base;
      const bool bold = style.find("Bold") != std::string::npos;
      const bool italic = style.find("Italic") != std::string::npos;
      EXPECT_EQ(base.find("Bold") != std::string::npos, bold) << face << " gives " << base;
      EXPECT_EQ(base.find("Italic") != std::string::npos || base.find("Oblique") != std::string::npos, italic)
          << face << " gives " << base;
      bases.insert(base);
      // ASCII case does not matter.
      for (auto fold : {::toupper, ::tolower}) {
        const std::string other = Folded(face, fold);
        EXPECT_TRUE(IsStandardFace(other.c_str())) << other;
        EXPECT_EQ(StandardFaceBaseName(other.c_str()), base) << other;
      }
    }
  }
  EXPECT_EQ(bases.size(), 12u) << "each face has a base font of its own";
  EXPECT_STREQ(StandardFaceBaseName("Times New Roman"), "Times-Roman") << "the regular serif face is named";
}

TEST(StandardFaces, OtherNamesAreNotStandard) {
  const char* const others[] = {
      "Arial Black",  // a longer name is another face
      "Aria",         // and so is a shorter one
      "Arial Bold ", "ArialBold", "Arial Italic Bold",
      "Helvetica",  // base names are not faces
      "Times-Roman", "",
  };
  for (const char* other : others) {
    EXPECT_FALSE(IsStandardFace(other)) << other;
    EXPECT_STREQ(StandardFaceBaseName(other), "") << other;
  }
  EXPECT_FALSE(IsStandardFace(nullptr));
  EXPECT_STREQ(StandardFaceBaseName(nullptr), "");
}

}  // namespace
