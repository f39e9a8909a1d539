#pragma once

// What one compilation may hold of the memory a document sizes itself, beyond the bounds of
// single values and operations: the decoded images it shows (each image once, however often
// it is shown), and the text of the paragraphs it lays out (laying out text takes some tens of
// bytes a byte, and a few hundred in one long paragraph). A compilation makes its budget current on the thread that runs it
// (CompileBudgetScope); the layouts charge the current one before they hold what they would
// allocate. Work without a current budget (outside a compilation) is not bounded by one.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "zarvo/eval/eval.h"
#include "zarvo/utils/hash.h"
#include "zarvo/utils/work_account.h"

namespace zarvo {

// The decoded images of one document together: room for two of the largest single images, or
// a few dozen full-size photographs.
inline constexpr std::uint64_t kMaxDocumentImageBytes = std::uint64_t{2} << 30;

// The text of the paragraphs one compilation lays out afresh (reused layouts are not laid out
// again), and the text its pages hold: some fifty times that of a long novel.
inline constexpr std::uint64_t kMaxDocumentTextBytes = std::uint64_t{32} << 20;
// The text of one paragraph.
inline constexpr std::uint64_t kMaxParagraphTextBytes = std::uint64_t{1} << 20;

// The regions (pages, columns, the pieces of broken blocks) after the first of each flow that
// one compilation fills afresh, and the pages of its document: even empty ones take a few
// kilobytes each (some seven with the content that asks for them). A book of 5000 pages in
// three columns, laid out five times over, stays below it.
inline constexpr std::uint64_t kMaxDocumentRegions = std::uint64_t{1} << 17;

// All the memory one compilation holds at a time (WorkAccount): values, content, layouts,
// decoded images and plugin memory together. A long novel needs a few hundred megabytes.
inline constexpr std::uint64_t kMaxDocumentMemoryBytes = std::uint64_t{2} << 30;

class CompileBudget {
 public:
  explicit CompileBudget(std::uint64_t image_bytes = kMaxDocumentImageBytes,
                         std::uint64_t text_bytes = kMaxDocumentTextBytes,
                         std::uint64_t regions = kMaxDocumentRegions,
                         std::uint64_t memory_bytes = kMaxDocumentMemoryBytes,
                         std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
                         WorkAccount* account = nullptr) noexcept
      : image_limit_(image_bytes),
        text_limit_(text_bytes),
        region_limit_(regions),
        own_memory_(memory_bytes, deadline),
        memory_(account ? *account : own_memory_) {}
  CompileBudget(const CompileBudget&) = delete;
  CompileBudget& operator=(const CompileBudget&) = delete;

  // Whether an image identified by `id`, needing at least `bytes` when decoded, still fits
  // (always, when it is charged already). Nothing is charged.
  bool image_fits(Hash128 id, std::uint64_t bytes) const;
  // Charges an image's decoded bytes, once per identity (a later charge of the same image
  // with more bytes raises it to those). False, and nothing charged, when it does not fit.
  bool charge_image(Hash128 id, std::uint64_t bytes);
  std::uint64_t image_bytes() const;
  std::uint64_t image_limit() const noexcept { return image_limit_; }
  // Charges text about to be laid out; false, and nothing charged, when it does not fit.
  bool charge_text(std::uint64_t bytes);
  std::uint64_t text_limit() const noexcept { return text_limit_; }
  // Charges one region filled; false when the limit is reached.
  bool charge_region();
  std::uint64_t region_limit() const noexcept { return region_limit_; }
  // The memory the compilation holds, counted on every thread it runs on (on the caller's
  // account when it gave one).
  WorkAccount& memory() noexcept { return memory_; }
  const WorkAccount& memory() const noexcept { return memory_; }
  // The compilation's deadline, for work that runs without the engine that carries it.
  const std::optional<std::chrono::steady_clock::time_point>& deadline() const noexcept { return memory_.deadline(); }
  // What the memory ran out on, where a file was being loaded or formatted then ("it was
  // reached while loading the picture "a.png""): the first one noted stays, and every memory
  // error of the compilation carries it.
  void note_memory_reached(std::string hint);
  std::optional<std::string> memory_reached() const;

 private:
  const std::uint64_t image_limit_;
  const std::uint64_t text_limit_;
  const std::uint64_t region_limit_;
  std::uint64_t region_total_ = 0;
  std::uint64_t text_total_ = 0;
  mutable std::mutex mutex_;
  std::unordered_map<Hash128, std::uint64_t, Hash128Hasher> images_;
  std::uint64_t image_total_ = 0;
  WorkAccount own_memory_;
  WorkAccount& memory_;
  std::optional<std::string> memory_reached_;
};

// The budget of the compilation running on this thread; null outside one.
CompileBudget* current_compile_budget() noexcept;

// Makes a budget current on this thread for the scope's lifetime, its memory account with it.
class CompileBudgetScope {
 public:
  explicit CompileBudgetScope(CompileBudget& budget) noexcept;
  ~CompileBudgetScope();
  CompileBudgetScope(const CompileBudgetScope&) = delete;
  CompileBudgetScope& operator=(const CompileBudgetScope&) = delete;

 private:
  CompileBudget* outer_;
  WorkAccountScope memory_;
};

// "the document needs more memory than {N} MiB", with a hint. The memory is counted in batches
// per thread (work_account.h): the compilation may hold up to one batch (256 KiB) per thread it
// runs on beyond the N MiB before it is stopped.
DiagList memory_budget_error(Span span, std::uint64_t limit);
// The same for a compilation's budget, with what its memory ran out on when that is known.
DiagList memory_budget_error(Span span, const CompileBudget& budget);
// Whether the current compilation's memory is spent.
bool compile_memory_spent() noexcept;
// The memory error of the current compilation (for a limit of 0 without one).
DiagList compile_memory_error(Span span);

// "the images of this document need more than {N} MiB when decoded", with a hint.
DiagList image_budget_error(Span span, std::uint64_t limit);

// "the text of this document needs more than {N} MiB to lay out", with a hint.
DiagList text_budget_error(Span span, std::uint64_t limit);

// Checks a paragraph's text before it is laid out: against the bound of one paragraph ("this
// paragraph has more than 1 MiB of text"), then charged to the current budget ("the text of
// this document needs more than N MiB to lay out").
SourceResult<void> check_paragraph_text(const Engine& engine, std::uint64_t bytes, Span span);

// "the layout of this document needs more than {N} pages or regions", with a hint.
DiagList region_budget_error(Span span, std::uint64_t limit);
// Charges a region a flow is about to fill to the current budget (flows charge the regions
// after their first: a flow of one region is bounded with the content it lays out).
SourceResult<void> charge_layout_region(const Engine& engine, Span span);
// Checks the number of pages laid out so far against the current budget's region limit.
SourceResult<void> check_document_pages(const Engine& engine, std::uint64_t pages, Span span);

// Makes the memoised work around the caller never to be reused (its entries, and those of the
// work around them, hold no more): a result refused by this compilation's budget says nothing
// about another compilation.
void never_reuse_enclosing(const Engine& engine);

}  // namespace zarvo
