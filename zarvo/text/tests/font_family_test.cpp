/*
 * Checks that typographic_family reduces a face's name to its family by trimming blanks and a
 * leading dot and cutting trailing style words, while a name that is only a style word stays
 * whole.
 */
#include "zarvo/text/font_family.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

TEST(TypographicFamily, StyleWordsAreCutAfterASeparatorOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"Arial Bold", "Arial"},
      {"Foo Semi Bold", "Foo"},
      {"Foo ExtraBold", "Foo"},
      {"Foo Bold Italic", "Foo"},
      {"FooBold", "FooBold"},
      {"FooBoldItalic", "FooBoldItalic"},
      {"Foo Extra", "Foo Extra"},
      {"Bold", "Bold"},
      {"  .SF Display Condensed  ", "SF Display"},
      {"Noto Sans Display Condensed", "Noto Sans Display"},
      {"\u00a0Linux Libertine O", "Linux Libertine O"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(typographic_family(name), expected) << name;
}

}  // namespace
}  // namespace zarvo
