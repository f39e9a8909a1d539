/*
 * Declares six element templates over a family `F` and, for their fields, handles that tie a
 * member to its field number and, where styles can supply it, to the element's record and a
 * default. Readers go through a handle instead of the member, so that a value set on the element
 * comes first, then set rules, then the default. The field numbers follow the order of the
 * declarations in grid_elems_impl.h, which name the same handles. Two small position types narrow
 * a general alignment to the sides of a row or column, and resolve_grid_cells turns a finished
 * grid element into a `CellGrid`.
 */
#pragma once

// The elements of a grid and of a table, one generic definition used by both families: the
// container, its cell, horizontal and vertical line, header and footer. A family (`F`) gives
// the element names, the documentation and the defaults that differ (a table pads and strokes
// its cells; a grid does neither). The grid family is instantiated by this library, the table
// family by the model.

#include <cstdint>
#include <string_view>

#include "zarvo/foundations/element_fields.h"
#include "zarvo/layout/grid/grid_settings.h"

namespace zarvo {

// ---- line positions ----

// Where a horizontal line lies against its row: `top` or `bottom` (a vertical alignment).
struct HLinePosition {
  // Top leaves the line on the upper border of its row; prepare_item turns Bottom into
  // LineSide::After and anything else into Before.
  VAlign v = VAlign::Top;
  friend bool operator==(HLinePosition, HLinePosition) = default;
  // Widened to a general alignment, the kind of value that the cast below starts from.
  Value into_value() const { return alignment_into_value(align_v(v)); }
  // Equal positions have to feed equal data to the sink: Top writes 0 and Bottom writes 1.
  void hash_into(HashSink& sink) const { sink.write_u64(v == VAlign::Top ? 0 : 1); }
  // A position holds no nested content, so the pairs are not needed for the comparison.
  bool equals(const HLinePosition& o, ContentPairs&) const { return *this == o; }
};
// Where a vertical line lies against its column: `start`, `left`, `right` or `end`.
struct VLinePosition {
  // Start and End follow the text direction, Left and Right do not. The four are kept apart here
  // because the direction is known only from styles; prepare_item reduces them to a line side.
  HAlign h = HAlign::Start;
  friend bool operator==(VLinePosition, VLinePosition) = default;
  Value into_value() const { return alignment_into_value(align_h(h)); }
  void hash_into(HashSink& sink) const;
  bool equals(const VLinePosition& o, ContentPairs&) const { return *this == o; }
};
// `castable` borrows the test of Alignment, a wider type than this one, so a value that passes it
// can still fail in `convert`, whose result can carry an error message.
template <>
struct CastTraits<HLinePosition> {
  static bool castable(const Value& v) noexcept { return CastTraits<Alignment>::castable(v); }
  static StrResult<HLinePosition> convert(Value v);
  static InputSpec input() { return CastTraits<Alignment>::input(); }
};
// Split like the horizontal case: a broad test through Alignment first, then a conversion that may
// refuse the value.
template <>
struct CastTraits<VLinePosition> {
  static bool castable(const Value& v) noexcept { return CastTraits<Alignment>::castable(v); }
  static StrResult<VLinePosition> convert(Value v);
  static InputSpec input() { return CastTraits<Alignment>::input(); }
};

// ---- the elements ----

template <class F>
struct GridContainerT;
template <class F>
struct GridCellT;
template <class F>
struct GridHLineT;
template <class F>
struct GridVLineT;
template <class F>
struct GridHeaderT;
template <class F>
struct GridFooterT;

// The grid or table as written, before placement. The four `Celled` settings are kept unevaluated,
// since their result may differ by column and row; FamilyCellResolver evaluates them for the cell
// at hand.
template <class F>
struct GridContainerT {
  // The record's qualified name is taken from this key, and the casts of children compare that
  // name to tell the two families apart.
  static constexpr ElementKey kKey = element_key(F::kContainerKey);
  // The handles below store the address of this record, so it is declared here and defined once
  // per family by ZARVO_GRID_FAMILY_DESCRIPTORS.
  static const ElementDescriptor kElem;
  // Construct and set share read_container_settings, where a `gutter` argument, which has no
  // member here, stands in for the two gutter members.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  static SourceResult<Styles> set(Engine* engine, Arguments& args);
  Settable<TrackSizings> columns;
  Settable<TrackSizings> rows;
  // Three columns with a column gutter make five column tracks (2 * 3 - 1).
  Settable<TrackSizings> column_gutter;
  Settable<TrackSizings> row_gutter;
  Settable<CelledFill> fill;
  Settable<CelledAlign> align;
  Settable<CelledStroke> stroke;
  Settable<CelledInset> inset;
  // Headers, footers, lines and cells of this family (plain content became cells).
  CowVec<Content> children;
};

// Holds what the user gave at first; resolve_cell later writes the final position, fill,
// alignment, inset, stroke and breakability into the same fields of the cell it returns.
template <class F>
struct GridCellT {
  static constexpr ElementKey kKey = element_key(F::kCellKey);
  static const ElementDescriptor kElem;
  Content body;
  // Auto becomes an absent index in PreparedCell, which leaves the choice of the column to the
  // placement.
  Settable<AutoOr<NonNegInt>> x;
  Settable<AutoOr<NonNegInt>> y;
  Settable<PositiveInt> colspan;
  Settable<PositiveInt> rowspan;
  // Three cases: auto takes the container's fill, none leaves the cell unpainted even in a filled
  // grid, and a paint replaces the container's.
  Settable<AutoOr<std::optional<Paint>>> fill;
  // A value for one axis keeps the container's value for the other; auto takes the container's
  // alignment whole.
  Settable<AutoOr<Alignment>> align;
  Settable<AutoOr<ShapeSides>> inset;
  Settable<RectStroke> stroke;
  // Auto takes the default that is passed to the cell resolver along with the position.
  Settable<AutoOr<bool>> breakable;
};

// `y` names a border between rows, while `start` and `end` count columns.
template <class F>
struct GridHLineT {
  static constexpr ElementKey kKey = element_key(F::kHLineKey);
  static const ElementDescriptor kElem;
  Settable<AutoOr<NonNegInt>> y;
  Settable<NonNegInt> start;
  // Exclusive, so zero would cover nothing: start 1 and end 3 cover columns 1 and 2. None runs to
  // the far edge.
  Settable<std::optional<PositiveInt>> end;
  // Unset and none differ: an unset stroke ends in the default stroke, none in a line that draws
  // nothing.
  Settable<std::optional<Stroke>> stroke;
  Settable<HLinePosition> position;
};

// The horizontal line with its axes swapped: `x` names a border between columns, `start` and `end`
// count rows.
template <class F>
struct GridVLineT {
  static constexpr ElementKey kKey = element_key(F::kVLineKey);
  static const ElementDescriptor kElem;
  Settable<AutoOr<NonNegInt>> x;
  Settable<NonNegInt> start;
  Settable<std::optional<PositiveInt>> end;
  Settable<std::optional<Stroke>> stroke;
  Settable<VLinePosition> position;
};

// Becomes one PreparedGroup. Its children cannot hold another header or footer, because
// item_from_content refuses them when the element is constructed.
template <class F>
struct GridHeaderT {
  static constexpr ElementKey kKey = element_key(F::kHeaderKey);
  static const ElementDescriptor kElem;
  Settable<bool> repeat;
  CowVec<Content> children;  // lines and cells of this family
};

// Built and prepared by the same code as a header; the `header` flag of the PreparedGroup tells
// them apart from then on.
template <class F>
struct GridFooterT {
  static constexpr ElementKey kKey = element_key(F::kFooterKey);
  static const ElementDescriptor kElem;
  Settable<bool> repeat;
  CowVec<Content> children;
};

// ---- field handles (own value, else set rules, else the family's default) ----

namespace grid_fields {

template <class F>
using C = GridContainerT<F>;

// An empty list is a usable default for the four track fields: it means one auto column for the
// columns and no gutter if both gutter lists are empty.
inline TrackSizings no_tracks() { return TrackSizings(); }
// A present stroke and not an empty optional, because resolve_line_stroke turns the latter into a
// line that draws nothing.
inline std::optional<Stroke> default_line_stroke() { return Stroke{}; }
// A table strokes every side with the default stroke and pads by 5pt; a grid does neither.
template <class F>
CelledStroke default_stroke() {
  // Index 0 selects the plain value among the forms of the setting. A table sets the four sides;
  // the grid's `RectStroke{}` leaves them unset, which resolve_cell turns into no stroke if the
  // cell sets none either.
  if constexpr (F::kStrokesAndPads) return CelledStroke(std::in_place_index<0>, RectStroke{Sides<SideStroke>::splat(std::optional<Stroke>(Stroke{}))});
  return CelledStroke(std::in_place_index<0>, RectStroke{});
}
template <class F>
CelledInset default_inset() {
  // The grid's `ShapeSides{}` leaves the sides unset rather than zero; resolve_cell reads a side
  // still unset at the end as zero.
  if constexpr (F::kStrokesAndPads) {
    return CelledInset(std::in_place_index<0>, ShapeSides{RelSides::splat(Rel{Ratio{}, Length::points(5)})});
  }
  return CelledInset(std::in_place_index<0>, ShapeSides{});
}

// The arguments are the record, the field number and a function that makes the default. Numbers
// start at 0 for each element; the `gutter` parameter has none, as no field stands behind it.
template <class F>
inline constexpr SettableField<&C<F>::columns> columns{&C<F>::kElem, 0, &no_tracks};
template <class F>
inline constexpr SettableField<&C<F>::rows> rows{&C<F>::kElem, 1, &no_tracks};
template <class F>
inline constexpr SettableField<&C<F>::column_gutter> column_gutter{&C<F>::kElem, 2, &no_tracks};
template <class F>
inline constexpr SettableField<&C<F>::row_gutter> row_gutter{&C<F>::kElem, 3, &no_tracks};
template <class F>
inline constexpr SettableField<&C<F>::fill> fill{&C<F>::kElem, 4, [] { return CelledFill(std::optional<Paint>()); }};
template <class F>
inline constexpr SettableField<&C<F>::align> align{&C<F>::kElem, 5, [] { return CelledAlign(AutoOr<Alignment>()); }};
// A folded handle takes a fourth argument, the function that merges two values. A side left unset
// in the nearer value can thus come from a set rule further out, where a plain settable field
// would take the nearer value whole.
template <class F>
inline constexpr FoldedField<&C<F>::stroke> stroke{&C<F>::kElem, 6, &default_stroke<F>, &celled_fold_stroke};
template <class F>
inline constexpr FoldedField<&C<F>::inset> inset{&C<F>::kElem, 7, &default_inset<F>, &celled_fold_inset};
// A required field names neither record nor default: its value comes from the element itself.
template <class F>
inline constexpr RequiredField<&C<F>::children> children{8};

template <class F>
using Cell = GridCellT<F>;
template <class F>
inline constexpr RequiredField<&Cell<F>::body> cell_body{0};
template <class F>
inline constexpr SettableField<&Cell<F>::x> cell_x{&Cell<F>::kElem, 1, [] { return AutoOr<NonNegInt>(); }};
template <class F>
inline constexpr SettableField<&Cell<F>::y> cell_y{&Cell<F>::kElem, 2, [] { return AutoOr<NonNegInt>(); }};
template <class F>
inline constexpr SettableField<&Cell<F>::colspan> cell_colspan{&Cell<F>::kElem, 3, [] { return PositiveInt{1}; }};
template <class F>
inline constexpr SettableField<&Cell<F>::rowspan> cell_rowspan{&Cell<F>::kElem, 4, [] { return PositiveInt{1}; }};
// Auto, not none, is the default, so a cell that says nothing takes the container's fill.
template <class F>
inline constexpr SettableField<&Cell<F>::fill> cell_fill{&Cell<F>::kElem, 5,
                                                          [] { return AutoOr<std::optional<Paint>>(); }};
template <class F>
inline constexpr SettableField<&Cell<F>::align> cell_align{&Cell<F>::kElem, 6, [] { return AutoOr<Alignment>(); }};
template <class F>
inline constexpr SettableField<&Cell<F>::inset> cell_inset{&Cell<F>::kElem, 7, [] { return AutoOr<ShapeSides>(); }};
// This fold merges the cell's stroke with set rules for cells. The container's stroke is not part
// of it; resolve_cell folds that in afterwards.
template <class F>
inline constexpr FoldedField<&Cell<F>::stroke> cell_stroke{&Cell<F>::kElem, 8, [] { return RectStroke{}; },
                                                            &fold_side_strokes_shared};
template <class F>
inline constexpr SettableField<&Cell<F>::breakable> cell_breakable{&Cell<F>::kElem, 9, [] { return AutoOr<bool>(); }};

template <class F>
using HLine = GridHLineT<F>;
template <class F>
inline constexpr SettableField<&HLine<F>::y> hline_y{&HLine<F>::kElem, 0, [] { return AutoOr<NonNegInt>(); }};
template <class F>
inline constexpr SettableField<&HLine<F>::start> hline_start{&HLine<F>::kElem, 1, [] { return NonNegInt{0}; }};
template <class F>
inline constexpr SettableField<&HLine<F>::end> hline_end{&HLine<F>::kElem, 2, [] { return std::optional<PositiveInt>(); }};
template <class F>
inline constexpr FoldedField<&HLine<F>::stroke> hline_stroke{&HLine<F>::kElem, 3, &default_line_stroke, &fold_line_stroke};
template <class F>
inline constexpr SettableField<&HLine<F>::position> hline_position{&HLine<F>::kElem, 4, [] { return HLinePosition{}; }};

template <class F>
using VLine = GridVLineT<F>;
template <class F>
inline constexpr SettableField<&VLine<F>::x> vline_x{&VLine<F>::kElem, 0, [] { return AutoOr<NonNegInt>(); }};
template <class F>
inline constexpr SettableField<&VLine<F>::start> vline_start{&VLine<F>::kElem, 1, [] { return NonNegInt{0}; }};
template <class F>
inline constexpr SettableField<&VLine<F>::end> vline_end{&VLine<F>::kElem, 2, [] { return std::optional<PositiveInt>(); }};
template <class F>
inline constexpr FoldedField<&VLine<F>::stroke> vline_stroke{&VLine<F>::kElem, 3, &default_line_stroke, &fold_line_stroke};
template <class F>
inline constexpr SettableField<&VLine<F>::position> vline_position{&VLine<F>::kElem, 4, [] { return VLinePosition{}; }};

template <class F>
inline constexpr SettableField<&GridHeaderT<F>::repeat> header_repeat{&GridHeaderT<F>::kElem, 0, [] { return true; }};
template <class F>
inline constexpr RequiredField<&GridHeaderT<F>::children> header_children{1};
template <class F>
inline constexpr SettableField<&GridFooterT<F>::repeat> footer_repeat{&GridFooterT<F>::kElem, 0, [] { return true; }};
template <class F>
inline constexpr RequiredField<&GridFooterT<F>::children> footer_children{1};

}  // namespace grid_fields

// ---- the grid family ----

struct GridFamily {
  // Besides wording the errors, `kName` and `kOther` are joined with a part name such as `.cell`,
  // so both have to match the prefix of the keys in use.
  static constexpr std::string_view kName = "grid";
  static constexpr std::string_view kOther = "table";
  static constexpr std::string_view kContainerKey = "grid";
  static constexpr std::string_view kCellKey = "grid.cell";
  static constexpr std::string_view kHLineKey = "grid.hline";
  static constexpr std::string_view kVLineKey = "grid.vline";
  static constexpr std::string_view kHeaderKey = "grid.header";
  static constexpr std::string_view kFooterKey = "grid.footer";
  // Read by `if constexpr` in default_stroke and default_inset, so the choice is made at compile
  // time.
  static constexpr bool kStrokesAndPads = false;
  static constexpr std::string_view kContainerTitle = "Grid";
  static constexpr std::string_view kContainerDocs = "Arranges content in a grid.";
  static constexpr std::string_view kCellTitle = "Grid Cell";
  static constexpr std::string_view kCellDocs = "A cell in the grid.";
  static constexpr std::string_view kHLineTitle = "Grid Horizontal Line";
  static constexpr std::string_view kHLineDocs = "A horizontal line in the grid.";
  static constexpr std::string_view kVLineTitle = "Grid Vertical Line";
  static constexpr std::string_view kVLineDocs = "A vertical line in the grid.";
  static constexpr std::string_view kHeaderTitle = "Grid Header";
  static constexpr std::string_view kHeaderDocs = "A repeatable grid header.";
  static constexpr std::string_view kFooterTitle = "Grid Footer";
  static constexpr std::string_view kFooterDocs = "A repeatable grid footer.";
  static constexpr std::string_view kStrokeDocs = "How to [stroke]($stroke) the cells.";
  static constexpr std::string_view kChildrenDocs =
      "The contents of the grid cells, plus any extra grid lines specified\n"
      "with the [`grid.hline`]($grid.hline) and [`grid.vline`]($grid.vline)\n"
      "elements.";
  // Kept per family because the text links to the family's own fields.
  static constexpr std::string_view kCellFillDocs = "The cell's [fill]($grid.fill) override.";
  static constexpr std::string_view kCellAlignDocs = "The cell's [alignment]($grid.align) override.";
  static constexpr std::string_view kCellInsetDocs = "The cell's [inset]($grid.inset) override.";
  static constexpr std::string_view kCellStrokeDocs = "The cell's [stroke]($grid.stroke) override.";
};

using GridElem = GridContainerT<GridFamily>;
using GridCell = GridCellT<GridFamily>;
using GridHLine = GridHLineT<GridFamily>;
using GridVLine = GridVLineT<GridFamily>;
using GridHeader = GridHeaderT<GridFamily>;
using GridFooter = GridFooterT<GridFamily>;

// Without an initialiser these specialisations are declarations, not definitions. They have to be
// seen before a use that would instantiate the member implicitly.
template <>
const ElementDescriptor GridContainerT<GridFamily>::kElem;
template <>
const ElementDescriptor GridCellT<GridFamily>::kElem;
template <>
const ElementDescriptor GridHLineT<GridFamily>::kElem;
template <>
const ElementDescriptor GridVLineT<GridFamily>::kElem;
template <>
const ElementDescriptor GridHeaderT<GridFamily>::kElem;
template <>
const ElementDescriptor GridFooterT<GridFamily>::kElem;

// The cell grid of a `grid` element under the styles of its layout: its children placed, its
// per-cell settings evaluated and its lines checked; the first error otherwise.
SourceResult<CellGrid> resolve_grid_cells(const Content& grid, Engine* engine, const StyleChain& styles);

// Supplies the real grid records in place of the library's placeholder.
void install_grid_elements() noexcept;

}  // namespace zarvo
