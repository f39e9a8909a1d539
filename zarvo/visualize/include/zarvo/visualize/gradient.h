#pragma once

// Gradients: linear, radial and conic paints with a completed stop list, sampled in a colour
// space. Records are immutable and shared; an operation that changes one builds a new record.

#include <optional>
#include <vector>

#include "zarvo/foundations/enum_cast.h"
#include "zarvo/visualize/color.h"

namespace zarvo {

enum class GradientKind : std::uint8_t { Linear = 0, Radial = 1, Conic = 2 };

// One completed stop: the first offset is 0, the last 1, offsets never decrease.
struct GradientStop {
  Color color;
  double offset = 0;
};

// The most stops a gradient holds; `sharp` and `repeat` are refused beyond it.
inline constexpr std::size_t kMaxGradientStops = 1 << 16;

// The fields of all three kinds; each kind reads its own (linear: angle; radial: centre,
// radius and focal circle; conic: angle and centre).
struct GradientData {
  GradientKind kind = GradientKind::Linear;
  std::vector<GradientStop> stops;
  ColorSpace space = ColorSpace::Oklab;
  // Unset means auto: the painted shape's own box for shapes, the parent's for text.
  std::optional<RelativeTo> relative;
  bool anti_alias = true;
  Angle angle{};
  double center_x = 0.5, center_y = 0.5;
  double radius = 0.5;
  double focal_x = 0.5, focal_y = 0.5;
  double focal_radius = 0.0;
};

// A gradient value from its data.
Gradient make_gradient(GradientData data);
const GradientData& gradient_data(const Gradient& g) noexcept;

// A sampling position: a fraction of the gradient, or an angle as a fraction of a turn.
struct RatioOrAngle {
  bool is_angle = false;
  double value = 0;  // the ratio, or the angle in radians
};

// The colour at t (clamped to [0, 1]) in the space, mixed from the two stops around it.
Color sample_stops(const std::vector<GradientStop>& stops, ColorSpace space, double t);
Color gradient_sample(const Gradient& g, RatioOrAngle at);
// The gradient with its placement set (copied first when the record is shared).
Gradient gradient_with_relative(Gradient g, RelativeTo relative);
// A gradient angle corrected for a box of width / height `aspect`, in [0, 2 pi).
double correct_aspect_ratio(double angle, double aspect) noexcept;
// The source text of a gradient.
Str gradient_repr(const Gradient& g);

// The scope of the `gradient` type: the three constructors and the nine methods.
Scope gradient_type_scope();

template <>
struct CastTraits<Gradient> : OneKindCast<Tag::Gradient, kGradientType> {
  static StrResult<Gradient> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.as_gradient();
  }
};

}  // namespace zarvo
