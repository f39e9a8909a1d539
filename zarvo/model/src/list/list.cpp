/*
 * Computes markers, numbers and nesting for bullet and numbered lists. Nesting travels through the
 * style chain: a body is styled with a depth or parent number, and the folded fields combine the
 * values of all enclosing lists when they are read. enum_rows turns the items of an enumeration
 * into label and body pairs, while bullet_marker_resolve picks a marker by depth.
 */
#include "zarvo/model/list.h"

#include <limits>

#include "zarvo/foundations/context.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/text/text_elem.h"

namespace zarvo {

namespace {

// Adds two depths but stays at the maximum instead of wrapping round to a small depth.
std::uint64_t fold_depth(std::uint64_t inner, std::uint64_t outer) {
  return inner > std::numeric_limits<std::uint64_t>::max() - outer ? std::numeric_limits<std::uint64_t>::max()
                                                                   : inner + outer;
}

// Each use of depth_property contributes 1 to this field, so content inside three nested bullet
// lists reads 3, and content outside reads 0.
inline constexpr FoldedStyleField<std::uint64_t> kDepth{&ListElem::kElem, list::kDepthId,
                                                        [] { return std::uint64_t{0}; }, &fold_depth, true};
inline constexpr FoldedStyleField<CowVec<std::uint64_t>> kParents{
    &EnumElem::kElem, enum_list::kParentsId, [] { return CowVec<std::uint64_t>(); }, &fold_concat<std::uint64_t>, true};

Value number_value(std::uint64_t n) {
  // Script integers are signed, so a count above 2^63 - 1 becomes a float, which may round it.
  if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return Value::integer(static_cast<std::int64_t>(n));
  }
  return Value::float_(static_cast<double>(n));
}

// Calls a numbering or marker function with the current styles and no location, and shows what
// it returns.
SourceResult<Content> call_for_content(Engine* engine, const StyleChain& styles, const Function& func,
                                       Arguments args) {
  const TrackedContext known{std::nullopt, &styles};
  Context context(known);
  ZARVO_TRY(value, func_call(engine, &context, func, std::move(args)));
  return value_display(value);
}

}  // namespace

std::uint64_t list::depth_in(const StyleChain& styles) { return kDepth.get(styles); }
Property list::depth_property() { return kDepth.property(1); }

CowVec<std::uint64_t> enum_list::parents_in(const StyleChain& styles) { return kParents.get(styles); }
Property enum_list::parents_property(std::uint64_t number) { return kParents.property(CowVec<std::uint64_t>{number}); }

Arguments args_from_numbers(std::span<const std::uint64_t> numbers, Span span) {
  CowVec<ArgItem> items;
  if (!numbers.empty()) items.reserve(numbers.size());
  for (std::uint64_t n : numbers) {
    items.push_back(ArgItem{.span = span, .name = std::nullopt, .value = number_value(n), .value_span = span});
  }
  return Arguments(span, std::move(items));
}

SourceResult<Content> bullet_marker_resolve(const BulletMarker& marker, Engine* engine, const StyleChain& styles,
                                            std::uint64_t depth) {
  if (const auto* list = std::get_if<CowVec<Content>>(&marker.v)) {
    // Must come before the modulo below, which would otherwise divide by zero.
    if (list->empty()) return content_empty();
    // Markers repeat with depth: with three markers, depth 4 gives 4 % 3 = 1, the second one.
    return (*list)[static_cast<std::size_t>(depth % list->size())];
  }
  const Function& func = std::get<Function>(marker.v);
  const std::uint64_t one[] = {depth};
  return call_for_content(engine, styles, func, args_from_numbers(one, func.span()));
}

// With a start of 1 and items numbered none, 5, none, the rows get 1, 5 and 6. Children that are
// not enum items are skipped and use up no number.
SourceResult<std::vector<EnumRow>> enum_rows(const EnumElem& elem, Engine* engine, const StyleChain& styles) {
  const Numbering& numbering = style_get_ref<enum_list::numbering>(elem, styles);
  std::uint64_t running = static_cast<std::uint64_t>(enum_list::start.get(elem, styles).v);
  CowVec<std::uint64_t> parents_list = enum_list::parents_in(styles);
  std::vector<std::uint64_t> parents(parents_list.begin(), parents_list.end());
  const bool full = enum_list::full.get(elem, styles);
  const Alignment number_align = enum_list::number_align.get(elem, styles);

  std::vector<EnumRow> rows;
  rows.reserve(elem.children.size());
  for (const Content& child : elem.children) {
    const EnumItemElem* item = content_to<EnumItemElem>(child);
    if (!item) continue;
    // An explicit number (own, else from a set rule) sets the count; none leaves it running.
    const std::optional<NonNegInt> given = enum_item::number.get(*item, styles);
    const std::uint64_t n = given ? static_cast<std::uint64_t>(given->v) : running;

    Content label;
    if (full) {
      // The own number is added only while the label is built: parents 1 and 2 with n = 3 give the
      // label for 1, 2, 3. It must be removed again afterwards, or the next sibling would count as
      // nested one level deeper.
      parents.push_back(n);
      if (const auto* pattern = std::get_if<NumberingPattern>(&numbering.v)) {
        label = pack_text(numbering_pattern_apply(*pattern, parents));
      } else {
        const Function& func = std::get<Function>(numbering.v);
        auto shown = call_for_content(engine, styles, func, args_from_numbers(parents, func.span()));
        if (!shown) return std::unexpected(std::move(shown.error()));
        label = std::move(*shown);
      }
      parents.pop_back();
    } else if (const auto* pattern = std::get_if<NumberingPattern>(&numbering.v)) {
      // The number of parents selects the part of the pattern for this level, although only n
      // itself is shown.
      label = pack_text(numbering_pattern_apply_kth(*pattern, parents.size(), n));
    } else {
      const Function& func = std::get<Function>(numbering.v);
      const std::uint64_t one[] = {n};
      ZARVO_TRY(shown, call_for_content(engine, styles, func, args_from_numbers(one, func.span())));
      label = std::move(shown);
    }
    label = content_styled(std::move(label), align::alignment.property(number_align));
    label = content_styled(std::move(label), text::overhang.property(false));
    // Records n as a parent for enumerations inside the body; the label does not carry it.
    Content body = content_styled(item->body, enum_list::parents_property(n));
    rows.push_back(EnumRow{std::move(label), std::move(body)});
    // Stays at the largest value rather than wrapping to 0.
    if (n != std::numeric_limits<std::uint64_t>::max()) running = n + 1;
    else running = n;
  }
  return rows;
}

}  // namespace zarvo
