#include "zarvo/text/par_layout.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

#include "line_commit.h"
#include "paragraph_styles.h"
#include "par_driver.h"
#include "zarvo/text/engine/par_pool.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/content.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/text/text_marks.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/utils/memo.h"
#include "zarvo/text/font_book.h"

namespace zarvo {
namespace {

std::atomic<InlineBoxLayout> box_layout{nullptr};
std::atomic<InlineEquationLayout> equation_layout{nullptr};
std::atomic<InlineEquationPlain> equation_plain{nullptr};
std::atomic<const BlockEquationAhead*> block_equation_ahead{nullptr};
std::atomic<ParagraphFontLoader> font_loader{nullptr};

// The world's fonts: its book, and its fonts by book index. A paragraph asks for them once
// for every run it shapes; the world's first answers hold for all of its runs (the world stays
// the same through a compilation), so the paragraph keeps them and asks once.
class WorldFonts final : public FontSource {
 public:
  explicit WorldFonts(const Engine& engine) : engine_(engine) {}
  const FontBook& book() const override {
    static const FontBook empty;
    if (!book_) book_ = engine_.world ? &world_book_tracked(*engine_.world) : &empty;
    return *book_;
  }
  std::optional<Font> font(std::size_t index) const override {
    if (!engine_.world) return std::nullopt;
    for (const auto& [at, font] : fonts_)
      if (at == index) return font;
    const ParagraphFontLoader loader = font_loader.load(std::memory_order_acquire);
    std::optional<Font> font = loader ? loader(*engine_.world, index) : engine_font(engine_, index);
    if (fonts_.size() < kKeptFonts) fonts_.emplace_back(index, font);
    return font;
  }

 private:
  static constexpr std::size_t kKeptFonts = 8;
  const Engine& engine_;
  mutable const FontBook* book_ = nullptr;
  mutable std::vector<std::pair<std::size_t, std::optional<Font>>> fonts_;
};

// How much of the world a paragraph's layout reads, by its children. Text, spacing and breaks
// read the world's fonts and the styles alone (and of the styles' metadata, links alone): such
// a paragraph is memoised. Markers of located elements and equations the math module finds
// plain read no more, but the markers' frames carry every located element of their styles and
// an equation reads all of its styles' metadata, so a paragraph holding them is memoised on its
// whole chain. Boxes, other equations and other children may read the document's
// introspection, which the paragraph's memo does not track: such paragraphs are laid out afresh.
// Tracking only the world and the tracer (not the introspector, locator and route as well) keeps
// a paragraph's lookup to a hash and a replay of font reads, which is what lets the flow's
// paragraphs be laid out ahead on other threads and found by their key alone.
enum class Plainness { No, Text, WholeChain };

Plainness plain_child(const Content& c, const StyleChain& chain) {
  if (const StyledElem* styled = content_to<StyledElem>(c)) return plain_child(styled->child, chain.chain(styled->styles));
  if (content_is<TextElem>(c) || content_is<SpaceElem>(c) || content_is<HElem>(c) || content_is<LinebreakElem>(c) ||
      content_is<SmartquoteElem>(c))
    return Plainness::Text;
  if (content_is<MetaElem>(c)) return Plainness::WholeChain;
  if (content_is<EquationElem>(c)) {
    const InlineEquationPlain judge = equation_plain.load(std::memory_order_acquire);
    if (judge && judge(c, chain)) return Plainness::WholeChain;
  }
  return Plainness::No;
}

Plainness plain_children(std::span<const Content> children, const StyleChain& styles) {
  Plainness out = Plainness::Text;
  for (const Content& c : children) {
    const Plainness p = plain_child(c, styles);
    if (p == Plainness::No) return p;
    if (p == Plainness::WholeChain) out = p;
  }
  return out;
}

Hash128 paragraph_key(std::span<const Content> children, const StyleChain& styles, bool consecutive, Size region,
                      bool expand, Plainness plainness) {
  Hasher h;
  h.write_u64(children.size());
  for (const Content& c : children) hash_fields(h, content_hash128(c));
  if (plainness == Plainness::WholeChain) {
    hash_fields(h, style_chain_hash128(styles));
  } else {
    plain_chain_hash(h, styles);
  }
  hash_fields(h, consecutive, region.x.pt.get(), region.y.pt.get(), expand);
  return h.finish();
}

}  // namespace

void install_inline_box_layout(InlineBoxLayout routine) noexcept { box_layout.store(routine, std::memory_order_release); }
void install_paragraph_font_loader(ParagraphFontLoader loader) noexcept {
  font_loader.store(loader, std::memory_order_release);
}

void install_inline_equation_layout(InlineEquationLayout routine) noexcept {
  equation_layout.store(routine, std::memory_order_release);
}

void install_inline_equation_plain(InlineEquationPlain judge) noexcept {
  equation_plain.store(judge, std::memory_order_release);
}

void install_block_equation_ahead(const BlockEquationAhead* routines) noexcept {
  block_equation_ahead.store(routines, std::memory_order_release);
}

SourceResult<std::vector<InlineEquationPiece>> layout_inline_equation(const Content& equation, Engine& engine,
                                                                      const StyleChain& styles, Size region) {
  const InlineEquationLayout routine = equation_layout.load(std::memory_order_acquire);
  if (!routine) return equation_layout_unavailable(equation.span());
  return routine(equation, engine, styles, region);
}

SourceResult<Frame> layout_inline_box(const Content& box, Engine& engine, const StyleChain& styles, Size region) {
  const InlineBoxLayout routine = box_layout.load(std::memory_order_acquire);
  if (!routine) return frame_new(Size{}, FrameKind::Soft);
  return routine(box, engine, styles, region);
}

std::vector<ParLine> break_paragraph(const ShapeContext& ctx, const PreparedPar& par, const LineWidths& widths) {
  const ParLineSource source(ctx, par);
  std::vector<ParLine> lines;
  for (const LineBreak& b : linebreak_paragraph(source, par.linebreaks, widths))
    lines.push_back(build_line(ctx, par, b.start, b.end, b.kind));
  return lines;
}

SourceResult<Fragment> layout_paragraph(std::span<const Content> children, Engine& engine, const FontSource& fonts,
                                        const StyleChain& styles, bool consecutive, Size region, bool expand) {
  // 2.-3. Collect and prepare.
  auto prepared = prepare_paragraph(engine, fonts, PrepareInput{children, &styles, consecutive, region});
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const PreparedPar& par = **prepared;
  // 4. The width of the lines (narrower by the hanging indent, for the lines it indents).
  const LineWidths widths = par.line_widths(region.x);
  // 5. Break.
  const ShapeContext ctx{fonts, par.spans, nullptr, &par.pins};
  const std::vector<ParLine> lines = break_paragraph(ctx, par, widths);
  // 6.-7. Finalize.
  return finalize_paragraph(engine, par, lines, region, expand, par.shrink, &fonts);
}

SourceResult<Fragment> layout_par(const Content& par, Engine& engine, const StyleChain& styles,
                                  Consecutive consecutive, Size region, ExpandWidth expand) {
  const ParElem* elem = content_to<ParElem>(par);
  if (!elem) throw LayoutFault("paragraph layout was given another element");
  return layout_inline(elem->children.as_span(), engine, styles, consecutive, region, expand);
}

SourceResult<Fragment> layout_inline_unkept(std::span<const Content> children, Engine& engine,
                                            const StyleChain& styles, Consecutive consecutive, Size region,
                                            ExpandWidth expand) {
  if (deadline_passed(engine)) return std::unexpected(layout_deadline_error(children.empty() ? Span::detached() : children.front().span()));
  const WorldFonts fonts(engine);
  return layout_paragraph(children, engine, fonts, styles, consecutive == Consecutive::Yes, region,
                          expand == ExpandWidth::Yes);
}

SourceResult<Fragment> layout_inline(std::span<const Content> children, Engine& engine, const StyleChain& styles,
                                     Consecutive consecutive, Size region, ExpandWidth expand) {
  const bool cons = consecutive == Consecutive::Yes;
  const bool exp = expand == ExpandWidth::Yes;
  const Plainness plain = plain_children(children, styles);
  if (deadline_passed(engine)) return std::unexpected(layout_deadline_error(children.empty() ? Span::detached() : children.front().span()));
  if (plain == Plainness::No || !engine.world) {
    const WorldFonts fonts(engine);
    return layout_paragraph(children, engine, fonts, styles, cons, region, exp);
  }
  static Memo<SourceResult<Fragment>, Tracked<World>, TrackedMut<Tracer>> cache("layout_par", std::size_t{256} << 20);
  Tracer dropped;
  const TrackedMut<Tracer> tracer = engine.tracer ? *engine.tracer : TrackedMut<Tracer>(dropped);
  const Hash128 key = paragraph_key(children, styles, cons, region, exp, plain);
  await_work_ahead(key);
  return cache.call(
      key,
      [&](Tracked<World> world, TrackedMut<Tracer> t) {
        Engine inner = engine;
        inner.world.emplace(world);
        inner.tracer.emplace(t);
        const WorldFonts fonts(inner);
        auto fragment = layout_paragraph(children, inner, fonts, styles, cons, region, exp);
        forget_if_cut_short(inner);
        return fragment;
      },
      *engine.world, tracer);
}

}  // namespace zarvo

namespace zarvo {

namespace {

// Which paragraphs to lay out ahead. One already offered in this compilation (a later layout
// attempt), or in one of the last few (an export after an edit elsewhere in the book), is in
// the memo, and asking it from here too would only cost: the flow asks it itself. One last
// seen longer ago, when the memo has likely dropped it, is laid out ahead again.
class AheadLog {
 public:
  bool wanted(std::uint64_t compilation, const Hash128& key) {
    std::lock_guard lock(mutex_);
    if (std::find(recent_.begin(), recent_.end(), compilation) == recent_.end())
      recent_[next_++ % recent_.size()] = compilation;
    if (last_.size() >= kMaxKeys) last_.clear();
    auto [it, fresh] = last_.try_emplace(key, compilation);
    if (fresh) return true;
    const std::uint64_t before = std::exchange(it->second, compilation);
    return std::find(recent_.begin(), recent_.end(), before) == recent_.end();
  }
  void forget() {
    std::lock_guard lock(mutex_);
    last_.clear();
    recent_.fill(0);
  }

 private:
  static constexpr std::size_t kMaxKeys = std::size_t{1} << 16;
  std::mutex mutex_;
  std::unordered_map<Hash128, std::uint64_t, Hash128Hasher> last_;
  // As many compilations as the memo keeps unused entries for.
  std::array<std::uint64_t, 3> recent_{};
  std::size_t next_ = 0;
};

AheadLog& ahead_log() {
  static AheadLog log;
  return log;
}

// Who lays out each job of a flow's batch ahead, by the job's key. The workers take the jobs in
// the flow's order, and the flow, reaching one, waits for the worker that has begun it (it then
// finds it in the memo) rather than lay it out a second time beside it; one that no worker has
// begun yet it lays out itself, and the workers then leave it alone. So the flow lays out only
// what the workers have not reached, and spends its own time placing what they made. While it
// waits, it lays out the next job no worker has taken, as one more worker.
class AheadClaims {
 public:
  // `help` lays out the next job not yet taken, on the flow's thread; false when none is left.
  explicit AheadClaims(std::function<bool()> help) : help_(std::move(help)) {}

  // A worker: whether it may lay the job out (neither the flow nor another worker has begun it).
  bool take(const Hash128& key) {
    std::lock_guard lock(mutex_);
    return states_.try_emplace(key, State::Running).second;
  }
  void done(const Hash128& key) {
    {
      std::lock_guard lock(mutex_);
      states_[key] = State::Done;
    }
    finished_.notify_all();
  }
  // The flow: waits while a worker lays the job out; otherwise keeps the workers off it.
  void await(const Hash128& key) {
    std::unique_lock lock(mutex_);
    const State& state = states_.try_emplace(key, State::Flow).first->second;
    while (state == State::Running && jobs_left_) {
      lock.unlock();
      const bool helped = help_();
      lock.lock();
      jobs_left_ = helped;
    }
    finished_.wait(lock, [&] { return state != State::Running; });
  }

 private:
  enum class State : unsigned char { Running, Done, Flow };
  std::function<bool()> help_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::unordered_map<Hash128, State, Hash128Hasher> states_;
  bool jobs_left_ = true;
};

// The claims of the batch that the flow on this thread holds (at most one: the pool runs one
// batch at a time, and a flow nested in this one finds it busy).
thread_local AheadClaims* flow_claims = nullptr;

}  // namespace

void await_work_ahead(const Hash128& key) {
  if (flow_claims) flow_claims->await(key);
}

namespace {

// A paragraph, or a block equation, to lay out ahead of its flow.
struct AheadJob {
  const Content* child;
  const StyleChain* styles;
  bool consecutive;
  Plainness plainness;  // No for an equation
};

// The flow's children that the memos keep: paragraphs of plain children, and block equations
// the math module memoises (the job judges them). `chains` keeps the style chains the jobs
// point at (stable addresses: a chain points at the one around it).
void collect_ahead_jobs(std::span<const Content> children, const StyleChain& styles,
                        const BlockEquationAhead* equations, std::deque<StyleChain>& chains,
                        std::vector<AheadJob>& jobs) {
  bool last_was_par = false;
  const auto visit = [&](auto& self, const Content& child, const StyleChain* chain) -> void {
    if (const StyledElem* styled = content_to<StyledElem>(child)) {
      chains.push_back(chain->chain(styled->styles));
      self(self, styled->child, &chains.back());
      return;
    }
    if (const ParElem* par = content_to<ParElem>(child)) {
      if (const Plainness plain = plain_children(par->children.as_span(), *chain); plain != Plainness::No)
        jobs.push_back({&child, chain, last_was_par, plain});
      last_was_par = true;
      return;
    }
    // Vertical spacing and metadata leave the flow's memory of the last child alone.
    if (content_is<VElem>(child) || content_is<MetaElem>(child) || content_is<PlaceElem>(child) ||
        content_is<ColbreakElem>(child))
      return;
    if (equations && content_is<EquationElem>(child)) jobs.push_back({&child, chain, false, Plainness::No});
    last_was_par = false;
  };
  for (const Content& child : children) visit(visit, child, &styles);
}

// Lays one job out into its memo, with an engine of its own: the flow's handle of the world,
// recording into a constraint of the job's own (the entries the job stores are then known to
// hold for the flow's handle, which reads the same world: the flow takes them without asking
// the world again), a tracer whose warnings the memo keeps and gives to the flow's tracer with
// the result, and for block equations the flow's index (read without recording), for their
// numbers, and whether the flow is a sketch. A paragraph already offered in a recent
// compilation is left to the flow.
void run_ahead_job(const AheadJob& job, const BlockEquationAhead* equations, const Tracked<World>& world,
                   std::uint64_t compilation, std::optional<std::chrono::steady_clock::time_point> deadline,
                   const std::optional<Tracked<Introspector>>& index, bool sketch, Size base, bool expand_x,
                   AheadClaims& claims) {
  try {
    const bool equation = job.plainness == Plainness::No;
    Tracer tracer;
    Engine engine_ahead;
    Constraint<World> world_calls;
    engine_ahead.world.emplace(world.recording_into(&world_calls));
    engine_ahead.tracer.emplace(tracer);
    engine_ahead.deadline = deadline;
    if (equation) {
      engine_ahead.introspector = index;
      engine_ahead.sketch = sketch;
    }
    const std::span<const Content> inline_children =
        equation ? std::span<const Content>() : content_to<ParElem>(*job.child)->children.as_span();
    const std::optional<Hash128> key =
        equation ? equations->key(*job.child, engine_ahead, *job.styles, base)
                 : paragraph_key(inline_children, *job.styles, job.consecutive, base, expand_x, job.plainness);
    if (!key || !ahead_log().wanted(compilation, *key)) return;
    if (!claims.take(*key)) return;
    // The flow may be waiting for the job, however it ends.
    struct Done {
      AheadClaims& claims;
      const Hash128& key;
      ~Done() { claims.done(key); }
    } done{claims, *key};
    if (equation) {
      equations->run(*job.child, engine_ahead, *job.styles, base);
    } else {
      (void)layout_inline(inline_children, engine_ahead, *job.styles,
                          job.consecutive ? Consecutive::Yes : Consecutive::No, base,
                          expand_x ? ExpandWidth::Yes : ExpandWidth::No);
    }
  } catch (...) {
    // The flow lays the paragraph out itself and meets the fault where it can report it.
  }
}

// The flow's index as the jobs read it: without recording (it outlives their batch).
std::optional<Tracked<Introspector>> index_unrecorded(const Engine& engine) {
  if (!engine.introspector) return std::nullopt;
  return engine.introspector->recording_into(nullptr);
}

}  // namespace

std::shared_ptr<void> prefetch_paragraphs(const Engine& engine, std::span<const Content> children,
                                          const StyleChain& styles, Size base, bool expand_x) {
  // Under a host's deadline the work ahead runs under the same deadline, and what it cuts short
  // is never served. A guess that proves wrong (the flow finds the paragraph consecutive after
  // all, or in another region) costs the work done ahead, never the result.
  if (!engine.world || children.size() < 4) return nullptr;
  const BlockEquationAhead* equations = block_equation_ahead.load(std::memory_order_acquire);
  // What the workers read while the flow goes on; the flow keeps it until it is done.
  struct Ahead {
    Ahead() : claims([this] { return help(); }) {}
    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;
    ~Ahead() {
      // Held and dropped by the flow, on its thread.
      if (flow_claims == &claims) flow_claims = nullptr;
    }
    // The next job no worker has taken, laid out on the flow's thread as a worker would, its
    // layouts waiting for no claim (the job holds its own).
    bool help() {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= jobs.size()) return false;
      struct Unclaimed {
        AheadClaims* saved = std::exchange(flow_claims, nullptr);
        ~Unclaimed() { flow_claims = saved; }
      } unclaimed;
      run(i);
      return true;
    }
    std::deque<StyleChain> chains;
    std::vector<AheadJob> jobs;
    std::function<void(std::size_t)> run;  // lays out job i
    std::atomic<std::size_t> next{0};      // the first job that neither a worker nor the flow took
    AheadClaims claims;
    std::optional<ParBatch> batch;  // declared last, so ended before what its jobs read
  };
  auto ahead = std::make_shared<Ahead>();
  collect_ahead_jobs(children, styles, equations, ahead->chains, ahead->jobs);
  if (ahead->jobs.size() < 4) return nullptr;

  // The workers take the jobs from the first, as the flow does, which asks the memo for each,
  // waiting for those a worker is laying out (see AheadClaims).
  const Tracked<World> world = engine.world->recording_into(nullptr);
  const std::uint64_t compilation = engine.world->identity();
  CompileBudget* budget = current_compile_budget();  // the text laid out ahead counts too
  const auto deadline = engine.deadline;
  // A flow's paragraphs are mostly a few dozen: a few workers keep ahead of the flow, and
  // waking more would cost more than they save. A long flow (a document of one run, a paper of
  // many equations) takes every worker: the pool runs one batch at a time, so the workers left
  // out would idle.
  constexpr std::size_t kLongFlow = 256;
  const unsigned flow_workers = ahead->jobs.size() >= kLongFlow ? kAllWorkers : 3;
  ahead->run = [jobs = &ahead->jobs, equations, world, compilation, budget, deadline, base, expand_x,
                index = index_unrecorded(engine), sketch = engine.sketch, claims = &ahead->claims](std::size_t i) {
    std::optional<CompileBudgetScope> in_budget;
    if (budget) in_budget.emplace(*budget);
    run_ahead_job((*jobs)[i], equations, world, compilation, deadline, index, sketch, base, expand_x, *claims);
  };
  // Each call of the batch takes the next job left, in the flow's order.
  ahead->batch.emplace(
      ahead->jobs.size(),
      [a = ahead.get()](std::size_t) {
        const std::size_t i = a->next.fetch_add(1, std::memory_order_relaxed);
        if (i < a->jobs.size()) a->run(i);
      },
      flow_workers);
  if (!ahead->batch->started()) return nullptr;
  if (!flow_claims) flow_claims = &ahead->claims;
  return ahead;
}

}  // namespace zarvo

namespace zarvo {

void forget_paragraphs_laid_out_ahead() { ahead_log().forget(); }

}  // namespace zarvo
