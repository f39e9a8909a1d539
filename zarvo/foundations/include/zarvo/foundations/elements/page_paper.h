#pragma once

// The named paper sizes that `page` takes for its width and height. The table belongs to the
// layout library, which installs its lookups at start-up; until then `paper` names nothing.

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

}  // namespace zarvo
