#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The two tables compiled into the program: trim sizes ("data/trim-sizes.json") and the KDP
// page-count profiles ("data/kdp-page-count-profiles.json"). Each is parsed once, on first
// use, into a process-wide read-only value; a broken table becomes a
// "Folivra configuration error: …" message that every use returns.
namespace folivra {

struct TrimEntry {
  std::string id;  // "6x9"
  double width_in = 0;
  double height_in = 0;
  std::string page_count_profile;  // "A".."D" (checked by the rules)
};

struct MarginBand {
  std::uint32_t min_pages = 0;  // inclusive
  std::uint32_t max_pages = 0;  // inclusive
  double inside_margin_in = 0;
};

struct OutsideMarginMin {
  double no_bleed = 0;
  double with_bleed = 0;
};

struct KdpProfileBand {
  std::uint32_t min = 0;
  std::uint32_t max = 0;
};

struct KdpProfile {
  KdpProfileBand bw_white;
  KdpProfileBand bw_cream;
  std::optional<KdpProfileBand> std_color;  // none: the profile has no Std color band
  KdpProfileBand premium_color;
};

struct KdpConstraints {
  std::vector<MarginBand> margin_step_function;
  OutsideMarginMin outside_margin_min_in;
  std::unordered_map<std::string, KdpProfile> profiles;
};

using TrimTable = std::expected<std::vector<TrimEntry>, std::string>;
using ConstraintsTable = std::expected<KdpConstraints, std::string>;

// The tables the rules consult: the embedded ones unless a caller (a test) passes others.
// Each is reached only when a rule needs it, so the embedded tables load independently.
struct KdpTables {
  std::function<const TrimTable&()> trims;
  std::function<const ConstraintsTable&()> constraints;
};
const KdpTables& embedded_kdp_tables();

// Parse a table text as the loaders do, for the embedded text or another.
TrimTable load_trim_sizes(std::string_view json);
ConstraintsTable load_kdp_constraints(std::string_view json);

// The trim ids in table order; empty when the trim table failed to load.
std::vector<std::string> list_trim_ids(const KdpTables& tables = embedded_kdp_tables());

}  // namespace folivra
