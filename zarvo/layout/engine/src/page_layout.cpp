#include "page_layout.h"

#include <cmath>
#include <string>

#include "page_settings.h"
#include "zarvo/eval/deadline.h"
#include "style_reads.h"
#include "zarvo/foundations/elements/context_elem.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/introspection/locator.h"
#include "zarvo/layout/page_hooks.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::layout_engine {

namespace {

constexpr double kAutoMarginFactor = 2.5 / 21.0;
constexpr double kUnboundedAutoMargin = 70.86625;
constexpr std::size_t kMarginalRoom = 16;

Content styled_with_alignment(Content content, Alignment alignment) {
  return content_styled_with_list(std::move(content), Styles::of(Style(align::alignment.property(alignment))));
}

// A page larger than readers take, which a page of automatic size grows into with its content
// (one given that large is refused where it is given).
SourceResult<void> check_page_size(Size size, const PageSettings& s, const Content& page) {
  const bool wide = !(size.x.pt.get() <= kMaxPageSidePoints);
  if (!wide && size.y.pt.get() <= kMaxPageSidePoints) return {};
  // The side that is too large came from the height when the page is flipped.
  const bool from_width = wide != s.flipped;
  const bool grew = from_width ? !s.width : !s.height;
  Span span = page.span();
  if (span.is_detached()) span = page::body.get(*content_to<PageElem>(page)).span();
  const auto extent = static_cast<long long>(std::ceil((wide ? size.x : size.y).pt.get()));
  const std::string message = "page is " + std::to_string(extent) + (wide ? "pt wide" : "pt high") +
                              ", more than the " + page_side_bound_text() + " PDF readers take";
  Diagnostic d = diagnostic_error_from_string(span, message);
  if (grew) {
    d = diagnostic_with_hint(std::move(d), std::string("a page of automatic ") + (wide ? "width" : "height") +
                                               " grows with its content: give the page a size, so that the "
                                               "content is broken into pages");
  }
  return std::unexpected(DiagList{std::move(d)});
}

// Where a marginal goes: beneath the page's items or on top.
enum class Layer : std::uint8_t { Below, Above };

// In a sketch layout, a marginal that is a `context` element is placed as its located element
// alone, with the location its layout would give it: the index then knows the element's page,
// which is what such a marginal asks first (the page number, whether a chapter opens there).
bool sketch_marginal(Engine& engine, Frame& page, const Content& content, Point pos, Layer layer) {
  if (!engine.sketch || !engine.locator || !content_is<ContextElem>(content) || content.record()->location) {
    return false;
  }
  Content located = content;
  content_set_location(located, engine.locator->locate(content_hash128(content)));
  FrameItem item = FrameItem::meta(Meta{Meta::Elem{std::move(located)}}, Size{});
  if (layer == Layer::Below) {
    frame_prepend(page, pos, std::move(item));
  } else {
    frame_push(page, pos, std::move(item));
  }
  return true;
}

Regions marginal_regions(Size area) { return Regions::one(area, Axes<bool>{true, true}); }

// Lays a marginal out into its area (or sketches it).
SourceResult<void> place_marginal(Engine& engine, Page& out, const Content& content, const StyleChain& styles,
                                  Size area, Point pos, Alignment alignment, Layer layer) {
  Frame& page = out.frame;
  if (sketch_marginal(engine, page, content, pos, layer)) {
    out.sketched = true;
    return {};
  }
  ZARVO_TRY(frame, layout_frame(engine, styled_with_alignment(content, alignment), styles, marginal_regions(area)));
  if (layer == Layer::Below) {
    frame_prepend_frame(page, pos, std::move(frame));
  } else {
    frame_push_frame(page, pos, std::move(frame));
  }
  return {};
}

// The page's size and margins.
struct PageGeometry {
  Size size;
  Abs left, right, top, bottom;
  Size body_area() const { return Size{{size.x - (left + right), size.y - (top + bottom)}}; }
};

PageGeometry page_geometry(const PageSettings& s, const StyleChain& styles) {
  // 2. Page size; an automatic extent is unbounded.
  Size size{{s.width.value_or(abs_inf()), s.height.value_or(abs_inf())}};
  const Abs smaller = abs_min(size.x, size.y);
  if (s.flipped) std::swap(size.x, size.y);
  // 3., 4. Margins.
  const Abs automatic =
      abs_is_finite(smaller) ? Abs::points(smaller.pt.get() * kAutoMarginFactor) : Abs::points(kUnboundedAutoMargin);
  const Abs em = text_size(styles);
  auto side = [&](const std::optional<AutoRel>& entry, Abs base) {
    if (!entry || entry->is_auto()) return automatic;
    return relative_to(resolve_rel(entry->get(), em), base);
  };
  return PageGeometry{size, side(s.margin.sides.left, size.x), side(s.margin.sides.right, size.x),
                      side(s.margin.sides.top, size.y), side(s.margin.sides.bottom, size.y)};
}

// The body of a run laid out into one region per page, repeating without end.
SourceResult<Fragment> layout_body(Engine& engine, const Content& page, const StyleChain& styles,
                                   const PageSettings& s, const PageGeometry& geometry) {
  // 6. Body.
  Content body = page::body.get(*content_to<PageElem>(page));
  if (s.columns > 1) body = pack_columns(std::move(body), static_cast<std::int64_t>(s.columns), page.span());
  // 7., 8. One region per page.
  const Size area = geometry.body_area();
  Regions regions = Regions::repeat(area, Axes<bool>{abs_is_finite(area.x), abs_is_finite(area.y)});
  regions.root = true;
  return layout_fragment(engine, body, styles, regions);
}

}  // namespace

SourceResult<Fragment> page_body(Engine& engine, const Content& page, const StyleChain& styles) {
  ZARVO_TRY(s, page_settings(page, styles));
  return layout_body(engine, page, styles, s, page_geometry(s, styles));
}

SourceResult<std::vector<Page>> page_layout(Engine& engine, const Content& page, const StyleChain& styles,
                                            PageCounter& counter, std::optional<Parity> extend_to) {
  ZARVO_TRY(s, page_settings(page, styles));
  const PageGeometry geometry = page_geometry(s, styles);
  const Abs left = geometry.left, right = geometry.right, top = geometry.top, bottom = geometry.bottom;
  const bool two_sided = s.margin.two_sided.value_or(false);
  // 5. Binding.
  const PageBinding binding = s.binding.value_or(binding_for_direction(text_dir(styles)));
  ZARVO_TRY(fragment, layout_body(engine, page, styles, s, geometry));
  // 9. A blank page keeps the next run on the parity it asks for.
  if (extend_to && !parity_matches(*extend_to, counter.physical + fragment.size())) {
    const Size area = geometry.body_area();
    const Size blank{{abs_is_finite(area.x) ? area.x : Abs::zero(), abs_is_finite(area.y) ? area.y : Abs::zero()}};
    fragment.push_back(frame_new(blank, FrameKind::Hard));
  }
  // 11., 12. The numbering stands in for the header or footer it is aligned to.
  std::optional<Content> header = s.header, footer = s.footer;
  if (s.numbering) {
    if (std::optional<Content> number = page_number_display(*s.numbering, page.span())) {
      Content shown = s.number_align.x ? styled_with_alignment(*number, align_h(*s.number_align.x)) : *number;
      if (s.number_align.y == VAlign::Top) {
        if (!header) header = shown;
      } else if (!footer) {
        footer = shown;
      }
    }
  }
  // 13. Marginal areas.
  const Abs ascent = relative_to(resolve(s.header_ascent, styles), top);
  const Abs descent = relative_to(resolve(s.footer_descent, styles), bottom);
  const Abs header_height = top - ascent, footer_height = bottom - descent;
  // 14. Each page.
  std::vector<Page> pages;
  pages.reserve(fragment.size());
  for (Frame& body : fragment) {
    // A page's items are copied below: a run of many pages stops at the time limit between two.
    if (deadline_passed(engine)) return std::unexpected(layout_deadline_error(Span::detached()));
    const bool swap = two_sided && margin_swaps_sides(binding, counter.physical);
    const Abs x = swap ? right : left;
    const Size body_size = body.size();
    Page out;
    out.frame = std::move(body);
    Frame& frame = out.frame;
    frame.set_size(Size{{body_size.x + left + right, body_size.y + top + bottom}});
    ZARVO_TRY_VOID(check_page_size(frame.size(), s, page));
    // The body's items are copied once, with room for the marginals' (a few items each).
    frame_reserve(frame, kMarginalRoom);
    frame_translate(frame, Point{{x, top}});
    if (header) {
      ZARVO_TRY_VOID(place_marginal(engine, out, *header, styles, Size{{body_size.x, header_height}},
                                    Point{{x, Abs::zero()}}, align_v(VAlign::Bottom), Layer::Below));
    }
    if (footer) {
      ZARVO_TRY_VOID(place_marginal(engine, out, *footer, styles, Size{{body_size.x, footer_height}},
                                    Point{{x, frame.height() - bottom + descent}}, align_v(VAlign::Top),
                                    Layer::Above));
    }
    if (s.background) {
      ZARVO_TRY_VOID(place_marginal(engine, out, *s.background, styles, frame.size(), Point{},
                                    align_both(HAlign::Center, VAlign::Horizon), Layer::Below));
    }
    if (s.foreground) {
      ZARVO_TRY_VOID(place_marginal(engine, out, *s.foreground, styles, frame.size(), Point{},
                                    align_both(HAlign::Center, VAlign::Horizon), Layer::Above));
    }
    // 4. The fill lies under everything, the background included.
    if (s.fill) frame_insert(frame, 0, Point{}, shape_item(Shape{Geometry::rect(frame.size()), *s.fill, std::nullopt}, page.span()));
    ZARVO_TRY_VOID(page_counter_visit(engine, frame, counter.logical));
    out.fill = s.fill;
    out.numbering = s.numbering;
    out.number = counter.logical;
    pages.push_back(std::move(out));
    if (counter.physical < UINT64_MAX) ++counter.physical;
    if (counter.logical < UINT64_MAX) ++counter.logical;
  }
  return pages;
}

}  // namespace zarvo::layout_engine
