/*
 * Declares the rect, square, ellipse and circle elements together with the field types they share:
 * lengths per side or corner, and strokes per side. Constant tables list the fields with their
 * names and docs, and a macro at the end ties each table to an element descriptor. Square and
 * circle step in before the generated argument reader runs and rewrite their size or radius as a
 * width and a height. The field types convert from a Value, hash themselves and fold an inner
 * setting over an outer one, where an unset side or corner stays open for the outer setting to
 * fill.
 */
#include "zarvo/visualize/elements/shape_elems.h"

#include <cmath>
#include <vector>

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/show.h"

namespace zarvo {

namespace {

// The leading flag keeps an unset entry apart from one that is set to zero, and keeps neighbouring
// entries from running into each other in the hash.
void hash_rel(HashSink& sink, const std::optional<Rel>& r) {
  sink.write_u64(r ? 1 : 0);
  if (r) FieldOps<Rel>::hash(sink, *r);
}

// A set inner value replaces the outer one whole, even when it is zero; nothing is added or
// merged.
template <class T>
std::optional<T> first_set(const std::optional<T>& inner, const std::optional<T>& outer) {
  return inner ? inner : outer;
}

// One entry of a per-side stroke: none, or anything a stroke accepts.
StrResult<std::optional<Stroke>> side_stroke_cast(Value v) {
  // None is a successful answer holding an empty optional. In a SideStroke this means the side was
  // explicitly given no stroke, which differs from a side that was not mentioned.
  if (v.is_none()) return std::optional<Stroke>();
  auto s = stroke_from_value(v);
  if (!s) return std::unexpected(std::move(s.error()));
  return std::optional<Stroke>(std::move(*s));
}
bool side_stroke_castable(const Value& v) { return v.is_none() || CastTraits<Stroke>::castable(v); }
InputSpec side_stroke_input() { return CastTraits<Stroke>::input() | InputSpec::of(kNoneType); }
// What RectStroke hands to sides_from_value. The three functions have to agree on what they
// accept: none, or whatever converts to a stroke.
constexpr EntryCast<std::optional<Stroke>> kSideStrokeCast{&side_stroke_cast, &side_stroke_castable, &side_stroke_input,
                                                          true};

// Unset and explicit none both come out as none here, so RectStroke::into_value leaves unset sides
// out before it calls this.
Value side_stroke_value(const SideStroke& s) {
  if (!s || !*s) return Value::none();
  return stroke_into_value(**s);
}

constexpr Capability kShapeCapabilities[] = {{kFrameLayoutCapability, nullptr}};

// ---- declarations ---------------------------------------------------------------------------

template <class E>
using F = ShapeFields<E>;

constexpr std::string_view kWidthDocs = "The width, relative to its parent container.";
constexpr std::string_view kHeightDocs = "The height, relative to its parent container.";
constexpr std::string_view kFillDocs =
    "How to fill the shape.\n\nWhen setting a fill, the default stroke disappears. To create a shape with both fill "
    "and stroke, you have to configure both.";
constexpr std::string_view kStrokeDocs =
    "How to stroke the shape. `{none}`: no stroke; `{auto}`: a stroke of `{1pt + black}` if and only if no fill is "
    "given; any stroke; or, for rectangles and squares, a dictionary with one stroke per side (`top`, `right`, "
    "`bottom`, `left`, `x`, `y`, `rest`).";
constexpr std::string_view kRadiusDocs = "How much to round the corners, relative to the smaller side divided by two.";
constexpr std::string_view kInsetDocs = "How much to pad the content.";
constexpr std::string_view kOutsetDocs = "How much to expand the shape's size without affecting the layout.";
constexpr std::string_view kBodyDocs = "The content to place into the shape.";

constexpr auto kRectDecl = element_decl<RectElem>(
    field(F<RectElem>::width, "width", kWidthDocs), field(F<RectElem>::height, "height", kHeightDocs),
    field(F<RectElem>::fill, "fill", kFillDocs), field(F<RectElem>::stroke, "stroke", kStrokeDocs),
    field(F<RectElem>::radius, "radius", kRadiusDocs), field(F<RectElem>::inset, "inset", kInsetDocs),
    field(F<RectElem>::outset, "outset", kOutsetDocs), field(F<RectElem>::body, "body", kBodyDocs).positional());

// The size parameter has no field behind it. It is declared for its docs and accepted input, while
// with_side reads it and passes the result on through width and height.
constexpr auto kSquareDecl = element_decl<SquareElem>(
    param_only({.name = "size",
                .docs = "The square's side length. This is mutually exclusive with `width` and `height`.",
                .input_fn = [] { return InputSpec::of(kLengthType) | InputSpec::of(kAutoType); },
                .default_value = [] { return Value::auto_(); },
                .named = true,
                .settable = true}),
    field(F<SquareElem>::width, "width", kWidthDocs), field(F<SquareElem>::height, "height", kHeightDocs),
    field(F<SquareElem>::fill, "fill", kFillDocs), field(F<SquareElem>::stroke, "stroke", kStrokeDocs),
    field(F<SquareElem>::radius, "radius", kRadiusDocs), field(F<SquareElem>::inset, "inset", kInsetDocs),
    field(F<SquareElem>::outset, "outset", kOutsetDocs), field(F<SquareElem>::body, "body", kBodyDocs).positional());
using SquareGlue = ElementGlue<kSquareDecl>;

// There is no corner radius in this table, unlike those of rect and square. The radius of a circle
// below is a parameter of its own, not the shared radius field.
constexpr auto kEllipseDecl = element_decl<EllipseElem>(
    field(F<EllipseElem>::width, "width", kWidthDocs), field(F<EllipseElem>::height, "height", kHeightDocs),
    field(F<EllipseElem>::fill, "fill", kFillDocs), field(F<EllipseElem>::stroke, "stroke", kStrokeDocs),
    field(F<EllipseElem>::inset, "inset", kInsetDocs), field(F<EllipseElem>::outset, "outset", kOutsetDocs),
    field(F<EllipseElem>::body, "body", kBodyDocs).positional());

constexpr auto kCircleDecl = element_decl<CircleElem>(
    param_only({.name = "radius",
                .docs = "The circle's radius. This is mutually exclusive with `width` and `height`.",
                .input_fn = [] { return InputSpec::of(kLengthType); },
                .default_value = [] { return Value::length(Length::zero()); },
                .named = true,
                .settable = true}),
    field(F<CircleElem>::width, "width", kWidthDocs), field(F<CircleElem>::height, "height", kHeightDocs),
    field(F<CircleElem>::fill, "fill", kFillDocs), field(F<CircleElem>::stroke, "stroke", kStrokeDocs),
    field(F<CircleElem>::inset, "inset", kInsetDocs), field(F<CircleElem>::outset, "outset", kOutsetDocs),
    field(F<CircleElem>::body, "body", kBodyDocs).positional());
using CircleGlue = ElementGlue<kCircleDecl>;

// `size` of a square (and twice the `radius` of a circle) stands for both width and height.
// Given, it leaves the `width` and `height` arguments unread: they are put back after the
// generated reader ran, so the caller reports them as unexpected (the two exclude each other).
template <class Made, class Read>
SourceResult<Made> with_side(Arguments& args, std::string_view name, double factor, Read read) {
  ZARVO_TRY(given, args_named<AutoOr<Length>>(args, name));
  // Without the argument nothing is rewritten, and width and height are read as they were written.
  if (!given) return read(args);
  // Starting from auto means that an explicit size of auto sets both axes to auto instead of
  // leaving them out.
  Value side = Value::auto_();
  if (given->is_custom()) {
    const Length l = given->get();
    // The factor applies to the absolute and the em part separately: a radius of 10pt + 1em with
    // factor 2 becomes 20pt + 2em. A NaN product turns into 0.
    const auto scaled = [factor](double v) { return std::isnan(v * factor) ? 0.0 : v * factor; };
    side = Value::length(Length{Abs::points(scaled(l.abs.pt.get())), Em::of(scaled(l.em.v.get()))});
  }
  std::vector<ArgItem> unread;
  CowVec<ArgItem> kept;
  for (const ArgItem& item : args.items) {
    // Positional arguments get an empty name here, which matches neither axis, so they are kept in
    // their order.
    const std::string_view n = item.name ? std::string_view(*item.name) : std::string_view();
    if (n == "width" || n == "height") unread.push_back(item);
    else kept.push_back(item);
  }
  args.items = std::move(kept);
  // The two arguments made here have no place in the source, so they carry the span of the whole
  // argument list.
  for (std::string_view axis : {"width", "height"}) args.items.push_back(ArgItem{args.span, Str(axis), side, args.span});
  // The result is held back, success or error, until the set-aside arguments are in place again.
  // Leaving early on an error would drop them.
  auto made = read(args);
  for (ArgItem& item : unread) args.items.push_back(std::move(item));
  return made;
}

}  // namespace

// ---- field types ----------------------------------------------------------------------------

void ShapeSides::hash_into(HashSink& sink) const {
  // The sides are written in a fixed order with a flag each, so 5pt on the left and 5pt on the
  // right hash differently.
  for (const auto* s : {&v.left, &v.top, &v.right, &v.bottom}) hash_rel(sink, *s);
}
void ShapeCorners::hash_into(HashSink& sink) const {
  for (const auto* c : {&v.top_left, &v.top_right, &v.bottom_right, &v.bottom_left}) hash_rel(sink, *c);
}

// A dictionary passes by its tag alone. Its keys and entries are looked at in convert, which can
// therefore still fail for a value that was castable.
bool CastTraits<ShapeSides>::castable(const Value& v) noexcept { return v.is(Tag::Dict) || CastTraits<Rel>::castable(v); }
StrResult<ShapeSides> CastTraits<ShapeSides>::convert(Value v) {
  auto s = rel_sides_from_value(std::move(v));
  if (!s) return std::unexpected(std::move(s.error()));
  return ShapeSides{*s};
}
InputSpec CastTraits<ShapeSides>::input() { return CastTraits<Rel>::input() | InputSpec::of(kDictType); }

bool CastTraits<ShapeCorners>::castable(const Value& v) noexcept { return v.is(Tag::Dict) || CastTraits<Rel>::castable(v); }
StrResult<ShapeCorners> CastTraits<ShapeCorners>::convert(Value v) {
  auto c = rel_corners_from_value(std::move(v));
  if (!c) return std::unexpected(std::move(c.error()));
  return ShapeCorners{*c};
}
InputSpec CastTraits<ShapeCorners>::input() { return CastTraits<Rel>::input() | InputSpec::of(kDictType); }

// Folds side by side. An inner left of 2pt over an outer left and top of 5pt gives 2pt on the left
// and 5pt on top, and the other two sides stay unset.
ShapeSides fold_shape_sides(ShapeSides inner, ShapeSides outer) {
  const RelSides& i = inner.v;
  const RelSides& o = outer.v;
  return ShapeSides{{first_set(i.left, o.left), first_set(i.top, o.top), first_set(i.right, o.right),
                     first_set(i.bottom, o.bottom)}};
}
ShapeCorners fold_shape_corners(ShapeCorners inner, ShapeCorners outer) {
  const RelCorners& i = inner.v;
  const RelCorners& o = outer.v;
  // The braces fill the corners by position, so the order here has to follow the members of
  // RelCorners.
  return ShapeCorners{{first_set(i.top_left, o.top_left), first_set(i.top_right, o.top_right),
                       first_set(i.bottom_right, o.bottom_right), first_set(i.bottom_left, o.bottom_left)}};
}

// The relative part is zero, so this padding does not grow with the shape.
ShapeSides default_shape_inset() { return ShapeSides{RelSides::splat(Rel{Ratio::of(0), Length::points(5)})}; }

Value RectStroke::into_value() const {
  // Equal sides collapse into one value. Four unset sides are equal too but hold nothing to
  // return, so they fall through and give an empty dictionary.
  if (v.is_uniform() && v.left) return side_stroke_value(v.left);
  Dict d;
  const std::pair<std::string_view, const SideStroke*> sides[] = {
      {"left", &v.left}, {"top", &v.top}, {"right", &v.right}, {"bottom", &v.bottom}};
  // Unset sides are left out rather than written as none; otherwise reading the dictionary back
  // would turn them into explicit none and block folding.
  for (const auto& [key, side] : sides)
    if (*side) d.insert(Str(key), side_stroke_value(*side));
  return Value::dict(std::move(d));
}

void RectStroke::hash_into(HashSink& sink) const {
  for (const SideStroke* s : {&v.left, &v.top, &v.right, &v.bottom}) {
    // Three states need three tags: 0 for unset, 1 for explicit none, 2 for a stroke, whose own
    // hash follows.
    sink.write_u64(!*s ? 0 : !**s ? 1 : 2);
    if (*s && **s) FieldOps<Stroke>::hash(sink, ***s);
  }
}

bool CastTraits<RectStroke>::castable(const Value& v) noexcept { return v.is(Tag::Dict) || side_stroke_castable(v); }
StrResult<RectStroke> CastTraits<RectStroke>::convert(Value v) {
  auto sides = sides_from_value(std::move(v), kSideStrokeCast);
  if (!sides) return std::unexpected(std::move(sides.error()));
  return RectStroke{*sides};
}
InputSpec CastTraits<RectStroke>::input() { return side_stroke_input(); }

// Auto on either level ends the fold with the inner value: an inner auto does not pick up outer
// strokes, and an outer auto has no sides to offer.
AutoOr<RectStroke> fold_rect_stroke(AutoOr<RectStroke> inner, AutoOr<RectStroke> outer) {
  if (inner.is_auto() || outer.is_auto()) return inner;
  auto side = [](const SideStroke& i, const SideStroke& o) -> SideStroke {
    // An unset side takes the outer one, and two strokes merge part by part. An explicit inner
    // none wins over an outer stroke, and an inner stroke over an outer none stays as it is. So a
    // red left side over a 2pt left side becomes red and 2pt.
    if (!i) return o;
    if (*i && o && *o) return std::optional<Stroke>(stroke_fold(**i, **o));
    return i;
  };
  const Sides<SideStroke>& i = inner.get().v;
  const Sides<SideStroke>& o = outer.get().v;
  return AutoOr<RectStroke>::custom(
      RectStroke{{side(i.left, o.left), side(i.top, o.top), side(i.right, o.right), side(i.bottom, o.bottom)}});
}

// ---- construction of square and circle ------------------------------------------------------

SourceResult<Content> SquareElem::construct(Engine* engine, Arguments& args) {
  // The generated reader works with width and height, so size has to be translated before it runs.
  return with_side<Content>(args, "size", 1.0, [engine](Arguments& a) { return SquareGlue::generated_construct(engine, a); });
}
SourceResult<Styles> SquareElem::set(Engine* engine, Arguments& args) {
  // Setting goes through the same translation, so a size given in a set rule ends up in the width
  // and height styles.
  return with_side<Styles>(args, "size", 1.0, [engine](Arguments& a) { return SquareGlue::generated_set(engine, a); });
}
SourceResult<Content> CircleElem::construct(Engine* engine, Arguments& args) {
  // The factor 2 turns a radius into a side: 10pt becomes a width and a height of 20pt.
  return with_side<Content>(args, "radius", 2.0, [engine](Arguments& a) { return CircleGlue::generated_construct(engine, a); });
}
SourceResult<Styles> CircleElem::set(Engine* engine, Arguments& args) {
  return with_side<Styles>(args, "radius", 2.0, [engine](Arguments& a) { return CircleGlue::generated_set(engine, a); });
}

// Being constinit, each descriptor is ready before any dynamic initialisation, so other static
// objects can refer to it in whatever order they are built. The scope and the parameter list are
// passed as functions wrapped in Lazy instead of finished values.
#define SHAPE_ELEM(Type, decl, etitle, edocs)                                                         \
  constinit const ElementDescriptor Type::kElem{.name = Type::kKey.key,                              \
                                                .qualified_name = Type::kKey.key,                    \
                                                .title = etitle,                                     \
                                                .docs = edocs,                                       \
                                                .capabilities = kShapeCapabilities,                  \
                                                .scope = Lazy(&scope_new),                           \
                                                .routines = ElementGlue<decl>::kRoutines,            \
                                                .params = Lazy(&ElementGlue<decl>::params)};

SHAPE_ELEM(RectElem, kRectDecl, "Rectangle", "A rectangle with optional content.")
SHAPE_ELEM(SquareElem, kSquareDecl, "Square", "A square with optional content.")
SHAPE_ELEM(EllipseElem, kEllipseDecl, "Ellipse", "An ellipse with optional content.")
SHAPE_ELEM(CircleElem, kCircleDecl, "Circle", "A circle with optional content.")

#undef SHAPE_ELEM

}  // namespace zarvo
