#pragma once

// The elements of this library that are data records first: `align` (its show rule places
// the body), `move`, `scale` and `rotate` (laid out as one frame each, see
// transformed_frame.h), and `pagebreak`. Each is declared once; its routines (construct, set
// rule, fields, parameters, repr, equality, hashing) come from the declaration.

#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/direction_fields.h"
#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/enum_cast.h"

namespace zarvo {

// The fold of nested alignment settings, in the form folded fields take.
inline Alignment fold_alignment_field(Alignment inner, Alignment outer) { return alignment_fold(inner, outer); }

struct AlignElem {
  static constexpr ElementKey kKey = element_key("align");
  static const ElementDescriptor kElem;
  Settable<Alignment> alignment;
  Content body;
};
namespace align {
inline constexpr FoldedField<&AlignElem::alignment> alignment{
    &AlignElem::kElem, 0, [] { return align_both(HAlign::Start, VAlign::Top); }, &fold_alignment_field};
inline constexpr RequiredField<&AlignElem::body> body{1};
}  // namespace align

struct MoveElem {
  static constexpr ElementKey kKey = element_key("move");
  static const ElementDescriptor kElem;
  Settable<Rel> dx;
  Settable<Rel> dy;
  Content body;
};
namespace move {
inline constexpr SettableField<&MoveElem::dx> dx{&MoveElem::kElem, 0, [] { return Rel{}; }};
inline constexpr SettableField<&MoveElem::dy> dy{&MoveElem::kElem, 1, [] { return Rel{}; }};
inline constexpr RequiredField<&MoveElem::body> body{2};
}  // namespace move

// Besides its fields, `scale` takes one positional ratio for both factors (each factor given
// by name wins).
struct ScaleElem {
  static constexpr ElementKey kKey = element_key("scale");
  static const ElementDescriptor kElem;
  Settable<Ratio> x;
  Settable<Ratio> y;
  Settable<Alignment> origin;
  Settable<bool> reflow;
  Content body;

  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  static SourceResult<Styles> set(Engine* engine, Arguments& args);
};
namespace scale {
inline constexpr SettableField<&ScaleElem::x> x{&ScaleElem::kElem, 0, [] { return Ratio::of(1.0); }};
inline constexpr SettableField<&ScaleElem::y> y{&ScaleElem::kElem, 1, [] { return Ratio::of(1.0); }};
inline constexpr FoldedField<&ScaleElem::origin> origin{
    &ScaleElem::kElem, 2, [] { return align_both(HAlign::Center, VAlign::Horizon); }, &fold_alignment_field};
inline constexpr SettableField<&ScaleElem::reflow> reflow{&ScaleElem::kElem, 3, [] { return false; }};
inline constexpr RequiredField<&ScaleElem::body> body{4};
}  // namespace scale

struct RotateElem {
  static constexpr ElementKey kKey = element_key("rotate");
  static const ElementDescriptor kElem;
  Settable<Angle> angle;
  Settable<Alignment> origin;
  Settable<bool> reflow;
  Content body;
};
namespace rotate {
inline constexpr SettableField<&RotateElem::angle> angle{&RotateElem::kElem, 0, [] { return Angle::radians(0); }};
inline constexpr FoldedField<&RotateElem::origin> origin{
    &RotateElem::kElem, 1, [] { return align_both(HAlign::Center, VAlign::Horizon); }, &fold_alignment_field};
inline constexpr SettableField<&RotateElem::reflow> reflow{&RotateElem::kElem, 2, [] { return false; }};
inline constexpr RequiredField<&RotateElem::body> body{3};
}  // namespace rotate

struct PagebreakElem {
  static constexpr ElementKey kKey = element_key("pagebreak");
  static const ElementDescriptor kElem;
  Settable<bool> weak;
  Settable<std::optional<Parity>> to;  // none: any page
};
namespace pagebreak {
inline constexpr SettableField<&PagebreakElem::weak> weak{&PagebreakElem::kElem, 0, [] { return false; }};
inline constexpr SettableField<&PagebreakElem::to> to{&PagebreakElem::kElem, 1,
                                                      [] { return std::optional<Parity>(); }};
}  // namespace pagebreak

}  // namespace zarvo

namespace zarvo {

// Supplies these records in the place of the library's placeholders of the same names; call
// once at start-up, before the first library is built.
void install_layout_elements() noexcept;

}  // namespace zarvo
