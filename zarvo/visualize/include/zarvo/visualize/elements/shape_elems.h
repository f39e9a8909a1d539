/*
 * Declares the element records for four closed shapes, the value types their fields hold, and the
 * handles through which those fields are addressed. A document value enters a field through a
 * `CastTraits` specialisation and returns to one through `into_value`. Each handle ties a record
 * member to the element's descriptor, a numeric id and a default; the folded handles also carry
 * the function that merges an inner setting with an outer one. Generic code can name a handle as
 * `ShapeFields<E>` for any of the four elements, although the ids behind equal names differ
 * between the rect-like and the round shapes.
 */
#pragma once

// The closed shape elements: `rect`, `square`, `ellipse` and `circle`, each with an optional
// body, laid out into one frame. Rect and square stroke each side; ellipse and circle have one
// outline.

#include "zarvo/foundations/element_fields.h"
#include "zarvo/layout/sides.h"
#include "zarvo/visualize/paint_fields.h"

namespace zarvo {

// Per-side or per-corner relative lengths as a field: unset entries fold through the chain.
struct ShapeSides {
  RelSides v;
  Value into_value() const { return sides_into_value(v); }
  void hash_into(HashSink& sink) const;
  // The content pairs go unused because lengths hold no content to compare, so this agrees with
  // `operator==`.
  bool equals(const ShapeSides& o, ContentPairs&) const { return v == o.v; }
  friend bool operator==(const ShapeSides&, const ShapeSides&) = default;
};
struct ShapeCorners {
  RelCorners v;
  Value into_value() const { return corners_into_value(v); }
  void hash_into(HashSink& sink) const;
  bool equals(const ShapeCorners& o, ContentPairs&) const { return v == o.v; }
  friend bool operator==(const ShapeCorners&, const ShapeCorners&) = default;
};
template <>
struct CastTraits<ShapeSides> {
  static bool castable(const Value& v) noexcept;
  // Takes the value by copy and can still fail with a message, whereas `castable` only answers yes
  // or no.
  static StrResult<ShapeSides> convert(Value v);
  static InputSpec input();
};
template <>
struct CastTraits<ShapeCorners> {
  static bool castable(const Value& v) noexcept;
  static StrResult<ShapeCorners> convert(Value v);
  static InputSpec input();
};
// The argument order matters: the inner setting comes first, the outer one second. Both folds have
// the signature that the `FoldedField` handles below take by address.
ShapeSides fold_shape_sides(ShapeSides inner, ShapeSides outer);
ShapeCorners fold_shape_corners(ShapeCorners inner, ShapeCorners outer);

// The per-side strokes of rect and square: for each side unset, none or a stroke.
using SideStroke = std::optional<std::optional<Stroke>>;
// The two optional levels keep apart cases that folding must not mix: an empty outer optional is a
// side nobody set, while a filled outer one holding an empty inner one is a side set to none.
struct RectStroke {
  Sides<SideStroke> v;
  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const RectStroke& o, ContentPairs&) const { return v == o.v; }
  friend bool operator==(const RectStroke&, const RectStroke&) = default;
};
template <>
struct CastTraits<RectStroke> {
  static bool castable(const Value& v) noexcept;
  static StrResult<RectStroke> convert(Value v);
  static InputSpec input();
};
// Works on `AutoOr`, so a wholly automatic stroke stays distinct from a `RectStroke` whose four
// sides are all unset.
AutoOr<RectStroke> fold_rect_stroke(AutoOr<RectStroke> inner, AutoOr<RectStroke> outer);

// Declares the key, the descriptor and the first three fields. Their order matches ids 0 to 2 in
// the handles, so each element continues with `stroke` as id 3.
#define ZARVO_SHAPE_COMMON(E)  \
  static constexpr ElementKey kKey = element_key(E); \
  static const ElementDescriptor kElem;              \
  Settable<AutoOr<Rel>> width;                       \
  Settable<AutoOr<Rel>> height;                      \
  Settable<std::optional<Paint>> fill;

struct RectElem {
  ZARVO_SHAPE_COMMON("rect")
  Settable<AutoOr<RectStroke>> stroke;
  Settable<ShapeCorners> radius;
  Settable<ShapeSides> inset;
  Settable<ShapeSides> outset;
  // The inner optional lets a body be explicitly none, which is also the default its handle gives.
  Settable<std::optional<Content>> body;
};
struct SquareElem {
  ZARVO_SHAPE_COMMON("square")
  Settable<AutoOr<RectStroke>> stroke;
  Settable<ShapeCorners> radius;
  Settable<ShapeSides> inset;
  Settable<ShapeSides> outset;
  Settable<std::optional<Content>> body;
  // Square and circle declare their own `construct` and `set`; rect and ellipse have neither.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  static SourceResult<Styles> set(Engine* engine, Arguments& args);
};
struct EllipseElem {
  ZARVO_SHAPE_COMMON("ellipse")
  Settable<ShapeStroke> stroke;
  Settable<ShapeSides> inset;
  Settable<ShapeSides> outset;
  Settable<std::optional<Content>> body;
};
struct CircleElem {
  ZARVO_SHAPE_COMMON("circle")
  Settable<ShapeStroke> stroke;
  Settable<ShapeSides> inset;
  Settable<ShapeSides> outset;
  Settable<std::optional<Content>> body;
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  static SourceResult<Styles> set(Engine* engine, Arguments& args);
};
#undef ZARVO_SHAPE_COMMON

// Declared ahead of the handles because their initialisers take its address as the default of
// `inset`.
ShapeSides default_shape_inset();

// The field handles of each kind, by the same names.
template <class E>
struct ShapeFields;

// `first_after_stroke` is the id of `inset`; `outset` and `body` take the next two.
#define ZARVO_SHAPE_FIELDS(E, StrokeT, stroke_fold, first_after_stroke)                                               \
  template <>                                                                                                       \
  struct ShapeFields<E> {                                                                                           \
    static constexpr SettableField<&E::width> width{&E::kElem, 0, [] { return AutoOr<Rel>(); }};                    \
    static constexpr SettableField<&E::height> height{&E::kElem, 1, [] { return AutoOr<Rel>(); }};                  \
    static constexpr SettableField<&E::fill> fill{&E::kElem, 2, [] { return std::optional<Paint>(); }};             \
    static constexpr FoldedField<&E::stroke> stroke{&E::kElem, 3, [] { return StrokeT(); }, &stroke_fold};          \
    static constexpr FoldedField<&E::inset> inset{&E::kElem, first_after_stroke, &default_shape_inset,              \
                                                 &fold_shape_sides};                                                \
    static constexpr FoldedField<&E::outset> outset{&E::kElem, first_after_stroke + 1, [] { return ShapeSides{}; }, \
                                                  &fold_shape_sides};                                               \
    static constexpr SettableField<&E::body> body{&E::kElem, first_after_stroke + 2,                                \
                                                  [] { return std::optional<Content>(); }};                         \
  };

// With 4 passed, `inset` is 4, `outset` 5 and `body` 6, following the member order of the records.
ZARVO_SHAPE_FIELDS(EllipseElem, ShapeStroke, fold_shape_stroke, 4)
ZARVO_SHAPE_FIELDS(CircleElem, ShapeStroke, fold_shape_stroke, 4)
#undef ZARVO_SHAPE_FIELDS

// Rect and square share their fields, ids and defaults.
template <class E>
struct RectLikeFields {
  static constexpr SettableField<&E::width> width{&E::kElem, 0, [] { return AutoOr<Rel>(); }};
  static constexpr SettableField<&E::height> height{&E::kElem, 1, [] { return AutoOr<Rel>(); }};
  static constexpr SettableField<&E::fill> fill{&E::kElem, 2, [] { return std::optional<Paint>(); }};
  static constexpr FoldedField<&E::stroke> stroke{&E::kElem, 3, [] { return AutoOr<RectStroke>(); }, &fold_rect_stroke};
  // `radius` takes id 4 here, which moves `inset`, `outset` and `body` to 5, 6 and 7. An id
  // written for a circle therefore names a different field on a square.
  static constexpr FoldedField<&E::radius> radius{&E::kElem, 4, [] { return ShapeCorners{}; }, &fold_shape_corners};
  static constexpr FoldedField<&E::inset> inset{&E::kElem, 5, &default_shape_inset, &fold_shape_sides};
  static constexpr FoldedField<&E::outset> outset{&E::kElem, 6, [] { return ShapeSides{}; }, &fold_shape_sides};
  static constexpr SettableField<&E::body> body{&E::kElem, 7, [] { return std::optional<Content>(); }};
};
// Inherits the handles instead of repeating them. The primary template has no definition, so using
// `ShapeFields` with any other element fails to compile.
template <>
struct ShapeFields<RectElem> : RectLikeFields<RectElem> {};
template <>
struct ShapeFields<SquareElem> : RectLikeFields<SquareElem> {};

}  // namespace zarvo
