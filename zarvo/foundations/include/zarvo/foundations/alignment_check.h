#pragma once

// The restrictions that some settings place on an alignment (a page number only at the top
// or bottom, a vertical line only at an outer horizontal position, ...). The alignment type
// splits a value into its horizontal and vertical parts and asks the check of its target; the
// messages end with the alignment's repr, which the caller makes only when a check fails.

#include <cstdint>
#include <optional>
#include <string>

#include "zarvo/foundations/diag.h"

namespace zarvo {

enum class HAlign : std::uint8_t { Start, Left, Center, Right, End };
enum class VAlign : std::uint8_t { Top, Horizon, Bottom };

// An alignment as its parts; at least one is present.
struct AlignParts {
  std::optional<HAlign> x;
  std::optional<VAlign> y;
  friend bool operator==(const AlignParts&, const AlignParts&) = default;
};

enum class AlignTarget : std::uint8_t {
  Horizontal,       // `align` of raw: a horizontal alignment only
  OuterHorizontal,  // `position` of vertical grid lines: start, left, right or end only
  OuterVertical,    // `position` of horizontal grid lines and captions: top or bottom only
  EquationNumber,   // `number-align` of equations: the horizontal part not centred
  PageNumber,       // `number-align` of pages: the vertical part top or bottom
  Binding,          // `binding` of pages: left or right only
  Placement,        // `placement` of figures: a vertical alignment only
};

// The message of the first failing check (the horizontal part is checked first): the text
// before the alignment's repr, or the whole message when `with_repr` is false.
struct AlignFailure {
  std::string_view prefix;
  bool with_repr = true;
};
std::optional<AlignFailure> alignment_check(AlignTarget target, const AlignParts& parts) noexcept;

// The parts, or the failure message; `repr` makes the alignment's repr.
template <class Repr>
StrResult<AlignParts> check_alignment(AlignTarget target, const AlignParts& parts, Repr&& repr) {
  const auto failure = alignment_check(target, parts);
  if (!failure) return parts;
  if (!failure->with_repr) return fail(failure->prefix);
  return fail(std::string(failure->prefix) + std::string(std::string_view(repr())));
}

}  // namespace zarvo
