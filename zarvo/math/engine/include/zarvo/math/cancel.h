#pragma once

// Cancel marks and classes: a straight line (or two crossing ones) centred on a laid-out body,
// along its diagonal unless rotated otherwise; and a body that takes another math class.

#include "zarvo/math/math_context.h"
#include "zarvo/math/math_fragment.h"
#include "zarvo/math/rel_size.h"
#include "zarvo/visualize/fixed_stroke.h"

namespace zarvo::math {

// The angle between the vertical and the diagonal of a body (0 for an empty one).
Angle cancel_default_angle(Abs width, Abs height);

// One line of `length` (relative to the body's diagonal) turned clockwise from the vertical by
// `angle` (mirrored when `invert`), in a frame of the body's size whose origin is the line's
// centre.
Frame draw_cancel_line(RelSize length, const FixedStroke& stroke, Angle angle, bool invert, Abs width, Abs height,
                       Span span);

struct CancelLines {
  RelSize length;
  FixedStroke stroke;
  Angle angle;
  bool inverted = false;
  bool cross = false;  // a second, mirrored line; overrides `inverted`
};

// The body with its cancel lines drawn over it; the item keeps the body's class, italics
// correction, accent attachment and text-like flag.
FrameFragment set_cancel(const GlyphStyle& style, MathFragment body, const CancelLines& lines, Span span);

// Gives a glyph, stretched glyph or frame a class and the limits that go with it (large
// operators in display size, relations always, others never); other fragments stay.
void set_math_class(MathFragment& f, MathClass cls);

// The math layouts of `cancel` (an angle function is called with the body's diagonal angle)
// and `class` (the body laid out under the class, then given it with its limits).
SourceResult<void> layout_cancel_math(const Content& element, MathContext& ctx, const StyleChain& styles);
SourceResult<void> layout_class_math(const Content& element, MathContext& ctx, const StyleChain& styles);

}  // namespace zarvo::math
