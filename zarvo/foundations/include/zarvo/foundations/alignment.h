#pragma once

// The alignment type of the language: horizontal, vertical or both parts, held by a shared
// dynamic value. The eight one-axis constants live in the type's scope and in the global
// scope; `+` joins a horizontal and a vertical one, and set rules fold an inner alignment over
// the outer one.

#include <optional>

#include "zarvo/foundations/alignment_check.h"
#include "zarvo/foundations/cast_traits.h"
#include "zarvo/foundations/descriptors.h"

namespace zarvo {

extern const TypeDescriptor kAlignmentType;

using Alignment = AlignParts;

inline constexpr Alignment align_h(HAlign h) noexcept { return {h, std::nullopt}; }
inline constexpr Alignment align_v(VAlign v) noexcept { return {std::nullopt, v}; }
inline constexpr Alignment align_both(HAlign h, VAlign v) noexcept { return {h, v}; }

struct AlignmentRecord : Record {
  static const RecordOps kOps;
  static const TypeDescriptor& type() noexcept { return kAlignmentType; }
  explicit AlignmentRecord(Alignment a) noexcept : Record(&kOps), alignment(a) {}

  Alignment alignment;
};

Value alignment_into_value(Alignment a);
// The alignment of a dynamic alignment value, or nothing for any other value.
std::optional<Alignment> alignment_of(const Value& v) noexcept;

// "left", "top", and "left + top" for both parts.
Str alignment_repr(Alignment a);
// The `+` of two alignments: one horizontal and one vertical part give both; anything else is
// "cannot add two horizontal alignments" and its siblings.
StrResult<Alignment> alignment_add(Alignment a, Alignment b);
// An inner setting over the outer (already folded) one: a part the inner lacks comes from the
// outer.
Alignment alignment_fold(Alignment inner, Alignment outer) noexcept;
// start/end, left/right and top/bottom swapped; center and horizon stay.
Alignment alignment_inv(Alignment a) noexcept;
// "horizontal", "vertical", or none for both parts.
Value alignment_axis(Alignment a);

// One-axis readings with the standard messages ("expected `top`, `horizon`, or `bottom`,
// found left").
StrResult<HAlign> halign_from_alignment(Alignment a);
StrResult<VAlign> valign_from_alignment(Alignment a);

Scope alignment_scope_init();

template <>
struct CastTraits<Alignment> {
  static bool castable(const Value& v) noexcept { return alignment_of(v).has_value(); }
  static StrResult<Alignment> convert(Value v) {
    auto alignment = alignment_of(v);
    if (!alignment) return mismatch(input(), v);
    return *alignment;
  }
  static InputSpec input() { return InputSpec::of(kAlignmentType); }
};

}  // namespace zarvo
