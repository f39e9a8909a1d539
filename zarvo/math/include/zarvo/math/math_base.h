#pragma once

// The elements the math module is built from: the text operator (`op`) and the equation with
// the math style fields that formulas are laid out under, and the math module's operators,
// differentials and spacings made of them. Their layout belongs to this module's engine part;
// horizontal spacing (`h`), which formulas make too, is a flow element (flow.h).

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/enum_cast.h"
#include "zarvo/foundations/numbering.h"
#include "zarvo/foundations/setting_casts.h"

namespace zarvo {

struct OpElem {
  static constexpr ElementKey kKey = element_key("math.op");
  static const ElementDescriptor kElem;

  Content text;
  Settable<bool> limits;
};

namespace op_elem {
inline constexpr RequiredField<&OpElem::text> text{0};
inline constexpr SettableField<&OpElem::limits> limits{&OpElem::kElem, 1, [] { return false; }};
}  // namespace op_elem

// The size steps of math: ordered, so that comparisons read as "at most script size".
enum class MathSize : std::uint8_t { ScriptScript, Script, Text, Display };
template <>
struct FixedStrings<MathSize> {
  static std::span<const EnumChoice> choices();
};

// The alphabets of math letters.
enum class MathVariant : std::uint8_t { Serif, Sans, Cal, Frak, Mono, Bb };
template <>
struct FixedStrings<MathVariant> {
  static std::span<const EnumChoice> choices();
};

// The class setting of math items, held as a style property (its word as a value).
template <>
struct FieldOps<MathClass> {
  static Value into(const MathClass& c);
  static void hash(HashSink& sink, const MathClass& c) { sink.write_u8(static_cast<std::uint8_t>(c)); }
  static bool eq(const MathClass& a, const MathClass& b, ContentPairs&) { return a == b; }
  static void visit(const MathClass&, ContentVisitor) {}
};

struct EquationElem {
  static constexpr ElementKey kKey = element_key("math.equation");
  static const ElementDescriptor kElem;

  Settable<bool> block;
  Content body;
  Settable<std::optional<Numbering>> numbering;
  // Where the number stands: a horizontal part (start, left, right, end), a vertical part
  // (top, horizon, bottom), or both.
  Settable<Alignment> number_align;
  Settable<SupplementSetting> supplement;
};

namespace equation {
inline constexpr SettableField<&EquationElem::block> block{&EquationElem::kElem, 0, [] { return false; }};
inline constexpr SettableField<&EquationElem::numbering> numbering{&EquationElem::kElem, 1,
                                                                   [] { return std::optional<Numbering>(); }};
inline constexpr SettableField<&EquationElem::number_align> number_align{
    &EquationElem::kElem, 2, [] { return align_both(HAlign::End, VAlign::Horizon); }};
inline constexpr SettableField<&EquationElem::supplement> supplement{&EquationElem::kElem, 3,
                                                                     [] { return SupplementSetting(); }};
inline constexpr RequiredField<&EquationElem::body> body{4};
// The math settings: internal, set only as style properties by the equation, the style
// functions and the math elements, and read by math layout.
inline constexpr StyleField<MathSize> size{&EquationElem::kElem, 5, [] { return MathSize::Text; }, nullptr, true};
inline constexpr StyleField<MathVariant> variant{&EquationElem::kElem, 6, [] { return MathVariant::Serif; }, nullptr,
                                                 true};
// Cramped math keeps exponents low (under a bar, in subscripts).
inline constexpr StyleField<bool> cramped{&EquationElem::kElem, 7, [] { return false; }, nullptr, true};
inline constexpr StyleField<bool> bold{&EquationElem::kElem, 8, [] { return false; }, nullptr, true};
// Upright or italic letters; automatic: italic for single Latin and Greek letters.
inline constexpr StyleField<AutoOr<bool>> italic{&EquationElem::kElem, 9, [] { return AutoOr<bool>(); }, nullptr,
                                                 true};
inline constexpr StyleField<std::optional<MathClass>> math_class{&EquationElem::kElem, 10,
                                                                 [] { return std::optional<MathClass>(); }, nullptr,
                                                                 true};
}  // namespace equation

// The error for an equation met by layout while formulas cannot be laid out in this build:
// refused at its span rather than dropped.
std::unexpected<DiagList> equation_layout_unavailable(Span span);

// The differential `dif` (letter "d") or `Dif` ("D"): a weak thin space before the upright
// letter.
Content differential_content(std::string_view letter);

// Defines the math module's text operators, differentials and spacings into its scope, in that
// order.
void define_math_values(Scope& math);

}  // namespace zarvo
