/*
 * Checks how a font book picks a face by family and variant, through an alias, or by fallback on
 * the characters a face covers. The faces are made by hand, without font files. Results are
 * indices in push order, so reordering the pushes changes the expected numbers. The coverage
 * encoding that fallback relies on is tested separately at the end.
 */
#include "zarvo/text/font_book.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

// Coverage stays empty, which is enough for select; the fallback test needs covered characters and
// builds its own faces.
FontInfo face(std::string family, FontStyle style, std::uint16_t weight, std::uint16_t stretch) {
  return FontInfo{std::move(family), FontVariant{style, weight, stretch}, 0, {}};
}

TEST(FontBook, SelectionRanking) {
  struct Case {
    const char* what;
    std::vector<FontInfo> faces;
    FontVariant want;
    std::optional<std::size_t> expected;
  };
  // Stretch is in thousandths, 1000 being normal. In the third case a stretch off by 0 and a
  // weight off by 500 beat a stretch off by 125 with the exact weight. In the last both stretches
  // are off by 100, yet 900 wins although it was pushed second.
  const Case cases[] = {
      {"italic prefers oblique to normal",
       {face("F", FontStyle::Normal, 400, 1000), face("F", FontStyle::Oblique, 400, 1000)},
       {FontStyle::Italic, 400, 1000}, 1},
      {"equal distances keep the first",
       {face("F", FontStyle::Italic, 400, 1000), face("F", FontStyle::Oblique, 400, 1000)},
       {FontStyle::Normal, 400, 1000}, 0},
      {"stretch outranks weight",
       {face("F", FontStyle::Normal, 400, 1125), face("F", FontStyle::Normal, 900, 1000)},
       {FontStyle::Normal, 400, 1000}, 1},
      {"narrower by the same amount wins by rounding",
       {face("F", FontStyle::Normal, 400, 1100), face("F", FontStyle::Normal, 400, 900)},
       {FontStyle::Normal, 400, 1000}, 1},
  };
  for (const Case& c : cases) {
    FontBook book;
    for (const FontInfo& f : c.faces) book.push(f);
    EXPECT_EQ(book.select("f", c.want), c.expected) << c.what;
  }
}

TEST(FontBook, FamilyKeysAreLowerCasedAndQueriesAreNot) {
  FontBook book;
  book.push(face("Inter", FontStyle::Normal, 400, 1000));
  book.push(face("INTER", FontStyle::Normal, 700, 1000));
  EXPECT_EQ(book.select("inter", {FontStyle::Normal, 700, 1000}), 1u);
  // Callers have to lower-case the name themselves: this finds nothing, even though a face was
  // pushed under exactly this spelling.
  EXPECT_EQ(book.select("Inter", {}), std::nullopt);
  EXPECT_EQ(book.select("arial", {}), std::nullopt);
  EXPECT_EQ(book.info(2), nullptr);
}

TEST(FontBook, AliasSharesTheFamilysFaces) {
  FontBook book;
  book.push(face("Linux Libertine O", FontStyle::Normal, 400, 1000));
  book.push(face("Linux Libertine O", FontStyle::Italic, 400, 1000));
  book.push(face("Other", FontStyle::Normal, 400, 1000));
  book.alias("linux libertine", "linux libertine o");
  book.alias("other", "linux libertine o");  // a taken name stays as it was
  EXPECT_EQ(book.select("linux libertine", {FontStyle::Italic, 400, 1000}), 1u);
  // Face 2 is upright, yet it is the answer to an italic request: the refused alias did not bring
  // in the italic face 1.
  EXPECT_EQ(book.select("other", {FontStyle::Italic, 400, 1000}), 2u);
  // An alias for an unknown family is no error; the new name simply finds nothing.
  book.alias("x", "missing");
  EXPECT_EQ(book.select("x", {}), std::nullopt);
}

TEST(FontBook, FallbackRanking) {
  auto covering = [](std::string family, std::uint32_t flags, FontVariant v) {
    return FontInfo{std::move(family), v, flags, coverage_from_codepoints({'x', 0x4E00})};
  };
  const FontVariant regular{};
  FontBook book;
  book.push(FontInfo{"Spaces", regular, 0, coverage_from_codepoints({' ', '\t'})});
  book.push(covering("Noto Sans CJK", 0, regular));
  book.push(covering("Noto Serif", 0, regular));
  book.push(covering("Noto Sans", 0, regular));
  book.push(covering("Mono", kFontMonospace, {FontStyle::Italic, 900, 1000}));
  const FontInfo noto{"Noto Sans", regular, 0, {}};
  const FontInfo mono{"Other", regular, kFontMonospace, {}};
  // Faces 1 to 4 all cover x. Face 3 wins over the earlier ones because its name matches whole,
  // while 1 has an extra word and 2 differs in the last.
  EXPECT_EQ(book.select_fallback(&noto, regular, "x"), 3u);
  // Sharing the monospace flag outweighs the variant: face 4 wins though it is italic at weight
  // 900.
  EXPECT_EQ(book.select_fallback(&mono, regular, "x"), 4u);
  EXPECT_EQ(book.select_fallback(nullptr, regular, " x"), 1u);   // only x decides; ties keep the first
  EXPECT_EQ(book.select_fallback(nullptr, regular, " \t"), std::nullopt);
  EXPECT_EQ(book.select_fallback(nullptr, regular, ""), std::nullopt);
  EXPECT_EQ(book.select_fallback(nullptr, regular, "y"), std::nullopt);
}

TEST(Coverage, RunsAndMembership) {
  // The numbers alternate between gap and run, gap first: 65 absent, 3 present (65 to 67), 2
  // absent (68 and 69), 1 present (70). The input is unsorted and repeats 66, neither of which may
  // show in the result.
  EXPECT_EQ(coverage_from_codepoints({70, 65, 66, 67, 66}), (Coverage{65, 3, 2, 1}));
  // Starting at code point 0 still needs a leading gap, of length 0, or the run would be read as a
  // gap.
  EXPECT_EQ(coverage_from_codepoints({0}), (Coverage{0, 1}));
  EXPECT_TRUE(coverage_from_codepoints({}).empty());
  const Coverage c = coverage_from_codepoints({65, 66, 67, 70, 0x10FFFF});
  for (std::uint32_t cp : {65u, 67u, 70u, 0x10FFFFu}) EXPECT_TRUE(coverage_contains(c, cp)) << cp;
  // These lie before the first run and right at the edges of the runs, where an off-by-one would
  // show.
  for (std::uint32_t cp : {0u, 64u, 68u, 71u}) EXPECT_FALSE(coverage_contains(c, cp)) << cp;
  EXPECT_FALSE(coverage_contains({}, 0));
  // Several characters at once, as one membership test each would answer.
  using Chars = std::vector<std::uint32_t>;
  EXPECT_TRUE(coverage_contains_all(c, Chars{65, 66, 70, 0x10FFFF}));
  EXPECT_TRUE(coverage_contains_all(c, Chars{}));
  for (const Chars& chars : {Chars{64, 65}, Chars{65, 68}, Chars{70, 71}, Chars{0x110000}})
    EXPECT_FALSE(coverage_contains_all(c, chars)) << chars.back();
}

}  // namespace
}  // namespace zarvo
