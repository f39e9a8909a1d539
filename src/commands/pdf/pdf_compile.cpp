#include "commands/pdf/pdf_compile.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_set>

#include "commands/pdf/embedded_fonts.h"
#include "lib/worker_pool.h"
#include "zarvo/driver/compile.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/driver/engine_setup.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/pdf/pdf.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/text/font_set.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/utils/memo.h"
#include "zarvo/utils/work_account.h"

namespace folivra {
namespace {

// "[Zarvo] Error: message", with the hints on lines of their own; no position is shown.
std::string failure_text(const zarvo::DiagList& list) {
  std::string text;
  for (const zarvo::Diagnostic& d : list) {
    if (!text.empty()) text += '\n';
    text += "[Zarvo] ";
    text += d.severity == zarvo::Severity::Error ? "Error" : "Warning";
    text += ": ";
    text += d.message.view();
    for (const zarvo::Str& hint : d.hints) {
      text += "\n  hint: ";
      text += hint.view();
    }
  }
  return text.empty() ? "Zarvo compilation failed with no diagnostics" : text;
}

// The path of the source that the first error stands in, or was reached from: the error's own
// place, else the first point of its trace that lies in one of `paths`.
std::optional<std::string> failing_source(const zarvo::DiagList& list, const std::vector<std::string>& paths) {
  if (list.empty()) return std::nullopt;
  const zarvo::Diagnostic& d = list[0];
  const auto path_of = [&](zarvo::Span span) -> std::optional<std::string> {
    const std::optional<zarvo::FileId> id = span.id();
    if (!id) return std::nullopt;
    for (const std::string& path : paths)
      if (zarvo::MemoryWorld::file_id(path) == *id) return path;
    return std::nullopt;
  };
  if (auto own = path_of(d.span)) return own;
  for (const zarvo::TracePoint& point : d.trace)
    if (auto reached = path_of(point.span)) return reached;
  return std::nullopt;
}

// Warnings the author can act on reach the export's reply, each once.
class WarningList {
 public:
  explicit WarningList(std::vector<std::string>& out) : out_(out), seen_(out.begin(), out.end()) {}
  void add(std::string text) {
    if (seen_.insert(text).second) out_.push_back(std::move(text));
  }

 private:
  std::vector<std::string>& out_;
  std::unordered_set<std::string> seen_;
};

void add_warnings(std::vector<std::string>& out, const auto& list) {
  WarningList warnings(out);
  for (const zarvo::Diagnostic& d : list) warnings.add(std::string(d.message.view()));
}

// The layout's warnings; a line that runs out of the text block is named with its page, so
// that the author can find the word to mend. The pages are walked once for all the warnings:
// a chapter that gives thousands of them costs one walk, not one per warning.
void add_layout_warnings(std::vector<std::string>& out, const zarvo::Tracer& tracer,
                         const zarvo::PagedDocument& document) {
  const std::vector<zarvo::Diagnostic>& all = tracer.warnings();
  std::vector<zarvo::Span> spans;
  for (const zarvo::Diagnostic& d : all)
    if (zarvo::line_overflow_detail(d)) spans.push_back(d.span);
  const std::vector<std::optional<std::size_t>> pages = zarvo::first_pages_showing(document, spans);
  WarningList warnings(out);
  std::size_t next = 0;
  for (const zarvo::Diagnostic& d : all) {
    const std::optional<std::string_view> rest = zarvo::line_overflow_detail(d);
    if (!rest) {
      warnings.add(std::string(d.message.view()));
      continue;
    }
    // "Page 12: a line runs past the text block by 3.1pt: "…"".
    const std::optional<std::size_t> page = pages[next++];
    warnings.add((page ? "Page " + std::to_string(*page) + ": a" : std::string("A")) +
                 " line runs past the text block" + std::string(*rest));
  }
}

// The index of the last compiled book, with the handle its settled layout read it through.
// The next export lays out its first attempt against it: after an edit that moves no chapter,
// that one layout already settles, and the layouts of the unchanged chapters are reused
// without asking the index again.
class LastIndex {
 public:
  struct Kept {
    std::shared_ptr<const zarvo::Introspector> index;
    std::uint64_t handle = 0;
  };
  Kept get() {
    const std::lock_guard lock(mutex_);
    return kept_;
  }
  void set(std::unique_ptr<zarvo::Introspector> index, std::uint64_t handle) {
    Kept kept{std::shared_ptr<const zarvo::Introspector>(std::move(index)), handle};
    const std::lock_guard lock(mutex_);
    std::swap(kept_, kept);
  }

 private:
  std::mutex mutex_;
  Kept kept_;
};

LastIndex& last_index() {
  static LastIndex index;
  return index;
}

// What the last compilation of a process that exports once leaves behind (the layout caches,
// the document, the world) is taken apart on a thread of its own, beside the writing of the
// PDF and the file, instead of before them. The thread runs at the lowest priority: on a
// single core the export goes first, and what is not freed when the process ends is never
// freed at all. Nothing of the export waits for it.
WorkerPool& release_pool() {
  static WorkerPool pool(1);
  static const bool lowered = [] {
    pool.post([] { (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19); });
    return true;
  }();
  (void)lowered;
  return pool;
}

// Jobs handed to the release thread and not yet done.
std::atomic<int> pending_releases{0};

void release_behind(std::function<void()> job) {
  pending_releases.fetch_add(1, std::memory_order_relaxed);
  release_pool().post([job = std::move(job)] {
    job();
    pending_releases.fetch_sub(1, std::memory_order_release);
  });
}

// Waits until what earlier compilations handed to the release thread is freed: the caches are
// emptied before a next compilation fills them again (not the case of an export, whose second
// compilation, when there is one, follows a first one that frees its own).
void wait_for_release() {
  if (pending_releases.load(std::memory_order_acquire) == 0) return;
  std::promise<void> done;
  std::future<void> released = done.get_future();
  release_pool().post([&done] { done.set_value(); });
  released.wait();
}

// The print world: the book's markup files are sources only, so that the markup cannot read its
// own text as data (`read("/main.zvo")` is not found, as any file but the pictures), and the
// date is the UTC date whatever offset the markup asks for: the book prints one date wherever
// and however it is exported.
class BookWorld final : public zarvo::MemoryWorld {
 public:
  BookWorld() : MemoryWorld("/main.zvo") { set_message_paths(zarvo::MessagePaths::Rootless); }

  void add_source(std::string_view path, zarvo::Bytes text) {
    sources_.insert(file_id(path));
    add_file(path, std::move(text));
  }

  zarvo::StrResult<zarvo::Bytes> file(zarvo::FileId id) const override {
    if (sources_.contains(id)) {
      return std::unexpected(not_found(id));
    }
    return MemoryWorld::file(id);
  }

  std::optional<zarvo::Datetime> today(std::optional<std::int64_t>) const override { return MemoryWorld::today(0); }

 private:
  std::set<zarvo::FileId> sources_;
};

// A compilation's inputs and results, kept together until its PDF is written.
struct Compilation {
  BookWorld world;
  zarvo::Tracer tracer;
  std::optional<zarvo::Document> document;
};

}  // namespace

std::expected<CompiledPdf, std::string> compile_markup_to_pdf(std::string markup, const ImageFileMap& images) {
  SourceFiles sources;
  sources.emplace_back("/main.zvo", std::move(markup));
  return compile_sources_to_pdf(std::move(sources), images);
}

std::expected<CompiledPdf, std::string> compile_sources_to_pdf(SourceFiles sources, const ImageFileMap& images,
                                                                const std::function<bool(std::uint32_t)>& write_pages,
                                                                ExportDeadline deadline, const SourcePlace& place) {
  zarvo::install_engine();  // once per process
  // A process that exports once and ends: nothing of the last compilation serves a later one.
  const bool one_shot = !zarvo::pdf_keeping_for_next_export();
  if (one_shot) wait_for_release();
  auto held = std::make_shared<Compilation>();
  BookWorld& world = held->world;
  // The files beside the main one are the book's sections (and their helpers), which the main
  // file includes: they are evaluated ahead, side by side.
  std::vector<zarvo::FileId> ahead;
  std::vector<std::string> paths;
  if (place) paths.reserve(sources.size());
  for (auto& [path, text] : sources) {
    if (place) paths.push_back(path);
    if (path != "/main.zvo") ahead.push_back(zarvo::MemoryWorld::file_id(path));
    world.add_source(path, zarvo::Bytes::adopt(std::move(text)));
  }
  for (const auto& [path, bytes] : images)
    world.add_file(path, zarvo::Bytes::copy_of(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  world.set_fonts(embedded_font_set());

  // A runaway document stops at the deadline instead of freezing the export.
  zarvo::CompileOptions options;
  options.deadline = deadline;
  // The compilation and the writing of its pages hold their memory within one budget and end at
  // one deadline.
  zarvo::WorkAccount account(options.max_memory_bytes, options.deadline);
  options.memory_account = &account;
  const LastIndex::Kept start = last_index().get();
  options.start_index = start.index.get();
  options.start_handle = start.handle;
  options.evaluate_ahead = ahead;
  if (one_shot) options.parsed_files = zarvo::CompileOptions::ParsedFiles::ForgetAfterEvaluation;
  // Stopped at the deadline, the export says so in its own words, wherever the engine was.
  const auto failure = [&](const zarvo::DiagList& diagnostics) {
    if (export_deadline_passed(deadline)) return std::unexpected(std::string(kExportTookTooLong));
    const std::optional<std::string> source = place ? failing_source(diagnostics, paths) : std::nullopt;
    return std::unexpected((source ? place(*source) : std::string()) + failure_text(diagnostics));
  };
  auto compiled = zarvo::compile(world, held->tracer, options);
  if (!compiled) return failure(compiled.error());
  zarvo::Document& document = held->document.emplace(std::move(*compiled));
  CompiledPdf out{{}, {}, static_cast<std::uint32_t>(document.paged.pages.size())};
  if (write_pages && !write_pages(out.pages)) {
    add_layout_warnings(out.warnings, held->tracer, document.paged);
    last_index().set(std::move(document.introspector), document.settled_handle);
    // Another compilation of the same sources follows at once, with another page setup: the
    // layouts of this one go first (on this thread, which would only wait for them otherwise),
    // so that the two are never in memory together; the evaluation of the chapters is reused.
    if (one_shot) zarvo::forget_layouts();
    return out;
  }
  if (one_shot) {
    // The caches of the layout go while the pages are written (the document holds what it
    // shares with them): they are at their largest now.
    release_behind([] {
      zarvo::memo_evict(0);
      zarvo::forget_paragraphs_laid_out_ahead();
    });
  }
  // Written where it was compiled: in the memory the compilation's thread gets back from the
  // caches let go meanwhile.
  std::optional<zarvo::SourceResult<zarvo::PdfOutput>> written;
  zarvo::PdfOptions pdf_options;
  pdf_options.memory_account = &account;
  zarvo::run_on_compile_thread(
      [&] { written.emplace(zarvo::pdf_export(document.paged, *document.introspector, pdf_options)); });
  auto& pdf = *written;
  if (!pdf) return failure(pdf.error());
  out.bytes = std::move(pdf->bytes);
  add_layout_warnings(out.warnings, held->tracer, document.paged);
  add_warnings(out.warnings, pdf->warnings);
  last_index().set(std::move(document.introspector), document.settled_handle);
  // The last thing the process needs of the compilation was its PDF.
  if (one_shot) release_behind([held = std::move(held)]() mutable { held.reset(); });
  return out;
}

}  // namespace folivra
