// What shaping keeps and how long it takes on text built to make it slow: the tables of words
// a thread keeps let their fonts go, and a long paragraph of text that no font covers is shaped
// in time proportional to it.

#include <gtest/gtest.h>

#include <string>

#include "shaping_fixture.h"
#include "zarvo/utils/work_account.h"

namespace zarvo {
namespace {

using test::read_file;
using test::shape_with;

// Each set of fonts read anew (one for each of many documents) gives fonts of their own: what
// shaping keeps of the first of them (their words, what their tables allow) does not keep
// their files in memory.
TEST(ShapingBounds, WordTablesLetTheirFontsGo) {
  if (!memory_counting_active()) GTEST_SKIP() << "this build does not count allocations";
  const std::string file = read_file("/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf");
  ASSERT_GT(file.size(), std::size_t{100000});
  WorkAccount account(std::uint64_t{1} << 40);
  {
    const WorkAccountScope counted(&account);
    for (int i = 0; i < 40; ++i) {
      FontSet set;
      set.add_data(Bytes::copy_of(file), "font.otf");
      const FontSetSource source(set);
      const ShapedRun run = shape_with(source, "Office affluent fjord WAVE", "linux libertine");
      ASSERT_FALSE(run.glyphs().empty());
    }
  }
  EXPECT_LT(account.held(), static_cast<std::int64_t>(16 * file.size()));
}

// Every third character of a paragraph of a mebibyte is one no font has: each of them is
// shaped again on its own, and the glyphs gathered so far are not copied for each.
TEST(ShapingBounds, ManyUncoveredPiecesShapeInLinearTime) {
  FontSet set;
  set.add_dir("/usr/share/fonts/opentype/linux-libertine");
  const FontSetSource source(set);
  std::string text;
  for (int i = 0; i < 349525; ++i) text += "ab\x11";
  const ShapedRun run = shape_with(source, text, "linux libertine");
  EXPECT_EQ(run.glyphs().size(), text.size());
}

}  // namespace
}  // namespace zarvo
