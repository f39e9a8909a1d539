#pragma once

// The open shape elements: `path` (cubic segments through vertices with control points),
// `polygon` (straight, closed; with `polygon.regular`) and `line`.

#include <vector>

#include "zarvo/foundations/cast_named.h"
#include "zarvo/layout/geometry.h"
#include "zarvo/foundations/element_fields.h"
#include "zarvo/visualize/paint_fields.h"

namespace zarvo {

// A path vertex: a position, optionally with control points given as offsets from it (one
// mirrored point, or the incoming and the outgoing one).
struct PathVertex {
  enum class Kind : std::uint8_t { Vertex, MirroredControlPoint, AllControlPoints } kind = Kind::Vertex;
  RelPoint pos{}, c1{}, c2{};
  RelPoint incoming() const;
  RelPoint outgoing() const;
  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const PathVertex& o, ContentPairs&) const { return *this == o; }
  friend bool operator==(const PathVertex&, const PathVertex&) = default;
};
template <>
struct CastTraits<PathVertex> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Array); }
  static StrResult<PathVertex> convert(Value v);
  static InputSpec input() { return InputSpec::of(kArrayType); }
};

struct PathElem {
  static constexpr ElementKey kKey = element_key("path");
  static const ElementDescriptor kElem;
  Settable<std::optional<Paint>> fill;
  Settable<ShapeStroke> stroke;
  Settable<bool> closed;
  CowVec<PathVertex> vertices;
};
namespace path_elem {
inline constexpr SettableField<&PathElem::fill> fill{&PathElem::kElem, 0, [] { return std::optional<Paint>(); }};
inline constexpr FoldedField<&PathElem::stroke> stroke{&PathElem::kElem, 1, [] { return ShapeStroke(); }, &fold_shape_stroke};
inline constexpr SettableField<&PathElem::closed> closed{&PathElem::kElem, 2, [] { return false; }};
inline constexpr RequiredField<&PathElem::vertices> vertices{3};
}  // namespace path_elem

struct PolygonElem {
  static constexpr ElementKey kKey = element_key("polygon");
  static const ElementDescriptor kElem;
  Settable<std::optional<Paint>> fill;
  Settable<ShapeStroke> stroke;
  CowVec<RelPoint> vertices;
};
namespace polygon_elem {
inline constexpr SettableField<&PolygonElem::fill> fill{&PolygonElem::kElem, 0, [] { return std::optional<Paint>(); }};
inline constexpr FoldedField<&PolygonElem::stroke> stroke{&PolygonElem::kElem, 1, [] { return ShapeStroke(); },
                                                          &fold_shape_stroke};
inline constexpr RequiredField<&PolygonElem::vertices> vertices{2};
}  // namespace polygon_elem

Stroke fold_line_stroke(Stroke inner, Stroke outer);

struct LineElem {
  static constexpr ElementKey kKey = element_key("line");
  static const ElementDescriptor kElem;
  Settable<RelPoint> start;
  Settable<std::optional<RelPoint>> end;
  Settable<Rel> length;
  Settable<Angle> angle;
  Settable<Stroke> stroke;
};
namespace line_elem {
inline constexpr SettableField<&LineElem::start> start{&LineElem::kElem, 0, [] { return RelPoint{}; }};
inline constexpr SettableField<&LineElem::end> end{&LineElem::kElem, 1, [] { return std::optional<RelPoint>(); }};
inline constexpr SettableField<&LineElem::length> length{&LineElem::kElem, 2,
                                                         [] { return Rel{Ratio::of(0), Length::points(30)}; }};
inline constexpr SettableField<&LineElem::angle> angle{&LineElem::kElem, 3, [] { return Angle::radians(0); }};
inline constexpr FoldedField<&LineElem::stroke> stroke{&LineElem::kElem, 4, [] { return Stroke{}; }, &fold_line_stroke};
}  // namespace line_elem

// The most vertices a regular polygon may have.
inline constexpr std::uint64_t kMaxRegularPolygonVertices = 100000;
// The corners of a regular polygon inscribed in a circle of diameter `size`, the first one
// repeated at the end (n + 1 points), moved to touch the top and left edges.
StrResult<std::vector<Axes<Length>>> regular_polygon_vertices(Length size, std::uint64_t count);

// The function `polygon.regular`, in the polygon element's scope.
extern const FuncDescriptor kPolygonRegularFunc;

}  // namespace zarvo
