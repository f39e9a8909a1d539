#include "zarvo/driver/compile.h"

#include <exception>
#include <functional>

#include "compile_loop.h"
#include "document_memory.h"
#include "zarvo/driver/engine_setup.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/utils/memo_evict.h"

namespace zarvo {

void forget_layouts() {
  // The caches of parsing and evaluation: their results do not depend on the pages (what does
  // is validated through the introspector when they are reused).
  static constexpr std::string_view kEvaluation[] = {"parse_source", "eval_source", "eval_string", "closure_call"};
  memo_evict_all_but(kEvaluation);
  forget_paragraphs_laid_out_ahead();
}

std::vector<IntrospectedPage> introspected_pages(const PagedDocument& document) {
  std::vector<IntrospectedPage> pages;
  pages.reserve(document.pages.size());
  for (const Page& page : document.pages) pages.push_back({&page.frame, page.numbering ? &*page.numbering : nullptr});
  return pages;
}

namespace {

struct Job {
  const World* world;
  Tracer* tracer;
  const CompileOptions* options;
  std::optional<SourceResult<Document>> result;
};

// Layout recurses with the nesting of the document (up to the layout, call and show-rule
// bounds): a thread of its own with room for all of it.
constexpr std::size_t kCompileStack = std::size_t{256} << 20;

static_assert(CompileOptions{}.max_image_bytes == kMaxDocumentImageBytes);
static_assert(CompileOptions{}.max_text_bytes == kMaxDocumentTextBytes);
static_assert(CompileOptions{}.max_regions == kMaxDocumentRegions);
static_assert(CompileOptions{}.max_memory_bytes == kMaxDocumentMemoryBytes);

void run_budgeted(Job& job, CompileBudget& budget) {
  auto out = compile_loop<PagedDocument>(*job.world, *job.tracer, &layout_document, &introspected_pages, *job.options,
                                         &foreseen_index);
  if (out) {
    if (auto charged = charge_document(out->document, budget); !charged) out = std::unexpected(charged.error());
  }
  // Whatever the work that met the spent account made of it (an error of its own, or nothing),
  // the compile failed for want of memory. The memory's own error, given where the work met it
  // (with the file being loaded then, say), is kept as it was given.
  if (budget.memory().spent()) {
    DiagList memory = memory_budget_error(Span::detached(), budget);
    const bool own = !out && !out.error().empty() && out.error()[0].message.view() == memory[0].message.view();
    if (!own) out = std::unexpected(std::move(memory));
  }
  if (!out) {
    job.result.emplace(std::unexpected(std::move(out.error())));
    return;
  }
  job.result.emplace(
      Document{std::move(out->document), std::move(out->introspector), out->attempts, out->settled_handle});
}

void run(void* data) {
  Job& job = *static_cast<Job*>(data);
  // Layout charges the text, the images and the regions it lays out; the document's pages are
  // then checked as a whole, for what memoised layouts of earlier compilations gave them. All
  // that the compile allocates on its threads is counted against its memory budget.
  CompileBudget budget(job.options->max_image_bytes, job.options->max_text_bytes, job.options->max_regions,
                       job.options->max_memory_bytes, job.options->deadline, job.options->memory_account);
  try {
    const CompileBudgetScope scope(budget);
    run_budgeted(job, budget);
  } catch (const std::bad_alloc&) {
    // An allocation past the budget's hard limit, or one the system refused: what the compile
    // held is given back as the stack unwinds, and the host goes on.
    job.result.emplace(std::unexpected(memory_budget_error(Span::detached(), budget)));
  } catch (const std::exception& e) {
    job.result.emplace(std::unexpected(message_at_span(Span::detached(), std::string("internal error: ") + e.what())));
  }
}

}  // namespace

SourceResult<Document> compile(const World& world, Tracer& tracer, const CompileOptions& options) {
  install_engine();
  Job job{&world, &tracer, &options, std::nullopt};
  run_on_kept_large_stack(&run, &job, kCompileStack);
  return std::move(*job.result);
}

void run_on_compile_thread(const std::function<void()>& work) {
  struct Call {
    const std::function<void()>* work;
    std::exception_ptr error;
  } call{&work, nullptr};
  run_on_kept_large_stack(
      [](void* p) {
        auto& c = *static_cast<Call*>(p);
        try {
          (*c.work)();
        } catch (...) {
          c.error = std::current_exception();
        }
      },
      &call, kCompileStack);
  if (call.error) std::rethrow_exception(call.error);
}

}  // namespace zarvo
