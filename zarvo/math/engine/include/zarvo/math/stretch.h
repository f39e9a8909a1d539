#pragma once

// Growing a glyph of the math font along one axis: the first of its size variants that is large
// enough, or else an assembly of its parts, so that delimiters, radicals, braces and accents
// match the content they belong to.

#include "zarvo/math/math_fragment.h"

namespace zarvo::math {

// Stretches `base` to `target` along the axis. The variant search aims at the target less the
// short fall, the assembly at the whole target. A chosen variant also becomes `base`'s glyph.
// A vertical assembly is centred on the math axis.
VariantFragment stretch_glyph(const MathFont& font, GlyphFragment& base, Abs target, Abs short_fall, MathAxis axis);

}  // namespace zarvo::math
