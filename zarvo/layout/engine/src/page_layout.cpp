#include "page_layout.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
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

// The header and footer of a run's pages, laid out ahead on the paragraph pool's workers while
// the run places its pages in order: each lands in the content cache, where the page's own
// layout of it finds it. The marginals of a run are the same content in areas of the same size
// on every page, so they locate on each page what the first pages located. The locations a
// page's marginals are handed, in order, are foreseen from those (a locator seeded with the
// counts the run's locator will have by then); a marginal that locates otherwise was foreseen
// wrong, its result is not found, and the page lays it out itself.
//
// The jobs are taken in page order. A page about to place a marginal settles its job first: one
// not begun is the page's own (no worker takes it then), one running is waited for, so that a
// marginal is never laid out twice at once.
class MarginalsAhead {
 public:
  // What a page's layout of a marginal showed.
  struct Marginal {
    Abs height;
    std::vector<Hash128> located;  // the hashes of what it located, in order
  };
  // What the marginals of a run's pages locate: the first page's (`opening`) and every later
  // page's (`later`), for the header (0) and the footer (1); none where a page has no such
  // marginal.
  struct Shape {
    const Marginal* opening[2] = {nullptr, nullptr};
    const Marginal* later[2] = {nullptr, nullptr};
  };

  // The jobs of the pages from `from` on of the run whose bodies are `bodies`, with the locator
  // counts as they stand before page `from`'s marginals; `styled` are the header and footer
  // contents as placed. With `own_first`, page `from` lays out its own marginals (it needs them
  // at once: a worker would only make it wait) and the jobs begin with the page after it.
  MarginalsAhead(Engine& engine, const StyleChain& styles, const std::vector<Frame>& bodies, std::size_t from,
                 const Shape& shape, Content header_styled, Content footer_styled, bool own_first = false)
      : from_(from), styled_{std::move(header_styled), std::move(footer_styled)} {
    if (!engine.world || !engine.locator || engine.sketch || from >= bodies.size()) return;
    // The counts as they stand, and what each page then adds, marginal by marginal.
    std::unordered_map<Hash128, std::uint64_t, Hash128Hasher> counts;
    for (const Marginal* const* list : {shape.opening, shape.later}) {
      for (std::size_t m = 0; m < 2; ++m) {
        if (!list[m]) continue;
        for (const Hash128& h : list[m]->located) counts.emplace(h, engine.locator->disambiguator(h));
      }
    }
    // A job for the marginal at the counts as they stand, which it then moves on (with `job`
    // false, the page lays that marginal out itself and only the counts move).
    const auto add = [&](const Marginal& marginal, std::size_t which, Abs width, bool job) {
      if (job) {
        Locator::Snapshot seed;
        seed.hashes.insert(counts.begin(), counts.end());
        jobs_.push_back(Job{which, Size{{width, marginal.height}}, std::move(seed)});
      }
      for (const Hash128& h : marginal.located) ++counts[h];
    };
    for (std::size_t page = from; page < bodies.size(); ++page) {
      const Marginal* const* marginals = page == 0 ? shape.opening : shape.later;
      for (std::size_t m = 0; m < 2; ++m) {
        const bool job = marginals[m] && !(own_first && page == from);
        index_.push_back(job ? jobs_.size() : kNone);
        if (marginals[m]) add(*marginals[m], m, bodies[page].size().x, job);
      }
    }
    // The next run's first page, last: a run with the same marginals in pages of the same width
    // begins where this one ends (its body locates other elements), and its first page needs
    // them at once; a next run that differs never finds them, which costs one job.
    for (std::size_t m = 0; m < 2; ++m) {
      if (shape.opening[m]) add(*shape.opening[m], m, bodies.back().size().x, true);
    }
    if (jobs_.empty()) return;
    states_ = std::make_unique<std::atomic<std::uint8_t>[]>(jobs_.size());
    Engine shared = engine;
    shared.locator = nullptr;
    shared.tracer.reset();
    CompileBudget* budget = current_compile_budget();  // what is laid out ahead counts too
    batch_.emplace(jobs_.size(), [this, shared, &styles, budget](std::size_t i) {
      // The batch takes its last job first: page order is the reverse.
      const std::size_t k = jobs_.size() - 1 - i;
      std::uint8_t pending = kPending;
      if (!states_[k].compare_exchange_strong(pending, kRunning, std::memory_order_acq_rel)) return;
      std::optional<CompileBudgetScope> in_budget;
      if (budget) in_budget.emplace(*budget);
      const Job& job = jobs_[k];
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
      states_[k].store(kDone, std::memory_order_release);
      states_[k].notify_all();
    });
  }
  MarginalsAhead(const MarginalsAhead&) = delete;
  MarginalsAhead& operator=(const MarginalsAhead&) = delete;

  // Before a page lays out its marginal `which` (0 the header, 1 the footer): the job not begun
  // is dropped, the one running is waited for.
  void settle(std::size_t page, std::size_t which) {
    if (!states_ || page < from_ || (page - from_) * 2 + which >= index_.size()) return;
    const std::size_t k = index_[(page - from_) * 2 + which];
    if (k == kNone) return;
    std::uint8_t pending = kPending;
    if (states_[k].compare_exchange_strong(pending, kDropped, std::memory_order_acq_rel)) return;
    for (std::uint8_t state = pending; state == kRunning; state = states_[k].load(std::memory_order_acquire)) {
      states_[k].wait(kRunning, std::memory_order_acquire);
    }
  }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  static constexpr std::uint8_t kPending = 0, kRunning = 1, kDone = 2, kDropped = 3;
  struct Job {
    std::size_t which;  // 0 the header, 1 the footer
    Size area;
    Locator::Snapshot seed;
  };
  std::size_t from_;
  Content styled_[2];
  std::vector<Job> jobs_;
  std::vector<std::size_t> index_;  // the job of each page's header and footer, from `from_` on
  std::unique_ptr<std::atomic<std::uint8_t>[]> states_;
  std::optional<ParBatch> batch_;  // declared last, so ended before what its jobs read
};

// What the marginals of the last run laid out on this thread located on its first and second
// pages: a run with the same header and footer in areas of the same height locates alike, so its
// pages' marginals, its first page's included, go ahead from the start. Only a guess: a
// marginal foreseen wrong is laid out by its page.
struct LastRunShape {
  Hash128 key;
  MarginalsAhead::Marginal opening[2];
  MarginalsAhead::Marginal later[2];
};
thread_local std::optional<LastRunShape> t_last_shape;

Hash128 marginals_key(const std::optional<Content>& header, const std::optional<Content>& footer, Abs header_height,
                      Abs footer_height) {
  Hasher h;
  hash_fields(h, header.has_value(), footer.has_value(), header_height.pt.get(), footer_height.pt.get());
  if (header) hash_fields(h, content_hash128(*header));
  if (footer) hash_fields(h, content_hash128(*footer));
  return h.finish();
}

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
  // The marginals of the pages after the first are laid out ahead once the first page shows what
  // they locate, or of every page at once where the last run of the same marginals showed it
  // (backgrounds and foregrounds are rare and left to each page).
  const bool ahead_wanted = work_ahead_wanted() && !engine.sketch && engine.world && engine.locator &&
                            fragment.size() >= 2 && (header || footer) && !s.background && !s.foreground;
  const Hash128 shape_key = ahead_wanted ? marginals_key(header, footer, header_height, footer_height) : Hash128{};
  const Content header_styled = header && ahead_wanted ? styled_with_alignment(*header, align_v(VAlign::Bottom)) : Content();
  const Content footer_styled = footer && ahead_wanted ? styled_with_alignment(*footer, align_v(VAlign::Top)) : Content();
  // What this run's first two pages locate, for the pages after them and the next run.
  std::optional<LastRunShape> seen;
  if (ahead_wanted) {
    seen.emplace();
    seen->key = shape_key;
    for (std::size_t m = 0; m < 2; ++m) {
      const Abs height = m == 0 ? header_height : footer_height;
      seen->opening[m].height = seen->later[m].height = height;
    }
  }
  const auto shape_of = [&](const LastRunShape& from) {
    MarginalsAhead::Shape shape;
    for (std::size_t m = 0; m < 2; ++m) {
      if (!(m == 0 ? header : footer)) continue;
      shape.opening[m] = &from.opening[m];
      shape.later[m] = &from.later[m];
    }
    return shape;
  };
  std::optional<MarginalsAhead> ahead;
  // The last run's guess, while this run's own pages show nothing yet.
  std::optional<LastRunShape> guess;
  if (ahead_wanted && t_last_shape && t_last_shape->key == shape_key) {
    guess = t_last_shape;
    ahead.emplace(engine, styles, fragment, 0, shape_of(*guess), header_styled, footer_styled, true);
  }
  for (std::size_t index = 0; index < fragment.size(); ++index) {
    Frame& body = fragment[index];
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
    // The first two pages record what their marginals locate.
    LastRunShape* record = seen && index < 2 ? &*seen : nullptr;
    auto located = [&](std::size_t m) -> std::vector<Hash128>* {
      if (!record) return nullptr;
      return index == 0 ? &record->opening[m].located : &record->later[m].located;
    };
    if (header) {
      if (ahead) ahead->settle(index, 0);
      ZARVO_TRY_VOID(place_marginal(engine, out, *header, styles, Size{{body_size.x, header_height}},
                                    Point{{x, Abs::zero()}}, align_v(VAlign::Bottom), Layer::Below, located(0)));
    }
    if (footer) {
      if (ahead) ahead->settle(index, 1);
      ZARVO_TRY_VOID(place_marginal(engine, out, *footer, styles, Size{{body_size.x, footer_height}},
                                    Point{{x, frame.height() - bottom + descent}}, align_v(VAlign::Top),
                                    Layer::Above, located(1)));
    }
    if (out.sketched) seen.reset();
    if (seen && index == 0) {
      // Without a guess, or with a wrong one, the later pages go ahead as the first page shows.
      const bool guessed_right = guess && guess->opening[0].located == seen->opening[0].located &&
                                 guess->opening[1].located == seen->opening[1].located;
      if (!guessed_right && fragment.size() >= 3) {
        ahead.reset();
        LastRunShape first = *seen;
        first.later[0].located = first.opening[0].located;
        first.later[1].located = first.opening[1].located;
        guess = first;
        ahead.emplace(engine, styles, fragment, 1, shape_of(*guess), header_styled, footer_styled);
      }
    }
    if (seen && index == 1) t_last_shape = *seen;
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
