#pragma once

// The vector drawing of a frame's shape item: a line, a rectangle or a general path, with an
// optional fill and an optional stroke, in the coordinates of the frame that holds it (the
// origin is the item's position, y grows downward).
//
// Frames hold shapes and clip paths as shared records; the helpers at the end make and read
// those items, so the layout library never needs this header.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "zarvo/layout/frame.h"
#include "zarvo/layout/geometry.h"
#include "zarvo/visualize/fixed_stroke.h"
#include "zarvo/visualize/paint.h"

namespace zarvo {

enum class PathItemKind : std::uint8_t { MoveTo = 0, LineTo = 1, CubicTo = 2, ClosePath = 3 };

// One command of a path. MoveTo and LineTo use `end`; CubicTo uses `c1`, `c2` and `end`;
// ClosePath uses none.
struct PathItem {
  PathItemKind kind = PathItemKind::ClosePath;
  Point c1{}, c2{}, end{};
  friend bool operator==(const PathItem&, const PathItem&) = default;
};

class Path {
 public:
  Path() = default;
  void move_to(Point p) { items_.push_back({PathItemKind::MoveTo, {}, {}, p}); }
  void line_to(Point p) { items_.push_back({PathItemKind::LineTo, {}, {}, p}); }
  void cubic_to(Point c1, Point c2, Point end) { items_.push_back({PathItemKind::CubicTo, c1, c2, end}); }
  void close_path() { items_.push_back({PathItemKind::ClosePath, {}, {}, {}}); }
  void reserve(std::size_t n) { items_.reserve(n); }

  const std::vector<PathItem>& items() const noexcept { return items_; }
  bool empty() const noexcept { return items_.empty(); }
  friend bool operator==(const Path&, const Path&) = default;
  void hash_into(HashSink& sink) const;

 private:
  std::vector<PathItem> items_;
};

// The closed rectangle from the origin to `size`: MoveTo (0,0), LineTo (w,0), (w,h), (0,h),
// ClosePath.
Path rect_path(Size size);

enum class GeometryKind : std::uint8_t { Line = 0, Rect = 1, Path = 2 };

// A straight segment from the origin to a point, an axis-aligned rectangle from the origin,
// or a general path.
class Geometry {
 public:
  static Geometry line(Point end) { return Geometry(Repr(std::in_place_index<0>, end)); }
  static Geometry rect(Size size) { return Geometry(Repr(std::in_place_index<1>, size)); }
  static Geometry path(Path path) { return Geometry(Repr(std::in_place_index<2>, std::move(path))); }

  GeometryKind kind() const noexcept { return static_cast<GeometryKind>(repr_.index()); }
  Point as_line() const noexcept { return std::get<0>(repr_); }
  Size as_rect() const noexcept { return std::get<1>(repr_); }
  const Path& as_path() const noexcept { return std::get<2>(repr_); }
  friend bool operator==(const Geometry&, const Geometry&) = default;
  void hash_into(HashSink& sink) const;

 private:
  using Repr = std::variant<Point, Size, Path>;
  explicit Geometry(Repr repr) : repr_(std::move(repr)) {}
  Repr repr_;
};

struct Shape {
  Geometry geometry = Geometry::rect(Size{});
  std::optional<Paint> fill;           // absent: not filled
  std::optional<FixedStroke> stroke;   // absent: not stroked
  friend bool operator==(const Shape&, const Shape&) = default;
  void hash_into(HashSink& sink) const;
};

// The ellipse inscribed in the rectangle from the origin to `size`: five items starting at the
// middle of the left edge, through the top, right and bottom middles, with no ClosePath.
Shape ellipse_shape(Size size, std::optional<Paint> fill, std::optional<FixedStroke> stroke);

// The extent from the shape's origin over which a paint relative to the shape is laid: a
// line's end point, a rectangle's size, or a path's extent (curves by their extrema, not their
// control points). A path without points gives (-inf, -inf).
Size bounding_size(const Geometry& geometry);

// The parameters in (0, 1) at which one coordinate of a cubic segment reaches an extremum
// (at most two); NaN-free.
std::vector<double> cubic_extrema(double p0, double p1, double p2, double p3);

// ---- frame items ----------------------------------------------------------------------------

// A shape item for a frame, carrying the span of the element that made it.
FrameItem shape_item(Shape shape, Span span);
// The shape of a shape item; null for any other item.
const Shape* frame_item_shape(const FrameItem& item) noexcept;

// A clip path record for groups (frame_clip, GroupItem::clip_path).
Rc<Record> clip_path_record(Path path);
// The path of a clip path record made above; null for any other record or null.
const Path* clip_path_of(const Rc<Record>& record) noexcept;
// Clips a frame to its own rectangle.
void frame_clip_to_size(Frame& frame);

// Debug forms: "Shape(geometry: .., fill: .., stroke: ..)", "Path([MoveTo(..), ..])".
Str shape_debug(const Shape& shape);

}  // namespace zarvo
