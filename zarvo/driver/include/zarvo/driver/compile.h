#pragma once

// The engine's entry for turning a document into pages. The world's main file is evaluated
// once; its content is then laid out until every introspection the layout made (counters,
// states, queries, pages and positions of located elements) answers the same on the index of
// that layout's own pages, at most five times. A document that does not settle keeps its fifth
// layout, and the tracer holds the warning "layout did not converge within 5 attempts".
// Warnings go to the tracer; errors of the last attempt (and of evaluation) fail the compile.
// The compilation runs on a thread with a large stack; the caller's thread waits for it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <memory>

#include "zarvo/eval/eval.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/introspection/introspector.h"
#include "zarvo/layout/document_layout.h"

namespace zarvo {

class WorkAccount;

struct Document {
  PagedDocument paged;
  std::unique_ptr<Introspector> introspector;  // the index of the pages
  std::size_t attempts = 0;                    // layouts of the run that gave the pages
  // For `CompileOptions::start_handle`: the handle through which the settled layout read its
  // index (0 when the layout did not settle).
  std::uint64_t settled_handle = 0;
};

struct CompileOptions {
  // A host's bound on the time of the whole compilation, for documents that nothing else
  // bounds (loops that multiply, content that grows without end); past it evaluation fails
  // with "evaluation took too long" and layout with "layout took too long". Memoised results
  // are reused as without a deadline; those cut short by it are never reused.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // The most bytes the document's images may hold together once decoded (each image once,
  // however often it is shown); beyond it the compile fails with "the images of this document
  // need more than N MiB when decoded". The default is kMaxDocumentImageBytes (2 GiB).
  std::uint64_t max_image_bytes = std::uint64_t{2} << 30;
  // The most bytes of paragraph text the compile lays out afresh ("the text of this document
  // needs more than N MiB to lay out"); the default is kMaxDocumentTextBytes (32 MiB).
  std::uint64_t max_text_bytes = std::uint64_t{32} << 20;
  // The most regions (pages, columns, pieces of broken blocks) the compile's flows fill afresh,
  // and the most pages of the document; the default is kMaxDocumentRegions (131072).
  std::uint64_t max_regions = std::uint64_t{1} << 17;
  // The most memory the compilation may hold at a time, on all its threads together (what the
  // document makes: values, content, layouts, decoded images, plugin memory); beyond it the
  // compile fails with "the document needs more memory than N MiB", and so does an allocation
  // that the system refuses. The default is kMaxDocumentMemoryBytes (2 GiB).
  std::uint64_t max_memory_bytes = std::uint64_t{2} << 30;
  // The account to count that memory on, for a caller that keeps it open for what it does with
  // the document next (writing it), so that both hold together within one budget: its limit
  // and deadline then stand for max_memory_bytes and `deadline`. None: one of the compile's own.
  WorkAccount* memory_account = nullptr;
  // The index of an earlier compilation of this document (`Document::introspector`), for a
  // host that compiles it again after an edit. The first layout reads it instead of the empty
  // index; when every read answers the same on that layout's own pages, one layout suffices.
  // Otherwise the document is laid out again from a cold start, so that the result is always
  // the one a compile without a start index gives (never a layout that only this index leads
  // to); an index of another document costs one layout. The caller keeps it alive until
  // `compile` returns.
  const Introspector* start_index = nullptr;
  // The `settled_handle` of the Document whose `introspector` is `start_index` (or 0): the
  // memoised layouts that compilation settled with are then reused without asking the index
  // again, since they answered alike on it.
  std::uint64_t start_handle = 0;
  // Files the main file includes (the chapters of a book): evaluated ahead, side by side, as
  // those includes would evaluate them, which then reuse the results. A listed file that the
  // main file never includes costs its evaluation and changes nothing. The caller keeps the
  // list alive until `compile` returns.
  std::span<const FileId> evaluate_ahead;
  // What becomes of the files' syntax trees once the main file is evaluated. Nothing of a
  // layout reads them, and a host that compiles once and ends lets them go (a book's trees
  // are about a tenth of what its compilation holds at the end of its layout); a compilation
  // that reuses the evaluation after them parses the files again to check it.
  enum class ParsedFiles : std::uint8_t { Keep, ForgetAfterEvaluation };
  ParsedFiles parsed_files = ParsedFiles::Keep;
};

SourceResult<Document> compile(const World& world, Tracer& tracer, const CompileOptions& options = {});
// Runs `work` where compilations run (a thread with a large stack, kept between calls) and
// passes on what it throws. A host that writes the document it has just compiled does so in
// the memory that the compilation's thread holds and gets back as the caches are let go,
// rather than in fresh memory of another thread.
void run_on_compile_thread(const std::function<void()>& work);

// For a host that compiles the same sources again at once with another page setup (a book
// whose page count asks for a wider gutter) and keeps nothing else: empties the memo of the
// layouts, which the other page setup cannot reuse, and keeps the parsing and evaluation of the
// files, which it does.
void forget_layouts();

// The pages of a document as the index reads them.
std::vector<IntrospectedPage> introspected_pages(const PagedDocument& document);

}  // namespace zarvo
