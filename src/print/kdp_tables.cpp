/*
 * Turns the two embedded JSON texts into typed tables, or into a configuration error text. Each
 * record type has a reader with a constant field list that jr::read_record walks, and the readers
 * nest: constraints read profiles, which read bands. A fault at any depth travels up as a Status
 * until the loader words it. The constraints loader then also checks the content, since a text can
 * parse and still lack what the rules need. embedded_kdp_tables hands out functions rather than
 * tables, so parsing waits until one of them is called.
 */
#include "print/kdp_tables.h"

#include <array>

#include "folivra_data_file.h"
#include "print/json_records.h"

namespace folivra {

namespace jr = json_records;
using jr::Field;
using jr::Reader;
using jr::Status;
using jr::WhenAbsent;

namespace {

// These names both select the embedded text and appear in error messages, so the two cannot drift
// apart.
constexpr std::string_view kTrimFile = "data/trim-sizes.json";
constexpr std::string_view kProfileFile = "data/kdp-page-count-profiles.json";
constexpr std::string_view kConfigError = "Folivra configuration error: ";

Status read_trim(Reader& reader, TrimEntry& out) {
  // The order of the entries is part of the format, because a record may also be an array: ["6x9",
  // 6, 9, "A"] fills id, width, height and profile by position. The lambdas capture nothing, which
  // lets them convert to the plain function pointer that Field holds.
  static constexpr std::array<Field<TrimEntry>, 4> kFields{{
      {"id", WhenAbsent::Refused, [](Reader& r, TrimEntry& t) { return jr::read_text(r, t.id); }},
      {"widthIn", WhenAbsent::Refused, [](Reader& r, TrimEntry& t) { return jr::read_f64(r, t.width_in); }},
      {"heightIn", WhenAbsent::Refused, [](Reader& r, TrimEntry& t) { return jr::read_f64(r, t.height_in); }},
      {"pageCountProfile", WhenAbsent::Refused,
       [](Reader& r, TrimEntry& t) { return jr::read_text(r, t.page_count_profile); }},
  }};
  return jr::read_record(reader, out, "TrimEntry", kFields);
}

// The bands keep the order of the text, which matters because inside_margin_for_page_count takes
// the first one that holds the page count.
Status read_margin_band(Reader& reader, MarginBand& out) {
  static constexpr std::array<Field<MarginBand>, 3> kFields{{
      {"minPages", WhenAbsent::Refused, [](Reader& r, MarginBand& b) { return jr::read_u32(r, b.min_pages); }},
      {"maxPages", WhenAbsent::Refused, [](Reader& r, MarginBand& b) { return jr::read_u32(r, b.max_pages); }},
      {"insideMarginIn", WhenAbsent::Refused,
       [](Reader& r, MarginBand& b) { return jr::read_f64(r, b.inside_margin_in); }},
  }};
  return jr::read_record(reader, out, "MarginBand", kFields);
}

Status read_outside_margin(Reader& reader, OutsideMarginMin& out) {
  // Both keys are required, so a missing one is an error rather than a margin silently left at its
  // default of 0.
  static constexpr std::array<Field<OutsideMarginMin>, 2> kFields{{
      {"noBleed", WhenAbsent::Refused, [](Reader& r, OutsideMarginMin& m) { return jr::read_f64(r, m.no_bleed); }},
      {"withBleed", WhenAbsent::Refused,
       [](Reader& r, OutsideMarginMin& m) { return jr::read_f64(r, m.with_bleed); }},
  }};
  return jr::read_record(reader, out, "OutsideMarginMin", kFields);
}

// Serves the required colours directly and the optional one through read_optional. Both ends are
// required: a `max` left at 0 would put every nonzero page count over the limit.
Status read_band(Reader& reader, KdpProfileBand& out) {
  static constexpr std::array<Field<KdpProfileBand>, 2> kFields{{
      {"min", WhenAbsent::Refused, [](Reader& r, KdpProfileBand& b) { return jr::read_u32(r, b.min); }},
      {"max", WhenAbsent::Refused, [](Reader& r, KdpProfileBand& b) { return jr::read_u32(r, b.max); }},
  }};
  return jr::read_record(reader, out, "KdpProfileBand", kFields);
}

Status read_profile(Reader& reader, KdpProfile& out) {
  // In the object form stdColor may be absent or null, and both leave it empty. In the array form
  // null must hold its place: given only three bands, the third is read as stdColor and the record
  // fails with an invalid length of 3, because premiumColor has no value.
  static constexpr std::array<Field<KdpProfile>, 4> kFields{{
      {"bwWhite", WhenAbsent::Refused, [](Reader& r, KdpProfile& p) { return read_band(r, p.bw_white); }},
      {"bwCream", WhenAbsent::Refused, [](Reader& r, KdpProfile& p) { return read_band(r, p.bw_cream); }},
      {"stdColor", WhenAbsent::DefaultInObject,
       [](Reader& r, KdpProfile& p) { return jr::read_optional(r, p.std_color, read_band); }},
      {"premiumColor", WhenAbsent::Refused, [](Reader& r, KdpProfile& p) { return read_band(r, p.premium_color); }},
  }};
  return jr::read_record(reader, out, "KdpProfile", kFields);
}

// Profile letters are data, not fixed keys, so they are read as a map: a repeated letter keeps its
// last value, where a repeated key in a record is refused. Letters beyond A to D are accepted and
// stored.
Status read_profiles(Reader& reader, std::unordered_map<std::string, KdpProfile>& out) {
  std::vector<std::pair<std::string, KdpProfile>> entries;
  if (Status s = jr::read_map(reader, entries, read_profile); !s) return s;
  // read_map has already removed repeated letters. The bindings refer to the local `entries`,
  // which is not used again, so the strings and profiles can be moved out.
  for (auto& [letter, profile] : entries) out.insert_or_assign(std::move(letter), std::move(profile));
  return {};
}

Status read_constraints(Reader& reader, KdpConstraints& out) {
  static constexpr std::array<Field<KdpConstraints>, 3> kFields{{
      {"marginStepFunction", WhenAbsent::Refused,
       [](Reader& r, KdpConstraints& c) { return jr::read_list(r, c.margin_step_function, read_margin_band); }},
      {"outsideMarginMinIn", WhenAbsent::Refused,
       [](Reader& r, KdpConstraints& c) { return read_outside_margin(r, c.outside_margin_min_in); }},
      {"profiles", WhenAbsent::Refused, [](Reader& r, KdpConstraints& c) { return read_profiles(r, c.profiles); }},
  }};
  return jr::read_record(reader, out, "KdpConstraints", kFields);
}

// `error` already carries its line and column from read_document, so only the prefix and the file
// name are added.
std::string parse_failure(std::string_view file, const std::string& error) {
  return std::string(kConfigError) + std::string(file) + " failed to parse (" + error + ")";
}

}  // namespace

TrimTable load_trim_sizes(std::string_view json) {
  auto table = jr::read_document<std::vector<TrimEntry>>(
      json, [](Reader& r, std::vector<TrimEntry>& out) { return jr::read_list(r, out, read_trim); });
  if (!table) return std::unexpected(parse_failure(kTrimFile, table.error()));
  return table;
}

ConstraintsTable load_kdp_constraints(std::string_view json) {
  auto table = jr::read_document<KdpConstraints>(json, read_constraints);
  // Must come before the checks below, which read through `table` and need it to hold a value.
  if (!table) return std::unexpected(parse_failure(kProfileFile, table.error()));
  // Ensures that a letter accepted by trim_profile_letter is found by profile_band_for. The first
  // gap in this order is reported: a table with only A and C names B.
  for (std::string_view letter : {"A", "B", "C", "D"})
    if (!table->profiles.contains(std::string(letter)))
      return std::unexpected(std::string(kConfigError) + std::string(kProfileFile) + " is missing profile '" +
                             std::string(letter) + "'");
  // With no bands every margin lookup would fail and blame the page count, so the empty list is
  // reported here as a configuration error.
  if (table->margin_step_function.empty())
    return std::unexpected(std::string(kConfigError) + "marginStepFunction is empty");
  return table;
}

// The explicit reference return types of the lambdas matter: without them each call would return a
// copy, and the std::function would hand out a reference to a dead temporary.
const KdpTables& embedded_kdp_tables() {
  // Function-local statics: each table is built once, on its first use, safely across threads.
  static const KdpTables tables{
      []() -> const TrimTable& {
        // A failed load is stored like a good one, so later calls return the same message without
        // parsing again.
        static const TrimTable trims = load_trim_sizes(folivra_data_file(kTrimFile));
        return trims;
      },
      []() -> const ConstraintsTable& {
        static const ConstraintsTable constraints = load_kdp_constraints(folivra_data_file(kProfileFile));
        return constraints;
      }};
  return tables;
}

std::vector<std::string> list_trim_ids(const KdpTables& tables) {
  std::vector<std::string> ids;
  const TrimTable& trims = tables.trims();
  // The load error is dropped here, so an empty result does not tell a failed table from one
  // without rows; find_trim returns the error itself.
  if (!trims) return ids;
  for (const TrimEntry& trim : *trims) ids.push_back(trim.id);
  return ids;
}

}  // namespace folivra
