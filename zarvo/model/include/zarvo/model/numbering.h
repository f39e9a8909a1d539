#pragma once

// Numberings for the structure elements. The pattern type, its parsing, its application to
// numbers and the counting systems are the library's (counters below this module use them);
// applying a function numbering and showing a counter at a location are the introspection's.
// This header gathers both:
//   numbering_pattern_from_str / numbering_pattern_to_str, numbering_pattern_apply,
//   numbering_pattern_apply_kth (one level, for enumerations), numbering_kind_apply,
//   numbering_trimmed (references), numbering_from_value;
//   numbering_apply (pattern or function), counter_display_at_loc.

#include "zarvo/foundations/numbering.h"
#include "zarvo/introspection/counter.h"
