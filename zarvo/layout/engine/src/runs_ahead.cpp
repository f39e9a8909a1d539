#include "runs_ahead.h"

#include <atomic>

#include "page_layout.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/foundations/elements/flow.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/realize/realize.h"
#include "zarvo/text/par_layout.h"

namespace zarvo {

namespace {
std::atomic<bool> g_work_ahead{true};
}  // namespace

void lay_out_ahead(bool on) noexcept { g_work_ahead.store(on, std::memory_order_relaxed); }

}  // namespace zarvo

namespace zarvo::layout_engine {

bool work_ahead_wanted() noexcept { return g_work_ahead.load(std::memory_order_relaxed); }

namespace {

// Fewer runs are laid out quickly enough by their flows alone.
constexpr std::size_t kMinRuns = 4;

// Realizes a run's body as its page layout will (show rules, paragraphs gathered) and lays out
// the flow's paragraphs in the region the page gives them. What realization says (its warnings,
// its errors) is the run's own layout's to report.
void lay_out_run(const Engine& base, const RunAhead& run) {
  const std::optional<Size> area = page_body_area(*run.page, *run.styles);
  if (!area) return;
  Tracer dropped;
  Engine engine = base;
  engine.tracer.emplace(dropped);
  engine.locator = nullptr;  // realization locates with a locator of its own
  RealizeArenas arenas;
  auto realized = realize_block(engine, arenas, page::body.get(*content_to<PageElem>(*run.page)), *run.styles);
  if (!realized || !content_is<FlowElem>(realized->content)) return;
  lay_out_paragraphs_now(engine, content_to<FlowElem>(realized->content)->children.as_span(), realized->styles,
                         Size{{area->x, area->y}}, abs_is_finite(area->x));
}

}  // namespace

RunsAhead::RunsAhead(const Engine& engine, std::span<const RunAhead> runs) : engine_(engine), runs_(runs) {
  if (!work_ahead_wanted() || !engine.sketch || !engine.world || runs.size() < kMinRuns) return;
  // The index is read without recording: nothing read here is the layout's own reading.
  if (engine_.introspector) engine_.introspector = engine_.introspector->recording_into(nullptr);
  engine_.locator = nullptr;
  engine_.tracer.reset();
  CompileBudget* budget = current_compile_budget();  // what is laid out ahead counts too
  // The first run is the layout's own at once. The batch hands out its last job first: job i is
  // the run at count - i, so the runs are taken from the second on, in the order the layout
  // reaches them.
  const std::size_t count = runs.size() - 1;
  batch_.emplace(count, [this, budget, count](std::size_t i) {
    std::optional<CompileBudgetScope> in_budget;
    if (budget) in_budget.emplace(*budget);
    try {
      lay_out_run(engine_, runs_[count - i]);
    } catch (...) {
      // The run's own layout meets the fault where it can report it.
    }
  });
}

}  // namespace zarvo::layout_engine
