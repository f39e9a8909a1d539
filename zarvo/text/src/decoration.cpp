/*
 * Turns the underline, overline, strike and highlight elements into a style on their body. A show
 * rule reads the settings from the element or the style chain, resolves lengths at the text size
 * in effect and packs them into a Decoration, which with_decoration sets on `text::deco`;
 * draw_decoration later paints it for a run of glyphs. The setting types before that bring their
 * casts, folds and hashes: an inner setting wins over the outer one, while lists of decorations
 * add up. The descriptors at the end tie names, fields and show rules together and are put into
 * their library slots at install.
 */
#include "zarvo/text/decoration.h"

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/value_hash.h"
#include "zarvo/text/text_style.h"
#include "zarvo/visualize/color.h"

namespace zarvo {

// ---- settings ----------------------------------------------------------------------------------

namespace {

// Goes through the value form, so strokes that convert to the same value hash alike.
void hash_stroke(HashSink& sink, const Stroke& s) { value_hash(stroke_into_value(s), sink); }

}  // namespace

void LineStroke::hash_into(HashSink& sink) const {
  sink.write_bool(stroke.has_value());
  if (stroke) hash_stroke(sink, *stroke);
}
bool CastTraits<LineStroke>::castable(const Value& v) noexcept { return v.is(Tag::Auto) || stroke_like_value(v); }
// `auto` becomes a LineStroke without a stroke, which line_decoration later turns into an empty
// ResolvedStroke.
StrResult<LineStroke> CastTraits<LineStroke>::convert(Value v) {
  if (v.is(Tag::Auto)) return LineStroke{};
  auto s = stroke_from_value(v);
  if (!s) return std::unexpected(std::move(s.error()));
  return LineStroke{std::move(*s)};
}
InputSpec CastTraits<LineStroke>::input() { return stroke_like_input() | InputSpec::of(kAutoType); }

// An inner `auto` is returned as it is, so it resets an enclosing stroke instead of inheriting it.
// With an outer `auto` there is nothing to merge and the inner stroke stands alone. When both are
// set, stroke_fold combines them.
LineStroke fold_line_stroke(LineStroke inner, LineStroke outer) {
  if (!inner.stroke || !outer.stroke) return inner;
  return LineStroke{stroke_fold(std::move(*inner.stroke), *outer.stroke)};
}

namespace {

// A side sits in two optionals: the outer one tells set from unset, the inner one, made here,
// tells a stroke from `none`. They must stay apart, since `none` has to override an outer stroke
// while unset has to let it through.
constexpr EntryCast<std::optional<Stroke>> kSideStrokeCast{
    .cast = [](Value v) -> StrResult<std::optional<Stroke>> {
      if (v.is(Tag::None)) return std::optional<Stroke>();
      auto s = stroke_from_value(v);
      if (!s) return std::unexpected(std::move(s.error()));
      return std::optional<Stroke>(std::move(*s));
    },
    .castable = [](const Value& v) { return v.is(Tag::None) || stroke_like_value(v); },
    .input = [] { return stroke_like_input() | InputSpec::of(kNoneType); },
    .dict_is_entry = true,
};

// Tests the outermost optional alone. A side holding `none` counts as set, so inner {left: none}
// over outer {left: red, top: red} gives no left stroke and a red top.
template <class T>
T pick_inner(const T& inner, const T& outer) {
  return inner ? inner : outer;
}

}  // namespace

Value SideStrokes::into_value() const {
  Dict out;
  // An unset side is left out of the dictionary while a `none` side is written as none, so the two
  // stay distinct.
  auto put = [&](std::string_view key, const std::optional<std::optional<Stroke>>& side) {
    if (side) out.insert(Str(key), *side ? stroke_into_value(**side) : Value::none());
  };
  put("left", sides.left);
  put("top", sides.top);
  put("right", sides.right);
  put("bottom", sides.bottom);
  return Value::dict(std::move(out));
}
void SideStrokes::hash_into(HashSink& sink) const {
  for (const auto* side : {&sides.left, &sides.top, &sides.right, &sides.bottom}) {
    // The state of a side as one byte: 0 unset, 1 none, 2 a stroke, whose hash follows. Writing it
    // for unset sides too keeps a left stroke from hashing like the same stroke on top.
    sink.write_u8(!*side ? 0 : !**side ? 1 : 2);
    if (*side && **side) hash_stroke(sink, ***side);
  }
}
bool CastTraits<SideStrokes>::castable(const Value& v) noexcept { return kSideStrokeCast.castable(v); }
StrResult<SideStrokes> CastTraits<SideStrokes>::convert(Value v) {
  auto sides = sides_from_value(std::move(v), kSideStrokeCast);
  if (!sides) return std::unexpected(std::move(sides.error()));
  return SideStrokes{std::move(*sides)};
}
InputSpec CastTraits<SideStrokes>::input() { return kSideStrokeCast.input(); }
// Chooses whole sides: unlike fold_line_stroke it does not merge two strokes, so an inner side
// that gives just a thickness takes no paint from the outer one.
SideStrokes fold_side_strokes(SideStrokes inner, SideStrokes outer) {
  const auto& i = inner.sides;
  const auto& o = outer.sides;
  return SideStrokes{{pick_inner(i.left, o.left), pick_inner(i.top, o.top), pick_inner(i.right, o.right),
                      pick_inner(i.bottom, o.bottom)}};
}

void CornerRadii::hash_into(HashSink& sink) const {
  // A flag goes before each corner, so 2pt on the top left alone and 2pt on the top right alone
  // feed the hash differently.
  for (const auto* c : {&corners.top_left, &corners.top_right, &corners.bottom_right, &corners.bottom_left}) {
    sink.write_bool(c->has_value());
    if (*c) FieldOps<Rel>::hash(sink, **c);
  }
}
StrResult<CornerRadii> CastTraits<CornerRadii>::convert(Value v) {
  auto corners = rel_corners_from_value(std::move(v));
  if (!corners) return std::unexpected(std::move(corners.error()));
  return CornerRadii{std::move(*corners)};
}
CornerRadii fold_corner_radii(CornerRadii inner, CornerRadii outer) {
  const auto& i = inner.corners;
  const auto& o = outer.corners;
  return CornerRadii{{pick_inner(i.top_left, o.top_left), pick_inner(i.top_right, o.top_right),
                      pick_inner(i.bottom_right, o.bottom_right), pick_inner(i.bottom_left, o.bottom_left)}};
}

// Red 255, green 253, blue 17 with an alpha of 161 out of 255, about 0.63.
TextFill default_highlight_fill() {
  return TextFill{Paint::solid(make_rgb(1.0f, 253.0f / 255.0f, 17.0f / 255.0f, 161.0f / 255.0f))};
}

// ---- the decoration record -----------------------------------------------------------------------

namespace {

// `f` runs for a custom value alone; the flag written first keeps `auto` distinct from it.
template <class T, class F>
void hash_auto(HashSink& sink, const AutoOr<T>& v, F&& f) {
  sink.write_bool(v.is_custom());
  if (v.is_custom()) f(v.get());
}

void hash_resolved_stroke(HashSink& sink, const ResolvedStroke& s) {
  hash_auto(sink, s.paint, [&](const Paint& p) { p.hash_into(sink); });
  hash_auto(sink, s.thickness, [&](Abs a) { sink.write_f64(a.pt.get()); });
  hash_auto(sink, s.cap, [&](LineCap c) { sink.write_u8(static_cast<std::uint8_t>(c)); });
  hash_auto(sink, s.join, [&](LineJoin j) { sink.write_u8(static_cast<std::uint8_t>(j)); });
  hash_auto(sink, s.dash, [&](const std::optional<ResolvedDashPattern>& d) {
    sink.write_bool(d.has_value());
    if (!d) return;
    // The count goes first so that the end of the array cannot be mistaken for the phase. A length
    // that is not an Abs is told by its variant index and writes no number.
    sink.write_size(d->array.size());
    for (const ResolvedDashLength& l : d->array) {
      sink.write_u8(static_cast<std::uint8_t>(l.index()));
      if (const Abs* a = std::get_if<Abs>(&l)) sink.write_f64(a->pt.get());
    }
    sink.write_f64(d->phase.pt.get());
  });
  hash_auto(sink, s.miter_limit, [&](double m) { sink.write_f64(m); });
}

}  // namespace

// After the kind, hashes just the fields that belong to it, so the others have no effect on the
// hash. A field that drawing newly reads for a kind has to be added to that branch, or records
// that draw differently would hash alike.
void Decorations::hash_into(HashSink& sink) const {
  sink.write_size(list.size());
  for (const Decoration& d : list) {
    sink.write_u8(static_cast<std::uint8_t>(d.kind));
    sink.write_f64(d.extent.pt.get());
    if (d.kind == DecorationKind::Highlight) {
      d.fill.hash_into(sink);
      for (const auto* side : {&d.sides.left, &d.sides.top, &d.sides.right, &d.sides.bottom}) {
        sink.write_bool(side->has_value());
        if (*side) (*side)->hash_into(sink);
      }
      FieldOps<TopEdge>::hash(sink, d.top_edge);
      FieldOps<BottomEdge>::hash(sink, d.bottom_edge);
      for (const Rel* r : {&d.radius.top_left, &d.radius.top_right, &d.radius.bottom_right, &d.radius.bottom_left}) {
        FieldOps<Rel>::hash(sink, *r);
      }
    } else {
      hash_resolved_stroke(sink, d.stroke);
      hash_auto(sink, d.offset, [&](Abs a) { sink.write_f64(a.pt.get()); });
      sink.write_bool(d.evade);
      sink.write_bool(d.background);
    }
  }
}

// Accumulates instead of overriding: outer entries come first, then the inner ones, so a strike
// inside an underline gives [underline, strike].
Decorations fold_decorations(Decorations inner, Decorations outer) {
  if (outer.list.empty()) return inner;
  outer.list.append_range(inner.list.begin(), inner.list.end());
  return outer;
}

// ---- the elements ------------------------------------------------------------------------------

namespace {

constexpr std::string_view kStrokeDocs = "How to stroke the line.";
constexpr std::string_view kOffsetDocs = "The position of the line relative to the baseline.";
constexpr std::string_view kExtentDocs = "The amount by which to extend the line beyond (or within if negative) the content.";
constexpr std::string_view kEvadeDocs = "Whether the line skips sections in which it would collide with the glyphs.";
constexpr std::string_view kBackgroundDocs = "Whether the line is placed behind the content it decorates.";

// Binds the fields to their names and docs. ElementGlue takes the declaration as a template
// argument, so it has to stay constexpr.
constexpr auto kUnderlineDecl = element_decl<UnderlineElem>(
    field(underline::stroke, "stroke", kStrokeDocs), field(underline::offset, "offset", kOffsetDocs),
    field(underline::extent, "extent", kExtentDocs), field(underline::evade, "evade", kEvadeDocs),
    field(underline::background, "background", kBackgroundDocs),
    field(underline::body, "body", "The content to underline."));
constexpr auto kOverlineDecl = element_decl<OverlineElem>(
    field(overline::stroke, "stroke", kStrokeDocs), field(overline::offset, "offset", kOffsetDocs),
    field(overline::extent, "extent", kExtentDocs), field(overline::evade, "evade", kEvadeDocs),
    field(overline::background, "background", kBackgroundDocs),
    field(overline::body, "body", "The content to add a line over."));
constexpr auto kStrikeDecl = element_decl<StrikeElem>(
    field(strike::stroke, "stroke", kStrokeDocs), field(strike::offset, "offset", kOffsetDocs),
    field(strike::extent, "extent", kExtentDocs), field(strike::background, "background", kBackgroundDocs),
    field(strike::body, "body", "The content to strike through."));
constexpr auto kHighlightDecl = element_decl<HighlightElem>(
    field(highlight::fill, "fill", "The color to highlight the text with."),
    field(highlight::stroke, "stroke", "The highlight's border color."),
    field(highlight::top_edge, "top-edge", "The top end of the background rectangle."),
    field(highlight::bottom_edge, "bottom-edge", "The bottom end of the background rectangle."),
    field(highlight::extent, "extent", "The amount by which to extend the background to the sides beyond (or within if negative) the content."),
    field(highlight::radius, "radius", "How much to round the highlight's corners."),
    field(highlight::body, "body", "The content that should be highlighted."));

// The list holds this one decoration; fold_decorations is what joins it to the lists of enclosing
// elements.
Content with_decoration(const Content& body, Decoration deco) {
  Styles styles;
  styles.set(text::deco.property(Decorations{CowVec<Decoration>{std::move(deco)}}));
  return content_styled_with_list(body, std::move(styles));
}

// The line decorations resolve alike; `evade` is absent for strike (false).
template <class E, const auto& Stroke, const auto& Offset, const auto& Extent, const auto& Background>
Decoration line_decoration(DecorationKind kind, const E& e, const StyleChain& styles) {
  // Em amounts become points here, at the size around the element: an extent of 0.1em at 10pt is
  // 1pt, and stays 1pt for larger text inside the body.
  const Abs size = resolve_text_size(styles);
  Decoration d;
  d.kind = kind;
  // `Stroke` is the template's settings field here and hides the type of that name. What an `auto`
  // stroke leaves open is filled in by draw_line from the text's fill and the font's metrics; an
  // `auto` offset is likewise kept for it, as the font is known per run.
  const LineStroke stroke = Stroke.get(e, styles);
  d.stroke = stroke.stroke ? resolve_stroke(*stroke.stroke, size) : ResolvedStroke{};
  const AutoOr<Length> offset = Offset.get(e, styles);
  if (offset.is_custom()) d.offset = AutoOr<Abs>::custom(resolve_length(offset.get(), size));
  d.background = Background.get(e, styles);
  d.extent = resolve_length(Extent.get(e, styles), size);
  return d;
}

SourceResult<Content> underline_show(Engine*, const Content& c, const StyleChain& styles) {
  // The pointer is used unchecked: this rule is registered in kUnderlineCaps, for the descriptor
  // of UnderlineElem, so the content must be of that type.
  const UnderlineElem& e = *content_to<UnderlineElem>(c);
  Decoration d = line_decoration<UnderlineElem, underline::stroke, underline::offset, underline::extent,
                                 underline::background>(DecorationKind::Underline, e, styles);
  // Set after the shared part, which cannot read `evade` because StrikeElem has no such field.
  d.evade = underline::evade.get(e, styles);
  return with_decoration(e.body, std::move(d));
}
SourceResult<Content> overline_show(Engine*, const Content& c, const StyleChain& styles) {
  const OverlineElem& e = *content_to<OverlineElem>(c);
  Decoration d = line_decoration<OverlineElem, overline::stroke, overline::offset, overline::extent,
                                 overline::background>(DecorationKind::Overline, e, styles);
  d.evade = overline::evade.get(e, styles);
  return with_decoration(e.body, std::move(d));
}
SourceResult<Content> strike_show(Engine*, const Content& c, const StyleChain& styles) {
  const StrikeElem& e = *content_to<StrikeElem>(c);
  return with_decoration(e.body, line_decoration<StrikeElem, strike::stroke, strike::offset, strike::extent,
                                                 strike::background>(DecorationKind::Strikethrough, e, styles));
}
SourceResult<Content> highlight_show(Engine*, const Content& c, const StyleChain& styles) {
  const HighlightElem& e = *content_to<HighlightElem>(c);
  const Abs size = resolve_text_size(styles);
  Decoration d;
  d.kind = DecorationKind::Highlight;
  d.fill = highlight::fill.get(e, styles).paint;
  const SideStrokes sides = highlight::stroke.get(e, styles);
  // A set side is completed from the default stroke; unset and none sides draw nothing.
  auto fixed = [&](const std::optional<std::optional<Stroke>>& side) -> std::optional<FixedStroke> {
    if (!side || !*side) return std::nullopt;
    return stroke_unwrap_or(resolve_stroke(**side, size));
  };
  d.sides = {fixed(sides.sides.left), fixed(sides.sides.top), fixed(sides.sides.right), fixed(sides.sides.bottom)};
  // The edges are passed on with their em parts: draw_highlight resolves them against the font and
  // size of the run, whereas the extent below is fixed here.
  d.top_edge = highlight::top_edge.get(e, styles);
  d.bottom_edge = highlight::bottom_edge.get(e, styles);
  const CornerRadii radii = highlight::radius.get(e, styles);
  auto corner = [&](const std::optional<Rel>& r) {
    // The em part joins the absolute part but the ratio is kept, since the box it refers to is
    // known at drawing: 50% + 0.2em at 10pt becomes 50% + 2pt. highlight_geometry reads these two
    // parts and no em. An unset corner is square.
    return r ? Rel{r->rel, Length{resolve_length(r->abs, size), Em::zero()}} : Rel{};
  };
  d.radius = {corner(radii.corners.top_left), corner(radii.corners.top_right), corner(radii.corners.bottom_right),
              corner(radii.corners.bottom_left)};
  d.extent = resolve_length(highlight::extent.get(e, styles), size);
  return with_decoration(e.body, std::move(d));
}

constexpr ShowCapability kUnderlineShow{&underline_show};
constexpr ShowCapability kOverlineShow{&overline_show};
constexpr ShowCapability kStrikeShow{&strike_show};
constexpr ShowCapability kHighlightShow{&highlight_show};
constexpr Capability kUnderlineCaps[] = {{ShowCapability::kId, &kUnderlineShow}};
constexpr Capability kOverlineCaps[] = {{ShowCapability::kId, &kOverlineShow}};
constexpr Capability kStrikeCaps[] = {{ShowCapability::kId, &kStrikeShow}};
constexpr Capability kHighlightCaps[] = {{ShowCapability::kId, &kHighlightShow}};

}  // namespace

// `constinit` makes the compiler reject a descriptor that would need code at start-up, so it is
// ready before dynamic initialisation. That is why scope and parameters are given as functions
// wrapped in Lazy.
#define DECORATION_ELEM(Type, decl, caps, ename, etitle, edocs)                                           \
  constinit const ElementDescriptor Type::kElem{.name = ename,                                            \
                                                .qualified_name = Type::kKey.key,                         \
                                                .title = etitle,                                          \
                                                .docs = edocs,                                            \
                                                .capabilities = caps,                                     \
                                                .scope = Lazy(&scope_new),                                \
                                                .routines = ElementGlue<decl>::kRoutines,                 \
                                                .params = Lazy(&ElementGlue<decl>::params)};

DECORATION_ELEM(UnderlineElem, kUnderlineDecl, kUnderlineCaps, "underline", "Underline", "Underlines text.")
DECORATION_ELEM(OverlineElem, kOverlineDecl, kOverlineCaps, "overline", "Overline", "Adds a line over text.")
DECORATION_ELEM(StrikeElem, kStrikeDecl, kStrikeCaps, "strike", "Strikethrough", "Strikes through text.")
DECORATION_ELEM(HighlightElem, kHighlightDecl, kHighlightCaps, "highlight", "Highlight", "Highlights text with a background color.")

#undef DECORATION_ELEM

void install_decoration_elements() noexcept {
  // Slots and descriptors are paired by hand: a new element needs a line here besides its
  // DECORATION_ELEM.
  provide_element(kUnderlineElem, UnderlineElem::kElem);
  provide_element(kOverlineElem, OverlineElem::kElem);
  provide_element(kStrikeElem, StrikeElem::kElem);
  provide_element(kHighlightElem, HighlightElem::kElem);
}

}  // namespace zarvo
