#pragma once

// The settings of grids and tables as fields hold them: track sizes, the per-cell settings
// (one value, a list chosen by column, or a function of the cell's position) and the
// per-side strokes and insets, with the folds that set rules combine them by and their
// resolution against the styles.

#include <cstdint>
#include <optional>

#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/cast_list.h"
#include "zarvo/foundations/diag.h"
#include "zarvo/layout/grid/cell_grid.h"
#include "zarvo/visualize/elements/shape_elems.h"  // RectStroke, ShapeSides
#include "zarvo/visualize/paint_fields.h"

namespace zarvo {

struct Engine;
class StyleChain;

// A per-cell setting of T (the form is PerCell: plain value, list by column, function).
template <class T>
using Celled = PerCell<T>;

// The four per-cell settings of a grid or table.
using CelledFill = Celled<std::optional<Paint>>;
using CelledAlign = Celled<AutoOr<Alignment>>;
using CelledStroke = Celled<RectStroke>;
using CelledInset = Celled<ShapeSides>;

// Sides of strokes with absolute lengths: each unset, none or a shared stroke.
using ResolvedSideStrokes = Sides<SideStrokeResolved>;
// The stroke setting after its plain strokes were resolved (functions stay as they are).
using CelledResolvedStroke = std::variant<ResolvedSideStrokes, CowVec<ResolvedSideStrokes>, Function>;

// ---- track sizes ----

// auto, a relative length or a fraction (one track each), a positive integer n (n auto
// tracks), or an array of the three. More than kMaxGridSlots tracks are refused.
StrResult<TrackSizings> track_sizings_from_value(Value v);
InputSpec track_sizings_input();

// ---- per-side folds ----

// Side by side: both strokes fold part by part (the inner's set parts win); an inner or
// outer none gives the inner side; a side set on one only gives that one.
RectStroke fold_side_strokes_shared(RectStroke inner, RectStroke outer);
ResolvedSideStrokes fold_side_strokes_resolved(const ResolvedSideStrokes& inner, const ResolvedSideStrokes& outer);
// The inner side where it is set, else the outer.
ShapeSides fold_side_insets(ShapeSides inner, ShapeSides outer);

// Set rules on `stroke` and `inset` of grids and tables: two plain values fold side by side;
// a list or a function (inner or outer) gives the inner setting whole.
CelledStroke celled_fold_stroke(CelledStroke inner, CelledStroke outer);
CelledInset celled_fold_inset(CelledInset inner, CelledInset outer);

// The line strokes: an inner none gives none, an outer none the inner, two strokes fold.
std::optional<Stroke> fold_line_stroke(std::optional<Stroke> inner, std::optional<Stroke> outer);

// ---- resolution against the styles ----

// Every side that holds a stroke resolved to absolute lengths (text size of the styles).
ResolvedSideStrokes resolve_side_strokes(const RectStroke& sides, const StyleChain& styles);
// The stroke setting with its plain strokes resolved, keeping the form.
CelledResolvedStroke celled_map_stroke(const CelledStroke& setting, const StyleChain& styles);
// A resolved stroke as a stroke value's record (each length without em part).
Stroke stroke_from_resolved(const ResolvedStroke& stroke);

// The value of a setting for the cell at column x, row y: a copy of the plain value, the item
// at x modulo the list's length (T's default for an empty list), or the function called with
// x and y (its result cast to T; a result of the wrong kind fails at the function's span).
SourceResult<std::optional<Paint>> resolve_cell_fill(const CelledFill& setting, Engine* engine,
                                                     const StyleChain& styles, std::size_t x, std::size_t y);
SourceResult<AutoOr<Alignment>> resolve_cell_align(const CelledAlign& setting, Engine* engine,
                                                   const StyleChain& styles, std::size_t x, std::size_t y);
SourceResult<RelSides> resolve_cell_inset(const CelledInset& setting, Engine* engine, const StyleChain& styles,
                                          std::size_t x, std::size_t y);
SourceResult<ResolvedSideStrokes> resolve_cell_stroke(const CelledResolvedStroke& setting, Engine* engine,
                                                      const StyleChain& styles, std::size_t x, std::size_t y);

}  // namespace zarvo
