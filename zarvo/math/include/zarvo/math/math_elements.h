#pragma once

// The math elements and functions that this module owns beyond the ones formula markup makes:
// limits and scripts that force where attachments go, lines, braces and brackets over and
// under a formula, binomials, and the style, size, delimiter and root functions. Their math
// layout belongs to the math engine.

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/element_fields.h"

namespace zarvo {

// Attachments of the body above and below it, in inline equations too unless `inline` is off.
struct LimitsElem {
  static constexpr ElementKey kKey = element_key("math.limits");
  static const ElementDescriptor kElem;
  Content body;
  Settable<bool> inline_;
};
namespace limits {
inline constexpr RequiredField<&LimitsElem::body> body{0};
inline constexpr SettableField<&LimitsElem::inline_> inline_{&LimitsElem::kElem, 1, [] { return true; }};
}  // namespace limits

// Attachments of the body at its right, even in display size.
struct ScriptsElem {
  static constexpr ElementKey kKey = element_key("math.scripts");
  static const ElementDescriptor kElem;
  Content body;
};
namespace scripts {
inline constexpr RequiredField<&ScriptsElem::body> body{0};
}  // namespace scripts

// A rule under or over a formula.
struct MathUnderlineElem {
  static constexpr ElementKey kKey = element_key("math.underline");
  static const ElementDescriptor kElem;
  Content body;
};
struct MathOverlineElem {
  static constexpr ElementKey kKey = element_key("math.overline");
  static const ElementDescriptor kElem;
  Content body;
};
namespace math_underline {
inline constexpr RequiredField<&MathUnderlineElem::body> body{0};
}
namespace math_overline {
inline constexpr RequiredField<&MathOverlineElem::body> body{0};
}

// A brace or bracket under or over a formula, with an optional annotation beyond it.
#define ZARVO_MATH_SPREADER(Name, key, ns)                                                              \
  struct Name {                                                                                         \
    static constexpr ElementKey kKey = element_key(key);                                               \
    static const ElementDescriptor kElem;                                                               \
    Content body;                                                                                       \
    Settable<std::optional<Content>> annotation;                                                        \
  };                                                                                                    \
  namespace ns {                                                                                        \
  inline constexpr RequiredField<&Name::body> body{0};                                                  \
  inline constexpr SettableField<&Name::annotation> annotation{&Name::kElem, 1,                         \
                                                              [] { return std::optional<Content>(); }}; \
  }
ZARVO_MATH_SPREADER(UnderbraceElem, "math.underbrace", underbrace)
ZARVO_MATH_SPREADER(OverbraceElem, "math.overbrace", overbrace)
ZARVO_MATH_SPREADER(UnderbracketElem, "math.underbracket", underbracket)
ZARVO_MATH_SPREADER(OverbracketElem, "math.overbracket", overbracket)
#undef ZARVO_MATH_SPREADER

// `upper` over the `lower` parts (several make a multinomial), in parentheses.
struct BinomElem {
  static constexpr ElementKey kKey = element_key("math.binom");
  static const ElementDescriptor kElem;
  // At least one lower index: none is the missing-argument error for `lower`.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  Content upper;
  CowVec<Content> lower;
};
namespace binom {
inline constexpr RequiredField<&BinomElem::upper> upper{0};
inline constexpr RequiredField<&BinomElem::lower> lower{1};
}  // namespace binom

// Supplies these records, those of math_elems.h and the math functions in the library's place
// holders; call once at start-up, before the first library is built.
void install_math_elements() noexcept;

}  // namespace zarvo
