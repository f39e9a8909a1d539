/*
 * Reads grid settings, folds inner ones over outer ones and resolves them for single cells. A
 * celled setting is one value, a list cycled by column, or a function of column and row. Fill,
 * alignment and inset go through one shared lookup; strokes are mapped to resolved form beforehand
 * and have a lookup of their own. The text size used for strokes comes from the styles passed in.
 */
#include "zarvo/layout/grid/grid_settings.h"

#include "zarvo/foundations/context.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/text/text_style.h"

namespace zarvo {

namespace {

template <class T>
std::optional<T> first_set(const std::optional<T>& inner, const std::optional<T>& outer) {
  return inner ? inner : outer;
}

// Resolved strokes fold like strokes as read: each part the inner sets wins.
ResolvedStroke resolved_stroke_fold(const ResolvedStroke& inner, const ResolvedStroke& outer) {
  auto pick = [](const auto& i, const auto& o) { return i.is_custom() ? i : o; };
  return ResolvedStroke{pick(inner.paint, outer.paint),         pick(inner.thickness, outer.thickness),
                        pick(inner.cap, outer.cap),             pick(inner.join, outer.join),
                        pick(inner.dash, outer.dash),           pick(inner.miter_limit, outer.miter_limit)};
}

// A side has three states: unset, set to none, or set to a stroke. Unset takes the outer side and
// two strokes fold part by part; otherwise the inner side stands, so an inner none hides an outer
// stroke.
SideStrokeResolved fold_resolved_side(const SideStrokeResolved& i, const SideStrokeResolved& o) {
  if (!i) return o;
  if (*i && o && *o) return std::optional<Arc<ResolvedStroke>>(make_arc<ResolvedStroke>(resolved_stroke_fold(***i, ***o)));
  return i;
}

ResolvedSideStrokes resolve_sides(const RectStroke& sides, Abs text_size) {
  auto one = [&](const SideStroke& s) -> SideStrokeResolved {
    if (!s) return std::nullopt;
    // This is an engaged optional around an empty one: the side was set to none, which must not
    // look like an unset side when it is folded later.
    if (!*s) return std::optional<Arc<ResolvedStroke>>();
    return std::optional<Arc<ResolvedStroke>>(make_arc<ResolvedStroke>(resolve_stroke(**s, text_size)));
  };
  return sides.v.map(one);
}

// Calls a setting's function with the cell's column and row, under the styles and no location.
SourceResult<Value> call_setting(const Function& func, Engine* engine, const StyleChain& styles, std::size_t x,
                                 std::size_t y) {
  // The context holds a pointer to the styles, so it must not outlive the reference passed in; it
  // is used for this one call only.
  const TrackedContext known{std::nullopt, &styles};
  Context context(known);
  const Span span = func.span();
  CowVec<ArgItem> items{ArgItem{span, std::nullopt, Value::integer(static_cast<std::int64_t>(x)), span},
                        ArgItem{span, std::nullopt, Value::integer(static_cast<std::int64_t>(y)), span}};
  return func_call(engine, &context, func, Arguments(span, std::move(items)));
}

template <class T>
SourceResult<T> cast_setting_result(const Function& func, Engine* engine, const StyleChain& styles, std::size_t x,
                                    std::size_t y) {
  ZARVO_TRY(value, call_setting(func, engine, styles, x, y));
  auto cast = cast_value<T>(std::move(value));
  // A result of the wrong type is reported at the function's span, as the cell itself is not at
  // fault.
  if (!cast) return error_at(func.span(), cast.error());
  return std::move(*cast);
}

// The plain value, the item by column, or the function's cast result; `dflt` for an empty list.
template <class T, class Out, class Map>
SourceResult<Out> resolve_setting(const Celled<T>& setting, Engine* engine, const StyleChain& styles, std::size_t x,
                                  std::size_t y, Out dflt, Map map) {
  if (const T* plain = std::get_if<0>(&setting)) return map(*plain);
  if (const CowVec<T>* list = std::get_if<1>(&setting)) {
    if (list->empty()) return dflt;
    // Columns cycle through the list: with 3 items, column 4 takes item 1. The check for an empty
    // list also keeps the remainder from dividing by zero.
    return map((*list)[x % list->size()]);
  }
  // Only the function alternative is left here. It is called again on each lookup, since no result
  // is kept.
  ZARVO_TRY(result, cast_setting_result<T>(std::get<2>(setting), engine, styles, x, y));
  return map(result);
}

}  // namespace

InputSpec track_sizings_input() {
  return InputSpec::of(kAutoType) | InputSpec::of(kRelativeType) | InputSpec::of(kFractionType) |
         InputSpec::of(kIntType) | InputSpec::of(kArrayType);
}

// An integer n stands for n auto tracks, an array gives one sizing per item, and any other single
// sizing becomes a list of one track.
StrResult<TrackSizings> track_sizings_from_value(Value v) {
  if (v.is(Tag::Int)) {
    const std::int64_t n = v.as_int();
    // Zero and negative counts must stop here, because the conversion to unsigned below would turn
    // a negative one into a huge number.
    if (n <= 0) return fail("number must be positive");
    // Refused before anything is allocated: a grid this large cannot be laid out anyway.
    if (static_cast<std::uint64_t>(n) > kMaxGridSlots) return fail("too many tracks were specified");
    TrackSizings out;
    out.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) out.push_back(Sizing(SizingAuto{}));
    return out;
  }
  if (v.is(Tag::Array)) {
    if (v.as_array().size() > kMaxGridSlots) return fail("too many tracks were specified");
    auto list = convert_items<Sizing>(v.take_array(), CastTo<Sizing>{});
    if (!list) return std::unexpected(std::move(list.error()));
    return std::move(*list);
  }
  // Asking first lets a value of the wrong type fall through to the error built from the full
  // input spec, instead of one that knows about a single sizing only.
  if (is_castable<Sizing>(v)) {
    auto one = cast_value<Sizing>(std::move(v));
    if (!one) return std::unexpected(std::move(one.error()));
    return TrackSizings{*one};
  }
  return std::unexpected(input_spec_error(track_sizings_input(), v));
}

// The general fold works on strokes that may be auto, so both sides are wrapped as custom; get()
// relies on the result being custom too.
RectStroke fold_side_strokes_shared(RectStroke inner, RectStroke outer) {
  return fold_rect_stroke(AutoOr<RectStroke>::custom(std::move(inner)), AutoOr<RectStroke>::custom(std::move(outer)))
      .get();
}

ResolvedSideStrokes fold_side_strokes_resolved(const ResolvedSideStrokes& inner, const ResolvedSideStrokes& outer) {
  return {fold_resolved_side(inner.left, outer.left), fold_resolved_side(inner.top, outer.top),
          fold_resolved_side(inner.right, outer.right), fold_resolved_side(inner.bottom, outer.bottom)};
}

ShapeSides fold_side_insets(ShapeSides inner, ShapeSides outer) { return fold_shape_sides(std::move(inner), std::move(outer)); }

// Only two plain values are folded. If either side is a list or a function, the inner setting
// replaces the outer one as a whole.
CelledStroke celled_fold_stroke(CelledStroke inner, CelledStroke outer) {
  if (inner.index() == 0 && outer.index() == 0) {
    return CelledStroke(std::in_place_index<0>,
                        fold_side_strokes_shared(std::move(std::get<0>(inner)), std::move(std::get<0>(outer))));
  }
  return inner;
}

// Follows the same rule as celled_fold_stroke: anything but two plain values leaves the inner
// setting as it is.
CelledInset celled_fold_inset(CelledInset inner, CelledInset outer) {
  if (inner.index() == 0 && outer.index() == 0) {
    return CelledInset(std::in_place_index<0>,
                       fold_side_insets(std::move(std::get<0>(inner)), std::move(std::get<0>(outer))));
  }
  return inner;
}

// An inner none wins and hides the outer stroke, while an outer none leaves the inner stroke
// unchanged.
std::optional<Stroke> fold_line_stroke(std::optional<Stroke> inner, std::optional<Stroke> outer) {
  if (!inner) return std::nullopt;
  if (!outer) return inner;
  return stroke_fold(std::move(*inner), *outer);
}

ResolvedSideStrokes resolve_side_strokes(const RectStroke& sides, const StyleChain& styles) {
  return resolve_sides(sides, resolve_text_size(styles));
}

// Resolves plain and listed strokes once for all cells. A function passes through untouched,
// because its result is known only per cell; resolve_cell_stroke resolves it then.
CelledResolvedStroke celled_map_stroke(const CelledStroke& setting, const StyleChain& styles) {
  const Abs size = resolve_text_size(styles);
  if (const RectStroke* plain = std::get_if<0>(&setting)) {
    return CelledResolvedStroke(std::in_place_index<0>, resolve_sides(*plain, size));
  }
  if (const CowVec<RectStroke>* list = std::get_if<1>(&setting)) {
    CowVec<ResolvedSideStrokes> out;
    out.reserve(list->size());
    for (const RectStroke& item : *list) out.push_back(resolve_sides(item, size));
    return CelledResolvedStroke(std::in_place_index<1>, std::move(out));
  }
  return CelledResolvedStroke(std::in_place_index<2>, std::get<2>(setting));
}

// Goes back from the resolved form to a stroke setting. Lengths are already absolute and get only
// an absolute part, so they do not scale with the text size again.
Stroke stroke_from_resolved(const ResolvedStroke& s) {
  Stroke out;
  out.paint = s.paint;
  if (s.thickness.is_custom()) out.thickness = AutoOr<Length>::custom(Length{s.thickness.get(), Em{}});
  out.cap = s.cap;
  out.join = s.join;
  if (s.dash.is_custom()) {
    std::optional<DashPattern> dash;
    // A custom dash may hold no pattern. `dash` then stays empty but is still stored as custom, so
    // an explicit choice of no dashes does not turn back into auto.
    if (const auto& d = s.dash.get()) {
      DashPattern p;
      for (const ResolvedDashLength& len : d->array) {
        if (const Abs* a = std::get_if<Abs>(&len)) {
          p.array.push_back(DashLength(Length{*a, Em{}}));
        } else {
          p.array.push_back(DashLength(std::get<DashDot>(len)));
        }
      }
      p.phase = Length{d->phase, Em{}};
      dash = std::move(p);
    }
    out.dash = AutoOr<std::optional<DashPattern>>::custom(std::move(dash));
  }
  out.miter_limit = s.miter_limit;
  return out;
}

// An empty list gives no fill.
SourceResult<std::optional<Paint>> resolve_cell_fill(const CelledFill& setting, Engine* engine,
                                                     const StyleChain& styles, std::size_t x, std::size_t y) {
  return resolve_setting(setting, engine, styles, x, y, std::optional<Paint>(),
                         [](const std::optional<Paint>& p) { return p; });
}

SourceResult<AutoOr<Alignment>> resolve_cell_align(const CelledAlign& setting, Engine* engine,
                                                   const StyleChain& styles, std::size_t x, std::size_t y) {
  return resolve_setting(setting, engine, styles, x, y, AutoOr<Alignment>(),
                         [](const AutoOr<Alignment>& a) { return a; });
}

// The map hands out the plain sides held in ShapeSides; an empty list gives default sides.
SourceResult<RelSides> resolve_cell_inset(const CelledInset& setting, Engine* engine, const StyleChain& styles,
                                          std::size_t x, std::size_t y) {
  return resolve_setting(setting, engine, styles, x, y, RelSides(), [](const ShapeSides& s) { return s.v; });
}

// Does not use resolve_setting because the alternatives differ in form: plain and listed strokes
// arrive resolved, while a function returns an unresolved RectStroke.
SourceResult<ResolvedSideStrokes> resolve_cell_stroke(const CelledResolvedStroke& setting, Engine* engine,
                                                      const StyleChain& styles, std::size_t x, std::size_t y) {
  if (const auto* plain = std::get_if<0>(&setting)) return *plain;
  if (const auto* list = std::get_if<1>(&setting)) {
    if (list->empty()) return ResolvedSideStrokes();
    return (*list)[x % list->size()];
  }
  const Function& func = std::get<2>(setting);
  ZARVO_TRY(sides, cast_setting_result<RectStroke>(func, engine, styles, x, y));
  // The text size is that of the styles passed here, whereas plain and listed strokes were fixed
  // with the styles given to celled_map_stroke.
  return resolve_side_strokes(sides, styles);
}

}  // namespace zarvo
