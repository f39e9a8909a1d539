/*
 * Answers questions about a paperback's trim, interior colour and page count from the two tables,
 * and words the message for each refusal. The usual path runs from a trim id to its profile
 * letter, then from letter and colour to a page band, then to a comparison with the page count. A
 * table is fetched through KdpTables at the point of use, and its load error is normally passed on
 * unchanged; check_compiled_page_cap instead treats a band it cannot get as a pass. Nothing is
 * kept between calls, and results are copies that do not point into the tables.
 */
#include "print/kdp_rules.h"

#include <algorithm>

namespace folivra {

namespace {

// The message in inside_margin_for_page_count spells out these two bounds as text, so a change
// here needs the same change there.
constexpr std::uint32_t kFewestPages = 24;
constexpr std::uint32_t kMostPages = 828;

std::string unknown_trim(std::string_view id) { return "Unknown trim size: " + std::string(id); }

// Scans in table order, so the first of two rows with the same id wins. The pointer refers into
// `trims` and is good only while that vector stays unchanged; nullptr means no such id.
const TrimEntry* row_of(const std::vector<TrimEntry>& trims, std::string_view id) {
  for (const TrimEntry& trim : trims)
    if (trim.id == id) return &trim;
  return nullptr;
}

// The size is tested first so that letter[0] is never read from an empty view; "", "a" and "AB"
// all fail.
bool valid_letter(std::string_view letter) {
  return letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'D';
}

std::string decimal(std::uint32_t n) { return std::to_string(n); }

}  // namespace

std::expected<TrimEntry, std::string> find_trim(std::string_view id, const KdpTables& tables) {
  const TrimTable& trims = tables.trims();
  if (!trims) return std::unexpected(trims.error());
  const TrimEntry* row = row_of(*trims, id);
  if (!row) return std::unexpected(unknown_trim(id));
  return *row;
}

std::expected<std::string, std::string> trim_profile_letter(std::string_view id, const KdpTables& tables) {
  const TrimTable& trims = tables.trims();
  if (!trims) return std::unexpected(trims.error());
  const TrimEntry* row = row_of(*trims, id);
  if (!row) return std::unexpected(unknown_trim(id));
  // The table loader accepts any text as a profile, so the letter is checked here, when a trim is
  // used.
  if (!valid_letter(row->page_count_profile))
    return std::unexpected("Folivra configuration error: trim '" + std::string(id) + "' has unknown pageCountProfile '" +
                           row->page_count_profile + "' (expected one of A, B, C, D)");
  return row->page_count_profile;
}

Rule validate_trim_profiles(const KdpTables& tables) {
  const ConstraintsTable& constraints = tables.constraints();
  if (!constraints) return std::unexpected(constraints.error());
  // Stops at the first bad trim in table order, so one message comes back even when several rows
  // are wrong.
  for (const std::string& id : list_trim_ids(tables))
    if (auto letter = trim_profile_letter(id, tables); !letter) return std::unexpected(letter.error());
  return {};
}

std::expected<KdpProfileBand, std::string> profile_band_for(std::string_view letter, ColorMode colour,
                                                            const KdpTables& tables) {
  const ConstraintsTable& constraints = tables.constraints();
  if (!constraints) return std::unexpected(constraints.error());
  const auto found = constraints->profiles.find(std::string(letter));
  if (found == constraints->profiles.end())
    return std::unexpected("Folivra configuration error: unknown KDP profile '" + std::string(letter) + "'");
  const KdpProfile& profile = found->second;
  switch (colour) {
    case ColorMode::BwWhite: return profile.bw_white;
    case ColorMode::BwCream: return profile.bw_cream;
    case ColorMode::PremiumColor: return profile.premium_color;
    case ColorMode::StdColor:
      // Std colour is the one optional band: a null or absent entry in the table ends in this
      // refusal, while the other three are required when the table is read.
      if (profile.std_color) return *profile.std_color;
      return std::unexpected(std::string(
          "KDP Paperback Profile D (A4) does not support Std color. Choose Premium color, B&W white, or B&W cream "
          "\u2014 or switch to a non-A4 trim."));
  }
  // Reached only when `colour` holds a value that none of the cases names.
  return std::unexpected(std::string("unknown interior colour"));
}

// Answers from the letter and colour alone, so it refuses the pair even if the table were to give
// profile D a Std colour band.
Rule check_a4_color(std::string_view letter, ColorMode colour) {
  if (letter == "D" && colour == ColorMode::StdColor)
    return std::unexpected(std::string(
        "KDP A4 trim does not support Std color. Choose Premium color, B&W white, or B&W cream \u2014 or switch to a "
        "non-A4 trim."));
  return {};
}

Rule check_page_count_range(std::string_view letter, ColorMode colour, std::uint32_t pages, const KdpTables& tables) {
  auto band = profile_band_for(letter, colour, tables);
  // A colour without a band fails here with the message of profile_band_for, before any page count
  // is compared.
  if (!band) return std::unexpected(band.error());
  const std::string head = "KDP Profile " + std::string(letter) + " in " + std::string(color_mode_label(colour));
  // With a band of 24 to 600, for example, 601 fails here, 23 fails at the next test, and 24 and
  // 600 both pass.
  if (pages > band->max)
    return std::unexpected(head + " supports " + decimal(band->min) + "\u2013" + decimal(band->max) +
                           " pages; this book has " + decimal(pages) +
                           " pages. Reduce content, change color choice, or pick a higher-cap trim.");
  if (pages < band->min)
    return std::unexpected(head + " requires at least " + decimal(band->min) + " pages; this book has " +
                           decimal(pages) + " pages.");
  return {};
}

std::expected<double, std::string> inside_margin_for_page_count(std::uint32_t pages, const KdpTables& tables) {
  const ConstraintsTable& constraints = tables.constraints();
  if (!constraints) return std::unexpected(constraints.error());
  // The first match in table order wins where bands overlap, and a count in a gap between bands
  // falls through to the error. With bands 24 to 150 and 151 to 300, 150 takes the first margin,
  // 151 the second, and 301 none.
  for (const MarginBand& band : constraints->margin_step_function)
    if (band.min_pages <= pages && pages <= band.max_pages) return band.inside_margin_in;
  return std::unexpected("KDP Paperback: page count " + decimal(pages) +
                         " is outside the supported range (24\u2013828). Adjust the manuscript or trim/color choice.");
}

Rule check_compiled_page_cap(std::optional<std::uint32_t> compiled_pages, std::string_view letter, ColorMode colour,
                             std::string_view trim_id, const KdpTables& tables) {
  if (!compiled_pages) return {};
  auto band = profile_band_for(letter, colour, tables);
  if (!band) return {};
  // Only the maximum is compared, so a PDF with fewer pages than the band's minimum passes this
  // check.
  if (*compiled_pages > band->max)
    return std::unexpected("Compiled PDF has " + decimal(*compiled_pages) + " pages, exceeding KDP cap of " +
                           decimal(band->max) + " for " + std::string(trim_id) + " (Profile " + std::string(letter) +
                           ", " + std::string(color_mode_name(colour)) + "). Reduce content or change trim/color.");
  return {};
}

// An estimate of 10 becomes 24, 900 becomes 828 and 300 stays as it is. The result no longer shows
// that the estimate was out of range, so check_page_count_range has to be given the estimate
// itself.
std::uint32_t clamp_for_margin_lookup(std::uint32_t estimate) {
  return std::clamp(estimate, kFewestPages, kMostPages);
}

}  // namespace folivra
