/*
 * Hashes, compares, measures and prints vector shapes, and wraps shapes and clip paths in
 * reference-counted records that frames can hold. A value moves into a record whose ops table
 * carries its callbacks, and the address of that table is what the accessors test before casting
 * the record back. Hashing and printing both go down from shape to geometry to path items. A path
 * is measured from its end points plus the points where a cubic turns around in x or y.
 */
#include "zarvo/visualize/shape.h"

#include <cmath>
#include <limits>
#include <string>

#include "zarvo/foundations/repr.h"

namespace zarvo {

namespace {

void hash_point(HashSink& sink, Point p) {
  sink.write_f64(p.x.pt.get());
  sink.write_f64(p.y.pt.get());
}

// ---- records that frames hold ---------------------------------------------------------------

struct ShapeRecord final : Record {
  explicit ShapeRecord(Shape s);
  Shape shape;
};

// These callbacks cast without a check, so they must be reached through kShapeOps, which marks the
// record as a ShapeRecord.
void hash_shape_record(const Record& r, HashSink& sink) { static_cast<const ShapeRecord&>(r).shape.hash_into(sink); }
Str repr_shape_record(const Record& r) { return shape_debug(static_cast<const ShapeRecord&>(r).shape); }
bool equals_shape_record(const Record& a, const Record& b) {
  return static_cast<const ShapeRecord&>(a).shape == static_cast<const ShapeRecord&>(b).shape;
}

// The address of this table doubles as the type tag: frame_item_shape compares against it before
// its static_cast, so a record of another type must not be built with it.
constexpr RecordOps kShapeOps{
    .kind = "zarvo::visualize::shape",
    .destroy = &destroy_record<ShapeRecord>,
    .hash = &hash_shape_record,
    .repr = &repr_shape_record,
    .equals = &equals_shape_record,
};
// Defined after the table because it needs the address of kShapeOps, while the table itself names
// ShapeRecord.
ShapeRecord::ShapeRecord(Shape s) : Record(&kShapeOps), shape(std::move(s)) {}

struct ClipPathRecord final : Record {
  explicit ClipPathRecord(Path p);
  Path path;
};

void hash_clip_record(const Record& r, HashSink& sink) { static_cast<const ClipPathRecord&>(r).path.hash_into(sink); }
bool equals_clip_record(const Record& a, const Record& b) {
  return static_cast<const ClipPathRecord&>(a).path == static_cast<const ClipPathRecord&>(b).path;
}

// Sets no repr callback, unlike kShapeOps, so that member keeps its default.
constexpr RecordOps kClipPathOps{
    .kind = "zarvo::visualize::clip_path",
    .destroy = &destroy_record<ClipPathRecord>,
    .hash = &hash_clip_record,
    .equals = &equals_clip_record,
};
ClipPathRecord::ClipPathRecord(Path p) : Record(&kClipPathOps), path(std::move(p)) {}

// ---- debug forms ----------------------------------------------------------------------------

void put_abs(std::string& out, Abs a) { out += std::string_view(points_repr(a.pt.get())); }
void put_point(std::string& out, Point p) {
  out += '(';
  put_abs(out, p.x);
  out += ", ";
  put_abs(out, p.y);
  out += ')';
}

void put_path(std::string& out, const Path& path) {
  out += "Path([";
  bool first = true;
  for (const PathItem& item : path.items()) {
    if (!first) out += ", ";
    first = false;
    switch (item.kind) {
      case PathItemKind::MoveTo: out += "MoveTo"; put_point(out, item.end); break;
      case PathItemKind::LineTo: out += "LineTo"; put_point(out, item.end); break;
      case PathItemKind::CubicTo:
        out += "CubicTo(";
        put_point(out, item.c1);
        out += ", ";
        put_point(out, item.c2);
        out += ", ";
        put_point(out, item.end);
        out += ')';
        break;
      case PathItemKind::ClosePath: out += "ClosePath"; break;
    }
  }
  out += "])";
}

// Extremes of the points a walk of the path collects.
struct Extent {
  // The bounds start inverted, so the first point added sets all four. min_y and max_y copy the
  // member declared just before them, which ties them to this order.
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
  double max_x = -std::numeric_limits<double>::infinity(), max_y = max_x;
  void add(double x, double y) {
    // NaN counts as 0 here; std::fmin and std::fmax would otherwise skip it and the point would
    // leave no trace in that axis.
    if (std::isnan(x)) x = 0;
    if (std::isnan(y)) y = 0;
    min_x = std::fmin(min_x, x);
    max_x = std::fmax(max_x, x);
    min_y = std::fmin(min_y, y);
    max_y = std::fmax(max_y, y);
  }
  void add(Point p) { add(p.x.pt.get(), p.y.pt.get()); }
};

double cubic_at(double p0, double p1, double p2, double p3, double t) {
  const double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

}  // namespace

// ---- paths and geometry ---------------------------------------------------------------------

void Path::hash_into(HashSink& sink) const {
  sink.write_size(items_.size());
  for (const PathItem& item : items_) {
    sink.write_u8(static_cast<std::uint8_t>(item.kind));
    // The kind byte tells how many points follow: three for a cubic, none for a close, one
    // otherwise. With the item count in front, two different paths cannot write the same sequence.
    if (item.kind == PathItemKind::CubicTo) {
      hash_point(sink, item.c1);
      hash_point(sink, item.c2);
    }
    if (item.kind != PathItemKind::ClosePath) hash_point(sink, item.end);
  }
}

Path rect_path(Size size) {
  Path path;
  path.reserve(5);
  path.move_to(Point{});
  path.line_to(Point{{size.x, Abs::zero()}});
  path.line_to(Point{{size.x, size.y}});
  path.line_to(Point{{Abs::zero(), size.y}});
  path.close_path();
  return path;
}

void Geometry::hash_into(HashSink& sink) const {
  // Without the kind, a line to (3, 4) and a 3 by 4 rectangle would hash alike, since both write
  // one point.
  sink.write_u8(static_cast<std::uint8_t>(kind()));
  switch (kind()) {
    case GeometryKind::Line: hash_point(sink, as_line()); break;
    case GeometryKind::Rect: hash_point(sink, to_point(as_rect())); break;
    case GeometryKind::Path: as_path().hash_into(sink); break;
  }
}

void Shape::hash_into(HashSink& sink) const {
  geometry.hash_into(sink);
  sink.write_bool(fill.has_value());
  if (fill) fill->hash_into(sink);
  sink.write_bool(stroke.has_value());
  if (stroke) stroke->hash_into(sink);
}

// Draws the ellipse inside the box from the origin to size as four cubics, starting and ending at
// the middle of the left edge. The factor k sets how far the control points lie from the quarter
// points: for 100 by 50, rx is 50 and ry is 25, so the first curve leaves (0, 25) with control
// points (0, 11.2054) and (22.4108, 0) and arrives at (50, 0).
Shape ellipse_shape(Size size, std::optional<Paint> fill, std::optional<FixedStroke> stroke) {
  constexpr double k = 0.551784;
  const Abs w = size.x, h = size.y;
  const Abs rx = w / 2.0, ry = h / 2.0;
  const Abs kx = rx * k, ky = ry * k;
  const Abs z = Abs::zero();
  auto pt = [](Abs x, Abs y) { return Point{{x, y}}; };

  Path path;
  path.reserve(5);
  path.move_to(pt(z, ry));
  path.cubic_to(pt(z, ry - ky), pt(rx - kx, z), pt(rx, z));
  path.cubic_to(pt(rx + kx, z), pt(w, ry - ky), pt(w, ry));
  path.cubic_to(pt(w, ry + ky), pt(rx + kx, h), pt(rx, h));
  path.cubic_to(pt(rx - kx, h), pt(z, ry + ky), pt(z, ry));
  return Shape{Geometry::path(std::move(path)), std::move(fill), std::move(stroke)};
}

// Returns curve parameters, not coordinates, and leaves out 0 and 1 because bounding_size adds the
// end points itself. For 0, 1, 1, 0 the coefficients are a = 0, b = -2 and c = 1, which gives t =
// 0.5, where cubic_at yields 0.75.
std::vector<double> cubic_extrema(double p0, double p1, double p2, double p3) {
  // The derivative is 3(a t^2 + b t + c) with these coefficients.
  const double a = -p0 + 3 * p1 - 3 * p2 + p3;
  const double b = 2 * (p0 - 2 * p1 + p2);
  const double c = p1 - p0;
  std::vector<double> out;
  auto keep = [&](double t) {
    if (std::isfinite(t) && t > 0 && t < 1) out.push_back(t);
  };
  // With a near zero the derivative is linear, and the quadratic formula would divide by almost
  // nothing. If b is near zero as well, the derivative is constant and there is no turning point.
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) > 1e-12) keep(-c / b);
    return out;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return out;
  const double root = std::sqrt(disc);
  keep((-b + root) / (2 * a));
  // A zero root means both solutions coincide, so the second is skipped to avoid a duplicate.
  if (root > 0) keep((-b - root) / (2 * a));
  return out;
}

Size bounding_size(const Geometry& geometry) {
  switch (geometry.kind()) {
    case GeometryKind::Line: {
      const Point p = geometry.as_line();
      return Size{{p.x, p.y}};
    }
    case GeometryKind::Rect: return geometry.as_rect();
    case GeometryKind::Path: break;
  }
  Extent e;
  Point cursor{};
  for (const PathItem& item : geometry.as_path().items()) {
    switch (item.kind) {
      case PathItemKind::MoveTo:
      case PathItemKind::LineTo:
        // The cursor starts at the origin and is added for a MoveTo too, so the origin is part of
        // the box: moving to (10, 10) and drawing to (20, 20) measures 20 by 20, not 10 by 10.
        e.add(cursor);
        e.add(item.end);
        cursor = item.end;
        break;
      case PathItemKind::CubicTo: {
        const double x[4] = {cursor.x.pt.get(), item.c1.x.pt.get(), item.c2.x.pt.get(), item.end.x.pt.get()};
        const double y[4] = {cursor.y.pt.get(), item.c1.y.pt.get(), item.c2.y.pt.get(), item.end.y.pt.get()};
        e.add(cursor);
        e.add(item.end);
        // Turning points of x and of y are both looked up, and the whole curve point is added for
        // each. It lies on the curve, so its other coordinate cannot widen the box wrongly.
        for (const auto* coords : {x, y}) {
          for (double t : cubic_extrema(coords[0], coords[1], coords[2], coords[3]))
            e.add(cubic_at(x[0], x[1], x[2], x[3], t), cubic_at(y[0], y[1], y[2], y[3], t));
        }
        cursor = item.end;
        break;
      }
      case PathItemKind::ClosePath: break;
    }
  }
  auto span = [](double hi, double lo) {
    // Equal infinities subtract to NaN, which is reported as a zero extent.
    const double d = hi - lo;
    return Abs::points(std::isnan(d) ? 0.0 : d);
  };
  return Size{{span(e.max_x, e.min_x), span(e.max_y, e.min_y)}};
}

// ---- frame items ----------------------------------------------------------------------------

FrameItem shape_item(Shape shape, Span span) { return FrameItem::shape(Rc<ShapeRecord>::make(std::move(shape)), span); }

// Gives null for other kinds of items and for foreign records. The pointer leads into the record,
// so it is valid only while something keeps that record alive.
const Shape* frame_item_shape(const FrameItem& item) noexcept {
  if (item.kind() != FrameItemKind::Shape || item.payload().ops != &kShapeOps) return nullptr;
  return &static_cast<const ShapeRecord&>(item.payload()).shape;
}

Rc<Record> clip_path_record(Path path) { return Rc<ClipPathRecord>::make(std::move(path)); }

// An empty reference gives null, as does a record of another type. The path stays owned by the
// record.
const Path* clip_path_of(const Rc<Record>& record) noexcept {
  if (!record || record->ops != &kClipPathOps) return nullptr;
  return &static_cast<const ClipPathRecord&>(*record).path;
}

// The rectangle is fixed from the size at the time of the call; resizing the frame later does not
// change it.
void frame_clip_to_size(Frame& frame) { frame_clip(frame, clip_path_record(rect_path(frame.size()))); }

Str shape_debug(const Shape& shape) {
  std::string out = "Shape(geometry: ";
  switch (shape.geometry.kind()) {
    case GeometryKind::Line:
      out += "Line";
      put_point(out, shape.geometry.as_line());
      break;
    case GeometryKind::Rect:
      out += "Rect";
      put_point(out, to_point(shape.geometry.as_rect()));
      break;
    case GeometryKind::Path: put_path(out, shape.geometry.as_path()); break;
  }
  out += ", fill: ";
  // The views are used up within this statement because they may point into a temporary returned
  // by value_repr.
  out += shape.fill ? std::string_view(value_repr(shape.fill->to_value())) : std::string_view("None");
  out += ", stroke: ";
  if (shape.stroke) {
    out += "FixedStroke(";
    out += std::string_view(value_repr(shape.stroke->paint.to_value()));
    out += ", ";
    put_abs(out, shape.stroke->thickness);
    out += ')';
  } else {
    out += "None";
  }
  out += ')';
  return Str(out);
}

}  // namespace zarvo
