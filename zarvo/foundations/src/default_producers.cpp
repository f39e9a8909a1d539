/*
 * Builds fixed default values, one parameterless function for each, so that a function's address
 * can stand for a default and the value is made only when asked for. The functions share no state
 * and can be called in any order.
 */
#include "zarvo/foundations/default_producers.h"

#include "zarvo/foundations/alignment.h"

namespace zarvo {

Value default_false() { return Value::boolean(false); }
Value default_none() { return Value::none(); }
Value default_bottom() { return alignment_into_value(align_v(VAlign::Bottom)); }
Value default_center_bottom() { return alignment_into_value(align_both(HAlign::Center, VAlign::Bottom)); }
Value default_end_horizon() { return alignment_into_value(align_both(HAlign::End, VAlign::Horizon)); }
Value default_zero_angle() { return Value::angle(Angle::radians(0)); }
Value default_full_ratio() { return Value::ratio(Ratio::of(1.0)); }
Value default_zero_relative() { return Value::relative(Rel{}); }
// A relative value is a ratio plus a length: here no ratio and 30 points.
Value default_line_length() { return Value::relative(Rel{Ratio{}, Length::points(30)}); }
// The reverse mix: 0.3 of the reference size and no fixed length.
Value default_header_ascent() { return Value::relative(Rel{Ratio::of(0.3), Length::zero()}); }
Value default_a4_width() { return Value::length(Length::points(595.2765)); }
// Two zero relatives, one for each coordinate of a point.
Value default_line_start() {
  return Value::array(Array{Value::relative(Rel{}), Value::relative(Rel{})});
}
// The numbering pattern "1" read and written back gives "1".
Value default_numbering_one() { return Value::str(Str("1")); }

}  // namespace zarvo
