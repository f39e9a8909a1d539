#pragma once

// The container elements of this library whose layout is the engine's: `pad` (space around
// its body), `hide` (its body laid out but not shown), `stack` (children along one
// direction), `columns` (equal columns side by side) and `repeat` (its body repeated across
// the width). Each is declared once; its routines come from the declaration.

#include "zarvo/foundations/direction_fields.h"
#include "zarvo/foundations/element_fields.h"
#include "zarvo/layout/auto_geometry.h"

namespace zarvo {

// Besides its four sides, `pad` takes `x`, `y` and `rest` (each side given by name wins, then
// its axis, then `rest`) and one positional length for every side.
struct PadElem {
  static constexpr ElementKey kKey = element_key("pad");
  static const ElementDescriptor kElem;
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  static SourceResult<Styles> set(Engine* engine, Arguments& args);
  Settable<Rel> left;
  Settable<Rel> top;
  Settable<Rel> right;
  Settable<Rel> bottom;
  Content body;
};
namespace pad {
inline constexpr SettableField<&PadElem::left> left{&PadElem::kElem, 0, [] { return Rel{}; }};
inline constexpr SettableField<&PadElem::top> top{&PadElem::kElem, 1, [] { return Rel{}; }};
inline constexpr SettableField<&PadElem::right> right{&PadElem::kElem, 2, [] { return Rel{}; }};
inline constexpr SettableField<&PadElem::bottom> bottom{&PadElem::kElem, 3, [] { return Rel{}; }};
inline constexpr RequiredField<&PadElem::body> body{4};
}  // namespace pad

struct HideElem {
  static constexpr ElementKey kKey = element_key("hide");
  static const ElementDescriptor kElem;
  Content body;
};
namespace hide {
inline constexpr RequiredField<&HideElem::body> body{0};
}  // namespace hide

// A positional argument of `stack` that is spacing becomes a spacing child, anything else
// content.
template <>
struct CastTraits<StackChild> {
  static bool castable(const Value& v) noexcept {
    return CastTraits<Spacing>::castable(v) || CastTraits<Content>::castable(v);
  }
  static StrResult<StackChild> convert(Value v);
  static InputSpec input() { return CastTraits<Spacing>::input() | CastTraits<Content>::input(); }
};

// The default spacing of a stack: none, a relative length or a fraction.
using StackSpacing = std::optional<Spacing>;

struct StackElem {
  static constexpr ElementKey kKey = element_key("stack");
  static const ElementDescriptor kElem;
  Settable<Direction> dir;
  Settable<StackSpacing> spacing;
  CowVec<StackChild> children;
};
namespace stack {
inline constexpr SettableField<&StackElem::dir> dir{&StackElem::kElem, 0, [] { return Direction::Ttb; }};
inline constexpr SettableField<&StackElem::spacing> spacing{&StackElem::kElem, 1, [] { return StackSpacing(); }};
inline constexpr RequiredField<&StackElem::children> children{2};
}  // namespace stack

struct ColumnsElem {
  static constexpr ElementKey kKey = element_key("columns");
  static const ElementDescriptor kElem;
  Settable<PositiveInt> count;
  Settable<Rel> gutter;
  Content body;
};
namespace columns {
inline constexpr SettableField<&ColumnsElem::count> count{&ColumnsElem::kElem, 0, [] { return PositiveInt{2}; }};
inline constexpr SettableField<&ColumnsElem::gutter> gutter{&ColumnsElem::kElem, 1,
                                                             [] { return Rel{Ratio::of(0.04), Length::zero()}; }};
inline constexpr RequiredField<&ColumnsElem::body> body{2};
}  // namespace columns
// The body in `count` columns, the other fields unset.
Content pack_columns(Content body, std::int64_t count, Span span);
// The body padded on every side, for containers applying their inset.
Content pack_pad(Content body, Rel left, Rel top, Rel right, Rel bottom);

struct RepeatElem {
  static constexpr ElementKey kKey = element_key("repeat");
  static const ElementDescriptor kElem;
  Content body;
};
namespace repeat {
inline constexpr RequiredField<&RepeatElem::body> body{0};
}  // namespace repeat

// Content laid out by a user function from the size of the region it is placed in: the
// function receives a dictionary with "width" (the region's) and "height" (the region's full
// height). Located, so that the function knows where it was placed.
struct LayoutElem {
  static constexpr ElementKey kKey = element_key("layout");
  static const ElementDescriptor kElem;
  Value func;  // a function value
};
namespace layout_elem {
inline constexpr RequiredField<&LayoutElem::func> func{0};
}  // namespace layout_elem

// Supplies these records in the place of the library's placeholders (with the others of
// install_layout_elements).
void install_container_elements() noexcept;

}  // namespace zarvo
