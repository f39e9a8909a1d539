#pragma once

// The compile loop, apart from the document layout it drives: the main source is evaluated
// once, then its content is laid out until every introspection the layout made (queries,
// counters, states, pages and positions) answers the same on the index rebuilt from that
// layout's own pages, at most kMaxAttempts times. The layout is a parameter, so the loop can
// be driven by a scripted layout as well as by the engine's.

#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarvo/driver/compile.h"
#include "zarvo/driver/diagnostics.h"
#include "unsettled_read.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/eval/eval.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/introspection/introspector.h"
#include "zarvo/introspection/locator.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/text/engine/par_pool.h"
#include "zarvo/utils/allocator_hints.h"
#include "zarvo/utils/memo_evict.h"
#include "zarvo/utils/reclaim.h"

namespace zarvo {

inline constexpr std::size_t kMaxLayoutAttempts = 5;
// Memoised results unused for this many compilations are dropped after each one, so that a
// long-running host stays bounded: keeping every entry for the life of the process would let an
// editing session grow without end, and entries this old are seldom asked for again.
inline constexpr std::uint64_t kMemoMaxAge = 3;
inline constexpr std::string_view kNotConverged = "layout did not converge within 5 attempts";
inline constexpr std::string_view kNotConvergedHint = "check if any states or queries are updating themselves";

template <class Doc>
struct LoopOutput {
  Doc document;
  std::unique_ptr<Introspector> introspector;  // the index of the document's pages
  std::size_t attempts = 0;
  // The handle through which the settled layout read its index (0: the layout did not settle).
  std::uint64_t settled_handle = 0;
};

namespace compile_detail {

inline DiagList finish_failure(DiagList list, const World& world) {
  deduplicate_diagnostics(list);
  apply_access_denied_hints(list, world);
  return list;
}

inline DiagList internal_fault(const std::exception& e) {
  // An allocation refused (by the compile's memory budget or by the system) is no fault of the
  // engine: the document needs more memory than it may have.
  if (dynamic_cast<const std::bad_alloc*>(&e)) {
    if (CompileBudget* budget = current_compile_budget()) budget->memory().mark_spent();
    return compile_memory_error(Span::detached());
  }
  return message_at_span(Span::detached(), std::string("internal error: ") + e.what());
}

// Evaluates the files as the main file's own includes would (from the main file, under the
// compile's deadline), side by side on the paragraph pool, so that those includes find them in
// the memo; a file's warnings are kept with its result and reach the compile's tracer there.
// A failure is left for the include to meet and report.
inline void evaluate_ahead(const Tracked<World>& world, const Route& root, std::span<const FileId> files,
                           std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (files.size() < 2) return;
  const Route from_main{&root, world.untracked().main(), 1};
  CompileBudget* budget = current_compile_budget();  // what is evaluated ahead counts too
  par_pool_run(files.size(), [&](std::size_t i) noexcept {
    std::optional<CompileBudgetScope> in_budget;
    if (budget) in_budget.emplace(*budget);
    try {
      Tracer scratch;
      Engine engine;
      engine.world = world;
      engine.route = &from_main;
      engine.tracer.emplace(scratch);
      engine.deadline = deadline;
      if (auto source = world_source_tracked(world, files[i])) (void)eval_source(engine, *source);
    } catch (...) {
      // The include evaluates the file itself.
    }
  });
}

// Whether a layout was only a sketch (documents of other kinds never are).
template <class Doc>
bool sketched(const Doc& document) {
  if constexpr (requires { document.sketched; }) {
    return document.sketched;
  } else {
    return false;
  }
}

// Ages the caches when the compilation ends, whichever way it ends (the realizations it did
// not use go at once: see forget_unused_realizations).
struct EvictOnExit {
  EvictOnExit() = default;
  EvictOnExit(const EvictOnExit&) = delete;
  EvictOnExit& operator=(const EvictOnExit&) = delete;
  ~EvictOnExit() {
    forget_unused_realizations();
    memo_evict(kMemoMaxAge);
  }
};

// A layout that foresees no index for its first attempt.
struct NoForesight {
  std::unique_ptr<Introspector> operator()(Engine&, const Content&, const StyleChain&) const { return nullptr; }
};

}  // namespace compile_detail

// `layout(engine, content, styles)` gives a SourceResult<Doc>; `pages(doc)` the pages as the
// index sees them (a std::vector<IntrospectedPage> pointing into the document). Of the options,
// the loop reads the deadline, the start index with its handle (CompileOptions says what they
// do) and the files to evaluate ahead; the budgets are the caller's. Without a start index,
// `foresee(engine, content, styles)` may give the index the first attempt reads instead of the
// empty one (a std::unique_ptr<Introspector>, or none): one that answers as the first layout's
// own pages will lets that layout settle, and the document is laid out once.
template <class Doc, class Layout, class Pages, class Foresee = compile_detail::NoForesight>
SourceResult<LoopOutput<Doc>> compile_loop(const World& world, Tracer& tracer, Layout&& layout, Pages&& pages,
                                           const CompileOptions& options = {}, Foresee&& foresee = {}) {
  const auto deadline = options.deadline;
  using compile_detail::finish_failure;
  const compile_detail::EvictOnExit evict;
  const BusyAllocation busy_allocation;
  // One handle of the world for the evaluation and every attempt, so that memoised work keeps
  // one identity of it.
  const Tracked<World> world_handle(world);
  const Route root_route{};
  Engine base;
  base.world = world_handle;
  base.route = &root_route;
  base.tracer.emplace(tracer);
  base.deadline = deadline;

  Content content;
  try {
    compile_detail::evaluate_ahead(world_handle, root_route, options.evaluate_ahead, deadline);
    auto source = world_source_tracked(world_handle, world.main());
    if (!source) return std::unexpected(finish_failure(message_at_span(Span::detached(), source.error().view()), world));
    auto module = eval_source(base, *source);
    if (!module) return std::unexpected(finish_failure(std::move(module.error()), world));
    content = module_into_content(std::move(*module));
  } catch (const std::exception& e) {
    return std::unexpected(compile_detail::internal_fault(e));
  }
  if (options.parsed_files == CompileOptions::ParsedFiles::ForgetAfterEvaluation) {
    // On the helper thread: taking the trees apart costs milliseconds the layout need not wait.
    let_go_later([] {
      static constexpr std::string_view kParsing[] = {"parse_source"};
      memo_evict_only(kParsing);
    });
  }
  const StyleChain styles{};  // the library's default style list is empty

  // The warnings of the evaluation stay; those of the layout are the last attempt's (work it
  // reuses from an attempt before says its warnings again).
  const std::size_t evaluation_warnings = tracer.warnings().size();
  std::unique_ptr<Introspector> current;
  std::optional<Doc> document;
  std::size_t attempt = 0;
  std::uint64_t settled_handle = 0;
  // From an earlier compile's index, one layout is tried: when every read it made answers alike
  // on its own pages, the document is the one that compile settled on, with the edit. One that
  // needs another attempt (or fails) may be settling in a layout that a start from nothing would
  // never reach (a document with two self-consistent layouts, or one that never settles), so it
  // is laid out again from a cold start, which alone says what the document is.
  const Introspector* start_index = options.start_index;
  while (true) {
    const bool cold = start_index == nullptr;
    // The index the next attempt reads: the start index or the empty one at first, then the
    // index of the attempt before (owned by `current`).
    const Introspector* reading = cold ? &introspector_empty() : start_index;
    if (current) drop_later(std::move(current));
    attempt = 0;
    // A first layout without an index to read is a sketch (Engine::sketch); it does not count
    // among the attempts a document is given to settle.
    std::unique_ptr<Introspector> foreseen;
    if (cold) {
      // As the first attempt will see it: a locator of its own, and what it says is said by the
      // attempt (which finds the work in the cache and repeats its warnings).
      Tracer scratch;
      Locator locator;
      Engine ahead = base;
      ahead.tracer.emplace(scratch);
      ahead.locator = &locator;
      ahead.sketch = true;
      try {
        foreseen = foresee(ahead, content, styles);
      } catch (const std::exception& e) {
        return std::unexpected(compile_detail::internal_fault(e));
      }
      if (foreseen) reading = foreseen.get();
    }
    std::size_t limit = cold ? kMaxLayoutAttempts : 1;
    bool settled = false;
    while (attempt < limit) {
      ++attempt;
      // Only the delayed errors and the warnings of the last attempt count.
      (void)tracer.take_delayed();
      tracer.keep_warnings(evaluation_warnings);
      Constraint<Introspector> constraint;
      Locator locator;
      Engine engine = base;
      const Tracked<Introspector> index = !cold && options.start_handle != 0
                                              ? Tracked<Introspector>(*reading, options.start_handle)
                                              : Tracked<Introspector>(*reading);
      engine.introspector = index.recording_into(&constraint);
      engine.locator = &locator;
      engine.sketch = cold && attempt == 1;

      std::optional<SourceResult<Doc>> laid;
      try {
        laid.emplace(layout(engine, content, styles));
      } catch (const std::exception& e) {
        return std::unexpected(compile_detail::internal_fault(e));
      }
      // A failed compilation leaves what it made to the helper thread as well: taking apart the
      // content, the last layout and its index of a document stopped at its limits can take as
      // long as making them, and the host waits for the error.
      const auto give_up = [&](DiagList errors) {
        drop_later(std::move(content));
        if (document) drop_later(std::move(*document));
        if (current) drop_later(std::move(current));
        return std::unexpected(finish_failure(std::move(errors), world));
      };
      if (!*laid) {
        if (cold) return give_up(std::move(laid->error()));
        break;  // perhaps only what the earlier index answered
      }
      // The attempt before and its index are taken apart on the helper thread.
      if (document) drop_later(std::move(*document));
      document.emplace(std::move(**laid));
      // A layout that ended by the time limit leaves indexing and checking its reads, which can
      // take as long as a layout of a page full of located elements, undone: the limit holds for
      // the whole attempt.
      const auto stopped = [&] { return give_up(layout_deadline_error(Span::detached())); };
      if (deadline_passed(engine)) return stopped();
      auto next = std::make_unique<Introspector>();
      if (!next->rebuild_within_limits(pages(*document))) {
        drop_later(std::move(next));
        return stopped();
      }
      // An index that answers every read alike settles whatever the layout asked; a sketch
      // settles nothing.
      const bool sketched = compile_detail::sketched(*document);
      if (sketched) ++limit;  // (only a first layout is one)
      settled = !sketched && (next->answers_alike(*reading) ||
                              constraint.validate(*next, [&] { return deadline_passed(engine); }));
      if (!settled && deadline_passed(engine)) {
        drop_later(std::move(next));
        return stopped();
      }
      if (!settled && cold && attempt == limit) {
        // Placed at what a changed read was about, found only now that the loop gives up.
        tracer.warn(warning_at(unsettled_read_span(constraint, *reading, *next), kNotConverged, {kNotConvergedHint}));
      }
      if (current) drop_later(std::move(current));
      current = std::move(next);
      reading = current.get();
      if (settled) {
        settled_handle = index.identity();
        break;
      }
    }
    if (cold || settled) break;
    start_index = nullptr;
  }
  const std::vector<Diagnostic> delayed = tracer.take_delayed();
  if (!delayed.empty()) return std::unexpected(finish_failure(DiagList(std::span<const Diagnostic>(delayed)), world));
  return LoopOutput<Doc>{std::move(*document), std::move(current), attempt, settled_handle};
}

}  // namespace zarvo
