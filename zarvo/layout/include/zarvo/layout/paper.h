#pragma once

// Named page sizes, in millimetres (2.83465 points each). The table fixes which side is the
// width; the page's `flipped` swaps them later.

#include <optional>
#include <span>
#include <string_view>

#include "zarvo/foundations/cast.h"
#include "zarvo/layout/geometry.h"

namespace zarvo {

struct Paper {
  std::string_view name;
  double width_mm = 0;
  double height_mm = 0;
  Size size() const noexcept;
  friend constexpr bool operator==(const Paper&, const Paper&) = default;
};

// All papers in declaration order (the order of every message that lists them).
std::span<const Paper> papers() noexcept;
// The paper of exactly this name (bytes compared as written: no case folding or trimming).
const Paper* paper_by_name(std::string_view name) noexcept;
bool is_paper_name(const Value& v) noexcept;
// Every name as an accepted string value ("Produces a paper of the respective size.").
InputSpec paper_input_spec();
StrResult<Paper> paper_from_value(Value v);
// Gives `page` its `paper` argument; called with the other layout installers.
void install_page_papers() noexcept;

}  // namespace zarvo
