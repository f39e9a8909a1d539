#include "zarvo/math/math_class.h"

#include <optional>

#include "char_slots.h"

namespace zarvo::math {

namespace {

// The class the character table gives a character, kept per thread: every glyph of a formula
// asks for its class and its limits.
std::optional<MathClass> table_class(char32_t c) {
  thread_local CharSlots<std::optional<MathClass>> slots;
  return slots.get(c, [](char32_t ch) { return syntax::math_class(ch); });
}

}  // namespace

MathClass char_math_class(char32_t c) {
  if ((c >= 0x22EE && c <= 0x22F1) || c == U'.' || c == U'/') return MathClass::Normal;
  if (c == U':') return MathClass::Relation;
  return table_class(c).value_or(MathClass::Normal);
}

Limits char_limits(char32_t c) {
  switch (table_class(c).value_or(MathClass::Normal)) {
    case MathClass::Relation:
      return Limits::Always;
    case MathClass::Large: {
      const bool integral = (c >= 0x222B && c <= 0x2233) || (c >= 0x2A0B && c <= 0x2A1C);
      return integral ? Limits::Never : Limits::Display;
    }
    default:
      return Limits::Never;
  }
}

bool is_spaced(SpacingItem item) {
  return item.cls == MathClass::Fence ||
         (item.spaced && (item.cls == MathClass::Normal || item.cls == MathClass::Alphabetic));
}

ClassSpacing class_spacing(SpacingItem l, SpacingItem r) {
  using enum MathClass;
  // The first rule that matches decides; the binary, relation and punctuation spaces belong to
  // large sizes only, so in script sizes those pairs fall through to the later rules.
  if (r.cls == Punctuation) return ClassSpacing::Nothing;
  if (l.cls == Opening) return ClassSpacing::Nothing;
  if (l.cls == Punctuation && l.large_size) return ClassSpacing::ThinOfLeft;
  if (r.cls == Closing) return ClassSpacing::Nothing;
  if (l.cls == Relation && r.cls == Relation) return ClassSpacing::Nothing;
  if (r.cls == Relation && r.large_size) return ClassSpacing::ThickOfRight;
  if (l.cls == Relation && l.large_size) return ClassSpacing::ThickOfLeft;
  if (l.cls == Binary && l.large_size) return ClassSpacing::MediumOfLeft;
  if (r.cls == Binary && r.large_size) return ClassSpacing::MediumOfRight;
  if (l.cls == Large) return r.cls == Fence || r.cls == Opening ? ClassSpacing::Nothing : ClassSpacing::ThinOfLeft;
  if (r.cls == Large) return ClassSpacing::ThinOfRight;
  if (is_spaced(l) || is_spaced(r)) return ClassSpacing::SourceSpace;
  return ClassSpacing::Nothing;
}

double class_spacing_fraction(ClassSpacing spacing) {
  switch (spacing) {
    case ClassSpacing::ThinOfLeft:
    case ClassSpacing::ThinOfRight:
      return 3.0 / 18;
    case ClassSpacing::MediumOfLeft:
    case ClassSpacing::MediumOfRight:
      return 4.0 / 18;
    case ClassSpacing::ThickOfLeft:
    case ClassSpacing::ThickOfRight:
      return 5.0 / 18;
    case ClassSpacing::Nothing:
    case ClassSpacing::SourceSpace:
      return 0;
  }
  return 0;
}

}  // namespace zarvo::math
