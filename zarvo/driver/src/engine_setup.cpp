/*
 * Joins the separate libraries into one engine by handing each the functions it calls in another,
 * such as paragraph layout, fonts, the worker pool and page hooks. All of it is process-wide state
 * set through one entry point, which does its work once however often it is called. The small
 * functions before it adapt signatures or reach the world and tracer through the engine they are
 * given.
 */
#include "zarvo/driver/engine_setup.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "zarvo/foundations/content.h"
#include "zarvo/syntax/parser.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/spacing_behaviour.h"
#include "zarvo/introspection/counter.h"
#include "zarvo/introspection/install.h"
#include "zarvo/eval/eval.h"
#include "zarvo/eval/work_ahead.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/grid_layout.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/layout/page_hooks.h"
#include "zarvo/loading/loading.h"
#include "zarvo/math/equation.h"
#include "zarvo/layout/par_hook.h"
#include "zarvo/model/engine/install.h"
#include "zarvo/model/install.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/text/engine/par_pool.h"
#include "zarvo/text/raw_install.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/math/math_elements.h"
#include "zarvo/text/text_world.h"
#include "zarvo/visualize/engine/visualize_layouts.h"

namespace zarvo {

namespace {

// Cache keys and recorded calls carry capability identities; two capabilities whose second
// halves agreed would be confused where only that half is kept, so their distinctness is a
// start-up check rather than a hope.
void check_capability_identities() {
  const CapabilityId ids[] = {
      ShowCapability::kId,        ShowStylesCapability::kId,       SynthesizeCapability::kId,
      kMathLayoutCapability,      kFrameLayoutCapability,          kRegionsLayoutCapability,
      PlainTextCapability::kId,   LocatableCapability::kId,        NoLabelCapability::kId,
      CounterUpdateCapability::kId, SpacingBehaviourCapability::kId,
  };
  std::unordered_set<std::uint64_t> halves;
  for (const CapabilityId& id : ids) {
    // Only the `hi` half goes into the set, so two identities that differ elsewhere but agree here
    // still stop the process. The insert reports false when the value is already present.
    if (!halves.insert(id.id.hi).second) {
      std::fputs("zarvo: two capability identities share their second half\n", stderr);
      std::abort();
    }
  }
}

// Turns the plain flags of the registered function's signature into the enums that the text
// library's layout takes.
SourceResult<Fragment> par_lines(Engine& engine, const Content& par, const StyleChain& styles, bool consecutive,
                                 Size base, bool expand_x) {
  return layout_par(par, engine, styles, consecutive ? Consecutive::Yes : Consecutive::No, base,
                    expand_x ? ExpandWidth::Yes : ExpandWidth::No);
}

// The text library's show rules reach the world's fonts through the engine's tracked world.
void install_text_fonts() noexcept {
  // An engine without a world yields a null book, so whoever reads the book has to allow for that.
  install_text_world({.book = [](Engine* e) -> const FontBook* { return e->world ? &world_book_tracked(*e->world) : nullptr; },
                      .font = [](Engine* e, std::size_t i) -> std::optional<Font> {
                        return engine_font(*e, i);
                      },
                      .warn = [](Engine* e, Span span, std::string_view message, std::string_view hint) {
                        // Without a tracer there is nowhere to record the warning, and it is
                        // dropped.
                        if (!e->tracer) return;
                        // An empty hint means no hint: the warning is then built without a hint
                        // list, not with one blank entry.
                        tracer_warn_tracked(*e->tracer, hint.empty() ? warning_at(span, message)
                                                                     : warning_at(span, message, {hint}));
                      }});
}

}  // namespace

void install_engine() noexcept {
  // Threads that arrive during the first call wait until it has finished, so none returns to a
  // half-installed engine. Since the function is noexcept, an exception from any step ends the
  // process.
  static std::once_flag once;
  std::call_once(once, [] {
    // Runs before anything is registered, so a clash ends the process with no part installed.
    check_capability_identities();
    install_layout_elements();
    install_model_elements();
    install_math_elements();
    install_visualize_layouts();
    install_introspection();
    math::install_math_engine();
    install_inline_box_layout([](const Content& box, Engine& e, const StyleChain& s, Size region) { return layout_frame(e, box, s, Regions::one(region, Axes<bool>{false, false})); });
    install_layout_engine();
    install_grid_layouts();
    install_model_layouts();
    register_par_layout(&par_lines);
    register_par_prefetch(&prefetch_paragraphs);
    syntax::install_parse_runner([](std::size_t count, void* context, void (*job)(void*, std::size_t)) {
      // The wrapper holds `job` and `context` by reference to this call's parameters, so the pool
      // must finish every index before it returns. It is noexcept: a job that throws ends the
      // process.
      par_pool_run(count, [&](std::size_t i) noexcept { job(context, i); });
    });
    install_work_ahead([](std::size_t count, std::function<void(std::size_t)> job) -> std::shared_ptr<void> {
      // The caller gets an untyped handle, yet releasing the last copy still runs the batch's own
      // destructor. The job is moved into the batch, so it does not depend on this call's
      // parameter.
      return std::make_shared<ParBatch>(count, std::move(job));
    });
    register_page_hooks(PageHooks{&page_number_display_content, &page_counter_visit_frame});
    install_text_element();
    install_text_fonts();
    install_loading();
    install_raw_text();
  });
}

}  // namespace zarvo
