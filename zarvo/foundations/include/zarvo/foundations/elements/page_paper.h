#pragma once

// The named paper sizes that `page` takes for its width and height, and the margins of pages.
// Both belong to the layout library, which installs its lookups at start-up; until then
// `paper` names nothing and margins are taken as given.

#include <span>
#include <utility>

#include "zarvo/foundations/cast.h"

namespace zarvo {

struct PaperLookup {
  bool (*is_paper_name)(const Value& v) = nullptr;
  // The width and height of the named paper, or the error of the cast.
  StrResult<std::pair<Length, Length>> (*paper_size)(Value v) = nullptr;
  // Every name, as the accepted values of the parameter.
  InputSpec (*input)() = nullptr;
};
void install_paper_lookup(const PaperLookup& lookup) noexcept;

struct MarginLookup {
  // The error of the margin cast for a value that is no margin.
  StrResult<void> (*check)(const Value& v) = nullptr;
  // The value form of margin settings (the outermost first) folded into one, side by side.
  Value (*value_form)(std::span<const Value> outermost_first) = nullptr;
};
void install_margin_lookup(const MarginLookup& lookup) noexcept;

}  // namespace zarvo
