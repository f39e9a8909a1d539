#pragma once

// The user-facing stroke: paint, thickness, cap, join, dash pattern and miter limit, each
// either automatic (inherited through set rules, finally a default) or set. Lengths are as
// written (`Stroke`, possibly in em) or resolved to points (`ResolvedStroke`); completing a
// resolved stroke with defaults gives the `FixedStroke` that frames carry.

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "zarvo/foundations/cast.h"         // DashPattern, DashLength, DashDot
#include "zarvo/foundations/cast_traits.h"  // AutoOr
#include "zarvo/foundations/descriptors.h"
#include "zarvo/visualize/fixed_stroke.h"

namespace zarvo {

struct Stroke {
  AutoOr<Paint> paint;
  AutoOr<Length> thickness;
  AutoOr<LineCap> cap;
  AutoOr<LineJoin> join;
  AutoOr<std::optional<DashPattern>> dash;  // custom none: explicitly solid
  AutoOr<double> miter_limit;               // never NaN (stored as 0)
  friend bool operator==(const Stroke&, const Stroke&);
};

// A dash pattern with resolved lengths; "dot" entries stay until the thickness is known.
using ResolvedDashLength = std::variant<Abs, DashDot>;
struct ResolvedDashPattern {
  std::vector<ResolvedDashLength> array;
  Abs phase;
  friend bool operator==(const ResolvedDashPattern&, const ResolvedDashPattern&) = default;
};

struct ResolvedStroke {
  AutoOr<Paint> paint;
  AutoOr<Abs> thickness;
  AutoOr<LineCap> cap;
  AutoOr<LineJoin> join;
  AutoOr<std::optional<ResolvedDashPattern>> dash;
  AutoOr<double> miter_limit;
  friend bool operator==(const ResolvedStroke&, const ResolvedStroke&) = default;
};

// Stroke values (of the library's `stroke` type).
Value stroke_into_value(Stroke stroke);
// The stroke of a stroke value; null for any other value.
const Stroke* stroke_of_value(const Value& value) noexcept;

// A length, a paint, their sum (a stroke), a stroke or a dictionary with the constructor's
// keys; anything else is the type-mismatch error of those inputs.
StrResult<Stroke> stroke_from_value(const Value& value);
// A preset name ("solid", "dotted", ..), an array of lengths and "dot", or a dictionary with
// `array` and `phase`.
StrResult<DashPattern> dash_pattern_from_value(const Value& value);
StrResult<LineCap> line_cap_from_value(const Value& value);
StrResult<LineJoin> line_join_from_value(const Value& value);

// Part by part, the inner part winning where it is set.
Stroke stroke_fold(Stroke inner, const Stroke& outer);
// For optional settings (none on either side wins as written: inner none stays none).
std::optional<Stroke> fold_optional_stroke(std::optional<Stroke> inner, const std::optional<Stroke>& outer);

// Resolves every em length against the text size (a non-finite product counts 0).
ResolvedStroke resolve_stroke(const Stroke& stroke, Abs text_size);
// Completes a resolved stroke part by part from the default. A dash pattern that cannot be
// drawn (a negative or non-finite entry or phase, or nothing but zeros) becomes solid.
FixedStroke stroke_unwrap_or(const ResolvedStroke& stroke, const FixedStroke& fallback = FixedStroke{});

// Whether a PDF can draw the pattern: finite, non-negative lengths and phase, and not only
// zeros (an empty array is solid).
bool fixed_dash_is_drawable(const FixedDashPattern& dash) noexcept;

// "2pt + red", "(paint: .., thickness: .., ..)" and the like.
Str stroke_repr(const Stroke& stroke);
// The part `name` of a stroke: its value, `auto` when unset; unknown names are an error.
StrResult<Value> stroke_field(const Stroke& stroke, std::string_view name);

// Makes strokes known to the rest of the engine (the length + paint sum); called once at
// start-up with the other visualize installers.
void install_strokes() noexcept;

}  // namespace zarvo
