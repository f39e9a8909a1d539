#pragma once

// The defaults of element parameters whose elements belong to later modules but whose values
// the library fixes: each producer makes a fresh value on every call.

#include "zarvo/foundations/value.h"

namespace zarvo {

Value default_false();
Value default_none();
Value default_bottom();           // a caption's position
Value default_center_bottom();    // a page number's alignment
Value default_end_horizon();      // an equation number's alignment
Value default_zero_angle();       // 0deg
Value default_full_ratio();       // 100%
Value default_zero_relative();    // 0% + 0pt
Value default_line_length();      // 30pt
Value default_header_ascent();    // 30%
Value default_a4_width();         // 210mm, as 595.2765pt
Value default_line_start();       // (0% + 0pt, 0% + 0pt)
Value default_numbering_one();    // "1"

}  // namespace zarvo
