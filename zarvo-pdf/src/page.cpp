#include "page.h"

#include "zarvo/utils/work_account.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "deflate.h"
#include "zarvo/text/text_item.h"
#include "zarvo/utils/immortal.h"
#include "zarvo/visualize/color.h"

namespace zarvo::pdf {

DraftFont& WalkResources::font(const Font& f, std::size_t& index) {
  if (last_font_ && Font::ptr_eq(*last_font_, f)) {
    index = last_font_index_;
    return fonts[index];
  }
  index = font_map.insert(FontKey{f});
  if (index == fonts.size()) {
    // Room for the font's glyphs (a walk holds one table per font); an id past them widens it.
    DraftFont d{f, cff_cid_charset(f), std::vector<std::uint64_t>(f.glyph_count() / 64 + 1, 0), {}};
    fonts.push_back(std::move(d));
  }
  last_font_ = f;
  last_font_index_ = index;
  return fonts[index];
}

void WalkResources::mark_space(NamedSpace space) {
  bool& seen = spaces_[static_cast<int>(space)];
  if (seen) return;
  seen = true;
  static constexpr Event kEvents[] = {Event::Oklab, Event::Srgb, Event::D65Gray, Event::LinearRgb};
  events.push_back(kEvents[static_cast<int>(space)]);
}

void WalkResources::count_language(std::string_view lang, std::uint64_t glyphs) {
  if (last_language_ < languages.size() && languages[last_language_].first == lang) {
    languages[last_language_].second += glyphs;
    return;
  }
  for (std::size_t i = 0; i < languages.size(); ++i) {
    if (languages[i].first == lang) {
      languages[i].second += glyphs;
      last_language_ = i;
      return;
    }
  }
  last_language_ = languages.size();
  languages.emplace_back(std::string(lang), glyphs);
}

PdfPageContext::PdfPageContext(WalkResources& r, Size size) : res(r) { state.size = size; }

void PdfPageContext::save_state() {
  saves.push_back(state);
  content.op("q");
}

void PdfPageContext::restore_state() {
  content.op("Q");
  if (saves.empty()) throw std::logic_error("missing state save");
  state = std::move(saves.back());
  saves.pop_back();
}

void PdfPageContext::transform(const Transform& t) {
  state.transform = pre_concat(state.transform, t);
  if (state.container_transform.is_identity()) state.container_transform = state.transform;
  content.f(static_cast<float>(t.sx.v.get()))
      .f(static_cast<float>(t.ky.v.get()))
      .f(static_cast<float>(t.kx.v.get()))
      .f(static_cast<float>(t.sy.v.get()))
      .f(static_cast<float>(t.tx.pt.get()))
      .f(static_cast<float>(t.ty.pt.get()))
      .op("cm");
}

void PdfPageContext::resource_operand(ResourceKind kind, std::size_t index) {
  const std::size_t at = content.begin_operand();
  fixups.push_back(NameFixup{static_cast<std::uint32_t>(at), kind, static_cast<std::uint32_t>(index)});
  append_resource_name(content.buffer(), kind, index);
}

namespace {

constexpr std::size_t kMaxGroupNesting = 1024;

std::uint8_t paint_opacity(const Paint* paint) {
  if (!paint || paint->kind() != PaintKind::Solid) return 255;
  const Color& c = paint->as_solid();
  float alpha;
  switch (color_variant(c)) {
    case ColorVariant::Luma: alpha = c.components[1]; break;
    case ColorVariant::Cmyk: return 255;
    default: alpha = c.components[3];
  }
  return unit_to_byte(alpha);
}

}  // namespace

void PdfPageContext::set_opacities(const FixedStroke* stroke, const Paint* fill) {
  const PdfExtGState gs{paint_opacity(stroke ? &stroke->paint : nullptr), paint_opacity(fill)};
  if (state.external_graphics_state == gs) return;
  const std::size_t i = res.ext_gs.insert(gs);
  resource_operand(ResourceKind::ExtGState, i);
  content.op("gs");
  state.external_graphics_state = gs;
  if (gs.stroke < 255 || gs.fill < 255) uses_opacities = true;
}

PaintTransforms PdfPageContext::paint_transforms(Point pos, Size item_size) const {
  return PaintTransforms{pre_concat(state.transform, Transform::translate(pos.x, pos.y)), state.container_transform,
                         state.size, item_size};
}

namespace {

void write_group(PdfPageContext& page, Point pos, const GroupItem& group) {
  page.save_state();
  const Transform local = pre_concat(Transform::translate(pos.x, pos.y), group.transform);
  if (group.frame.kind() == FrameKind::Hard) {
    page.state.container_transform = pre_concat(page.state.transform, local);
    page.state.size = group.frame.size();
  }
  page.transform(local);
  if (group.clip_path) {
    write_clip_path(page, group.clip_path);
    page.content.op("W");
    page.content.op("n");
  }
  write_frame(page, group.frame);
  page.restore_state();
}

// Frames are mostly out of the cache by the time they are written, and a run of text is read
// straight through: the record of the item after next and the glyphs of the next one are
// asked for ahead, the glyphs a line at a time while the current run is written.
void prefetch_record(const PdfPageContext& page, const FrameItem& item) {
  if (item.kind() != FrameItemKind::Text) return;
  const char* p = reinterpret_cast<const char*>(&item.payload());
  for (std::size_t at = 0; at < sizeof(TextItemRecord); at += 64) __builtin_prefetch(p + at);
  if (const WrittenRuns* t = page.res.written.get(); t && !t->slots.empty()) {
    __builtin_prefetch(&t->slots[WrittenRuns::home(&item.payload(), t->slots.size() - 1)]);
  }
}

void prefetch_glyphs_of(PdfPageContext& page, const FrameItem& item) {
  const TextItem* text = text_item_if(item);
  if (!text || text->glyphs.empty()) return;
  if (const WrittenRuns* t = page.res.written.get()) {
    if (const WrittenRuns::Slot* s = t->find(&item.payload())) {
      // Written before: its glyphs are not read, only what was kept of them.
      const WrittenRuns::Arena& a = t->arenas[s->arena];
      __builtin_prefetch(a.uses.data() + s->uses_at);
      const char* tj = a.tj.data() + s->tj_at;
      for (std::size_t at = 0; at < s->tj; at += 64) __builtin_prefetch(tj + at);
      return;
    }
  }
  const auto packed = text->glyphs.packed();
  page.prefetch_at = reinterpret_cast<const char*>(packed.data());
  page.prefetch_end = page.prefetch_at + std::min<std::size_t>(packed.size_bytes(), 8192);
}

void prefetch_rest(PdfPageContext& page) {
  for (; page.prefetch_at < page.prefetch_end; page.prefetch_at += 64) __builtin_prefetch(page.prefetch_at);
}

void write_link(PdfPageContext& page, Point pos, Size size, const Destination& dest) {
  const Point corners[] = {pos, pos + Point{{size.x, Abs{}}}, pos + Point{{Abs{}, size.y}}, pos + to_point(size)};
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
  double max_x = -min_x, max_y = -min_x;
  for (const Point& c : corners) {
    const Point p = page.state.transform.apply(c);
    min_x = std::min(min_x, p.x.pt.get());
    min_y = std::min(min_y, p.y.pt.get());
    max_x = std::max(max_x, p.x.pt.get());
    max_y = std::max(max_y, p.y.pt.get());
  }
  page.links.push_back(PdfLink{dest, {static_cast<float>(min_x), static_cast<float>(max_y), static_cast<float>(max_x),
                                      static_cast<float>(min_y)}});
}

}  // namespace

void write_frame(PdfPageContext& page, const Frame& frame) {
  // Groups nest as deep as layout made them; far beyond that is left out rather than allowed
  // to exhaust the stack.
  if (page.saves.size() > kMaxGroupNesting) {
    page.warn("content nested too deeply was left out of the PDF");
    return;
  }
  const auto& items = frame.items();
  for (std::size_t k = 0; k < items.size(); ++k) {
    const FrameEntry& entry = items[k];
    const FrameItem& item = entry.item;
    if (k + 2 < items.size()) prefetch_record(page, items[k + 2].item);
    prefetch_rest(page);
    if (k + 1 < items.size()) prefetch_glyphs_of(page, items[k + 1].item);
    switch (item.kind()) {
      case FrameItemKind::Group: write_group(page, entry.pos, item.as_group()); break;
      case FrameItemKind::Text: write_text_item(page, entry.pos, item); break;
      case FrameItemKind::Shape: write_shape_item(page, entry.pos, item); break;
      case FrameItemKind::Image: write_image_item(page, entry.pos, item); break;
      case FrameItemKind::Meta:
        if (const auto* link = std::get_if<Meta::Link>(&item.as_meta().v)) {
          write_link(page, entry.pos, item.size(), link->dest);
        }
        break;
    }
  }
}

DraftPage walk_page(WalkResources& res, const Frame& frame, std::size_t reserve) {
  PdfPageContext page(res, frame.size());
  page.content.buffer().reserve(reserve);
  page.transform(Transform{Ratio::of(1), Ratio{}, Ratio{}, Ratio::of(-1), Abs{}, frame.height()});
  write_frame(page, frame);
  std::string& bytes = page.content.buffer();
  if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
  DraftPage out;
  out.size = frame.size();
  out.content.bytes = std::move(bytes);
  out.content.fixups = std::move(page.fixups);
  out.links = std::move(page.links);
  out.uses_opacities = page.uses_opacities;
  return out;
}

// ---- pages in parallel -----------------------------------------------------------------------
//
// Runs of consecutive pages are walked on the pool, each walk with resource tables of its own.
// The runs are then merged one after the other in page order: each walk's resources, in its
// own first-use order, go into the export's tables, and each object number its walk asked for
// is taken in the order the walk asked. A resource a walk meets first is one the pages before
// it never used or one it meets again, so the merged first-use order, the object numbers and
// the names are those of writing every page in turn, on any number of threads. Only the names
// in the content change: a page's streams are renamed (when a name differs) and compressed on
// the pool as soon as its run is merged.

namespace {

struct WalkedRun {
  WalkResources res;
  std::vector<DraftPage> pages;
};

// A resource's new index by kind and walk index.
struct IndexMap {
  std::array<std::vector<std::uint32_t>, 5> of;
  std::uint32_t operator()(ResourceKind kind, std::uint32_t index) const {
    const auto& v = of[static_cast<int>(kind)];
    if (index >= v.size()) throw std::logic_error("resource outside its walk");
    return v[index];
  }
};

std::size_t name_length(ResourceKind kind, std::size_t index) {
  static constexpr std::size_t kPrefix[] = {2, 1, 2, 1, 2};
  std::size_t digits = 1;
  for (std::size_t v = index; v >= 10; v /= 10) ++digits;
  return 1 + kPrefix[static_cast<int>(kind)] + digits;
}

// The content with every walk name replaced by the file's name of the same resource.
std::string rename(DraftContent&& draft, const IndexMap& map) {
  bool same = true;
  for (const NameFixup& f : draft.fixups) {
    if (map(f.kind, f.index) != f.index) {
      same = false;
      break;
    }
  }
  if (same) return std::move(draft.bytes);
  std::string out;
  out.reserve(draft.bytes.size() + 4 * draft.fixups.size());
  std::size_t at = 0;
  for (const NameFixup& f : draft.fixups) {
    out.append(draft.bytes, at, f.offset - at);
    append_resource_name(out, f.kind, map(f.kind, f.index));
    at = f.offset + name_length(f.kind, f.index);
  }
  out.append(draft.bytes, at, std::string::npos);
  return out;
}

// The resources a stream names, by kind and then name, with their indices in the file.
std::vector<std::pair<PageResource, std::size_t>> named_resources(const DraftContent& draft, const IndexMap& map) {
  ResourceMap named;
  for (const NameFixup& f : draft.fixups) {
    const std::uint32_t i = map(f.kind, f.index);
    named[PageResource{f.kind, resource_name(f.kind, i)}] = i;
  }
  return {named.begin(), named.end()};
}

// The page's content compressed, its names made the file's: the walk's bytes as they are when
// no name changes.
std::shared_ptr<const std::string> encode_content(const DraftContent& content, const IndexMap& map) {
  bool same = true;
  for (const NameFixup& f : content.fixups) {
    if (map(f.kind, f.index) != f.index) {
      same = false;
      break;
    }
  }
  if (same) return deflate_cached(content.bytes);
  return deflate_cached(rename(DraftContent(content), map));
}

// The compressed content of a walk of one page, and the names of the file it was made for.
struct PageEncoding {
  Hash128 names;  // of the walk's resources in the file
  DeferredBytes content;
};

// Merges a walk into the export's tables. The walk is left as it is (a kept walk serves the
// next export too). A walk of one page gives its encoding, and takes `prior`'s instead of
// compressing again when the file names its resources as it did for `prior`.
std::optional<PageEncoding> merge_run(PdfContext& ctx, const std::shared_ptr<const WalkedRun>& walked,
                                      std::size_t first_page, const PageEncoding* prior) {
  const WalkedRun& run = *walked;
  const WalkResources& res = run.res;
  // Object numbers, in the order the walk asked for them.
  std::size_t page = first_page;
  for (WalkResources::Event e : res.events) {
    switch (e) {
      case WalkResources::Event::Page: {
        const Ref id = ctx.next_ref();
        ctx.page_refs.push_back(id);
        ctx.pages[page++].id = id;
        break;
      }
      case WalkResources::Event::Tile: (void)ctx.next_ref(); break;
      case WalkResources::Event::Oklab: mark_used(ctx, NamedSpace::Oklab); break;
      case WalkResources::Event::Srgb: mark_used(ctx, NamedSpace::Srgb); break;
      case WalkResources::Event::D65Gray: mark_used(ctx, NamedSpace::D65Gray); break;
      case WalkResources::Event::LinearRgb: mark_used(ctx, NamedSpace::LinearRgb); break;
    }
  }
  for (const std::string& w : res.warnings) ctx.warn(w);
  for (const auto& [lang, n] : res.languages) ctx.languages[lang] += n;

  IndexMap map;
  auto& fonts = map.of[static_cast<int>(ResourceKind::Font)];
  for (const DraftFont& f : res.fonts) {
    const std::size_t i = ctx.fonts->insert(f.font);
    fonts.push_back(static_cast<std::uint32_t>(i));
    GlyphSet& set = ctx.fonts->glyph_sets[i];
    for (const auto& [glyph, text] : f.glyphs) {
      if (ctx.fonts->mark(i, glyph)) set.emplace(glyph, text);
    }
  }
  for (const PdfGradient& g : res.gradients.items()) {
    map.of[static_cast<int>(ResourceKind::Gradient)].push_back(static_cast<std::uint32_t>(ctx.gradient_map.insert(g)));
  }
  for (const PdfExtGState& gs : res.ext_gs.items()) {
    map.of[static_cast<int>(ResourceKind::ExtGState)].push_back(static_cast<std::uint32_t>(ctx.ext_gs_map.insert(gs)));
  }
  for (std::size_t k = 0; k < res.images.size(); ++k) {
    const std::size_t i = ctx.images->map.insert(res.images.items()[k]);
    if (!ctx.images->deferred.contains(i)) {
      ctx.images->deferred.emplace(i, res.image_jobs[k]);
      ctx.images->spans.emplace(i, res.image_spans[k]);
    }
    map.of[static_cast<int>(ResourceKind::XObject)].push_back(static_cast<std::uint32_t>(i));
  }
  // A tile names only patterns registered before its own.
  auto& patterns = map.of[static_cast<int>(ResourceKind::Pattern)];
  for (const DraftPattern& d : res.patterns.items()) {
    PdfPattern p;
    p.transform = d.transform;
    p.pattern = d.pattern;
    p.resources = named_resources(d.content, map);
    p.content = deflate_cached(rename(DraftContent(d.content), map));
    p.size = d.size;
    p.spacing_x = d.spacing_x;
    p.spacing_y = d.spacing_y;
    patterns.push_back(static_cast<std::uint32_t>(ctx.pattern_map.insert(p)));
  }

  const bool one_page = run.pages.size() == 1;
  Hash128 names;
  if (one_page) {
    Hasher h;
    for (const auto& v : map.of) {
      h.write_u64(v.size());
      for (std::uint32_t i : v) h.write_u64(i);
    }
    names = h.finish();
  }
  auto shared_map = std::make_shared<const IndexMap>(std::move(map));
  for (std::size_t k = 0; k < run.pages.size(); ++k) {
    const DraftPage& d = run.pages[k];
    EncodedPage& out = ctx.pages[first_page + k];
    out.size = d.size;
    out.links = d.links;
    out.uses_opacities = d.uses_opacities;
    if (one_page && prior && prior->names == names) {
      out.content = prior->content;
    } else {
      // Before the walks still queued: the walk's content is let go once its pages are in.
      out.content = DeferredBytes::spawn_first(
          [walked, k, shared_map] { return encode_content(walked->pages[k].content, *shared_map); });
    }
  }
  if (!one_page) return std::nullopt;
  return PageEncoding{names, ctx.pages[first_page].content};
}

// The walks of the last export's pages, by their frames, for a host that exports the same
// document again: a page that comes back unchanged (a chapter the layout reused) is merged from
// its walk instead of being walked again. A kept frame holds its items alive, so the address
// of its first item names it alone while it is kept.
struct KeptWalk {
  Frame frame;
  std::shared_ptr<const WalkedRun> run;  // of this page alone
  PageEncoding encoding;
};
struct KeptWalks {
  std::mutex mutex;
  std::unordered_map<const FrameEntry*, KeptWalk> pages;
};

KeptWalks& kept_walks() {
  static Immortal<KeptWalks> walks;  // pool jobs may use it until the process ends
  return walks.value;
}

bool same_frame(const Frame& a, const Frame& b) {
  return a.shares_items_with(b) && a.size() == b.size() && a.kind() == b.kind() && a.baseline_field() == b.baseline_field();
}

}  // namespace

void forget_kept_walks() {
  KeptWalks& k = kept_walks();
  std::unordered_map<const FrameEntry*, KeptWalk> old;
  const std::lock_guard lock(k.mutex);
  old.swap(k.pages);
}

void check_writing_limits(Span where) {
  const WorkAccount* account = current_work_account();
  if (!account) return;
  if (account->spent()) throw WorkAccountSpent();
  if (account->deadline_passed()) throw WritingTimeUp{where};
}

void check_writing_limits(const Frame& page) {
  const WorkAccount* account = current_work_account();
  if (account && !account->spent() && account->deadline_passed()) throw WritingTimeUp{frame_first_place(page)};
  check_writing_limits();
}

Span frame_first_place(const Frame& frame) {
  for (const FrameEntry& e : frame.items()) {
    if (!e.item.span().is_detached()) return e.item.span();
    if (e.item.kind() == FrameItemKind::Group)
      if (const Span inner = frame_first_place(e.item.as_group().frame); !inner.is_detached()) return inner;
  }
  return Span::detached();
}

void construct_pages(PdfContext& ctx) {
  static const Frame kEmpty;
  const std::vector<PdfPage>& pages = ctx.document.pages;
  const std::size_t n = pages.size();
  const std::shared_ptr<const WrittenRuns> written = written_runs();
  ctx.pages.resize(n);
  for (std::size_t i = 0; i < n; ++i) ctx.pages[i].label = page_label_from_numbering(pages[i].numbering, pages[i].number);
  auto frame_of = [&](std::size_t i) -> const Frame& { return pages[i].frame ? *pages[i].frame : kEmpty; };
  // The walks kept from the last export that still match their page.
  const bool keep = keeping_for_next_export();
  std::vector<std::optional<KeptWalk>> reused(n);
  if (keep) {
    KeptWalks& k = kept_walks();
    const std::lock_guard lock(k.mutex);
    for (std::size_t i = 0; i < n && !k.pages.empty(); ++i) {
      const Frame& f = frame_of(i);
      if (!f.has_items()) continue;
      if (auto it = k.pages.find(f.items().data()); it != k.pages.end() && same_frame(it->second.frame, f))
        reused[i] = it->second;
    }
  }
  // Runs small enough to keep every thread busy, large enough that merging stays cheap; a page
  // each when the walks are kept for the next export. The output does not depend on where runs
  // end.
  const std::size_t per_run =
      keep ? 1 : std::clamp<std::size_t>(n / (8 * (pool_helpers() + 1)), 1, 16);
  // Walks are queued only so far ahead of the merge: enough pages to keep every thread busy,
  // few enough that the content walked and waiting for its merge stays small whatever the
  // length of the book (on one thread, each run is walked just before it is merged).
  const std::size_t ahead_pages = pool_serial() ? 1 : per_run * (pool_helpers() + 2);
  std::vector<Deferred<std::shared_ptr<const WalkedRun>>> runs;
  runs.reserve(n);  // (no throw once the first walk is queued)
  // The walks read the document's frames: none may outlive this call, whatever fails.
  struct WaitForAll {
    std::vector<Deferred<std::shared_ptr<const WalkedRun>>>& runs;
    ~WaitForAll() {
      for (auto& r : runs) {
        if (!r.valid()) continue;
        try {
          r.wait();
        } catch (...) {
          // The first failure is already on its way out.
        }
      }
    }
  } wait_for_all{runs};
  std::size_t queued_to = 0;  // the pages up to here have their run queued
  const auto queue_runs = [&](std::size_t until) {
    while (queued_to < std::min(until, n)) {
      const std::size_t first = queued_to;
      if (reused[first]) {
        runs.push_back(Deferred<std::shared_ptr<const WalkedRun>>::ready(reused[first]->run));
        ++queued_to;
        continue;
      }
      std::size_t last = first + 1;
      while (last < n && last - first < per_run && !reused[last]) ++last;
      runs.push_back(Deferred<std::shared_ptr<const WalkedRun>>::spawn([&pages, &written, first, last, keep] {
        auto run = std::make_shared<WalkedRun>();
        run->res.written = written;
        run->res.record_runs = keep;
        run->pages.reserve(last - first);
        for (std::size_t i = first; i < last; ++i) {
          run->res.events.push_back(WalkResources::Event::Page);
          run->pages.push_back(walk_page(run->res, pages[i].frame ? *pages[i].frame : kEmpty, 16384));
        }
        return std::shared_ptr<const WalkedRun>(std::move(run));
      }));
      queued_to = last;
    }
  };
  std::size_t first = 0;
  std::vector<std::uint32_t> hits;
  std::vector<NewRuns> fresh;
  std::unordered_map<const FrameEntry*, KeptWalk> next;
  for (std::size_t r = 0; first < n; ++r) {
    check_writing_limits(frame_of(first));
    queue_runs(first + ahead_pages);
    const std::shared_ptr<const WalkedRun> run = runs[r].wait();
    runs[r] = {};
    const bool was_kept = reused[first] && reused[first]->run == run;
    const std::optional<PageEncoding> encoding = merge_run(ctx, run, first, was_kept ? &reused[first]->encoding : nullptr);
    if (!was_kept) {
      hits.insert(hits.end(), run->res.run_hits.begin(), run->res.run_hits.end());
      if (keep) fresh.push_back(run->res.new_runs);
    }
    if (keep && encoding && frame_of(first).has_items())
      next.insert_or_assign(frame_of(first).items().data(), KeptWalk{frame_of(first), run, *encoding});
    first += run->pages.size();
  }
  leave_written_runs(written, std::move(hits), std::move(fresh));
  if (keep) {
    KeptWalks& k = kept_walks();
    const std::lock_guard lock(k.mutex);
    next.swap(k.pages);
  }
  // (the last export's walks, swapped out, go with `next`)
}

}  // namespace zarvo::pdf
