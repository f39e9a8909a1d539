#pragma once

// The containers `block` (block-level, may break across regions) and `box` (inline, one
// frame). Their background, border, corner radii, padding and outset are the values of the
// shapes, so they are declared here, above the shapes; their layout is the layout engine's.

#include "zarvo/layout/elements/flow.h"
#include "zarvo/visualize/elements/shape_elems.h"

namespace zarvo {

// Per side: a side set by the inner value stands (strokes given in part are completed from
// the outer side's stroke), an unset side takes the outer one.
RectStroke fold_side_strokes(RectStroke inner, RectStroke outer);

// The block-level container.
struct BlockElem {
  static constexpr ElementKey kKey = element_key("block");
  static const ElementDescriptor kElem;
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  static SourceResult<Styles> set(Engine* engine, Arguments& args);
  Settable<AutoOr<Rel>> width;
  Settable<AutoOr<Rel>> height;
  Settable<bool> breakable;
  Settable<std::optional<Paint>> fill;
  Settable<RectStroke> stroke;
  Settable<ShapeCorners> radius;
  Settable<ShapeSides> inset;
  Settable<ShapeSides> outset;
  Settable<BlockSpacing> above;
  Settable<BlockSpacing> below;
  Settable<bool> clip;
  Settable<std::optional<Content>> body;
};
namespace block {
inline BlockSpacing default_spacing() { return BlockSpacing{Rel{Ratio{}, Length::ems(1.2)}, 4}; }
inline constexpr SettableField<&BlockElem::width> width{&BlockElem::kElem, 0, [] { return AutoOr<Rel>(); }};
inline constexpr SettableField<&BlockElem::height> height{&BlockElem::kElem, 1, [] { return AutoOr<Rel>(); }};
inline constexpr SettableField<&BlockElem::breakable> breakable{&BlockElem::kElem, 2, [] { return true; }};
inline constexpr SettableField<&BlockElem::fill> fill{&BlockElem::kElem, 3, [] { return std::optional<Paint>(); }};
inline constexpr FoldedField<&BlockElem::stroke> stroke{&BlockElem::kElem, 4, [] { return RectStroke{}; },
                                                        &fold_side_strokes};
inline constexpr FoldedField<&BlockElem::radius> radius{&BlockElem::kElem, 5, [] { return ShapeCorners{}; },
                                                        &fold_shape_corners};
inline constexpr FoldedField<&BlockElem::inset> inset{&BlockElem::kElem, 6, [] { return ShapeSides{}; },
                                                      &fold_shape_sides};
inline constexpr FoldedField<&BlockElem::outset> outset{&BlockElem::kElem, 7, [] { return ShapeSides{}; },
                                                        &fold_shape_sides};
inline constexpr SettableField<&BlockElem::above> above{&BlockElem::kElem, 8, &default_spacing};
inline constexpr SettableField<&BlockElem::below> below{&BlockElem::kElem, 9, &default_spacing};
inline constexpr SettableField<&BlockElem::clip> clip{&BlockElem::kElem, 10, [] { return false; }};
inline constexpr SettableField<&BlockElem::body> body{&BlockElem::kElem, 11, [] { return std::optional<Content>(); }};
// Written by show-set rules of headings only: the block stays in the region of what follows.
inline constexpr StyleField<bool> sticky{&BlockElem::kElem, 12, [] { return false; }, nullptr, true};
}  // namespace block

// The inline container: one frame of a given or natural size.
struct BoxElem {
  static constexpr ElementKey kKey = element_key("box");
  static const ElementDescriptor kElem;
  Settable<Sizing> width;
  Settable<AutoOr<Rel>> height;
  Settable<Rel> baseline;
  Settable<std::optional<Paint>> fill;
  Settable<RectStroke> stroke;
  Settable<ShapeCorners> radius;
  Settable<ShapeSides> inset;
  Settable<ShapeSides> outset;
  Settable<bool> clip;
  Settable<std::optional<Content>> body;
};
namespace box {
inline constexpr SettableField<&BoxElem::width> width{&BoxElem::kElem, 0, [] { return Sizing{SizingAuto{}}; }};
inline constexpr SettableField<&BoxElem::height> height{&BoxElem::kElem, 1, [] { return AutoOr<Rel>(); }};
inline constexpr SettableField<&BoxElem::baseline> baseline{&BoxElem::kElem, 2, [] { return Rel{}; }};
inline constexpr SettableField<&BoxElem::fill> fill{&BoxElem::kElem, 3, [] { return std::optional<Paint>(); }};
inline constexpr FoldedField<&BoxElem::stroke> stroke{&BoxElem::kElem, 4, [] { return RectStroke{}; },
                                                      &fold_side_strokes};
inline constexpr FoldedField<&BoxElem::radius> radius{&BoxElem::kElem, 5, [] { return ShapeCorners{}; },
                                                      &fold_shape_corners};
inline constexpr FoldedField<&BoxElem::inset> inset{&BoxElem::kElem, 6, [] { return ShapeSides{}; },
                                                    &fold_shape_sides};
inline constexpr FoldedField<&BoxElem::outset> outset{&BoxElem::kElem, 7, [] { return ShapeSides{}; },
                                                      &fold_shape_sides};
inline constexpr SettableField<&BoxElem::clip> clip{&BoxElem::kElem, 8, [] { return false; }};
inline constexpr SettableField<&BoxElem::body> body{&BoxElem::kElem, 9, [] { return std::optional<Content>(); }};
}  // namespace box

// Supplies the records of `block` and `box` in the place of the library's placeholders.
void install_block_elements() noexcept;

}  // namespace zarvo
