#pragma once

// The classes, sizes and limit placements of math items, and the spacing that a row puts
// between neighbouring items by their classes.

#include <cstdint>
#include <optional>

#include "zarvo/math/math_base.h"
#include "zarvo/syntax/chars.h"

namespace zarvo::math {

using syntax::MathClass;

// The class setting of the styles (math_base.h's enumeration, in the same order) as the class
// of math items.
inline MathClass math_class_from_setting(zarvo::MathClass c) noexcept { return static_cast<MathClass>(c); }

// The size steps (ordered; the script sizes are Script and ScriptScript) are the equation's
// `size` setting.
using zarvo::MathSize;

// Where the attachments of a large operator go: as scripts always, as limits in display size
// only, or as limits always.
enum class Limits : std::uint8_t { Never, Display, Always };

// The class of a character when no `class` setting gives one: the four ellipses, the full stop
// and the slash are Normal and the colon a Relation, whatever the Unicode data says; any other
// character has its Unicode math class, Normal when it has none.
MathClass char_math_class(char32_t c);

// The limits of a character, from its Unicode math class (a `class` setting does not change
// them): relations always, large operators in display size except the integral signs, others
// never.
Limits char_limits(char32_t c);

// What a row puts between two neighbouring items: nothing, the space written in the source
// between them (when there is one), or a thin, medium or thick space measured in the font size
// of the left or the right item.
enum class ClassSpacing : std::uint8_t {
  Nothing,
  SourceSpace,
  ThinOfLeft,
  ThinOfRight,
  MediumOfLeft,
  MediumOfRight,
  ThickOfLeft,
  ThickOfRight,
};

// One side of a pair as the spacing rules see it.
struct SpacingItem {
  MathClass cls = MathClass::Normal;
  bool large_size = false;  // laid out in Text or Display size
  bool spaced = false;      // a frame whose maker lets a source space beside it survive
};

// Whether a source space beside the item survives: a fence, or a spaced frame of class Normal or
// Alphabetic.
bool is_spaced(SpacingItem item);

ClassSpacing class_spacing(SpacingItem left, SpacingItem right);

// The fraction of the font size that a spacing amounts to (0 for nothing and the source space).
double class_spacing_fraction(ClassSpacing spacing);

}  // namespace zarvo::math
