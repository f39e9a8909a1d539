/*
 * Ties three element structs to field tables, from which ElementGlue generates the routines and
 * parameter lists that their descriptors carry. Quote and grid cell run on the generated routines
 * alone. Grid wraps the generated set and construct, because its gutter parameter has no field
 * behind it and must be spread over two real fields afterwards. Track sizes given by a caller go
 * through one shared cast, whether they arrive through a field or through gutter.
 */
#include "tests/fixture_elements.h"

#include <algorithm>

#include "zarvo/foundations/element_decl.h"

namespace zarvo::test {

namespace {

// The entries follow the field ids 0 to 4 from the header. The last, depth, has no member in
// QuoteElem and exists only as a style, with values combined by summing.
constexpr auto kQuoteDecl = element_decl<QuoteElem>(
    field(quote::block, "block", "Whether this is a block quote."),
    field(quote::quotes, "quotes", "Whether double quotes should be added around this quote."),
    field(quote::attribution, "attribution", "The attribution of this quote."),
    field(quote::body, "body", "The quote."), field(quote::depth, "depth"));

// The param_only entry takes no field id, so column-gutter keeps id 2 although it is the fourth
// entry. Whatever is passed as gutter is stored by GridElem::set and GridElem::construct.
constexpr auto kGridDecl = element_decl<GridElem>(
    field(grid::columns, "columns", "The column sizes.").cast(&track_sizings_from_value).input(&track_sizings_input),
    field(grid::rows, "rows", "The row sizes.").cast(&track_sizings_from_value).input(&track_sizings_input),
    param_only({.name = "gutter",
                .docs = "The gaps between rows and columns.",
                .input_fn = &track_sizings_input,
                .default_value = [] { return Value::array({}); },
                .named = true,
                .settable = true}),
    field(grid::column_gutter, "column-gutter", "The gaps between columns.")
        .cast(&track_sizings_from_value)
        .input(&track_sizings_input),
    field(grid::row_gutter, "row-gutter", "The gaps between rows.")
        .cast(&track_sizings_from_value)
        .input(&track_sizings_input),
    field(grid::fill, "fill", "How to fill the cells."),
    field(grid::children, "children", "The contents of the grid cells.").variadic());

constexpr auto kGridCellDecl = element_decl<GridCellElem>(
    field(grid_cell::body, "body", "The cell's body."), field(grid_cell::x, "x", "The cell's column."),
    field(grid_cell::y, "y", "The cell's row."), field(grid_cell::colspan, "colspan", "The columns spanned."),
    field(grid_cell::rowspan, "rowspan", "The rows spanned."), field(grid_cell::fill, "fill", "The cell's fill."),
    field(grid_cell::breakable, "breakable", "Whether rows spanned may break across pages."));

using GridGlue = ElementGlue<kGridDecl>;

}  // namespace

// The header's field constants hold this object's address, and constinit makes the compiler reject
// any initializer that would have to run at startup, so no static initialization order matters
// here.
constinit const ElementDescriptor QuoteElem::kElem{
    .name = "quote", .qualified_name = QuoteElem::kKey.key, .title = "Quote",
    .docs = "Displays a quote alongside an optional attribution.", .scope = Lazy(&scope_new),
    .routines = ElementGlue<kQuoteDecl>::kRoutines, .params = Lazy(&ElementGlue<kQuoteDecl>::params)};

constinit const ElementDescriptor GridElem::kElem{
    .name = "grid", .qualified_name = GridElem::kKey.key, .title = "Grid",
    .docs = "Arranges content in a grid.", .scope = Lazy(&scope_new), .routines = GridGlue::kRoutines,
    .params = Lazy(&GridGlue::params)};

constinit const ElementDescriptor GridCellElem::kElem{
    .name = "cell", .qualified_name = GridCellElem::kKey.key, .title = "Grid Cell",
    .docs = "A cell in the grid.", .scope = Lazy(&scope_new), .routines = ElementGlue<kGridCellDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kGridCellDecl>::params)};

// Components are fed as raw 32-bit patterns, with no rounding or formatting, after the colour
// space.
void Paint::hash_into(HashSink& sink) const {
  sink.write_u64(color.space);
  for (float f : color.components) sink.write_u32(std::bit_cast<std::uint32_t>(f));
}

InputSpec track_sizings_input() {
  return InputSpec::of(kAutoType) | InputSpec::of(kRelativeType) | InputSpec::of(kFractionType) |
         InputSpec::of(kIntType) | InputSpec::of(kArrayType);
}

// An integer gives that many automatic tracks: 3 gives three, 0 an empty list, and -1 or 1001 an
// error. An array is cast item by item, and any other value that casts to a Sizing becomes a
// single track.
StrResult<TrackSizings> track_sizings_from_value(Value v) {
  if (v.is(Tag::Int)) {
    // The range check comes before the loop, so a huge integer cannot make it fill memory.
    if (v.as_int() < 0 || v.as_int() > 1000) return fail("number must be between 0 and 1000");
    TrackSizings out;
    for (std::int64_t i = 0; i < v.as_int(); ++i) out.push_back(Sizing(SizingAuto{}));
    return out;
  }
  if (v.is(Tag::Array)) return cast_value<CowVec<Sizing>>(std::move(v));
  // Asking first lets an unsupported type reach the mismatch below, whose message covers integers
  // and arrays too. There v is still intact, since it is moved from only in branches that return.
  if (is_castable<Sizing>(v)) {
    auto one = cast_value<Sizing>(std::move(v));
    if (!one) return std::unexpected(std::move(one.error()));
    return TrackSizings{*one};
  }
  return mismatch(track_sizings_input(), v);
}

// `gutter` stands for both gutters where they are not given themselves.
SourceResult<Styles> GridElem::set(Engine* engine, Arguments& args) {
  ZARVO_TRY(styles, GridGlue::generated_set(engine, args));
  ZARVO_TRY(gutter, args_named(args, "gutter", &track_sizings_from_value));
  if (!gutter) return styles;
  // Looks for a field among the styles made by this call. std::get throws if an entry holds
  // something other than a Property, so this relies on the generated set producing properties
  // alone.
  auto given = [&](FieldId id) {
    for (const StyleEntry& e : styles.entries()) {
      if (std::get<Property>(e.style).field == id) return true;
    }
    return false;
  };
  // With gutter 1pt and row-gutter 2pt, the column gutter becomes 1pt and the row gutter stays
  // 2pt.
  if (!given(grid::column_gutter.id)) styles.set(grid::column_gutter.property(*gutter));
  if (!given(grid::row_gutter.id)) styles.set(grid::row_gutter.property(*gutter));
  auto entries = styles.entries_mut();
  // Restores field id order after the additions: entries for ids 0, 4, 2, 3 end up as 0, 2, 3, 4.
  std::stable_sort(entries.begin(), entries.end(), [](const StyleEntry& a, const StyleEntry& b) {
    return std::get<Property>(a.style).field < std::get<Property>(b.style).field;
  });
  return styles;
}

SourceResult<Content> GridElem::construct(Engine* engine, Arguments& args) {
  ZARVO_TRY(gutter, args_named(args, "gutter", &track_sizings_from_value));
  ZARVO_TRY(content, GridGlue::generated_construct(engine, args));
  // Tests presence, not length: a gutter of 0 casts to an empty list and is still stored.
  if (gutter) {
    GridElem& g = content_payload_mut<GridElem>(content);
    // is_set tells an explicit argument from a field left at its default, so a column-gutter given
    // by the caller wins.
    if (!g.column_gutter.is_set()) g.column_gutter.set(*gutter);
    if (!g.row_gutter.is_set()) g.row_gutter.set(*gutter);
  }
  return content;
}

namespace {
// Static storage keeps the span returned below valid for the whole run. A new fixture element must
// be added here to be part of it.
constexpr const ElementDescriptor* kFixtureKinds[] = {&QuoteElem::kElem,
                                                      &GridElem::kElem, &GridCellElem::kElem};
}  // namespace

std::span<const ElementDescriptor* const> fixture_element_kinds() noexcept { return kFixtureKinds; }

}  // namespace zarvo::test
