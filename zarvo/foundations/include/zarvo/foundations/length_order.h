#pragma once

// The partial order of lengths and relative lengths: 50% and 10pt have no order until they
// are resolved against a base size. Zero means exactly zero (negative zero included); the
// parts never hold NaN.

#include <compare>

#include "zarvo/foundations/geom.h"

namespace zarvo {

// Both em parts zero: the absolute parts decide; else both absolute parts zero: the em parts;
// else unordered.
std::partial_ordering length_partial_cmp(const Length& a, const Length& b) noexcept;
// Both ratios zero: the lengths decide; else both lengths zero: the ratios; else unordered
// (even for two equal values such as 50% + 10pt).
std::partial_ordering rel_length_partial_cmp(const Rel& a, const Rel& b) noexcept;

}  // namespace zarvo
