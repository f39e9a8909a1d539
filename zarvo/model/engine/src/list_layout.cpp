// The layout of bullet, numbered and term lists. Bullet and numbered lists are a grid of four
// columns per item row: the indent, the label, the gap to the body and the body; the row gutter
// is the space between items. A term list is a padded stack of one block per item whose first
// line a negative spacing pulls back by the hanging indent.

#include "list_layout.h"

#include <cmath>
#include <vector>

#include "zarvo/layout/elements/flow.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/visualize/elements/block_elems.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/geometry.h"
#include "zarvo/layout/grid/cell_grid.h"
#include "zarvo/layout/grid_layout.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/model/list.h"
#include "zarvo/text/text_style.h"
#include "zarvo/visualize/elements/block_elems.h"

namespace zarvo {

namespace {

// A length at the text size in effect; a sum that is not a number counts as 0.
Abs resolved(Length length, const StyleChain& styles) {
  const Abs a = resolve_length(length, resolve_text_size(styles));
  return std::isfinite(a.pt.get()) ? a : Abs::zero();
}

// The space between items: the paragraph leading when tight, else the spacing (auto: the
// amount below blocks), kept in the form it came in.
Sizing item_gap(bool tight, const AutoOr<Spacing>& spacing, const StyleChain& styles) {
  if (tight) return Rel{Ratio{}, Length{resolved(par::leading.get(styles), styles), Em::zero()}};
  const Spacing gap = spacing.is_custom() ? spacing.get() : block::below.get(styles).amount;
  if (const Rel* r = std::get_if<Rel>(&gap)) return *r;
  return std::get<Fr>(gap);
}

struct ListRow {
  Content label;
  Content body;
};

SourceResult<Fragment> layout_rows(Engine& engine, const StyleChain& styles, const Regions& regions, Span span,
                                   Abs indent, Abs body_indent, Sizing gap, std::vector<ListRow> rows) {
  // Four slots per item: a list the grid could not hold is refused before anything is allocated.
  if (rows.size() > kMaxGridSlots / 4) return error_at(span, "too many list items");
  std::vector<ResolvedCell> cells;
  cells.reserve(rows.size() * 4);
  const auto cell = [](Content body) {
    ResolvedCell c;
    c.body = std::move(body);
    return c;
  };
  for (ListRow& row : rows) {
    cells.push_back(cell(content_empty()));
    cells.push_back(cell(std::move(row.label)));
    cells.push_back(cell(content_empty()));
    cells.push_back(cell(std::move(row.body)));
  }
  const Sizing cols[] = {Rel{Ratio{}, Length{indent, Em::zero()}}, SizingAuto{},
                         Rel{Ratio{}, Length{body_indent, Em::zero()}}, SizingAuto{}};
  const Sizing row_gutter[] = {gap};
  const CellGrid grid = cell_grid_from_cells(TrackPair{cols, {}}, TrackPair{{}, row_gutter}, std::move(cells));
  return layout_cell_grid(engine, grid, styles, regions, span, GridNesting::List);
}

}  // namespace

SourceResult<Fragment> layout_list(Engine& engine, const Content& element, const StyleChain& styles,
                                   const Regions& regions) {
  const ListElem& elem = *content_to<ListElem>(element);
  const Abs indent = resolved(list::indent.get(elem, styles), styles);
  const Abs body_indent = resolved(list::body_indent.get(elem, styles), styles);
  const Sizing gap = item_gap(list::tight.get(elem, styles), list::spacing.get(elem, styles), styles);
  // One marker for the whole list, resolved before any item (also for an empty list), in full
  // under a measure of width only: a marker function may lay content out.
  auto resolved_marker = [&] {
    const WidthOnlyMeasure in_full(false);
    return bullet_marker_resolve(style_get_ref<list::marker>(elem, styles), &engine, styles, list::depth_in(styles));
  };
  ZARVO_TRY(marker, resolved_marker());
  const Content label = content_styled(std::move(marker), align::alignment.property(align_both(HAlign::Start, VAlign::Top)));
  std::vector<ListRow> rows;
  rows.reserve(elem.children.size());
  for (const Content& child : elem.children) {
    const ListItemElem* item = content_to<ListItemElem>(child);
    if (!item) continue;
    rows.push_back(ListRow{label, content_styled(item->body, list::depth_property())});
  }
  return layout_rows(engine, styles, regions, element.span(), indent, body_indent, gap, std::move(rows));
}

SourceResult<Fragment> layout_enum(Engine& engine, const Content& element, const StyleChain& styles,
                                   const Regions& regions) {
  const EnumElem& elem = *content_to<EnumElem>(element);
  auto numbered_rows = [&] {
    const WidthOnlyMeasure in_full(false);
    return enum_rows(elem, &engine, styles);
  };
  ZARVO_TRY(numbered, numbered_rows());
  const Abs indent = resolved(enum_list::indent.get(elem, styles), styles);
  const Abs body_indent = resolved(enum_list::body_indent.get(elem, styles), styles);
  const Sizing gap = item_gap(enum_list::tight.get(elem, styles), enum_list::spacing.get(elem, styles), styles);
  std::vector<ListRow> rows;
  rows.reserve(numbered.size());
  for (EnumRow& row : numbered) rows.push_back(ListRow{std::move(row.label), std::move(row.body)});
  return layout_rows(engine, styles, regions, element.span(), indent, body_indent, gap, std::move(rows));
}

SourceResult<Fragment> layout_terms(Engine& engine, const Content& element, const StyleChain& styles,
                                    const Regions& regions) {
  const TermsElem& elem = *content_to<TermsElem>(element);
  const Content& separator = style_get_ref<terms::separator>(elem, styles);
  const Length indent = terms::indent.get(elem, styles);
  const Length hanging = terms::hanging_indent.get(elem, styles);
  StackSpacing gutter;
  if (terms::tight.get(elem, styles)) {
    gutter = Spacing(Rel{Ratio{}, Length{resolved(par::leading.get(styles), styles), Em::zero()}});
  } else {
    const AutoOr<Spacing> spacing = terms::spacing.get(elem, styles);
    gutter = spacing.is_custom() ? spacing.get() : block::below.get(styles).amount;
  }
  const Length pad_amount{indent.abs + hanging.abs, Em::of(indent.em.v.get() + hanging.em.v.get())};
  std::optional<Content> unpad;
  if (!hanging.abs.is_zero() || !hanging.em.is_zero()) {
    HElem h{Spacing(Rel{Ratio{}, Length{-hanging.abs, Em::of(-hanging.em.v.get())}}), Settable<bool>()};
    unpad = pack(std::move(h));
  }
  CowVec<StackChild> children;
  children.reserve(elem.children.size());
  for (const Content& child : elem.children) {
    const TermItemElem* item = content_to<TermItemElem>(child);
    if (!item) continue;
    CowVec<Content> seq;
    if (unpad) seq.push_back(*unpad);
    StrongElem strong;
    strong.body = item->term;
    seq.push_back(pack(std::move(strong)));
    seq.push_back(separator);
    seq.push_back(item->description);
    BlockElem block;
    block.body.set(std::optional<Content>(content_sequence(std::move(seq))));
    children.push_back(StackChild(pack(std::move(block))));
  }
  const bool ltr = text_dir_from_styles(styles) == Direction::Ltr;
  const Rel zero{};
  const Rel inset{Ratio{}, pad_amount};
  StackElem stack;
  stack.spacing.set(gutter);
  stack.children = std::move(children);
  PadElem padded;
  padded.left.set(ltr ? inset : zero);
  padded.top.set(zero);
  padded.right.set(ltr ? zero : inset);
  padded.bottom.set(zero);
  padded.body = pack(std::move(stack));
  return layout_fragment(engine, pack(std::move(padded)), styles, regions);
}

void install_list_layouts() noexcept {
  // The grid says what it reads of the regions' heights, and gives its width alone when that is
  // all that is measured.
  register_regions_layout(ListElem::kElem, &layout_list, HeightReads::Reported);
  register_regions_layout(EnumElem::kElem, &layout_enum, HeightReads::Reported);
  register_regions_layout(TermsElem::kElem, &layout_terms);
}

}  // namespace zarvo
