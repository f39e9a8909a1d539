#include "zarvo/math/equation.h"

#include "frame_ink.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <mutex>
#include <span>
#include <unordered_map>

#include "zarvo/eval/deadline.h"
#include "zarvo/eval/eval.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/math/math_base.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/text/text_marks.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/selector.h"
#include "zarvo/foundations/show.h"
#include "zarvo/introspection/counter.h"
#include "zarvo/introspection/introspector.h"
#include "zarvo/layout/alignment_resolve.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/math/math_elements.h"
#include "zarvo/math/math_layout.h"
#include "zarvo/model/refable.h"
#include "zarvo/model/supplement.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/text/text_style.h"
#include "zarvo/text/text_world.h"
#include "zarvo/visualize/elements/block_elems.h"
#include "zarvo/utils/memo.h"

namespace zarvo::math {

namespace {

const StyleChain kNoStyles{};

const EquationElem& as_equation(const Content& c) { return *content_to<EquationElem>(c); }

Abs finite_or_zero(Abs a) { return abs_is_finite(a) ? a : Abs::zero(); }
Abs finite_or_zero(double pt) { return Abs::points(std::isfinite(pt) ? pt : 0); }

// The font, context and row of an equation's body.
struct LaidOutBody {
  MathContext ctx;
  MathRow row;
};

SourceResult<LaidOutBody> layout_body(Engine& engine, const Content& element, const StyleChain& styles,
                                      const Regions& regions) {
  ZARVO_TRY(font, find_math_font(engine, styles, element.span()));
  std::optional<MathContext> ctx = math_context_new(engine, styles, regions, font, element.span());
  if (!ctx) return error_at(element.span(), "current font does not support math");
  ZARVO_TRY(row, layout_into_math_row(*ctx, as_equation(element).body, styles));
  return LaidOutBody{std::move(*ctx), std::move(row)};
}

// The text line's edge at a size: a length, or a metric of the math font.
Abs top_edge_at(const TopEdge& edge, const Font& font, Abs size) {
  if (const Length* l = std::get_if<Length>(&edge)) return finite_or_zero(l->abs.pt.get() + l->em.v.get() * size.pt.get());
  const FontMetrics& m = font.metrics();
  switch (std::get<TopEdgeMetric>(edge)) {
    case TopEdgeMetric::Ascender: return finite_or_zero(m.ascender.v.get() * size.pt.get());
    case TopEdgeMetric::CapHeight: return finite_or_zero(m.cap_height.v.get() * size.pt.get());
    case TopEdgeMetric::XHeight: return finite_or_zero(m.x_height.v.get() * size.pt.get());
    case TopEdgeMetric::Baseline:
    case TopEdgeMetric::Bounds: return Abs::zero();
  }
  return Abs::zero();
}

Abs bottom_edge_at(const BottomEdge& edge, const Font& font, Abs size) {
  if (const Length* l = std::get_if<Length>(&edge)) return finite_or_zero(l->abs.pt.get() + l->em.v.get() * size.pt.get());
  if (std::get<BottomEdgeMetric>(edge) == BottomEdgeMetric::Descender) {
    return finite_or_zero(font.metrics().descender.v.get() * size.pt.get());
  }
  return Abs::zero();
}

// Fits a piece of an inline equation to the text line: at least as tall as the line's edges,
// and a piece that reaches beyond them by less than the slack does not push lines apart.
void fit_to_line(Frame& frame, const MathContext& ctx, const StyleChain& styles) {
  const Abs s = scaled_font_size(ctx, styles);
  const Length leading = par::leading.get(styles);
  const Abs slack = finite_or_zero((leading.abs.pt.get() + leading.em.v.get() * resolve_text_size(styles).pt.get()) * 0.7);
  const Abs top = top_edge_at(text::top_edge.get(styles), ctx.font.font(), s);
  const Abs bottom = bottom_edge_at(text::bottom_edge.get(styles), ctx.font.font(), s);
  const Abs b = frame_baseline(frame);
  const Abs ascent = abs_max(top, b - slack);
  const Abs descent = abs_max(-bottom, (frame.height() - b) - slack);
  frame_translate(frame, Point{{Abs::zero(), ascent - b}});
  frame.set_baseline(ascent);
  frame.set_size(Size{{frame.width(), ascent + descent}});
}

// Where a missing part of the number's alignment stands: at the end, vertically centred.
NumberPlacement number_placement(const EquationElem& eq, const StyleChain& styles) {
  Alignment a = equation::number_align.get(eq, styles);
  if (!a.x) a.x = HAlign::End;
  if (!a.y) a.y = VAlign::Horizon;
  const Axes<FixedAlignment> number = resolve_alignment(a, text_dir_from_styles(styles));
  NumberPlacement p;
  p.x = number.x;
  p.y = number.y;
  p.equation_x = resolve_alignment(align::alignment.get(styles), text_dir_from_styles(styles)).x;
  return p;
}

}  // namespace

SourceResult<Font> find_math_font(Engine& engine, const StyleChain& styles, Span span) {
  const FontVariant variant = variant_from_styles(styles);
  if (const FontBook* book = text_world_book(&engine)) {
    for (std::string_view family : families_from_styles(styles)) {
      const std::optional<std::size_t> index = book->select(family, variant);
      if (!index) continue;
      std::optional<Font> font = text_world_font(&engine, *index);
      if (font && MathFont::make(*font)) return std::move(*font);
    }
  }
  return std::unexpected(DiagList{diagnostic_with_hint(
      diagnostic_error_from_string(span, "current font does not support math"),
      "the embedded math family is \"New Computer Modern Math\": `show math.equation: set text(font: \"New "
      "Computer Modern Math\")` sets it")});
}

Frame add_equation_number(MultilineFrameBuilder lines, Frame number, const NumberPlacement& p) {
  // 1. The first and the last line.
  Abs m = lines.size.y, l, t = lines.size.y, o;
  if (!lines.lines.empty()) {
    m = lines.lines.front().first.height();
    l = lines.lines.front().second.y;
    t = lines.lines.back().first.height();
    o = lines.lines.back().second.y;
  }
  // 2.
  Frame e = multiline_frame_build(std::move(lines));
  const Abs w = e.width(), h = e.height();
  const Abs nw = number.width(), nh = number.height();
  // 3.
  const Abs region = abs_is_finite(p.region_width) ? p.region_width : w + p.full_number_width * 2;
  // 4. The number centred on the first line, the whole or the last line; the frame grows where
  // it would stick out.
  Abs height;
  FixedAlignment resize_y = FixedAlignment::Center;
  switch (p.y) {
    case FixedAlignment::Start:
      height = h + abs_max(Abs::zero(), (nh - m) / 2 - l);
      resize_y = FixedAlignment::End;
      break;
    case FixedAlignment::Center:
      height = abs_max(h, nh);
      resize_y = FixedAlignment::Center;
      break;
    case FixedAlignment::End:
      height = h + abs_max(Abs::zero(), o + (t + nh) / 2 - h);
      resize_y = FixedAlignment::Start;
      break;
  }
  height = finite_or_zero(height);
  // The lines as they are, should the number find no room beside them.
  const Frame alone = e;
  // 5.
  const Point moved = frame_resize(e, Size{{finite_or_zero(region), height}}, Axes<FixedAlignment>{p.equation_x, resize_y});
  const Abs dy = moved.y;
  // 6. An equation at the number's side keeps clear of it.
  Abs lines_x = moved.x;
  if (p.equation_x == FixedAlignment::End && p.x == FixedAlignment::End) {
    frame_translate(e, Point{{-p.full_number_width, Abs::zero()}});
    lines_x = lines_x - p.full_number_width;
  } else if (p.equation_x == FixedAlignment::Start && p.x == FixedAlignment::Start) {
    frame_translate(e, Point{{p.full_number_width, Abs::zero()}});
    lines_x = lines_x + p.full_number_width;
  }
  // 7.
  const Abs x = p.x == FixedAlignment::Start ? Abs::zero() : e.width() - nw;
  Abs y;
  switch (p.y) {
    case FixedAlignment::Start: y = l + dy + (m - nh) / 2; break;
    case FixedAlignment::Center: y = (height - nh) / 2; break;
    case FixedAlignment::End: y = o + dy + (t - nh) / 2; break;
  }
  // An equation too wide to leave room for its number would be overprinted by it: the number
  // then goes on a line of its own. Only ink decides, not the frames around it: a number beside
  // the short last line of an equation whose first line is long keeps its place. Ink nearer to
  // the number's than the clearance counts as meeting it (a number that close to a glyph reads
  // as part of the formula); a hundredth of a point of contact is rounding.
  constexpr double kTouch = 0.01;
  const double clear = finite_or_zero(p.clearance).pt.get();
  const double nx = finite_or_zero(x).pt.get(), ny = finite_or_zero(y).pt.get();
  const double ex = finite_or_zero(lines_x).pt.get(), ey = finite_or_zero(dy).pt.get();
  const InkBox number_box{nx - clear, ny - clear, nx + nw.pt.get() + clear, ny + nh.pt.get() + clear};
  const InkBox lines_box{ex, ey, ex + w.pt.get(), ey + h.pt.get()};
  std::vector<InkBox> number_ink;
  collect_ink(number, Point{}, number_ink);
  const std::optional<InkBox> number_bounds = ink_bounds(number_ink);
  bool overprinted = false;
  if (number_bounds && ink_meets(number_box, lines_box, kTouch)) {
    const InkBox placed{number_bounds->x0 + nx - clear, number_bounds->y0 + ny - clear,
                        number_bounds->x1 + nx + clear, number_bounds->y1 + ny + clear};
    std::vector<InkBox> lines_ink;
    collect_ink(e, Point{}, lines_ink);
    overprinted = std::any_of(lines_ink.begin(), lines_ink.end(),
                              [&](const InkBox& b) { return ink_meets(b, placed, kTouch); });
  }
  if (overprinted) {
    // Below: at the region's edge on its side, its ink at least the leading below the lowest
    // ink of the lines, which stand as the equation's alignment places them in the region.
    Frame below = alone;
    const Abs width = finite_or_zero(region);
    frame_resize(below, Size{{width, finite_or_zero(h)}}, Axes<FixedAlignment>{p.equation_x, FixedAlignment::Start});
    std::vector<InkBox> lines_ink;
    collect_ink(below, Point{}, lines_ink);
    const std::optional<InkBox> lines_bounds = ink_bounds(lines_ink);
    const double lowest = lines_bounds ? lines_bounds->y1 : h.pt.get();
    const Abs by = finite_or_zero(lowest + finite_or_zero(p.leading).pt.get() - number_bounds->y0);
    const Abs bx = p.x == FixedAlignment::Start ? Abs::zero() : width - nw;
    below.set_size(Size{{width, finite_or_zero(abs_max(h, by + nh))}});
    frame_push_frame(below, Point{{finite_or_zero(bx), by}}, std::move(number));
    return below;
  }
  // 8.
  frame_push_frame(e, Point{{finite_or_zero(x), finite_or_zero(y)}}, std::move(number));
  return e;
}

namespace {

// 1-4. The lines of the body.
SourceResult<MultilineFrameBuilder> block_lines(Engine& engine, const Content& element, const StyleChain& styles,
                                                const Regions& regions) {
  ZARVO_TRY(body, layout_body(engine, element, styles, regions));
  return math_row_multiline(std::move(body.row), line_setting(body.ctx, styles));
}

// Show-set rules only restyle what they match; a rule that makes new content may make content
// that reads the document's index or takes locations, which an equation's memo does not track.
bool restyles_only(std::span<const StyleEntry> entries) {
  return std::all_of(entries.begin(), entries.end(), [](const StyleEntry& entry) {
    const Recipe* recipe = std::get_if<Recipe>(&entry.style);
    return !recipe || std::holds_alternative<Styles>(recipe->transform);
  });
}

bool chain_restyles_only(const StyleChain& chain) {
  for (const StyleChain* link = &chain; link; link = link->tail) {
    if (!restyles_only(std::span<const StyleEntry>(link->head, link->len))) return false;
  }
  return true;
}

// A chain without the entries that only mark located elements, and what its links point at.
struct UnmarkedChain {
  std::vector<std::vector<StyleEntry>> entries;
  std::vector<StyleChain> links;
};

// The styles a number of text is laid out in. Text under rules that only restyle reads the
// marks of located elements (the equation's own among them) for nothing: without them, equal
// numbers share one layout (in a first layout, which has no counts to show yet, every number).
const StyleChain& number_styles(const Content& number, const StyleChain& styles, UnmarkedChain& out) {
  if (!content_is<TextElem>(number) || !chain_restyles_only(styles)) return styles;
  const auto marks_in = [](const StyleChain& link) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < link.len; ++i) n += marks_located_only(link.head[i]) ? 1 : 0;
    return n;
  };
  // The links from the innermost to the outermost one holding marks are made anew, each
  // without its marks (and left out when nothing else is in it); the links outside them are
  // the chain's own, unless one is empty, which a chain made anew leaves out too.
  std::vector<const StyleChain*> order;
  std::size_t remade = 0;  // order[0, remade) are made anew
  for (const StyleChain* link = &styles; link; link = link->tail) {
    order.push_back(link);
    if (marks_in(*link) > 0) remade = order.size();
  }
  if (remade == 0) return styles;
  for (std::size_t i = remade; i < order.size(); ++i) {
    if (order[i]->len == 0) {
      remade = order.size();
      break;
    }
  }
  out.entries.reserve(remade);
  out.links.reserve(remade);
  const StyleChain* tail = remade < order.size() ? order[remade] : nullptr;
  for (std::size_t k = remade; k-- > 0;) {
    const StyleChain& link = *order[k];
    if (marks_in(link) == 0) {
      if (link.len == 0) continue;
      out.links.push_back(StyleChain{link.head, link.len, tail});
    } else {
      std::vector<StyleEntry> kept;
      for (std::size_t i = 0; i < link.len; ++i)
        if (!marks_located_only(link.head[i])) kept.push_back(link.head[i]);
      if (kept.empty()) continue;
      out.entries.push_back(std::move(kept));
      out.links.push_back(StyleChain{out.entries.back().data(), out.entries.back().size(), tail});
    }
    tail = &out.links.back();
  }
  return tail ? *tail : kNoStyles;
}

std::atomic<bool> numbers_directly{true};

// Whether the number is laid out inside the memo of its whole block, which keeps it: its text
// then needs no entry of its own in the paragraph memo.
enum class NumberKept : bool { Alone = false, WithBlock = true };

// Whether the chain's show rules leave the number's text and its paragraph as realization
// found them: rules that only restyle elements of other kinds (the equation's own) pass over
// both. A rule of any other selector may match either (a label, a text pattern).
bool rules_spare_number_text(const StyleChain& chain) {
  for (const StyleChain* link = &chain; link; link = link->tail) {
    for (std::size_t i = 0; i < link->len; ++i) {
      const Style& style = link->head[i].style;
      if (std::holds_alternative<Revocation>(style)) return false;
      const Recipe* recipe = std::get_if<Recipe>(&style);
      if (!recipe) continue;
      if (!std::holds_alternative<Styles>(recipe->transform) || !recipe->selector) return false;
      const auto* elem = std::get_if<Selector::Elem>(&recipe->selector->repr());
      if (!elem || elem->element == &TextElem::kElem || elem->element == &ParElem::kElem) return false;
    }
  }
  return true;
}

// The number's frame as layout_frame makes it, without realizing the number into a flow and
// laying that out. Text under rules that spare it is realized into one paragraph between the
// chain's block spacing, which a flow of one paragraph drops while it is weak (fractional
// spacing would fill the region instead); the flow sets the paragraph's one line at the
// chain's alignment into a frame of the line's size, within the region. Nothing where the flow
// would do more: more lines than one, a line taller than the region (which it warns of), a
// layout nested too deep, an error. The general path then lays the number out.
std::optional<Frame> number_text_frame(Engine& engine, const Content& number, const StyleChain& styles,
                                       const Regions& pod, NumberKept kept) {
  if (!numbers_directly.load(std::memory_order_relaxed) || !content_is<TextElem>(number) ||
      !rules_spare_number_text(styles))
    return std::nullopt;
  const Route link{engine.route, std::nullopt, 1};
  if (!link.within(kMaxLayoutDepth)) return std::nullopt;
  for (const BlockSpacing& spacing : {block::above.get(styles), block::below.get(styles)}) {
    if (!std::holds_alternative<Rel>(spacing.amount) || spacing.weakness <= 0) return std::nullopt;
  }
  const std::span<const Content> text(&number, 1);
  SourceResult<Fragment> lines =
      kept == NumberKept::WithBlock
          ? layout_inline_unkept(text, engine, styles, Consecutive::No, pod.base(), ExpandWidth::No)
          : layout_inline(text, engine, styles, Consecutive::No, pod.base(), ExpandWidth::No);
  if (!lines || lines->size() != 1) return std::nullopt;
  Frame& line = lines->front();
  if (!fits(pod.size.y, line.height())) return std::nullopt;
  const Size size{{abs_min(abs_max(Abs::zero(), line.width()), pod.size.x), abs_min(line.height(), pod.size.y)}};
  if (!size.is_finite()) return std::nullopt;
  const Axes<FixedAlignment> align = resolve_alignment(align::alignment.get(styles), text_dir_from_styles(styles));
  const Point at{{fixed_alignment_position(align.x, size.x - line.width()),
                  fixed_alignment_position(align.y, size.y - line.height())}};
  Frame out = frame_new(size, FrameKind::Soft);
  frame_push_frame(out, at, std::move(line));
  return out;
}

SourceResult<Frame> layout_number(Engine& engine, const Content& number, const StyleChain& styles,
                                  const Regions& pod, NumberKept kept) {
  if (std::optional<Frame> frame = number_text_frame(engine, number, styles, pod, kept)) return std::move(*frame);
  return layout_frame(engine, number, styles, pod);
}

// 5-11. The lines with the number, when the equation has one.
SourceResult<Frame> number_block(Engine& engine, const Content& element, const StyleChain& styles,
                                 const Regions& regions, MultilineFrameBuilder lines,
                                 NumberKept kept = NumberKept::Alone) {
  const EquationElem& eq = as_equation(element);
  // 5.
  const std::optional<Numbering> numbering = equation::numbering.get(eq, styles);
  const std::optional<Location>& location = element.record()->location;
  if (!numbering || !location) return multiline_frame_build(std::move(lines));
  // 6-7. The number, laid out as ordinary content in the region's width.
  const CounterKey key{Selector::elem(EquationElem::kElem)};
  ZARVO_TRY(number, counter_display_at_loc(key, &engine, *location, styles, *numbering, element.span()));
  const Regions pod = Regions::one(Size{{regions.size.x, regions.full}}, Axes<bool>{false, false});
  UnmarkedChain unmarked;
  ZARVO_TRY(number_frame, layout_number(engine, number, number_styles(number, styles, unmarked), pod, kept));
  // 8-11.
  NumberPlacement placement = number_placement(eq, styles);
  placement.region_width = regions.size.x;
  placement.full_number_width = number_frame.width() + finite_or_zero(resolve_text_size(styles) / 2);
  const Length leading = par::leading.get(styles);
  placement.leading = finite_or_zero(leading.abs.pt.get() + leading.em.v.get() * resolve_text_size(styles).pt.get());
  placement.clearance = finite_or_zero(resolve_text_size(styles) / 4);
  return add_equation_number(std::move(lines), std::move(number_frame), placement);
}

SourceResult<std::vector<InlineEquationPiece>> layout_equation_inline_fresh(const Content& element, Engine& engine,
                                                                            const StyleChain& styles, Size region) {
  const Regions regions = Regions::one(region, Axes<bool>{false, false});
  ZARVO_TRY(body, layout_body(engine, element, styles, regions));
  // One line gives pieces to break between; several lines stay together as one frame.
  std::size_t breaks = 0;
  for (const MathFragment& f : body.row.fragments) breaks += std::holds_alternative<LinebreakFragment>(f) ? 1 : 0;
  const bool ends_in_break =
      !body.row.fragments.empty() && std::holds_alternative<LinebreakFragment>(body.row.fragments.back());
  std::vector<MathParItem> items;
  if (breaks + (ends_in_break ? 0 : 1) <= 1) {
    items = math_row_into_par_items(std::move(body.row));
  } else {
    items.emplace_back(math_fragment_into_frame(math_row_into_fragment(body.ctx, std::move(body.row), styles)));
  }
  if (items.empty()) items.emplace_back(frame_new(Size{}, FrameKind::Soft));
  std::vector<InlineEquationPiece> pieces;
  pieces.reserve(items.size());
  for (MathParItem& item : items) {
    if (Frame* frame = std::get_if<Frame>(&item)) {
      fit_to_line(*frame, body.ctx, styles);
      pieces.push_back(InlineEquationPiece{std::move(*frame)});
    } else {
      pieces.push_back(InlineEquationPiece{std::get<MathParSpace>(item).width});
    }
  }
  return pieces;
}

// Whether the body is of math constructs, text and spacing alone, restyled by nothing that
// makes content. Paragraph layout asks it of every paragraph holding the equation, on every
// layout attempt and for the work ahead too, so the answer is kept by the body's digest (the
// body's elements and fields: its place, label and spans change nothing of the answer).
bool plain_body(const Content& body) {
  // Kept per thread: the flow and the workers ahead of it ask at once, and none waits for
  // another's lock (each thread judges a body once, which is cheap).
  thread_local std::unordered_map<Hash128, bool, Hash128Hasher> known;
  const Hash128 key = content_element_digest(body);
  if (auto it = known.find(key); it != known.end()) return it->second;
  // Every element is judged, its children after it; the walk takes the children from the
  // element's own fields (math elements hold their parts in typed content fields), without
  // the dictionary of field values a general traversal makes of each element.
  bool plain = true;
  // (The children live in their parents' records, which the body holds.)
  std::vector<const Content*> pending{&body};
  auto push = [&](const Content& child) { pending.push_back(&child); };
  while (plain && !pending.empty()) {
    const Content& c = *pending.back();
    pending.pop_back();
    if (!c) continue;
    if (const StyledElem* styled = content_to<StyledElem>(c)) {
      plain = restyles_only(styled->styles.entries());
    } else if (!content_is<SequenceElem>(c) && !content_is<SpaceElem>(c) && !content_is<LinebreakElem>(c) &&
               !content_is<HElem>(c) && !content_is<TextElem>(c)) {
      plain = math_layout_of(c) != nullptr;
    }
    if (plain) element_ops_of(*c.record()).visit_children(*c.record(), push);
  }
  if (known.size() >= (std::size_t{1} << 14)) known.clear();
  known.emplace(key, plain);
  return plain;
}

// Whether the equation's layout reads nothing but its content, its styles and the world's
// fonts: a plain body under no show rule that makes content. Such a layout is the same on
// every layout attempt, and is memoised (a block equation's number, which reads the counter,
// is memoised apart, on what it reads of the index); a body holding boxes, contextual or other
// content is laid out afresh, as that content may take locations.
bool plain_equation(const Content& element, const StyleChain& styles) {
  return chain_restyles_only(styles) && plain_body(as_equation(element).body);
}

bool memoisable(const Engine& engine, const Content& element, const StyleChain& styles) {
  return engine.world && engine.tracer && plain_equation(element, styles);
}

// Whether a memoisable block equation's number is memoisable too: none, or one of a pattern,
// whose text reads the counter alone (through the index, which the memo tracks). A numbering
// function may make any content, located elements among it. The numbers of a sketch that reads
// no index (the empty one) are never those of the final layout: not worth keeping, they are set
// afresh (all alike, they share one layout of their text). A sketch that reads a foreseen
// index keeps them: they are likely the final ones.
bool number_memoisable(const Engine& engine, const Content& element) {
  if (engine.sketch && (!engine.introspector || engine.introspector->untracked().element_count() == 0)) return false;
  const std::optional<Numbering> numbering = equation::numbering.get(as_equation(element), kNoStyles);
  return !numbering || std::holds_alternative<NumberingPattern>(numbering->v);
}

// Whether the equation shows a number, which reads the index.
bool shows_number(const Content& element) {
  return element.record()->location && equation::numbering.get(as_equation(element), kNoStyles).has_value();
}

template <class Output, class Body>
Output memoised_layout(Memo<Output, Tracked<World>, Tracked<Introspector>, TrackedMut<Tracer>>& cache, Hash128 key,
                       Engine& engine, Body&& body) {
  const Tracked<Introspector> index =
      engine.introspector ? *engine.introspector : Tracked<Introspector>(introspector_empty());
  return cache.call(
      key,
      [&](Tracked<World> world, Tracked<Introspector> introspector, TrackedMut<Tracer> tracer) {
        Engine inner = engine;
        inner.world.emplace(world);
        inner.introspector.emplace(introspector);
        inner.tracer.emplace(tracer);
        Output out = body(inner);
        forget_if_cut_short(inner);
        return out;
      },
      *engine.world, index, *engine.tracer);
}

// A memoisable body reads no index, so a first layout without one (a sketch) lays it out as
// any later one does; and it reads its region's width and full height alone (math_context_new
// takes the base), so the height left where the equation falls is not part of the key.
Hash128 equation_key(const Content& element, const StyleChain& styles, Abs width, Abs full, Axes<bool> expand,
                     bool block) {
  Hasher h;
  hash_fields(h, content_hash128(element), style_chain_hash128(styles), width.pt.get(), full.pt.get(), expand.x,
              expand.y, block);
  return h.finish();
}

}  // namespace

namespace {

// The key of a block equation's lines and of its whole block (two memos): what the block
// reads of its regions, the first width and the full height.
Hash128 block_key(const Content& element, const StyleChain& styles, const Regions& regions) {
  return equation_key(element, styles, regions.size.x, regions.full, regions.expand, true);
}

// The lines of a memoisable block equation, from the memo where they are; `key` is the
// block's key when the caller has it.
SourceResult<MultilineFrameBuilder> memoised_block_lines(Engine& engine, const Content& element,
                                                         const StyleChain& styles, const Regions& regions,
                                                         std::optional<Hash128> key = std::nullopt) {
  static Memo<SourceResult<MultilineFrameBuilder>, Tracked<World>, Tracked<Introspector>, TrackedMut<Tracer>> cache(
      "layout_equation_block", std::size_t{64} << 20);
  // The body reads the regions' first width and full height alone.
  Regions own = Regions::one(Size{{regions.size.x, regions.full}}, regions.expand);
  own.full = regions.full;
  return memoised_layout(cache, key ? *key : block_key(element, styles, regions), engine,
                         [&](Engine& inner) { return block_lines(inner, element, styles, own); });
}

// The whole block of a memoisable equation, its number placed, from the memo where it is. The
// number reads the counter through the index, which the memo tracks: a later layout attempt
// finds the block again where the count at the equation is the same, and the lines, the same
// on every attempt, come from their own memo.
SourceResult<Frame> memoised_block(Engine& engine, const Content& element, const StyleChain& styles,
                                   const Regions& regions, std::optional<Hash128> known = std::nullopt) {
  static Memo<SourceResult<Frame>, Tracked<World>, Tracked<Introspector>, TrackedMut<Tracer>> cache(
      "layout_equation_numbered", std::size_t{64} << 20);
  // The block reads the regions' first width and full height alone, as its lines do.
  Regions own = Regions::one(Size{{regions.size.x, regions.full}}, regions.expand);
  own.full = regions.full;
  const Hash128 key = known ? *known : block_key(element, styles, regions);
  return memoised_layout(cache, key, engine, [&](Engine& inner) -> SourceResult<Frame> {
    // The lines read the same parts of the same regions: their key is this one.
    ZARVO_TRY(lines, memoised_block_lines(inner, element, styles, own, key));
    return number_block(inner, element, styles, own, std::move(lines), NumberKept::WithBlock);
  });
}

// The flow lays a block child out in one region of its width and full height, not expanded.
Regions flow_block_pod(Size region) { return Regions::one(region, Axes<bool>{false, false}); }

// The key of a block's job ahead, from the key of its lines.
Hash128 block_job_key(const Content& element, const Engine& engine, Hash128 key) {
  // A number is laid out anew for each index: the block is wanted ahead on every attempt.
  if (!shows_number(element) || !number_memoisable(engine, element)) return key;
  return hash_of(key, engine.introspector ? engine.introspector->identity() : std::uint64_t{0});
}

std::optional<Hash128> block_ahead_key(const Content& element, const Engine& engine, const StyleChain& styles,
                                       Size region) {
  if (!equation::block.get(as_equation(element), styles) || !plain_equation(element, styles)) return std::nullopt;
  return block_job_key(element, engine, block_key(element, styles, flow_block_pod(region)));
}

void block_ahead_run(const Content& element, Engine& engine, const StyleChain& styles, Size region) {
  if (!memoisable(engine, element, styles)) return;
  if (number_memoisable(engine, element) && engine.introspector) {
    // The flow's index, recording into a constraint of the job's own: the block stored is then
    // known to hold for the flow's handle, which the flow takes without reading the index again.
    Constraint<Introspector> index_calls;
    Engine recording = engine;
    recording.introspector = engine.introspector->recording_into(&index_calls);
    (void)memoised_block(recording, element, styles, flow_block_pod(region));
  } else {
    (void)memoised_block_lines(engine, element, styles, flow_block_pod(region));
  }
}

constexpr BlockEquationAhead kBlockAhead{&block_ahead_key, &block_ahead_run};

}  // namespace

SourceResult<Frame> layout_equation_block(Engine& engine, const Content& element, const StyleChain& styles,
                                          const Regions& regions) {
  if (!memoisable(engine, element, styles)) {
    ZARVO_TRY(lines, block_lines(engine, element, styles, regions));
    return number_block(engine, element, styles, regions, std::move(lines));
  }
  // A worker ahead of the flow may be laying the block out (its job has this key where the
  // flow lays the block out in the pod the job assumed).
  const Hash128 key = block_key(element, styles, regions);
  await_work_ahead(block_job_key(element, engine, key));
  if (number_memoisable(engine, element)) return memoised_block(engine, element, styles, regions, key);
  ZARVO_TRY(lines, memoised_block_lines(engine, element, styles, regions, key));
  return number_block(engine, element, styles, regions, std::move(lines));
}

SourceResult<std::vector<InlineEquationPiece>> layout_equation_inline(const Content& element, Engine& engine,
                                                                      const StyleChain& styles, Size region) {
  if (!memoisable(engine, element, styles)) return layout_equation_inline_fresh(element, engine, styles, region);
  static Memo<SourceResult<std::vector<InlineEquationPiece>>, Tracked<World>, Tracked<Introspector>,
              TrackedMut<Tracer>>
      cache("layout_equation_inline", std::size_t{64} << 20);
  return memoised_layout(cache, equation_key(element, styles, region.x, region.y, Axes<bool>{false, false}, false),
                         engine, [&](Engine& inner) { return layout_equation_inline_fresh(element, inner, styles, region); });
}

namespace {

// ---- the element's capabilities ---------------------------------------------------------------

Styles make_show_set(bool block) {
  Styles out;
  if (block) out.set(align::alignment.property(align_h(HAlign::Center)));
  out.set(equation::size.property(block ? MathSize::Display : MathSize::Text));
  out.set(text::weight.property(FontWeight{450}));
  out.set(text::font.property(FontList{CowVec<FontFamily>{font_family_new(kMathFamily)}}));
  // Hashed here, so that every copy of an entry carries its hash.
  for (const StyleEntry& entry : out.entries()) (void)style_entry_hash(entry);
  return out;
}

Styles equation_show_set(const Content& element, const StyleChain& styles) {
  // Made and hashed once: every equation of a document is realized with one of the two, and
  // every styled element around one hashes them.
  static const Styles block_set = make_show_set(true), inline_set = make_show_set(false);
  return equation::block.get(as_equation(element), styles) ? block_set : inline_set;
}

// The word before the number in the text's language: one text element per word, shared by the
// equations of that language, so that its digest is made once.
Content local_name_text(std::string_view name) {
  static std::mutex mutex;
  static std::unordered_map<std::string_view, Content> made;
  std::lock_guard lock(mutex);
  auto [it, fresh] = made.try_emplace(name);
  if (fresh) it->second = pack_text(Str(name));
  return it->second;
}

// The fields the counter, references and outline read are the element's own from here on.
SourceResult<void> equation_synthesize(Engine* engine, Content& element, const StyleChain& styles) {
  const EquationElem& eq = as_equation(element);
  const SupplementSetting setting = equation::supplement.get(eq, styles);
  Content supplement;
  if (setting.is_auto()) {
    supplement = local_name_text(equation_local_name(text::lang.get(styles), text::region.get(styles)));
  } else if (!setting.get()) {
    supplement = content_sequence({});
  } else {
    ZARVO_TRY(resolved, resolve_supplement(*setting.get(), engine, styles, element));
    supplement = std::move(resolved);
  }
  const bool block = equation::block.get(eq, styles);
  const std::optional<Numbering> numbering = equation::numbering.get(eq, styles);
  const Alignment number_align = equation::number_align.get(eq, styles);
  EquationElem& own = content_payload_mut<EquationElem>(element);
  own.block.set(block);
  own.numbering.set(numbering);
  own.number_align.set(number_align);
  own.supplement.set(SupplementSetting::custom(std::optional<Supplement>(Supplement{std::move(supplement)})));
  return {};
}

bool numbered(const EquationElem& eq) {
  return equation::block.get(eq, kNoStyles) && equation::numbering.get(eq, kNoStyles).has_value();
}

bool equation_counter_update(const Content& element, Value& out) {
  if (!numbered(as_equation(element))) return false;
  out = Value::integer(1);
  return true;
}

Content equation_reference_supplement(const Content& element) {
  if (const SupplementSetting* s = as_equation(element).supplement.get(); s && s->is_custom() && s->get()) {
    if (const Content* c = std::get_if<Content>(&s->get()->v)) return *c;
  }
  return content_sequence({});
}

CounterKey equation_counter(const Content&) { return CounterKey{Selector::elem(EquationElem::kElem)}; }

std::optional<Numbering> equation_reference_numbering(const Content& element, const StyleChain&) {
  return equation::numbering.get(as_equation(element), kNoStyles);
}

SourceResult<std::optional<Content>> equation_outline_entry(Engine* engine, const Content& element,
                                                            const StyleChain& styles) {
  const EquationElem& eq = as_equation(element);
  const std::optional<Location>& location = element.record()->location;
  if (!numbered(eq) || !location) return std::optional<Content>();
  Content supplement = equation_reference_supplement(element);
  const SequenceElem* seq = content_to<SequenceElem>(supplement);
  if (!seq || !seq->children.empty()) supplement = content_add(std::move(supplement), pack_text(Str("\u00A0")));
  ZARVO_TRY(number, counter_display_at_loc(equation_counter(element), engine, *location, styles,
                                           *equation::numbering.get(eq, kNoStyles), element.span()));
  return std::optional<Content>(content_add(std::move(supplement), std::move(number)));
}

std::uint64_t equation_outline_level(const Content&, const StyleChain&) { return 1; }

constexpr LocatableCapability kLocatable{};
constexpr ShowStylesCapability kShowSet{&equation_show_set};
constexpr SynthesizeCapability kSynthesize{&equation_synthesize};
constexpr CounterUpdateCapability kCounterUpdate{&equation_counter_update};
constexpr ReferenceCapability kReference{&equation_reference_supplement, &equation_counter,
                                         &equation_reference_numbering};
constexpr OutlineCapability kOutline{kReference, &equation_outline_entry, &equation_outline_level};
constexpr std::array<Capability, 8> kEquationCapabilities{{
    {OutlineCapability::kId, &kOutline},
    {ReferenceCapability::kId, &kReference},
    {CounterUpdateCapability::kId, &kCounterUpdate},
    {kMathLayoutCapability, nullptr},
    {kFrameLayoutCapability, nullptr},
    {ShowStylesCapability::kId, &kShowSet},
    {SynthesizeCapability::kId, &kSynthesize},
    {LocatableCapability::kId, &kLocatable},
}};
constexpr std::span<const Capability> kEquationSpan{kEquationCapabilities};

}  // namespace

void lay_out_numbers_directly(bool on) noexcept { numbers_directly.store(on, std::memory_order_relaxed); }

void install_math_engine() noexcept {
  install_math_elements();
  install_element_capabilities(EquationElem::kElem, &kEquationSpan);
  register_frame_layout(EquationElem::kElem, &layout_equation_block);
  install_inline_equation_layout(&layout_equation_inline);
  install_inline_equation_plain(&plain_equation);
  install_block_equation_ahead(&kBlockAhead);
}

}  // namespace zarvo::math
