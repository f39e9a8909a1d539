/*
 * Declares the path, polygon and line elements and supplies the vertex handling behind them. A
 * path vertex is cast from an array, keeps its points together with a kind that says how many were
 * written, and works out its incoming and outgoing control points on request. `polygon.regular`
 * computes its corners and hands them as plain arguments to the polygon's own constructor, so both
 * ways of making a polygon share the same casts. The three elements have the same frame layout
 * capability.
 */
#include "zarvo/visualize/elements/path_elems.h"

#include <cmath>
#include <numbers>

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/length_order.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/foundations/show.h"

namespace zarvo {

namespace {

// Flips the ratio, the absolute and the em part of both coordinates, which mirrors a control point
// through its vertex: an offset of (10pt, -5pt) becomes (-10pt, 5pt).
RelPoint negated(const RelPoint& p) {
  auto neg = [](const Rel& r) {
    return Rel{Ratio::of(-r.rel.v.get()), Length{Abs::points(-r.abs.abs.pt.get()), Em::of(-r.abs.em.v.get())}};
  };
  return RelPoint{neg(p.x), neg(p.y)};
}

Value point_value(const RelPoint& p) {
  Array a;
  a.push_back(Value::relative(p.x));
  a.push_back(Value::relative(p.y));
  return Value::array(std::move(a));
}

void hash_point(HashSink& sink, const RelPoint& p) {
  FieldOps<Rel>::hash(sink, p.x);
  FieldOps<Rel>::hash(sink, p.y);
}

// Castability is tested first, so that a value of the wrong shape fails with the general message
// on accepted input and convert sees just values it can take.
StrResult<RelPoint> point_from(Value v) {
  if (!CastTraits<RelPoint>::castable(v)) return std::unexpected(input_spec_error(CastTraits<RelPoint>::input(), v));
  return CastTraits<RelPoint>::convert(std::move(v));
}

constexpr Capability kFrameCapabilities[] = {{kFrameLayoutCapability, nullptr}};

constexpr std::string_view kFillDocs =
    "How to fill the shape (with the non-zero winding rule).\n\nWhen setting a fill, the default stroke "
    "disappears. To create a shape with both fill and stroke, you have to configure both.";
constexpr std::string_view kStrokeDocs =
    "How to stroke the shape. `{none}`: no stroke; `{auto}`: a stroke of `{1pt + black}` if and only if no fill "
    "is given; or any stroke.";

// The variadic vertices are gathered from any number of arguments, each cast to a vertex by itself
// through CastTraits<PathVertex>.
constexpr auto kPathDecl = element_decl<PathElem>(
    field(path_elem::fill, "fill", kFillDocs), field(path_elem::stroke, "stroke", kStrokeDocs),
    field(path_elem::closed, "closed",
          "Whether to close this path with one last Bézier segment, which takes the adjacent control points into "
          "account. For a straight closing line, repeat the start point as the last vertex."),
    field(path_elem::vertices, "vertices",
          "The vertices of the path: a point, a point with one control point mirrored on both sides, or a point "
          "with its incoming and outgoing control points. Control points are relative to the vertex.")
        .variadic());

constexpr auto kPolygonDecl = element_decl<PolygonElem>(
    field(polygon_elem::fill, "fill", kFillDocs), field(polygon_elem::stroke, "stroke", kStrokeDocs),
    field(polygon_elem::vertices, "vertices", "The vertices of the polygon. Each point is an array of two relative lengths.")
        .variadic());

constexpr auto kLineDecl = element_decl<LineElem>(
    field(line_elem::start, "start", "The start point of the line. Must be an array of exactly two relative lengths."),
    field(line_elem::end, "end", "The point where the line ends."),
    field(line_elem::length, "length", "The line's length. This is only respected if `end` is `{none}`."),
    field(line_elem::angle, "angle", "The angle at which the line points away from the origin. This is only "
                                     "respected if `end` is `{none}`."),
    field(line_elem::stroke, "stroke", "How to stroke the line."));

Scope polygon_scope() {
  Scope scope = scope_new();
  scope_define_func(scope, kPolygonRegularFunc);
  return scope;
}

}  // namespace

// Control points are offsets from the vertex, so the zero point of a plain vertex puts the control
// point on the vertex itself. For both other kinds the first control point written is the incoming
// one.
RelPoint PathVertex::incoming() const {
  switch (kind) {
    case Kind::Vertex: return RelPoint{};
    case Kind::MirroredControlPoint:
    case Kind::AllControlPoints: break;
  }
  return c1;
}
RelPoint PathVertex::outgoing() const {
  switch (kind) {
    case Kind::Vertex: return RelPoint{};
    // A mirrored vertex stores just `c1`, and `c2` is never filled for it, so the outgoing side
    // has to be derived here.
    case Kind::MirroredControlPoint: return negated(c1);
    case Kind::AllControlPoints: break;
  }
  return c2;
}

// Writes the shapes that the cast reads: a plain vertex becomes a bare point (x, y), the other
// kinds an array of two or three points. The kind therefore survives a round trip.
Value PathVertex::into_value() const {
  if (kind == Kind::Vertex) return point_value(pos);
  Array a;
  a.push_back(point_value(pos));
  a.push_back(point_value(c1));
  if (kind == Kind::AllControlPoints) a.push_back(point_value(c2));
  return Value::array(std::move(a));
}

// Hashes the kind and then just the points that count for it. A vertex that spells out a mirrored
// control point thus hashes differently from one that leaves it to be mirrored, although both
// curve alike.
void PathVertex::hash_into(HashSink& sink) const {
  sink.write_u64(static_cast<std::uint64_t>(kind));
  hash_point(sink, pos);
  if (kind != Kind::Vertex) hash_point(sink, c1);
  if (kind == Kind::AllControlPoints) hash_point(sink, c2);
}

// Tells the written forms apart by length and by the first item. (10pt, 20pt) is a plain vertex,
// ((10pt, 20pt),) is the same one wrapped, ((0pt, 0pt), (5pt, 0pt)) is a vertex with a mirrored
// control point, and three points give both control points.
StrResult<PathVertex> CastTraits<PathVertex>::convert(Value v) {
  if (!v.is(Tag::Array)) return std::unexpected(input_spec_error(InputSpec::of(kArrayType), v));
  const Array items = v.as_array();
  const std::size_t n = items.size();
  if (n == 0 || n >= 4) return std::unexpected(Str("path vertex must have 1, 2, or 3 points"));
  PathVertex out;
  if (n == 1) {
    auto p = point_from(items[0]);
    if (!p) return std::unexpected(std::move(p.error()));
    out.pos = *p;
    return out;
  }
  // Two items are ambiguous: either the coordinates of one point or a vertex with a control point.
  // A first item that isn't an array settles it as coordinates, so the whole value is cast as one
  // point.
  if (n == 2 && !items[0].is(Tag::Array)) {
    auto p = point_from(v);
    if (!p) return std::unexpected(std::move(p.error()));
    out.pos = *p;
    return out;
  }
  // In written order: the vertex, its incoming and its outgoing control point. The index stays in
  // range because lengths of four and more were turned away above.
  RelPoint* slots[] = {&out.pos, &out.c1, &out.c2};
  for (std::size_t i = 0; i < n; ++i) {
    auto p = point_from(items[i]);
    if (!p) return std::unexpected(std::move(p.error()));
    *slots[i] = *p;
  }
  // Only lengths 2 and 3 get this far.
  out.kind = n == 2 ? PathVertex::Kind::MirroredControlPoint : PathVertex::Kind::AllControlPoints;
  return out;
}

// Puts the corners on a circle with diameter `size`, then shifts them so that the smallest x and y
// become zero. It returns count + 1 points, the last one repeating the first up to rounding. Four
// vertices at 10pt start at an angle of 45 degrees, lie at about 1.46pt and 8.54pt on each axis,
// and end up at 0pt and 7.07pt: a square with a side shorter than the given size.
StrResult<std::vector<Axes<Length>>> regular_polygon_vertices(Length size, std::uint64_t count) {
  // Checked before anything is reserved, so the count bounds the allocation and count + 1 can't
  // overflow.
  if (count > kMaxRegularPolygonVertices)
    return std::unexpected(Str("a regular polygon can have at most " + std::to_string(kMaxRegularPolygonVertices) + " vertices"));
  // Scales the absolute and em parts separately. An infinite part times zero is not a number and
  // is taken as 0, which keeps such values out of the later comparisons.
  auto scale = [](Length l, double f) {
    auto part = [&](double v) {
      const double p = v * f;
      return std::isnan(p) ? 0.0 : p;
    };
    return Length{Abs::points(part(l.abs.pt.get())), Em::of(part(l.em.v.get()))};
  };
  auto add = [](Length a, Length b) {
    return Length{Abs::points(a.abs.pt.get() + b.abs.pt.get()), Em::of(a.em.v.get() + b.em.v.get())};
  };
  auto sub = [&](Length a, Length b) { return add(a, scale(b, -1)); };
  // Half the diameter, used both as the radius and as the centre's position on each axis.
  const Length r = scale(size, 0.5);
  const double n = static_cast<double>(count);
  std::vector<Axes<Length>> points;
  points.reserve(count + 1);
  for (std::uint64_t i = 0; i <= count; ++i) {
    // The starting angle makes the bottom edge level, as y grows downwards. For three vertices it
    // is 30 degrees, followed by 150 and 270, so the tip points up.
    const double theta = (0.5 - 1.0 / n) * std::numbers::pi + (static_cast<double>(i) * 2 * std::numbers::pi) / n;
    double c = std::cos(theta), s = std::sin(theta);
    // With a count of 0 the division by `n` leaves no usable angle. Both factors then become 0,
    // and the single point produced ends up at the origin after the shift.
    if (std::isnan(c)) c = 0;
    if (std::isnan(s)) s = 0;
    points.push_back({add(scale(r, c), r), add(scale(r, s), r)});
  }
  // The offset keeps its value where it is strictly below the point, else takes the point's.
  Axes<Length> offset{r, r};
  for (const Axes<Length>& p : points) {
    // Negating `less` also catches lengths that have no order between them, where a test for
    // `greater` would keep the old offset.
    if (!(length_partial_cmp(offset.x, p.x) == std::partial_ordering::less)) offset.x = p.x;
    if (!(length_partial_cmp(offset.y, p.y) == std::partial_ordering::less)) offset.y = p.y;
  }
  for (Axes<Length>& p : points) p = {sub(p.x, offset.x), sub(p.y, offset.y)};
  return points;
}

// Fill and stroke are taken as raw values and passed on uncast, so the polygon's constructor
// judges them and reports errors at their original spans. Leftover arguments are rejected before
// any corner is computed.
SourceResult<Value> polygon_regular_call(Engine* engine, Context*, Arguments& args) {
  ZARVO_TRY(fill, args_named_spanned<Value>(args, "fill"));
  ZARVO_TRY(stroke, args_named_spanned<Value>(args, "stroke"));
  ZARVO_TRY(size, args_named<Length>(args, "size"));
  ZARVO_TRY(count, args_named_spanned<NonNegInt>(args, "vertices"));
  ZARVO_TRY_VOID(args_finish(args));
  // Without arguments this is a triangle in a circle of 1em. Both fallbacks are repeated as
  // documented defaults in kPolygonRegularFunc and have to change together with them.
  auto points = regular_polygon_vertices(size.value_or(Length::ems(1)), count ? static_cast<std::uint64_t>(count->v.v) : 3);
  if (!points) return error_at(count ? count->span : args.span, points.error().view());
  // The element is made as a call with the vertices would make it, so its fill and stroke stay
  // unset unless given.
  Arguments call;
  call.span = args.span;
  if (fill) call.items.push_back(ArgItem{fill->span, Str("fill"), fill->v, fill->span});
  if (stroke) call.items.push_back(ArgItem{stroke->span, Str("stroke"), stroke->v, stroke->span});
  // Each corner becomes an unnamed argument for the variadic `vertices` field. A triangle passes
  // four of them, because the starting corner is repeated at the end.
  for (const Axes<Length>& p : *points) {
    Array xy;
    xy.push_back(Value::length(p.x));
    xy.push_back(Value::length(p.y));
    call.items.push_back(ArgItem{args.span, std::nullopt, Value::array(std::move(xy)), args.span});
  }
  // Goes through the descriptor's routine, the same entry the element offers for an ordinary call.
  ZARVO_TRY(made, PolygonElem::kElem.routines.construct(engine, call));
  return Value::content(std::move(made));
}

Stroke fold_line_stroke(Stroke inner, Stroke outer) { return stroke_fold(std::move(inner), outer); }

constinit const ElementDescriptor PathElem::kElem{.name = "path",
                                                  .qualified_name = PathElem::kKey.key,
                                                  .title = "Path",
                                                  .docs = "A path through a list of points, connected by Bézier curves.",
                                                  .capabilities = kFrameCapabilities,
                                                  .scope = Lazy(&scope_new),
                                                  .routines = ElementGlue<kPathDecl>::kRoutines,
                                                  .params = Lazy(&ElementGlue<kPathDecl>::params)};

constinit const ElementDescriptor PolygonElem::kElem{.name = "polygon",
                                                     .qualified_name = PolygonElem::kKey.key,
                                                     .title = "Polygon",
                                                     .docs = "A closed polygon.\n\nThe polygon is defined by its corner points and is "
                                                             "closed automatically.",
                                                     .capabilities = kFrameCapabilities,
                                                     .scope = Lazy(&polygon_scope),
                                                     .routines = ElementGlue<kPolygonDecl>::kRoutines,
                                                     .params = Lazy(&ElementGlue<kPolygonDecl>::params)};

const FuncDescriptor kPolygonRegularFunc{
    .call = &polygon_regular_call,
    .name = "regular",
    .qualified_name = "polygon.regular",
    .title = "Regular Polygon",
    .docs = "A regular polygon, defined by its size and number of vertices.",
    .params = Lazy(+[]() -> ParamList {
      ParamList list;
      list.push_back({.name = "fill", .docs = "How to fill the polygon. See the general polygon's documentation.",
                      .input = CastTraits<Paint>::input() | InputSpec::of(kNoneType), .named = true});
      list.push_back({.name = "stroke", .docs = "How to stroke the polygon. See the general polygon's documentation.",
                      .input = CastTraits<Stroke>::input() | InputSpec::of(kNoneType) | InputSpec::of(kAutoType),
                      .named = true});
      list.push_back({.name = "size", .docs = "The diameter of the circumcircle of the regular polygon.",
                      .input = InputSpec::of(kLengthType), .default_value = [] { return Value::length(Length::ems(1)); },
                      .named = true});
      list.push_back({.name = "vertices", .docs = "The number of vertices in the polygon.",
                      .input = InputSpec::of(kIntType), .default_value = [] { return Value::integer(3); },
                      .named = true});
      return list;
    }),
    .returns = Lazy(+[] { return InputSpec::of(kContentType); })};

constinit const ElementDescriptor LineElem::kElem{.name = "line",
                                                  .qualified_name = LineElem::kKey.key,
                                                  .title = "Line",
                                                  .docs = "A line from one point to another.",
                                                  .capabilities = kFrameCapabilities,
                                                  .scope = Lazy(&scope_new),
                                                  .routines = ElementGlue<kLineDecl>::kRoutines,
                                                  .params = Lazy(&ElementGlue<kLineDecl>::params)};

}  // namespace zarvo
