/*
 * Exercises headings from the local name and level arithmetic through synthesis to show styles and
 * bookmarks. `heading_with` builds the input, setting only the fields it is given, and
 * `synthesize` runs the step through the installed capability. Styles are left empty except where
 * a test applies a heading's own show styles, so unset fields fall back to their defaults.
 */
#include "zarvo/model/heading.h"
#include "zarvo/visualize/elements/block_elems.h"

#include <gtest/gtest.h>

#include <limits>

#include "zarvo/layout/elements/flow.h"
#include "zarvo/visualize/elements/block_elems.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/show.h"
#include "zarvo/model/refable.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/visualize/elements/block_elems.h"

namespace zarvo {
namespace {

Lang lang(std::string_view code) { return *Lang::parse(code); }

TEST(HeadingLocalName, ByLanguageAndRegion) {
  struct Case {
    std::string_view lang;
    std::string_view region;
    std::string_view want;
  };
  // Region matters for Portuguese and Chinese. Canada has no word of its own and gets the French
  // one, and the three-letter "deu" gets the English fallback.
  const Case cases[] = {
      {"en", "", "Section"},     {"de", "", "Abschnitt"},  {"pt", "PT", "Secção"}, {"pt", "", "Seção"},
      {"pt", "BR", "Seção"},     {"zh", "TW", "小節"},     {"zh", "", "小节"},     {"gr", "", "Κεφάλαιο"},
      {"el", "", "Κεφάλαιο"},    {"ua", "", "Розділ"},     {"uk", "", "Розділ"},   {"deu", "", "Section"},
      {"fr", "CA", "Chapitre"},
  };
  for (const Case& c : cases) {
    const std::optional<Region> region = c.region.empty() ? std::nullopt : Region::parse(c.region);
    EXPECT_EQ(heading_local_name(lang(c.lang), region), c.want) << c.lang << " " << c.region;
  }
}

// A null argument leaves its field unset, which differs from setting it to the default value.
HeadingElem heading_with(std::optional<std::int64_t> level, std::optional<std::int64_t> depth,
                         std::optional<std::int64_t> offset) {
  HeadingElem h;
  if (level) h.level.set(AutoOr<PositiveInt>::custom(PositiveInt{*level}));
  if (depth) h.depth.set(PositiveInt{*depth});
  if (offset) h.offset.set(NonNegInt{*offset});
  h.body = pack_text(Str("Title"));
  return h;
}

// Without an explicit level the result is offset plus depth, such as 2 + 2 = 4, and 1 when nothing
// is set. The explicit 2 wins over 5 + 1 = 6.
TEST(HeadingLevel, ExplicitLevelWinsOverOffsetAndDepth) {
  const StyleChain none{};
  EXPECT_EQ(resolve_heading_level(heading_with(std::nullopt, std::nullopt, std::nullopt), none), 1u);
  EXPECT_EQ(resolve_heading_level(heading_with(std::nullopt, 1, 1), none), 2u);
  EXPECT_EQ(resolve_heading_level(heading_with(std::nullopt, 2, 2), none), 4u);
  EXPECT_EQ(resolve_heading_level(heading_with(2, 1, 5), none), 2u);
  // The sum of two of the largest integers does not wrap.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Twice the largest signed value is 2^64 - 2, which still fits the unsigned result.
  EXPECT_EQ(resolve_heading_level(heading_with(std::nullopt, kMax, kMax), none),
            2 * static_cast<std::uint64_t>(kMax));
}

// Installs the heading's capabilities first, because the lookup below depends on them. Synthesis
// gets a null engine, so these tests cover only what works without one.
SourceResult<void> synthesize(Content& c) {
  install_heading_element();
  const auto* cap = content_capability<SynthesizeCapability>(c);
  EXPECT_NE(cap, nullptr);
  return cap->synthesize(nullptr, c, StyleChain{});
}

TEST(HeadingSynthesis, StoresLevelAndLocalSupplement) {
  // Depth 2 and offset 1 give level 3, which synthesis must write back as a custom level.
  Content c = pack(heading_with(std::nullopt, 2, 1));
  ASSERT_TRUE(synthesize(c));
  const HeadingElem& h = *content_to<HeadingElem>(c);
  ASSERT_TRUE(h.level.get() && h.level.get()->is_custom());
  EXPECT_EQ(h.level.get()->get().v, 3);
  const auto* ref = content_capability<ReferenceCapability>(c);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(content_plain_text(ref->supplement(c)).view(), "Section");
  // No numbering is set, and this empty result is what makes `show_ref` refuse a reference to such
  // a heading.
  EXPECT_FALSE(ref->numbering(c, StyleChain{}).has_value());
}

// A level beyond the bound would need a counter level for every step down; it is refused at
// the heading rather than allowed to grow the counter without end.
TEST(HeadingSynthesis, RefusesLevelsBeyondTheBound) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The bound applies to a computed level as well as to an explicit one. The last heading exceeds
  // it by exactly one: 1 + 256 = 257.
  for (HeadingElem h : {heading_with(std::nullopt, kMax, kMax), heading_with(kMax, std::nullopt, std::nullopt),
                        heading_with(std::nullopt, 1, static_cast<std::int64_t>(kMaxHeadingLevel))}) {
    Content c = pack(std::move(h));
    auto result = synthesize(c);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().front().message.view(), "heading level must be at most 256");
  }
  // The bound itself is allowed.
  Content at_bound = pack(heading_with(static_cast<std::int64_t>(kMaxHeadingLevel), std::nullopt, std::nullopt));
  EXPECT_TRUE(synthesize(at_bound));
}

TEST(HeadingShowStyles, ScaleAndSpacingByLevel) {
  install_heading_element();
  struct Case {
    std::int64_t level;
    double size, above, below;
  };
  // Spacing is measured in the heading's own, scaled em, hence the division. At level 2, 1.2 em of
  // text scaled by 1.2 is 1.44 of the surrounding em, the same as at level 3. Levels past 3 keep
  // the values of level 3.
  const Case cases[] = {{1, 1.4, 1.8 / 1.4, 0.75 / 1.4}, {2, 1.2, 1.2, 0.625}, {3, 1.0, 1.44, 0.75}, {7, 1.0, 1.44, 0.75}};
  for (const Case& c : cases) {
    Content heading = pack(heading_with(c.level, std::nullopt, std::nullopt));
    const Styles styles = content_capability<ShowStylesCapability>(heading)->show_set(heading, StyleChain{});
    // Pins the number of properties set, so a style added to or dropped from the show rule fails
    // here.
    ASSERT_EQ(styles.size(), 5u);
    const StyleChain chain = StyleChain{}.chain(styles);
    EXPECT_EQ(text::weight.get(chain).value, 700);
    EXPECT_TRUE(block::sticky.get(chain));
    const BlockSpacing above = block::above.get(chain), below = block::below.get(chain);
    EXPECT_EQ(above.weakness, 3);
    EXPECT_NEAR(std::get<Rel>(above.amount).abs.em.v.get(), c.above, 1e-9) << c.level;
    EXPECT_NEAR(std::get<Rel>(below.amount).abs.em.v.get(), c.below, 1e-9) << c.level;
    // The size is relative to the enclosing one (11pt by default).
    const Length size = text::size.get(chain).length;
    // Adds the absolute and the em part against the 11pt default; level 1 must come to 11 × 1.4 =
    // 15.4pt.
    EXPECT_NEAR(size.abs.pt.get() + 11 * size.em.v.get(), 11 * c.size, 1e-9) << c.level;
  }
}

TEST(HeadingBookmark, DecisionAndPlainTextTitle) {
  const StyleChain none{};
  HeadingElem h = heading_with(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(heading_is_bookmark(h, none));
  // With `bookmarked` unset the decision follows `outlined`. An explicit value then overrides it
  // in both directions, as the next cases show.
  h.outlined.set(false);
  EXPECT_FALSE(heading_is_bookmark(h, none));
  h.bookmarked.set(AutoOr<bool>::custom(true));
  EXPECT_TRUE(heading_is_bookmark(h, none));
  HeadingElem only_unbookmarked = heading_with(std::nullopt, std::nullopt, std::nullopt);
  only_unbookmarked.bookmarked.set(AutoOr<bool>::custom(false));
  EXPECT_FALSE(heading_is_bookmark(only_unbookmarked, none));

  StrongElem strong;
  strong.body = pack_text(Str("Bold"));
  // The title must be flattened across the sequence and the strong element, keeping the text and
  // dropping the markup.
  h.body = content_sequence(CowVec<Content>{pack(std::move(strong)), pack_text(Str(" title"))});
  EXPECT_EQ(heading_bookmark_title(h).view(), "Bold title");
}

}  // namespace
}  // namespace zarvo
