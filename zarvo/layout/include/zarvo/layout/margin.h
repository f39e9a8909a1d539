#pragma once

// Page set-up values: the margins (one value or a dictionary of sides, optionally two-sided
// with inside and outside margins) and the binding side.

#include <optional>
#include <variant>

#include "zarvo/foundations/cast_traits.h"
#include "zarvo/foundations/direction.h"
#include "zarvo/foundations/enum_cast.h"
#include "zarvo/layout/sides.h"

namespace zarvo {

// An automatic entry (the default margin) or a relative length.
using AutoRel = AutoOr<Rel>;

struct Margin {
  Sides<std::optional<AutoRel>> sides;  // left holds the inside, right the outside when two-sided
  std::optional<bool> two_sided;
  // All four automatic, two-sided unspecified: the parameter's default.
  static Margin automatic();
  friend bool operator==(const Margin&, const Margin&) = default;
};

StrResult<Margin> margin_from_value(Value v);
Value margin_into_value(const Margin& margin);
// Each entry from the inner margin when it has one, else from the outer; the two-sided flag
// is always the inner's own, so a later rule naming no inside/outside/left/right side is not
// two-sided.
Margin margin_fold(const Margin& inner, const Margin& outer);
// Lets the page element check its `margin` arguments and read its margins back side by side.
void install_page_margins() noexcept;

// The default margin of a page: 2.5/21 of its smaller dimension, or 2.5 cm when unbounded.
Abs default_margin(Size page) noexcept;
// The side the pages are bound on (named apart from the scopes' variable bindings).
enum class PageBinding : std::uint8_t { Left, Right };
// Whether page layout swaps the left and right entries of a two-sided margin on this page
// (counted from 1), so that the inside margin lies on the bound side.
bool margin_swaps_sides(PageBinding binding, std::uint64_t physical_page) noexcept;
// `auto` binding: right for right-to-left text, else left.
PageBinding binding_for_direction(Direction text_dir) noexcept;

StrResult<PageBinding> binding_from_value(Value v);
Value binding_into_value(PageBinding b);

// Whether a page number has the parity (the cast of parities is the library's).
bool parity_matches(Parity p, std::uint64_t page) noexcept;

}  // namespace zarvo
