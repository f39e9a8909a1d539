#include "page_layout.h"

#include <unordered_map>

#include "page_settings.h"
#include "runs_ahead.h"
#include "style_reads.h"
#include "zarvo/foundations/elements/context_elem.h"
#include "zarvo/foundations/elements/flow.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/introspection/locator.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/layout/page_hooks.h"
#include "zarvo/text/engine/par_pool.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::layout_engine {

namespace {

constexpr double kAutoMarginFactor = 2.5 / 21.0;
constexpr double kUnboundedAutoMargin = 70.86625;
constexpr std::size_t kMarginalRoom = 16;

Content styled_with_alignment(Content content, Alignment alignment) {
  return content_styled_with_list(std::move(content), Styles::of(Style(align::alignment.property(alignment))));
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

// The hashes of the elements a frame locates (groups included), once per element.
void located_hashes(const Frame& frame, std::vector<Hash128>& out) {
  for (const FrameEntry& entry : frame.items()) {
    const FrameItem& item = entry.item;
    if (item.kind() == FrameItemKind::Group) {
      located_hashes(item.as_group().frame, out);
    } else if (item.kind() == FrameItemKind::Meta) {
      const auto* elem = std::get_if<Meta::Elem>(&item.as_meta().v);
      if (!elem) continue;
      if (const std::optional<Location>& location = elem->content.record()->location) out.push_back(location->hash);
    }
  }
}

Regions marginal_regions(Size area) { return Regions::one(area, Axes<bool>{true, true}); }

// Lays a marginal out into its area (or sketches it); `located` (when given) gets the hashes
// of the elements it locates.
SourceResult<void> place_marginal(Engine& engine, Page& out, const Content& content, const StyleChain& styles,
                                  Size area, Point pos, Alignment alignment, Layer layer,
                                  std::vector<Hash128>* located = nullptr) {
  Frame& page = out.frame;
  if (sketch_marginal(engine, page, content, pos, layer)) {
    out.sketched = true;
    return {};
  }
  ZARVO_TRY(frame, layout_frame(engine, styled_with_alignment(content, alignment), styles, marginal_regions(area)));
  if (located) located_hashes(frame, *located);
  if (layer == Layer::Below) {
    frame_prepend_frame(page, pos, std::move(frame));
  } else {
    frame_push_frame(page, pos, std::move(frame));
  }
  return {};
}

// The header and footer of a run's later pages, laid out ahead on the paragraph pool's workers
// while the run places its pages in order: each lands in the content cache, where the page's
// own layout of it finds it. The marginals of a run are the same content in areas of the same
// size on every page, so they locate on each page what the first page's located. The
// locations a page's marginals are handed, in order, are foreseen from those (a locator seeded
// with the counts the run's locator will have by then); a marginal that locates otherwise on a
// later page was foreseen wrong, its result is not found, and the page lays it out itself.
class MarginalsAhead {
 public:
  // What the first page's layout of a marginal showed.
  struct Marginal {
    Abs height;
    std::vector<Hash128> located;  // the hashes of what it located, in order
  };

  // After the first page (`first`) of the run whose bodies are `bodies`: the header and footer
  // (absent: none) as the first page laid them out, and their contents styled as placed.
  MarginalsAhead(Engine& engine, const StyleChain& styles, const std::vector<Frame>& bodies, std::size_t first,
                 const Marginal* header, const Marginal* footer, Content header_styled, Content footer_styled)
      : styled_{std::move(header_styled), std::move(footer_styled)} {
    if (!engine.world || !engine.locator || engine.sketch || bodies.size() < first + 3) return;
    const Marginal* marginals[2] = {header, footer};
    // What each page adds to the count of a hash, what its header adds before its footer, and
    // the counts after the first page.
    std::unordered_map<Hash128, std::uint64_t, Hash128Hasher> per_page, by_header, base;
    for (std::size_t m = 0; m < 2; ++m) {
      if (!marginals[m]) continue;
      for (const Hash128& h : marginals[m]->located) {
        ++per_page[h];
        if (m == 0) ++by_header[h];
      }
    }
    for (const auto& [h, n] : per_page) base.emplace(h, engine.locator->disambiguator(h));
    for (std::size_t page = first + 1; page < bodies.size(); ++page) {
      const std::uint64_t between = page - first - 1;  // pages after the first and before this one
      for (std::size_t m = 0; m < 2; ++m) {
        if (!marginals[m]) continue;
        Locator::Snapshot seed;
        for (const auto& [h, n] : per_page) {
          const auto header_part = by_header.find(h);
          const std::uint64_t before_footer = m == 1 && header_part != by_header.end() ? header_part->second : 0;
          seed.hashes.emplace(h, base.at(h) + between * n + before_footer);
        }
        jobs_.push_back(Job{m, Size{{bodies[page].size().x, marginals[m]->height}}, std::move(seed)});
      }
    }
    if (jobs_.empty()) return;
    Engine shared = engine;
    shared.locator = nullptr;
    shared.tracer.reset();
    CompileBudget* budget = current_compile_budget();  // what is laid out ahead counts too
    batch_.emplace(jobs_.size(), [this, shared, &styles, budget](std::size_t i) {
      std::optional<CompileBudgetScope> in_budget;
      if (budget) in_budget.emplace(*budget);
      const Job& job = jobs_[i];
      try {
        Locator seeded;
        seeded.restore(job.seed);
        Tracer tracer;  // its warnings are kept with the result, for the page that takes it
        Engine inner = shared;
        inner.locator = &seeded;
        inner.tracer.emplace(tracer);
        (void)layout_frame(inner, styled_[job.which], styles, marginal_regions(job.area));
      } catch (...) {
        // The page lays the marginal out itself and meets the fault where it can report it.
      }
    });
  }
  MarginalsAhead(const MarginalsAhead&) = delete;
  MarginalsAhead& operator=(const MarginalsAhead&) = delete;

 private:
  struct Job {
    std::size_t which;  // 0 the header, 1 the footer
    Size area;
    Locator::Snapshot seed;
  };
  Content styled_[2];
  std::vector<Job> jobs_;
  std::optional<ParBatch> batch_;  // declared last, so ended before what its jobs read
};

}  // namespace

namespace {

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

}  // namespace

std::optional<Size> page_body_area(const Content& page, const StyleChain& styles) {
  auto s = page_settings(page, styles);
  if (!s || s->columns > 1) return std::nullopt;
  return page_geometry(*s, styles).body_area();
}

SourceResult<std::vector<Page>> page_layout(Engine& engine, const Content& page, const StyleChain& styles,
                                            PageCounter& counter, std::optional<Parity> extend_to) {
  ZARVO_TRY(s, page_settings(page, styles));
  const PageGeometry geometry = page_geometry(s, styles);
  const Abs left = geometry.left, right = geometry.right, top = geometry.top, bottom = geometry.bottom;
  const bool two_sided = s.margin.two_sided.value_or(false);
  // 5. Binding.
  const PageBinding binding = s.binding.value_or(binding_for_direction(text_dir(styles)));
  // 6. Body.
  Content body = page::body.get(*content_to<PageElem>(page));
  if (s.columns > 1) body = pack_columns(std::move(body), static_cast<std::int64_t>(s.columns), page.span());
  // 7., 8. One region per page, repeating without end.
  const Size area = geometry.body_area();
  Regions regions = Regions::repeat(area, Axes<bool>{abs_is_finite(area.x), abs_is_finite(area.y)});
  regions.root = true;
  ZARVO_TRY(fragment, layout_fragment(engine, body, styles, regions));
  // 9. A blank page keeps the next run on the parity it asks for.
  if (extend_to && !parity_matches(*extend_to, counter.physical + fragment.size())) {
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
  // The first page's marginals, as the later pages' are laid out ahead (backgrounds and
  // foregrounds are rare and left to each page).
  const bool ahead_wanted = work_ahead_wanted() && !engine.sketch && fragment.size() >= 3 && (header || footer) && !s.background &&
                            !s.foreground;
  std::optional<MarginalsAhead::Marginal> first_header, first_footer;
  if (ahead_wanted && header) {
    first_header.emplace(MarginalsAhead::Marginal{header_height, {}});
  }
  if (ahead_wanted && footer) {
    first_footer.emplace(MarginalsAhead::Marginal{footer_height, {}});
  }
  std::optional<MarginalsAhead> ahead;
  for (std::size_t index = 0; index < fragment.size(); ++index) {
    Frame& body = fragment[index];
    const bool swap = two_sided && margin_swaps_sides(binding, counter.physical);
    const Abs x = swap ? right : left;
    const Size body_size = body.size();
    Page out;
    out.frame = std::move(body);
    Frame& frame = out.frame;
    frame.set_size(Size{{body_size.x + left + right, body_size.y + top + bottom}});
    // The body's items are copied once, with room for the marginals' (a few items each).
    frame_reserve(frame, kMarginalRoom);
    frame_translate(frame, Point{{x, top}});
    const bool first = index == 0 && ahead_wanted;
    if (header) {
      ZARVO_TRY_VOID(place_marginal(engine, out, *header, styles, Size{{body_size.x, header_height}},
                                    Point{{x, Abs::zero()}}, align_v(VAlign::Bottom), Layer::Below,
                                    first ? &first_header->located : nullptr));
    }
    if (footer) {
      ZARVO_TRY_VOID(place_marginal(engine, out, *footer, styles, Size{{body_size.x, footer_height}},
                                    Point{{x, frame.height() - bottom + descent}}, align_v(VAlign::Top),
                                    Layer::Above, first ? &first_footer->located : nullptr));
    }
    if (first && !out.sketched) {
      ahead.emplace(engine, styles, fragment, 0, header ? &*first_header : nullptr, footer ? &*first_footer : nullptr,
                    header ? styled_with_alignment(*header, align_v(VAlign::Bottom)) : Content(),
                    footer ? styled_with_alignment(*footer, align_v(VAlign::Top)) : Content());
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
