/*
 * Defines the matrix, vector and case distinction elements, and the conversion, folding and
 * comparison of a matrix's augmentation lines. The declarations list each element's parameters,
 * and the glue built on them supplies the routines and parameter lists that the descriptors carry.
 * A matrix needs more than the glue gives: its construct and set first spread the gap shorthand
 * over the two real gaps, and construct then turns the positional arguments into rows of equal
 * length. Augment values pass between script values and the struct through convert and into_value,
 * which have to agree on the short integer form.
 */
#include "zarvo/math/matrix_elems.h"

#include <string>

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/repr.h"

namespace zarvo {

namespace {

// Gives an array even for a single offset, which offsets_from_value accepts just as it does a bare
// integer.
Value offsets_into_value(const CowVec<std::int64_t>& offsets) {
  Array out;
  out.reserve(offsets.size());
  for (std::int64_t o : offsets) out.push_back(Value::integer(o));
  return Value::array(std::move(out));
}

// The length goes first so that neighbouring lists cannot run together: hline (1) with vline (2,
// 3) feeds 1, 1, 2, 2, 3, while hline (1, 2) with vline (3) feeds 2, 1, 2, 1, 3.
void hash_offsets(HashSink& sink, const CowVec<std::int64_t>& offsets) {
  sink.write_size(offsets.size());
  for (std::int64_t o : offsets) sink.write_i64(o);
}

// One offset or an array of them; the first item that is no integer fails with the integer
// cast's message.
StrResult<CowVec<std::int64_t>> offsets_from_value(const Value& v) {
  // Offsets are kept as given, negative ones and duplicates included, since the matrix's size is
  // not known here.
  CowVec<std::int64_t> out;
  if (v.is(Tag::Int)) {
    out.push_back(v.as_int());
    return out;
  }
  if (!v.is(Tag::Array)) return mismatch(InputSpec::of(kIntType) | InputSpec::of(kArrayType), v);
  out.reserve(v.as_array().size());
  for (const Value& item : v.as_array()) {
    ZARVO_TRY(o, int_from_value(item));
    out.push_back(o);
  }
  return out;
}

// ---- declarations ---------------------------------------------------------------------------

constexpr std::string_view kDelimDocs = "The delimiter to use.";
constexpr std::string_view kAugmentDocs =
    "Draws augmentation lines in a matrix.\n\n- `{none}`: No lines are drawn.\n- A single number: A vertical "
    "augmentation line is drawn after the specified column number. Negative numbers start from the end.\n- A "
    "dictionary: With a dictionary, multiple augmentation lines can be drawn both horizontally and vertically. "
    "Additionally, the style of the lines can be set. The dictionary can contain the following keys:\n  - `hline`: "
    "The offsets at which horizontal lines should be drawn. For example, an offset of `2` would result in a "
    "horizontal line being drawn after the second row of the matrix. Accepts either an integer for a single "
    "line, or an array of integers for multiple lines. Like for a single number, negative numbers start from the "
    "end.\n  - `vline`: The offsets at which vertical lines should be drawn. For example, an offset of `2` would "
    "result in a vertical line being drawn after the second column of the matrix. Accepts either an integer for "
    "a single line, or an array of integers for multiple lines. Like for a single number, negative numbers start "
    "from the end.\n  - `stroke`: How to [stroke]($stroke) the line. If set to `{auto}`, takes on a thickness of "
    "0.05em and square line caps.";

// MatGlue::read takes a position in this list, and the parameter-only gap counts: delim is 0,
// augment 1, gap 2, row-gap 3, column-gap 4. Inserting or moving an entry means changing the
// indices in MatElem::construct too.
constexpr auto kMatDecl = element_decl<MatElem>(
    field(mat::delim, "delim", kDelimDocs), field(mat::augment, "augment", kAugmentDocs),
    param_only({.name = "gap",
                .docs = "The gap between rows and columns.\n\nThis is a shorthand to set `row-gap` and `column-gap` "
                        "to the same value.",
                .input_fn = [] { return CastTraits<Rel>::input(); },
                .default_value = [] { return Value::relative(Rel{}); },
                .named = true,
                .settable = true}),
    field(mat::row_gap, "row-gap", "The gap between rows.\n\nTakes precedence over `gap`."),
    field(mat::column_gap, "column-gap", "The gap between columns.\n\nTakes precedence over `gap`."),
    field(mat::rows, "rows",
          "An array of arrays with the rows of the matrix.\n\nIn math mode, rows are separated by semicolons and the "
          "cells of a row by commas.")
        .variadic());
using MatGlue = ElementGlue<kMatDecl>;

// Here gap is a real field, so it needs no spreading as the matrix's does.
constexpr auto kVecDecl = element_decl<VecElem>(field(vec::delim, "delim", kDelimDocs),
                                                field(vec::gap, "gap", "The gap between elements."),
                                                field(vec::children, "children", "The elements of the vector.").variadic());

constexpr auto kCasesDecl = element_decl<CasesElem>(
    field(cases::delim, "delim", kDelimDocs),
    field(cases::reverse, "reverse", "Whether the direction of cases should be reversed."),
    field(cases::gap, "gap", "The gap between branches."),
    field(cases::children, "children", "The branches of the case distinction.").variadic());

// `gap` gives `row-gap` and `column-gap` where they are not given by name.
SourceResult<void> spread_gap(Arguments& args) {
  ZARVO_TRY(gap, args_named<Rel>(args, "gap"));
  if (!gap) return {};
  // A gap given by its own name wins: with gap 1 and row-gap 2, only column-gap is added, with the
  // value 1.
  for (std::string_view name : {"row-gap", "column-gap"}) {
    // The added argument has no place of its own in the source, so it carries the span of the
    // whole argument list.
    if (!args_has_named(args, name)) args.items.push_back(ArgItem{args.span, Str(name), Value::relative(*gap), args.span});
  }
  return {};
}

// The positional arguments as rows: arrays of cells, or, when none of them is an array, the one
// row they make together. Shorter rows are padded at their end to the longest.
SourceResult<CowVec<CowVec<Content>>> take_rows(Arguments& args) {
  // Positional arguments are moved out of args and the named ones stay in their order, so a later
  // reader does not meet the cells again.
  CowVec<ArgItem> kept;
  std::vector<ArgItem> positional;
  for (const ArgItem& item : args.items) {
    if (item.name) kept.push_back(item);
    else positional.push_back(item);
  }
  args.items = std::move(kept);

  bool any_array = false;
  for (const ArgItem& item : positional) any_array = any_array || item.value.is(Tag::Array);
  CowVec<CowVec<Content>> rows;
  // No positional arguments at all also end up here and give one empty row, not zero rows.
  if (!any_array) {
    CowVec<Content> row;
    row.reserve(positional.size());
    for (const ArgItem& item : positional) row.push_back(value_display(item.value));
    rows.push_back(std::move(row));
    return rows;
  }
  std::size_t longest = 0;
  for (const ArgItem& item : positional) {
    // One array makes every positional argument a row, so a loose cell beside it is an error: 1
    // next to (2, 3) fails at the 1.
    if (!item.value.is(Tag::Array)) return error_at(item.value_span, mismatch_type(kArrayType, item.value).error());
    longest = std::max(longest, item.value.as_array().size());
  }
  // Padding multiplies the cells: refuse a size no formula has before making them.
  const std::uint64_t count = positional.size();
  // The limit applies to the padded size: rows of 1, 4 and 2 cells count as 3 × 4 = 12, not 7. The
  // overflow check comes first because a wrapped product could look small enough to pass.
  std::uint64_t cells = 0;
  if (__builtin_mul_overflow(count, static_cast<std::uint64_t>(longest), &cells) || cells > kMaxMatrixCells) {
    return error_at(args.span, "a matrix may have at most " + std::to_string(kMaxMatrixCells) + " cells, not " +
                                   std::to_string(count) + " rows of " + std::to_string(longest));
  }
  rows.reserve(positional.size());
  for (const ArgItem& item : positional) {
    CowVec<Content> row;
    row.reserve(longest);
    for (const Value& cell : item.value.as_array()) row.push_back(value_display(cell));
    while (row.size() < longest) row.push_back(content_empty());
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// ---- augmentation ---------------------------------------------------------------------------

Value Augment::into_value() const {
  // The short form is used only when it loses nothing: one vertical line, no horizontal ones and
  // an automatic stroke. Convert reads the integer back as that same single vline; anything else
  // needs the dictionary with all three keys.
  if (stroke.is_auto() && hline.empty() && vline.size() == 1) return Value::integer(vline[0]);
  Dict out;
  out.insert(Str("hline"), offsets_into_value(hline));
  out.insert(Str("vline"), offsets_into_value(vline));
  out.insert(Str("stroke"), stroke.is_auto() ? Value::auto_() : stroke_into_value(stroke.get()));
  return Value::dict(std::move(out));
}

// Covers the same three parts that equals compares, so equal values hash alike. A part added to
// one has to be added to the other.
void Augment::hash_into(HashSink& sink) const {
  hash_offsets(sink, hline);
  hash_offsets(sink, vline);
  FieldOps<AutoOr<Stroke>>::hash(sink, stroke);
}

// Offsets are compared in order, so (1, 2) and (2, 1) differ even though they name the same lines.
bool Augment::equals(const Augment& other, ContentPairs&) const {
  auto same = [](const CowVec<std::int64_t>& a, const CowVec<std::int64_t>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  };
  return same(hline, other.hline) && same(vline, other.vline) && stroke == other.stroke;
}

// A bare integer means a vertical line, so 2 gives vline (2). In a dictionary each key is
// optional, and a missing one leaves its part as the new Augment has it. A failing offset or
// stroke ends the conversion, and no partly filled value is returned.
StrResult<Augment> CastTraits<Augment>::convert(Value v) {
  Augment out;
  if (v.is(Tag::Int)) {
    out.vline.push_back(v.as_int());
    return out;
  }
  if (!v.is(Tag::Dict)) return mismatch(input(), v);
  const Dict& dict = v.as_dict();
  if (const Value* h = dict.get("hline")) {
    ZARVO_TRY(offsets, offsets_from_value(*h));
    out.hline = std::move(offsets);
  }
  if (const Value* l = dict.get("vline")) {
    ZARVO_TRY(offsets, offsets_from_value(*l));
    out.vline = std::move(offsets);
  }
  if (const Value* s = dict.get("stroke")) {
    ZARVO_TRY(stroke, stroke_from_value(*s));
    out.stroke = AutoOr<Stroke>::custom(std::move(stroke));
  }
  return out;
}

// Only the stroke is inherited; offsets always come from the inner value. An inner vline of 2
// folded with an outer vline of 1 and a custom stroke gives one line at 2 in the outer stroke.
std::optional<Augment> fold_augment(std::optional<Augment> inner, std::optional<Augment> outer) {
  // An empty inner value stays empty even when the outer one has lines, and without an outer value
  // there is nothing to merge.
  if (!inner || !outer) return inner;
  if (inner->stroke.is_auto()) {
    inner->stroke = std::move(outer->stroke);
  } else if (outer->stroke.is_custom()) {
    // With both strokes custom, the two are merged, the inner passed first. An automatic outer
    // stroke leaves the inner one untouched.
    inner->stroke = AutoOr<Stroke>::custom(stroke_fold(inner->stroke.get(), outer->stroke.get()));
  }
  return inner;
}

// ---- elements -------------------------------------------------------------------------------

SourceResult<Content> MatElem::construct(Engine*, Arguments& args) {
  // A field is set only when its argument was given, so an omitted one stays unset instead of
  // holding a copy of a default.
  MatElem m;
  ZARVO_TRY(delim, MatGlue::read<0>(args));
  if (delim) m.delim.set(*delim);
  ZARVO_TRY(augment, MatGlue::read<1>(args));
  if (augment) m.augment.set(std::move(*augment));
  // Has to run before row-gap and column-gap are read, since it adds them to args; later, a lone
  // gap would have no effect.
  ZARVO_TRY_VOID(spread_gap(args));
  ZARVO_TRY(row_gap, MatGlue::read<3>(args));
  if (row_gap) m.row_gap.set(*row_gap);
  ZARVO_TRY(column_gap, MatGlue::read<4>(args));
  if (column_gap) m.column_gap.set(*column_gap);
  // Rows bypass the glue's reader because they need the single-row form, the size limit and the
  // padding of take_rows.
  ZARVO_TRY(rows, take_rows(args));
  m.rows = std::move(rows);
  return pack(std::move(m));
}

SourceResult<Styles> MatElem::set(Engine* engine, Arguments& args) {
  // The generated set handles row-gap and column-gap as ordinary fields, so the shorthand must be
  // expanded before it runs.
  ZARVO_TRY_VOID(spread_gap(args));
  return MatGlue::generated_set(engine, args);
}

// With constinit the descriptor is initialised at compile time and can be used during the start-up
// of other static objects. Scope and parameters are handed over as functions wrapped in Lazy.
constinit const ElementDescriptor MatElem::kElem{
    .name = "mat",
    .qualified_name = MatElem::kKey.key,
    .title = "Matrix",
    .docs = "A matrix.\n\nThe elements of a row should be separated by commas, while the rows themselves should "
            "be separated by semicolons. The semicolon syntax merges preceding arguments separated by commas into "
            "an array. You can also use this special syntax of math function calls to define custom functions "
            "that take 2D data.\n\nContent in cells can be aligned with the `align` parameter, or content in "
            "cells that are in the same row can be aligned with the `&` symbol.",
    .capabilities = kMathLayoutCapabilities,
    .scope = Lazy(&scope_new),
    .routines = MatGlue::kRoutines,
    .params = Lazy(&MatGlue::params),
};

// Neither vec nor cases has special argument handling here; their routines and parameters come
// from the glue over their declarations.
constinit const ElementDescriptor VecElem::kElem{
    .name = "vec",
    .qualified_name = VecElem::kKey.key,
    .title = "Vector",
    .docs = "A column vector.\n\nContent in the vector's elements can be aligned with the `&` symbol.",
    .capabilities = kMathLayoutCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kVecDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kVecDecl>::params),
};

constinit const ElementDescriptor CasesElem::kElem{
    .name = "cases",
    .qualified_name = CasesElem::kKey.key,
    .title = "Cases",
    .docs = "A case distinction.\n\nContent across different branches can be aligned with the `&` symbol.",
    .capabilities = kMathLayoutCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kCasesDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kCasesDecl>::params),
};

}  // namespace zarvo
