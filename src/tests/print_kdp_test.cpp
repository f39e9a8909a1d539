/*
 * Checks how two JSON tables, trim sizes and page-count profiles, are parsed and how the print
 * rules answer from them. The loader tests edit JSON text and compare the exact error wording, so
 * rewording a message breaks them. The rule tests call the free functions either with no table
 * argument or with a view of a Tables object in which one table has been replaced by custom text.
 * Results are expected-like values: they are tested for success, then read as a value or through
 * error().
 */
#include <gtest/gtest.h>

#include <string>

#include "print/kdp_rules.h"
#include "print/kdp_tables.h"

namespace folivra {
namespace {

// Tables for a rule under test: the embedded ones unless a text is given.
struct Tables {
  // Each table holds either parsed data or its load error, so a Tables object can carry one broken
  // table beside a working one.
  TrimTable trims;
  ConstraintsTable constraints;
  // The returned accessors capture this, so the Tables object must outlive the view and stay where
  // it is. The tests keep it in a named local for that reason. The explicit reference return types
  // matter too: without them the lambdas would return copies of the tables.
  KdpTables view() const {
    return {[this]() -> const TrimTable& { return trims; },
            [this]() -> const ConstraintsTable& { return constraints; }};
  }
};

// A nullopt argument selects the embedded table, while any text, even one that fails to parse,
// replaces it. For example, "{}" for the trims gives a trim table holding an error next to intact
// embedded constraints.
Tables embedded_with(std::optional<std::string_view> trims_text, std::optional<std::string_view> profiles_text) {
  const KdpTables& embedded = embedded_kdp_tables();
  return {trims_text ? load_trim_sizes(*trims_text) : embedded.trims(),
          profiles_text ? load_kdp_constraints(*profiles_text) : embedded.constraints()};
}

// This is a template and not valid JSON until profiles_with fills in the ENTRY marks for B, C and
// D. Profile A is written out so that it can lack a key the others have. Spacing is significant,
// because the tests cut pieces out by searching for exact text such as the comma, space and quoted
// letter before an entry.
constexpr std::string_view kProfiles = R"({"marginStepFunction": [{"minPages": 1, "maxPages": 10, "insideMarginIn": 0.5}],
  "outsideMarginMinIn": {"noBleed": 0.25, "withBleed": 0.375},
  "profiles": {"A": {"bwWhite": {"min": 24, "max": 828}, "bwCream": {"min": 24, "max": 776},
                     "premiumColor": {"min": 24, "max": 828}}, "B": ENTRY, "C": ENTRY, "D": ENTRY}})";

// Fills the template, then removes the first occurrence of drop. A non-empty drop must occur in
// the filled text, because find would otherwise return npos and replace would throw
// std::out_of_range.
std::string profiles_with(std::string_view entry, std::string_view drop = "") {
  std::string text(kProfiles);
  // Each search restarts at the beginning and ends when no mark is left, so entry must not itself
  // contain ENTRY or the loop would not finish. The 5 is the length of that mark.
  for (std::size_t at; (at = text.find("ENTRY")) != std::string::npos;) text.replace(at, 5, entry);
  if (!drop.empty()) text.replace(text.find(drop), drop.size(), "");
  return text;
}

TEST(PrintKdpTables, EmbeddedTablesLoadAsListed) {
  const KdpTables& tables = embedded_kdp_tables();
  const TrimTable& trims = tables.trims();
  // ASSERT stops the test here on failure, which keeps the dereferences below from touching a
  // failed result. The streamed error() is evaluated only when the assertion fails.
  ASSERT_TRUE(trims) << trims.error();
  ASSERT_EQ(trims->size(), 16u);
  EXPECT_EQ(list_trim_ids().front(), "5x8");
  EXPECT_EQ(list_trim_ids().back(), "8.27x11.69");
  const TrimEntry& a4 = trims->back();
  EXPECT_EQ(a4.width_in, 8.27);
  EXPECT_EQ(a4.height_in, 11.69);
  EXPECT_EQ(a4.page_count_profile, "D");
  int profile_d = 0;
  // Adds one for each row whose comparison is true. Together with the check on the last row, a
  // count of 1 proves that A4 is the sole trim using profile D.
  for (const TrimEntry& trim : *trims) profile_d += trim.page_count_profile == "D";
  EXPECT_EQ(profile_d, 1);
  EXPECT_EQ((*trims)[11].id, "8.25x6");
  EXPECT_EQ((*trims)[11].page_count_profile, "B");

  const ConstraintsTable& constraints = tables.constraints();
  ASSERT_TRUE(constraints) << constraints.error();
  ASSERT_EQ(constraints->margin_step_function.size(), 5u);
  EXPECT_EQ(constraints->margin_step_function[4].max_pages, 828u);
  EXPECT_EQ(constraints->margin_step_function[4].inside_margin_in, 0.875);
  EXPECT_EQ(constraints->outside_margin_min_in.no_bleed, 0.25);
  EXPECT_EQ(constraints->outside_margin_min_in.with_bleed, 0.375);
  ASSERT_EQ(constraints->profiles.size(), 4u);
  const KdpProfile& c = constraints->profiles.at("C");
  EXPECT_EQ(c.bw_cream.max, 550u);
  // The Std color band is optional per profile: C has one starting at 72 pages, D has none. The
  // refusals of Std color for D tested further down match this gap.
  ASSERT_TRUE(c.std_color);
  EXPECT_EQ(c.std_color->min, 72u);
  EXPECT_FALSE(constraints->profiles.at("D").std_color);
  EXPECT_EQ(constraints->profiles.at("D").premium_color.max, 590u);
}

TEST(PrintKdpTables, BrokenTablesBecomeConfigurationErrors) {
  auto no_profile = load_trim_sizes(R"([{"id": "6x9", "widthIn": 6, "heightIn": 9, "label": "x"}])");
  ASSERT_FALSE(no_profile);
  // The check stops after the line number, so the column is not pinned; the closing parenthesis is
  // checked separately.
  EXPECT_TRUE(no_profile.error().starts_with(
      "Folivra configuration error: data/trim-sizes.json failed to parse (missing field `pageCountProfile` at line 1"))
      << no_profile.error();
  EXPECT_TRUE(no_profile.error().ends_with(")"));

  auto wrong_type = load_trim_sizes(R"([5])");
  ASSERT_FALSE(wrong_type);
  EXPECT_TRUE(wrong_type.error().find("invalid type: integer `5`, expected struct TrimEntry") != std::string::npos);
  // A row in array form, extra keys ignored.
  auto rows = load_trim_sizes(R"([["6x9", 6, 9, "A"], {"id": "7x10", "widthIn": 7, "heightIn": 10,
    "pageCountProfile": "A", "label": "7", "legacy": true, "kdpUS": false}])");
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ((*rows)[0].id, "6x9");

  const std::string band = R"({"bwWhite": {"min": 1, "max": 2}, "bwCream": {"min": 1, "max": 2},
    "stdColor": null, "premiumColor": {"min": 1, "max": 2}})";
  ASSERT_TRUE(load_kdp_constraints(profiles_with(band)));
  // Dropping the C entry with its leading comma leaves well-formed JSON, so the failure comes from
  // the check for required profiles and not from the parser.
  EXPECT_EQ(load_kdp_constraints(profiles_with(band, R"(, "C": )" + band)).error(),
            "Folivra configuration error: data/kdp-page-count-profiles.json is missing profile 'C'");
  std::string without_b_and_c = profiles_with(band, R"(, "B": )" + band);
  // The 7 counts the characters before the band: comma, space, three for the quoted letter, colon,
  // space. With both B and C gone, the error names B, the first one missing.
  without_b_and_c.replace(without_b_and_c.find(R"(, "C": )" + band), 7 + band.size(), "");
  EXPECT_EQ(load_kdp_constraints(without_b_and_c).error(),
            "Folivra configuration error: data/kdp-page-count-profiles.json is missing profile 'B'");
  std::string empty_steps = profiles_with(band);
  // Replaces everything from the first "[{" through the first "}]" with an empty array. The step
  // list comes first in the template, so the profiles stay untouched; the + 2 includes the closing
  // pair itself.
  empty_steps.replace(empty_steps.find("[{"), empty_steps.find("}]") + 2 - empty_steps.find("[{"), "[]");
  EXPECT_EQ(load_kdp_constraints(empty_steps).error(), "Folivra configuration error: marginStepFunction is empty");
  // This entry also lacks the other bands, yet the wrong type of bwWhite is what gets reported.
  auto bad_band = load_kdp_constraints(profiles_with(R"({"bwWhite": 5})"));
  ASSERT_FALSE(bad_band);
  EXPECT_TRUE(bad_band.error().starts_with(
      "Folivra configuration error: data/kdp-page-count-profiles.json failed to parse (invalid type: integer `5`, "
      "expected struct KdpProfileBand at line "))
      << bad_band.error();
  // Profile A above has no "stdColor" key at all: no Std color band.
  auto absent = load_kdp_constraints(profiles_with(band));
  EXPECT_FALSE(absent->profiles.at("A").std_color);
}

TEST(PrintKdpRules, TrimLookup) {
  auto trim = find_trim("6x9");
  ASSERT_TRUE(trim) << trim.error();
  EXPECT_EQ(trim->width_in, 6);
  EXPECT_EQ(trim->height_in, 9);
  // Ids match exactly: neither letter case nor surrounding spaces are normalised, and the message
  // echoes the id as given, hence the double space in the next expectation.
  EXPECT_EQ(find_trim("6X9").error(), "Unknown trim size: 6X9");
  EXPECT_EQ(find_trim(" 6x9").error(), "Unknown trim size:  6x9");
  EXPECT_EQ(trim_profile_letter("8.5x11"), "C");
  EXPECT_EQ(trim_profile_letter("9x9").error(), "Unknown trim size: 9x9");
  EXPECT_TRUE(validate_trim_profiles());

  // One good row followed by two bad ones. "AB" begins with a valid letter, so it catches a check
  // that looks at the first character alone.
  const Tables broken = embedded_with(R"([{"id": "6x9", "widthIn": 6, "heightIn": 9, "pageCountProfile": "A"},
    {"id": "5x8", "widthIn": 5, "heightIn": 8, "pageCountProfile": "E"},
    {"id": "7x10", "widthIn": 7, "heightIn": 10, "pageCountProfile": "AB"}])",
                                      std::nullopt);
  const std::string e_error =
      "Folivra configuration error: trim '5x8' has unknown pageCountProfile 'E' (expected one of A, B, C, D)";
  // Validation reports the first bad row in table order, 5x8, although 7x10 is bad as well.
  EXPECT_EQ(validate_trim_profiles(broken.view()).error(), e_error);
  EXPECT_EQ(trim_profile_letter("7x10", broken.view()).error(),
            "Folivra configuration error: trim '7x10' has unknown pageCountProfile 'AB' (expected one of A, B, C, D)");
  // A bad row does not spoil lookups of other rows in the same table.
  EXPECT_TRUE(trim_profile_letter("6x9", broken.view()));

  const Tables no_trims = embedded_with("{}", std::nullopt);
  EXPECT_TRUE(find_trim("6x9", no_trims.view()).error().starts_with(
      "Folivra configuration error: data/trim-sizes.json failed to parse (invalid type: map, expected a sequence"));
  // The trim table's failure is reported by the trim lookup; the profile checks still work.
  EXPECT_TRUE(validate_trim_profiles(no_trims.view()));
  EXPECT_TRUE(inside_margin_for_page_count(100, no_trims.view()));
  // The id list has no way to report an error, so a failed table yields an empty list.
  EXPECT_TRUE(list_trim_ids(no_trims.view()).empty());

  const Tables no_profiles = embedded_with(std::nullopt, "[]");
  EXPECT_TRUE(validate_trim_profiles(no_profiles.view()).error().starts_with(
      "Folivra configuration error: data/kdp-page-count-profiles.json failed to parse ("));
  // The reverse case: a trim lookup does not depend on the constraints table.
  EXPECT_TRUE(find_trim("6x9", no_profiles.view()));
}

struct RangeCase {
  const char* letter;
  ColorMode colour;
  std::uint32_t pages;
  const char* error;  // empty: passes
};

TEST(PrintKdpRules, ColourAndPageRange) {
  EXPECT_EQ(check_a4_color("D", ColorMode::StdColor).error(),
            "KDP A4 trim does not support Std color. Choose Premium color, B&W white, or B&W cream \u2014 or switch "
            "to a non-A4 trim.");
  EXPECT_TRUE(check_a4_color("D", ColorMode::PremiumColor));
  EXPECT_TRUE(check_a4_color("A", ColorMode::StdColor));
  // The same combination is refused by both functions, but with different wording, so the two
  // messages must be kept apart.
  EXPECT_EQ(profile_band_for("D", ColorMode::StdColor).error(),
            "KDP Paperback Profile D (A4) does not support Std color. Choose Premium color, B&W white, or B&W cream "
            "\u2014 or switch to a non-A4 trim.");
  EXPECT_EQ(profile_band_for("E", ColorMode::BwWhite).error(), "Folivra configuration error: unknown KDP profile 'E'");

  // Limits are inclusive: for profile A in cream, 776 passes and 777 fails. Too many pages gives a
  // message with the whole range, too few names just the minimum, and a missing band gives the Std
  // color refusal whatever the page count.
  const RangeCase cases[] = {
      {"D", ColorMode::PremiumColor, 600,
       "KDP Profile D in Premium color supports 24\u2013590 pages; this book has 600 pages. Reduce content, change "
       "color choice, or pick a higher-cap trim."},
      {"A", ColorMode::BwCream, 776, ""},
      {"A", ColorMode::BwCream, 777,
       "KDP Profile A in B&W cream supports 24\u2013776 pages; this book has 777 pages. Reduce content, change color "
       "choice, or pick a higher-cap trim."},
      {"A", ColorMode::StdColor, 71, "KDP Profile A in Std color requires at least 72 pages; this book has 71 pages."},
      {"A", ColorMode::StdColor, 72, ""},
      {"A", ColorMode::BwWhite, 1, "KDP Profile A in B&W white requires at least 24 pages; this book has 1 pages."},
      {"C", ColorMode::BwWhite, 590, ""},
      {"D", ColorMode::StdColor, 100,
       "KDP Paperback Profile D (A4) does not support Std color. Choose Premium color, B&W white, or B&W cream "
       "\u2014 or switch to a non-A4 trim."},
  };
  for (const RangeCase& c : cases) {
    const Rule result = check_page_count_range(c.letter, c.colour, c.pages);
    if (*c.error == '\0') {
      EXPECT_TRUE(result) << c.letter << " " << c.pages << ": " << result.error();
    } else {
      // error() may be read only from a failed result, so an unexpected pass ends the test here
      // and the remaining cases are not run.
      ASSERT_FALSE(result) << c.letter << " " << c.pages;
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

TEST(PrintKdpRules, InsideMarginBands) {
  // Both edges of each band are listed, since an off-by-one shows up there: 150 pages still gives
  // 0.375, while 151 gives 0.5.
  const std::pair<std::uint32_t, double> bands[] = {{24, 0.375}, {150, 0.375}, {151, 0.5},  {300, 0.5},
                                                    {301, 0.625}, {500, 0.625}, {501, 0.75}, {700, 0.75},
                                                    {701, 0.875}, {828, 0.875}};
  for (auto [pages, margin] : bands) EXPECT_EQ(inside_margin_for_page_count(pages), margin) << pages;
  for (std::uint32_t pages : {23u, 829u, 0u})
    EXPECT_EQ(inside_margin_for_page_count(pages).error(),
              "KDP Paperback: page count " + std::to_string(pages) +
                  " is outside the supported range (24\u2013828). Adjust the manuscript or trim/color choice.");
  EXPECT_EQ(clamp_for_margin_lookup(1), 24u);
  EXPECT_EQ(clamp_for_margin_lookup(900), 828u);
  EXPECT_EQ(clamp_for_margin_lookup(300), 300u);
  // Unclamped, 900 pages would be an error like 829 above; clamped to 828 it falls in the last
  // band and gives 0.875.
  EXPECT_EQ(inside_margin_for_page_count(clamp_for_margin_lookup(900)), 0.875);
}

TEST(PrintKdpRules, CompiledPageCap) {
  // The cap itself is allowed, so 828 passes and 829 fails. This message prints the mode as
  // BwWhite, unlike the "B&W white" of the page range check.
  EXPECT_EQ(check_compiled_page_cap(829, "A", ColorMode::BwWhite, "6x9").error(),
            "Compiled PDF has 829 pages, exceeding KDP cap of 828 for 6x9 (Profile A, BwWhite). Reduce content or "
            "change trim/color.");
  EXPECT_TRUE(check_compiled_page_cap(828, "A", ColorMode::BwWhite, "6x9"));
  EXPECT_TRUE(check_compiled_page_cap(std::nullopt, "A", ColorMode::BwWhite, "6x9"));  // unreadable PDF
  EXPECT_TRUE(check_compiled_page_cap(5, "A", ColorMode::BwWhite, "6x9"));             // no minimum here
  EXPECT_TRUE(check_compiled_page_cap(9999, "D", ColorMode::StdColor, "8.27x11.69"));  // no band: skipped
  EXPECT_EQ(check_compiled_page_cap(600, "D", ColorMode::PremiumColor, "8.27x11.69").error(),
            "Compiled PDF has 600 pages, exceeding KDP cap of 590 for 8.27x11.69 (Profile D, PremiumColor). Reduce "
            "content or change trim/color.");
}

}  // namespace
}  // namespace folivra
