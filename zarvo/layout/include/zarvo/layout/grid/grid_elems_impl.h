/*
 * Takes a grid or table of one family from script arguments to a resolved cell grid. Construct
 * reads the settings and casts the children, so that the element holds nothing but headers,
 * footers, lines and cells of its family. At layout resolve_container reads the settings under the
 * current styles, turns the children into plain records and passes both to resolve_cell_grid along
 * with a FamilyCellResolver. The resolver evaluates the container's settings for a position, and
 * resolve_cell merges them into the cell, where cell_show finds the final alignment. The macro at
 * the end ties these routines to the element records.
 */
#pragma once

// The routines of the grid and table elements, generic over the family: declarations (field
// names, docs, argument forms), construct and set, the casts of children, the show step of a
// cell, the preparation of children for the resolution and the resolution of one cell.
// Included only by the two source files that instantiate a family (heavy by design).

#include <string>

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/foundations/show.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/grid/grid_elems.h"
#include "zarvo/layout/grid/grid_resolve.h"
#include "zarvo/text/text_style.h"

namespace zarvo::grid_impl {

namespace gf = grid_fields;

// ---- declarations ----

template <class F>
inline constexpr auto kContainerDecl = element_decl<GridContainerT<F>>(
    field(gf::columns<F>, "columns", "The column sizes.").cast(&track_sizings_from_value).input(&track_sizings_input),
    field(gf::rows<F>, "rows", "The row sizes.").cast(&track_sizings_from_value).input(&track_sizings_input),
    param_only({.name = "gutter",
                .docs = "The gaps between rows and columns.",
                .input_fn = &track_sizings_input,
                .default_value = [] { return Value::array({}); },
                .named = true,
                .settable = true}),
    field(gf::column_gutter<F>, "column-gutter", "The gaps between columns.")
        .cast(&track_sizings_from_value)
        .input(&track_sizings_input),
    field(gf::row_gutter<F>, "row-gutter", "The gaps between rows.")
        .cast(&track_sizings_from_value)
        .input(&track_sizings_input),
    field(gf::fill<F>, "fill", "How to fill the cells."),
    field(gf::align<F>, "align", "How to align the cells' content."),
    field(gf::stroke<F>, "stroke", F::kStrokeDocs),
    field(gf::inset<F>, "inset", "How much to pad the cells' content."),
    field(gf::children<F>, "children", F::kChildrenDocs).variadic());

// Listed in the order of the field numbers 0 to 9 in grid_fields. No field names a cast of its own
// here, unlike the container's track lists, which go through track_sizings_from_value.
template <class F>
inline constexpr auto kCellDecl = element_decl<GridCellT<F>>(
    field(gf::cell_body<F>, "body", "The cell's body."),
    field(gf::cell_x<F>, "x", "The cell's column (zero-indexed)."),
    field(gf::cell_y<F>, "y", "The cell's row (zero-indexed)."),
    field(gf::cell_colspan<F>, "colspan", "The amount of columns spanned by this cell."),
    field(gf::cell_rowspan<F>, "rowspan", "The amount of rows spanned by this cell."),
    field(gf::cell_fill<F>, "fill", F::kCellFillDocs), field(gf::cell_align<F>, "align", F::kCellAlignDocs),
    field(gf::cell_inset<F>, "inset", F::kCellInsetDocs), field(gf::cell_stroke<F>, "stroke", F::kCellStrokeDocs),
    field(gf::cell_breakable<F>, "breakable", "Whether rows spanned by this cell can be placed in different pages."));

template <class F>
inline constexpr auto kHLineDecl = element_decl<GridHLineT<F>>(
    field(gf::hline_y<F>, "y", "The row above which the horizontal line is placed (zero-indexed)."),
    field(gf::hline_start<F>, "start", "The column at which the horizontal line starts (zero-indexed, inclusive)."),
    field(gf::hline_end<F>, "end", "The column before which the horizontal line ends (zero-indexed,\nexclusive)."),
    field(gf::hline_stroke<F>, "stroke", "The line's stroke."),
    field(gf::hline_position<F>, "position",
          "The position at which the line is placed, given its row (`y`) - either\n`{top}` to draw above it or "
          "`{bottom}` to draw below it."));

template <class F>
inline constexpr auto kVLineDecl = element_decl<GridVLineT<F>>(
    field(gf::vline_x<F>, "x", "The column before which the vertical line is placed (zero-indexed)."),
    field(gf::vline_start<F>, "start", "The row at which the vertical line starts (zero-indexed, inclusive)."),
    field(gf::vline_end<F>, "end", "The row on top of which the vertical line ends (zero-indexed,\nexclusive)."),
    field(gf::vline_stroke<F>, "stroke", "The line's stroke."),
    field(gf::vline_position<F>, "position",
          "The position at which the line is placed, given its column (`x`) -\neither `{start}` to draw before it or "
          "`{end}` to draw after it."));

// `children` is variadic: the positional arguments form the list, and construct_group casts them
// with item_from_value.
template <class F>
inline constexpr auto kHeaderDecl = element_decl<GridHeaderT<F>>(
    field(gf::header_repeat<F>, "repeat", "Whether this header should be repeated across pages."),
    field(gf::header_children<F>, "children", "The cells and lines within the header.").variadic());

// Same layout as the header's declaration, with `repeat` as field 0 and `children` as field 1.
template <class F>
inline constexpr auto kFooterDecl = element_decl<GridFooterT<F>>(
    field(gf::footer_repeat<F>, "repeat", "Whether this footer should be repeated across pages."),
    field(gf::footer_children<F>, "children", "The cells and lines within the footer.").variadic());

// ---- children ----

// A cell of the family around the body, every other field unset, with a detached span.
template <class F>
Content pack_cell(Content body) {
  // Leaving fields unset, instead of storing defaults, keeps set rules for cells in force: the
  // handles turn to the styles for a field that the cell does not set.
  GridCellT<F> cell;
  cell.body = std::move(body);
  return pack(std::move(cell));
}

// Null content is of no kind, and the test for it comes first so that content_element is not asked
// about it. Comparing names instead of types lets one family recognise the other's elements
// without instantiating its templates.
inline bool is_kind(const Content& c, std::string_view key) noexcept {
  return c && content_element(c).qualified_name == key;
}

// An item of a header, a footer or the container: a line or a cell of the family; any other
// content becomes a cell of it. Headers and footers do not nest, and the other family's
// elements are refused by name.
template <class F>
StrResult<Content> item_from_content(Content c) {
  const std::string name(F::kName);
  const std::string other(F::kOther);
  // These four tests cover both families and have to come before the wrapping at the end, which
  // would otherwise accept a nested header or footer as the body of a new cell.
  if (is_kind(c, "grid.header")) return fail("cannot place a grid header within another header or footer");
  if (is_kind(c, "table.header")) return fail("cannot place a table header within another header or footer");
  if (is_kind(c, "grid.footer")) return fail("cannot place a grid footer within another footer or header");
  if (is_kind(c, "table.footer")) return fail("cannot place a table footer within another footer or header");
  // For the grid family, a `table.hline` gives "cannot use `table.hline` as a grid line; use
  // `grid.hline` instead". Both line kinds are called "line" in the text, while the key keeps its
  // exact name.
  for (const char* part : {"cell", "hline", "vline"}) {
    const std::string what = std::string(part) == "cell" ? "cell" : "line";
    if (is_kind(c, other + "." + part)) {
      return fail("cannot use `" + other + "." + part + "` as a " + name + " " + what + "; use `" + name + "." +
                  part + "` instead");
    }
  }
  // The family's own lines and cells pass through unchanged; wrapping a cell again would hide its
  // position and spans from the placement.
  if (content_is<GridHLineT<F>>(c) || content_is<GridVLineT<F>>(c) || content_is<GridCellT<F>>(c)) return c;
  // Read before `c` is moved into the new cell. The cell starts with a detached span, so it takes
  // over that of its body and errors about it can point to the user's content.
  const Span span = c.span();
  Content cell = pack_cell<F>(std::move(c));
  cell.set_span(span);
  return cell;
}

// The cast for children of a header or footer. A value that cannot become content fails here with
// the message of the content cast.
template <class F>
StrResult<Content> item_from_value(Value v) {
  auto c = cast_value<Content>(std::move(v));
  if (!c) return std::unexpected(std::move(c.error()));
  return item_from_content<F>(std::move(*c));
}

// The cast for direct children of the container. It differs from item_from_value in accepting the
// family's own headers and footers, which are allowed at this level and no deeper.
template <class F>
StrResult<Content> child_from_value(Value v) {
  auto c = cast_value<Content>(std::move(v));
  if (!c) return std::unexpected(std::move(c.error()));
  const std::string name(F::kName);
  const std::string other(F::kOther);
  // The other family's headers and footers have to be caught here. If a `table.footer` placed
  // directly in a grid went on to item_from_content, the error would speak of nesting in another
  // footer or header, which is not the case.
  for (const char* part : {"header", "footer"}) {
    if (is_kind(*c, other + "." + part)) {
      return fail("cannot use `" + other + "." + part + "` as a " + name + " " + part + "; use `" + name + "." + part +
                  "` instead");
    }
  }
  if (content_is<GridHeaderT<F>>(*c) || content_is<GridFooterT<F>>(*c)) return std::move(*c);
  // Headers and footers of both families have been dealt with by now, so the nesting tests in
  // item_from_content find nothing on this path.
  return item_from_content<F>(std::move(*c));
}

// Every positional argument cast, all failures reported together in argument order.
template <class Cast>
SourceResult<CowVec<Content>> read_children(Arguments& args, Cast cast) {
  // A failed cast returns from here, so the loop below sees converted items alone.
  ZARVO_TRY(all, args_all(args, cast));
  CowVec<Content> out;
  out.reserve(all.size());
  for (auto& item : all) out.push_back(std::move(item.v));
  return out;
}

// ---- construct and set ----

// The container's settings in reading order; `gutter` stands for both gutters not given.
template <class F, class Store>
SourceResult<void> read_container_settings(Arguments& args, Store&& store) {
  using E = GridContainerT<F>;
  // ZARVO_TRY returns on the first failure, so of two bad settings the earlier in this list is
  // reported. The nine arguments are all read before the first `store`, so an error leaves nothing
  // half stored.
  ZARVO_TRY(columns, args_named(args, "columns", &track_sizings_from_value));
  ZARVO_TRY(rows, args_named(args, "rows", &track_sizings_from_value));
  ZARVO_TRY(gutter, args_named(args, "gutter", &track_sizings_from_value));
  ZARVO_TRY(column_gutter, args_named(args, "column-gutter", &track_sizings_from_value));
  ZARVO_TRY(row_gutter, args_named(args, "row-gutter", &track_sizings_from_value));
  ZARVO_TRY(fill, args_named(args, "fill", CastTo<CelledFill>{}));
  ZARVO_TRY(align, args_named(args, "align", CastTo<CelledAlign>{}));
  ZARVO_TRY(stroke, args_named(args, "stroke", CastTo<CelledStroke>{}));
  ZARVO_TRY(inset, args_named(args, "inset", CastTo<CelledInset>{}));
  // A gutter given for one axis wins over the common one: `gutter` 4pt with `column-gutter` 10pt
  // stores 10pt for columns and 4pt for rows. The value is copied, not moved, because the second
  // axis may need it too.
  if (!column_gutter) column_gutter = gutter;
  if (!row_gutter) row_gutter = gutter;
  // An absent argument stores nothing, so the element's field stays unset and a set rule gets no
  // property for it. The callback receives both the handle and the member pointer:
  // construct_container uses the member, set_container the handle.
  if (columns) store(gf::columns<F>, &E::columns, std::move(*columns));
  if (rows) store(gf::rows<F>, &E::rows, std::move(*rows));
  if (column_gutter) store(gf::column_gutter<F>, &E::column_gutter, std::move(*column_gutter));
  if (row_gutter) store(gf::row_gutter<F>, &E::row_gutter, std::move(*row_gutter));
  if (fill) store(gf::fill<F>, &E::fill, std::move(*fill));
  if (align) store(gf::align<F>, &E::align, std::move(*align));
  if (stroke) store(gf::stroke<F>, &E::stroke, std::move(*stroke));
  if (inset) store(gf::inset<F>, &E::inset, std::move(*inset));
  return {};
}

// The constructor behind the container: settings become members of the element, positional
// arguments its children.
template <class F>
SourceResult<Content> construct_container(Arguments& args) {
  GridContainerT<F> e;
  // The lambda is generic because the settings have different member and value types; the handle
  // is ignored here.
  ZARVO_TRY_VOID(read_container_settings<F>(args, [&](const auto&, auto member, auto value) {
    (e.*member).set(std::move(value));
  }));
  // Read after the settings, so a bad setting is reported before a bad child.
  ZARVO_TRY(children, read_children(args, &child_from_value<F>));
  e.children = std::move(children);
  return pack(std::move(e));
}

// A set rule stores settings but no children. Since it shares the reader with construct, `gutter`
// expands here too, into one property for each gutter not given by itself.
template <class F>
SourceResult<Styles> set_container(Arguments& args) {
  Styles out;
  // The handle builds the property from the value; the member pointer is of no use without an
  // element and is ignored.
  ZARVO_TRY_VOID(read_container_settings<F>(args, [&](const auto& handle, auto, auto value) {
    out.set(handle.property(std::move(value)));
  }));
  return out;
}

// One constructor for headers and footers. `E` is the element to build, `Children` the member that
// takes the list, and `F` the family whose items the cast accepts.
template <class E, const auto& Decl, const auto& Repeat, auto Children, class F>
SourceResult<Content> construct_group(Engine* engine, Arguments& args) {
  (void)engine;
  E e;
  ZARVO_TRY(repeat, args_named(args, "repeat", CastTo<bool>{}));
  // Set only when given, so that a set rule for `repeat` still reaches a header or footer that
  // leaves it out.
  if (repeat) e.repeat.set(*repeat);
  ZARVO_TRY(children, read_children(args, &item_from_value<F>));
  e.*Children = std::move(children);
  return pack(std::move(e));
}

// ---- showing a cell ----

// The body aligned unless the alignment is automatic. The cell's inset is not part of its show:
// the grid pads the cell inside the frame that fills its row, as a block pads its body, so
// that content aligned or placed in the cell reaches the row's bottom.
inline Content cell_aligned(Content body, const AutoOr<Alignment>& align) {
  // With auto no wrapper is made, and the alignment in force around the cell applies to the body.
  if (align.is_custom()) {
    AlignElem a;
    a.alignment.set(align.get());
    a.body = std::move(body);
    body = pack(std::move(a));
  }
  return body;
}

// In a resolved grid the field already holds the cell's alignment merged with the grid's, so this
// lookup returns the final value. For a cell that has not been resolved it falls back to set rules
// and then to auto.
template <class F>
SourceResult<Content> cell_show(Engine*, const Content& element, const StyleChain& styles) {
  // The pointer is used without a test for null: the function is reached through the capability
  // list that the macro gives to this family's cell record.
  const GridCellT<F>* cell = content_to<GridCellT<F>>(element);
  return cell_aligned(cell->body, gf::cell_align<F>.get(*cell, styles));
}

// The capability list below stores the address of this object, so it needs static storage instead
// of being a temporary.
template <class F>
inline constexpr ShowCapability kCellShow{&cell_show<F>};
// Given to the cell record by the macro. Lines, headers and footers get no such list, since they
// matter to the grid as structure and are not shown by themselves.
template <class F>
inline constexpr Capability kCellCapabilities[] = {{ShowCapability::kId, &kCellShow<F>}};

// ---- preparing children ----

inline std::optional<std::size_t> auto_index(const AutoOr<NonNegInt>& v) {
  // An absent index lets the placement choose. It must stay distinct from 0, which names the first
  // row or column.
  if (v.is_auto()) return std::nullopt;
  // The stored number is not negative, so the change to an unsigned type keeps its value.
  return static_cast<std::size_t>(v.get().v);
}

// No stroke stays no stroke. Otherwise the parts that depend on the text size are made absolute
// with the size from the container's styles, so the line record no longer needs styles.
inline FinalStroke resolve_line_stroke(const std::optional<Stroke>& stroke, const StyleChain& styles) {
  if (!stroke) return std::nullopt;
  return make_arc<ResolvedStroke>(resolve_stroke(*stroke, resolve_text_size(styles)));
}

// Reads the item's fields through their handles and returns a record free of both styles and
// family types. This is what lets resolve_cell_grid serve grids and tables alike.
template <class F>
PreparedItem prepare_item(const Content& item, const StyleChain& styles) {
  namespace g = grid_fields;
  if (const auto* h = content_to<GridHLineT<F>>(item)) {
    // None has to be kept apart from a number: end 3 stops before column 3, none runs to the far
    // edge.
    const auto end = g::hline_end<F>.get(*h, styles);
    // The indices are passed on as given. Whether they lie within the grid cannot be decided here,
    // as the number of rows and columns is not known yet.
    PreparedLine line{.horizontal = true,
                      .index = auto_index(g::hline_y<F>.get(*h, styles)),
                      .start = static_cast<std::size_t>(g::hline_start<F>.get(*h, styles).v),
                      .end = end ? std::optional<std::size_t>(static_cast<std::size_t>(end->v)) : std::nullopt,
                      .stroke = resolve_line_stroke(g::hline_stroke<F>.get(*h, styles), styles),
                      .side = g::hline_position<F>.get(*h, styles).v == VAlign::Bottom ? LineSide::After
                                                                                        : LineSide::Before,
                      .span = item.span()};
    return line;
  }
  // Like the horizontal case but for the side, which can depend on the text direction.
  if (const auto* v = content_to<GridVLineT<F>>(item)) {
    const auto end = g::vline_end<F>.get(*v, styles);
    const HAlign pos = g::vline_position<F>.get(*v, styles).h;
    // Columns run from start to end, so in right-to-left text the left edge of a column is its
    // end. A line at `left` is then After, and Before in left-to-right text; `right` is the
    // reverse.
    const bool rtl = text_dir_from_styles(styles) == Direction::Rtl;
    // Start needs no test of its own below: it keeps this value in either direction.
    LineSide side = LineSide::Before;
    if (pos == HAlign::End) side = LineSide::After;
    if (pos == HAlign::Left) side = rtl ? LineSide::After : LineSide::Before;
    if (pos == HAlign::Right) side = rtl ? LineSide::Before : LineSide::After;
    PreparedLine line{.horizontal = false,
                      .index = auto_index(g::vline_x<F>.get(*v, styles)),
                      .start = static_cast<std::size_t>(g::vline_start<F>.get(*v, styles).v),
                      .end = end ? std::optional<std::size_t>(static_cast<std::size_t>(end->v)) : std::nullopt,
                      .stroke = resolve_line_stroke(g::vline_stroke<F>.get(*v, styles), styles),
                      .side = side,
                      .span = item.span()};
    return line;
  }
  // What is left has to be a cell: the casts wrapped other content when the element was built, and
  // prepare_children takes headers and footers out first. The pointer is used on that condition,
  // without a test.
  const auto* cell = content_to<GridCellT<F>>(item);
  // The content itself travels with the numbers, because the resolver later needs the whole cell
  // to settle its remaining fields.
  return PreparedCell{.cell = item,
                      .span = item.span(),
                      .x = auto_index(g::cell_x<F>.get(*cell, styles)),
                      .y = auto_index(g::cell_y<F>.get(*cell, styles)),
                      .colspan = static_cast<std::size_t>(g::cell_colspan<F>.get(*cell, styles).v),
                      .rowspan = static_cast<std::size_t>(g::cell_rowspan<F>.get(*cell, styles).v)};
}

// Gives one record per child, in the given order. A header or footer becomes a single record with
// its items nested inside, so that the placement can tell which cells and lines belong to it.
template <class F>
std::vector<PreparedChild> prepare_children(const CowVec<Content>& children, const StyleChain& styles) {
  std::vector<PreparedChild> out;
  out.reserve(children.size());
  // `header` tells the two kinds of group apart. The items were cast by item_from_content, so
  // prepare_item meets nothing but lines and cells here.
  auto group = [&](bool header, bool repeat, const CowVec<Content>& items, Span span) {
    PreparedGroup g{.header = header, .repeat = repeat, .span = span, .items = {}};
    g.items.reserve(items.size());
    for (const Content& item : items) g.items.push_back(prepare_item<F>(item, styles));
    out.emplace_back(std::move(g));
  };
  for (const Content& child : children) {
    if (const auto* h = content_to<GridHeaderT<F>>(child)) {
      // Read under the container's styles, so a set rule on `grid.header` that turns `repeat` off
      // applies to a header that gives no value.
      group(true, gf::header_repeat<F>.get(*h, styles), h->children, child.span());
    } else if (const auto* f = content_to<GridFooterT<F>>(child)) {
      group(false, gf::footer_repeat<F>.get(*f, styles), f->children, child.span());
    } else {
      out.emplace_back(prepare_item<F>(child, styles));
    }
  }
  return out;
}

// ---- resolving one cell ----

// The container's settings as layout reads them: the stroke folded over the chain and its
// plain strokes resolved once.
struct ContainerSettings {
  // The first three settings are stored as read and evaluated for a cell when its position is
  // known.
  CelledFill fill;
  CelledAlign align;
  CelledInset inset;
  CelledResolvedStroke stroke;
};

// Merges the cell's settings over the values the container gives for slot (x, y). The other
// members of `out` are filled through the reference, while the changed cell is returned for the
// caller to store as the body. A field has to be read before it is written back: afterwards its
// handle returns the final value, and auto or unset can no longer be told from a choice of the
// cell.
template <class F>
Content resolve_cell(Content content, std::size_t x, std::size_t y, const std::optional<Paint>& grid_fill,
                     const AutoOr<Alignment>& grid_align, const RelSides& grid_inset,
                     const ResolvedSideStrokes& grid_stroke, bool default_breakable, const StyleChain& styles,
                     ResolvedCell& out) {
  namespace g = grid_fields;
  // 1. The cell becomes this grid's own (its fields are about to change).
  GridCellT<F>& cell = content_payload_mut<GridCellT<F>>(content);
  // 2. Spans and the cell's own breakability.
  out.colspan = static_cast<std::size_t>(g::cell_colspan<F>.get(cell, styles).v);
  // The handles and styles are those prepare_item used, so the spans agree with the ones the
  // placement worked with.
  out.rowspan = static_cast<std::size_t>(g::cell_rowspan<F>.get(cell, styles).v);
  // Read early and applied in step 10, before anything is written to the field.
  const AutoOr<bool> own_breakable = g::cell_breakable<F>.get(cell, styles);
  // 3. Fill.
  const AutoOr<std::optional<Paint>> own_fill = g::cell_fill<F>.get(cell, styles);
  // Auto defers and none does not: in a red grid a cell with auto becomes red, while a cell with
  // none stays unpainted.
  out.fill = own_fill.is_auto() ? grid_fill : own_fill.get();
  // 4. Stroke: the cell's own over the grid's.
  const ResolvedSideStrokes own_stroke = resolve_side_strokes(g::cell_stroke<F>.get(cell, styles), styles);
  // The outer optional tells whether the cell says anything about the side, the inner one whether
  // it names a stroke. An explicit none therefore does not count as overriding, and a line along
  // that side is not displaced by it.
  auto overrides = [](const SideStrokeResolved& s) { return s.has_value() && s->has_value(); };
  // Taken from the cell's own strokes before folding; afterwards strokes that came from the grid
  // would count as the cell's.
  out.stroke_overridden = own_stroke.map(overrides);
  // With strokes on the four sides of the grid and a cell that sets its left side to none, the
  // left side ends up without a stroke and the other three keep the grid's.
  const ResolvedSideStrokes folded = fold_side_strokes_resolved(own_stroke, grid_stroke);
  // Unset and none become the same here: a side that neither the cell nor the grid mentions gets
  // no stroke.
  out.stroke = folded.map([](const SideStrokeResolved& s) -> FinalStroke { return s ? *s : std::nullopt; });
  // 5-6. Position and fill written back.
  cell.x.set(AutoOr<NonNegInt>::custom(NonNegInt{static_cast<std::int64_t>(x)}));
  // Like the column above, the row found by the placement replaces an auto value, so the finished
  // cell can be asked where it lies.
  cell.y.set(AutoOr<NonNegInt>::custom(NonNegInt{static_cast<std::int64_t>(y)}));
  // Custom even if there is no paint: auto would say that the fill is still to be taken from the
  // container.
  cell.fill.set(AutoOr<std::optional<Paint>>::custom(out.fill));
  // 7. Alignment: the cell's axes win, the grid supplies a missing one.
  const AutoOr<Alignment> own_align = g::cell_align<F>.get(cell, styles);
  // The cell's own value stands if the grid's alignment is auto.
  AutoOr<Alignment> align = own_align;
  if (grid_align.is_custom()) {
    // A cell with `right` in a grid with `center + bottom` ends up with `right + bottom`; a cell
    // with auto takes the grid's value whole.
    align = own_align.is_auto() ? grid_align
                                : AutoOr<Alignment>::custom(alignment_fold(own_align.get(), grid_align.get()));
  }
  // Can still be auto if neither side gave an alignment, in which case cell_show leaves the body
  // unwrapped.
  cell.align.set(align);
  // 8. Inset: the cell's sides over the grid's.
  const AutoOr<ShapeSides> own_inset = g::cell_inset<F>.get(cell, styles);
  // A cell that sets its left inset to 2pt in a table with 5pt on the four sides gets 2pt on the
  // left and 5pt on the other three.
  const ShapeSides inset =
      own_inset.is_auto() ? ShapeSides{grid_inset} : fold_side_insets(own_inset.get(), ShapeSides{grid_inset});
  cell.inset.set(AutoOr<ShapeSides>::custom(inset));
  // Layout needs a length per side, so an unset side becomes zero in `out`, while the field
  // written above keeps it unset.
  out.inset = inset.v.map([](const std::optional<Rel>& side) { return side.value_or(Rel{}); });
  // 9. The final strokes, every side set.
  cell.stroke.set(RectStroke{out.stroke.map([](const FinalStroke& s) -> SideStroke {
    // An explicit none instead of an unset side. The cell's stroke is a folded field, so an unset
    // side could pick up a stroke from a set rule when it is read again.
    if (!s) return std::optional<Stroke>();
    return std::optional<Stroke>(stroke_from_resolved(**s));
  })});
  // 10. Breakability.
  out.breakable = own_breakable.is_custom() ? own_breakable.get() : default_breakable;
  // Written as a custom value so that a later reader sees the decision and not auto, even where it
  // came from the default.
  cell.breakable.set(AutoOr<bool>::custom(out.breakable));
  return content;
}

// The part of the resolution that knows the family; resolve_cell_grid works with the CellResolver
// interface alone. Settings and styles are held by reference, so both have to outlive the
// resolver. In resolve_container the settings are a local declared before it, and the styles
// belong to the caller.
template <class F>
class FamilyCellResolver final : public CellResolver {
 public:
  FamilyCellResolver(const ContainerSettings& settings, Engine* engine, const StyleChain& styles)
      : settings_(settings), engine_(engine), styles_(styles) {}

  SourceResult<ResolvedCell> resolve(Content cell, std::size_t x, std::size_t y, bool breakable) override {
    // The container's settings are evaluated anew for this position. Evaluation can fail, and the
    // first error in the order fill, alignment, inset, stroke ends the resolution before the cell
    // is changed.
    ZARVO_TRY(fill, resolve_cell_fill(settings_.fill, engine_, styles_, x, y));
    ZARVO_TRY(align, resolve_cell_align(settings_.align, engine_, styles_, x, y));
    ZARVO_TRY(inset, resolve_cell_inset(settings_.inset, engine_, styles_, x, y));
    ZARVO_TRY(stroke, resolve_cell_stroke(settings_.stroke, engine_, styles_, x, y));
    ResolvedCell out;
    // The call fills the other members of `out` through the reference, and the assignment then
    // adds the returned cell as the body.
    out.body = resolve_cell<F>(std::move(cell), x, y, fill, align, inset, stroke, breakable, styles_, out);
    return out;
  }
  // Stands in for a slot that no child covers. Its fields are unset, so once resolved it takes the
  // container's fill and stroke like a written cell.
  Content empty_cell() override { return pack_cell<F>(content_empty()); }

 private:
  const ContainerSettings& settings_;
  Engine* engine_;
  const StyleChain& styles_;
};

// The cell grid of a container element under the styles of its layout.
template <class F>
SourceResult<CellGrid> resolve_container(const Content& element, Engine* engine, const StyleChain& styles) {
  // Requires a container of this family: the result is dereferenced without a test.
  const GridContainerT<F>& e = *content_to<GridContainerT<F>>(element);
  // These four are references, and the spans in `input` point into the lists. The element and the
  // styles therefore have to stay alive until resolve_cell_grid returns.
  const TrackSizings& columns = style_get_ref<gf::columns<F>>(e, styles);
  const TrackSizings& rows = style_get_ref<gf::rows<F>>(e, styles);
  const TrackSizings& column_gutter = style_get_ref<gf::column_gutter<F>>(e, styles);
  const TrackSizings& row_gutter = style_get_ref<gf::row_gutter<F>>(e, styles);
  // Initialised by position, so the order has to match the members: fill, align, inset, stroke.
  // That is not the order of the field numbers, where the stroke precedes the inset.
  const ContainerSettings settings{gf::fill<F>.get(e, styles), gf::align<F>.get(e, styles), gf::inset<F>.get(e, styles),
                                   celled_map_stroke(gf::stroke<F>.get(e, styles), styles)};
  FamilyCellResolver<F> resolver(settings, engine, styles);
  // The children are prepared under the same styles as the resolver uses, so placement and cell
  // resolution read the same values.
  CellGridInput input{.tracks = {columns.as_span(), rows.as_span()},
                      .gutter = {column_gutter.as_span(), row_gutter.as_span()},
                      .children = prepare_children<F>(e.children, styles),
                      .span = element.span()};
  return resolve_cell_grid(std::move(input), resolver);
}

// Makes the five part elements reachable under the container's name, as in `grid.cell`. The macro
// wraps the function in Lazy because the record is constant-initialised and a scope is built at
// run time.
template <class F>
Scope container_scope() {
  Scope scope = scope_new();
  scope_define_elem(scope, GridCellT<F>::kElem);
  scope_define_elem(scope, GridHLineT<F>::kElem);
  scope_define_elem(scope, GridVLineT<F>::kElem);
  scope_define_elem(scope, GridHeaderT<F>::kElem);
  scope_define_elem(scope, GridFooterT<F>::kElem);
  return scope;
}

}  // namespace zarvo::grid_impl

// The six element records of a family, and the construct and set of its container, defined
// in the source file that instantiates the family. `caps` are the container's capabilities.
#define ZARVO_GRID_FAMILY_DESCRIPTORS(Fam, caps)                                                                    \
  template <>                                                                                                      \
  SourceResult<Content> GridContainerT<Fam>::construct(Engine*, Arguments& args) {                                \
    return grid_impl::construct_container<Fam>(args);                                                             \
  }                                                                                                                \
  template <>                                                                                                      \
  SourceResult<Styles> GridContainerT<Fam>::set(Engine*, Arguments& args) {                                       \
    return grid_impl::set_container<Fam>(args);                                                                   \
  }                                                                                                                \
  template <>                                                                                                      \
  constinit const ElementDescriptor GridContainerT<Fam>::kElem{                                                    \
      .name = Fam::kName,                                                                                          \
      .qualified_name = GridContainerT<Fam>::kKey.key,                                                             \
      .title = Fam::kContainerTitle,                                                                               \
      .docs = Fam::kContainerDocs,                                                                                 \
      .capabilities = caps,                                                                                        \
      .scope = Lazy(&grid_impl::container_scope<Fam>),                                                             \
      .routines = ElementGlue<grid_impl::kContainerDecl<Fam>>::kRoutines,                                          \
      .params = Lazy(&ElementGlue<grid_impl::kContainerDecl<Fam>>::params)};                                       \
  template <>                                                                                                      \
  constinit const ElementDescriptor GridCellT<Fam>::kElem{                                                         \
      .name = "cell",                                                                                              \
      .qualified_name = GridCellT<Fam>::kKey.key,                                                                  \
      .title = Fam::kCellTitle,                                                                                    \
      .docs = Fam::kCellDocs,                                                                                      \
      .capabilities = grid_impl::kCellCapabilities<Fam>,                                                           \
      .scope = Lazy(&scope_new),                                                                                   \
      .routines = ElementGlue<grid_impl::kCellDecl<Fam>>::kRoutines,                                               \
      .params = Lazy(&ElementGlue<grid_impl::kCellDecl<Fam>>::params)};                                            \
  template <>                                                                                                      \
  constinit const ElementDescriptor GridHLineT<Fam>::kElem{                                                        \
      .name = "hline",                                                                                             \
      .qualified_name = GridHLineT<Fam>::kKey.key,                                                                 \
      .title = Fam::kHLineTitle,                                                                                   \
      .docs = Fam::kHLineDocs,                                                                                     \
      .scope = Lazy(&scope_new),                                                                                   \
      .routines = ElementGlue<grid_impl::kHLineDecl<Fam>>::kRoutines,                                              \
      .params = Lazy(&ElementGlue<grid_impl::kHLineDecl<Fam>>::params)};                                           \
  template <>                                                                                                      \
  constinit const ElementDescriptor GridVLineT<Fam>::kElem{                                                        \
      .name = "vline",                                                                                             \
      .qualified_name = GridVLineT<Fam>::kKey.key,                                                                 \
      .title = Fam::kVLineTitle,                                                                                   \
      .docs = Fam::kVLineDocs,                                                                                     \
      .scope = Lazy(&scope_new),                                                                                   \
      .routines = ElementGlue<grid_impl::kVLineDecl<Fam>>::kRoutines,                                              \
      .params = Lazy(&ElementGlue<grid_impl::kVLineDecl<Fam>>::params)};                                           \
  template <>                                                                                                      \
  constinit const ElementDescriptor GridHeaderT<Fam>::kElem{                                                       \
      .name = "header",                                                                                            \
      .qualified_name = GridHeaderT<Fam>::kKey.key,                                                                \
      .title = Fam::kHeaderTitle,                                                                                  \
      .docs = Fam::kHeaderDocs,                                                                                    \
      .scope = Lazy(&scope_new),                                                                                   \
      .routines = {.ops = &ElementGlue<grid_impl::kHeaderDecl<Fam>>::kOps,                                         \
                   .construct = &grid_impl::construct_group<GridHeaderT<Fam>, grid_impl::kHeaderDecl<Fam>,          \
                                                            grid_fields::header_repeat<Fam>,                        \
                                                            &GridHeaderT<Fam>::children, Fam>,                      \
                   .set = &ElementGlue<grid_impl::kHeaderDecl<Fam>>::set,                                          \
                   .field_id = &ElementGlue<grid_impl::kHeaderDecl<Fam>>::field_id,                                \
                   .field_name = &ElementGlue<grid_impl::kHeaderDecl<Fam>>::field_name,                            \
                   .field_from_styles = &ElementGlue<grid_impl::kHeaderDecl<Fam>>::field_from_styles},             \
      .params = Lazy(&ElementGlue<grid_impl::kHeaderDecl<Fam>>::params)};                                          \
  template <>                                                                                                      \
  constinit const ElementDescriptor GridFooterT<Fam>::kElem{                                                       \
      .name = "footer",                                                                                            \
      .qualified_name = GridFooterT<Fam>::kKey.key,                                                                \
      .title = Fam::kFooterTitle,                                                                                  \
      .docs = Fam::kFooterDocs,                                                                                    \
      .scope = Lazy(&scope_new),                                                                                   \
      .routines = {.ops = &ElementGlue<grid_impl::kFooterDecl<Fam>>::kOps,                                         \
                   .construct = &grid_impl::construct_group<GridFooterT<Fam>, grid_impl::kFooterDecl<Fam>,          \
                                                            grid_fields::footer_repeat<Fam>,                        \
                                                            &GridFooterT<Fam>::children, Fam>,                      \
                   .set = &ElementGlue<grid_impl::kFooterDecl<Fam>>::set,                                          \
                   .field_id = &ElementGlue<grid_impl::kFooterDecl<Fam>>::field_id,                                \
                   .field_name = &ElementGlue<grid_impl::kFooterDecl<Fam>>::field_name,                            \
                   .field_from_styles = &ElementGlue<grid_impl::kFooterDecl<Fam>>::field_from_styles},             \
      .params = Lazy(&ElementGlue<grid_impl::kFooterDecl<Fam>>::params)};
