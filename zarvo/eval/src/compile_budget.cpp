/*
 * Limits what a compilation may spend on decoded images, text, layout regions and memory, and
 * builds the errors for going over. A CompileBudgetScope makes a budget current for its thread,
 * and the free check functions find it there instead of taking it as an argument. Counters are
 * charged under the budget's mutex, and a refused charge leaves the totals as they were. When a
 * check refuses because of the budget, it first keeps enclosing cached results from being reused,
 * then returns the error. Without a current budget these checks pass, apart from the fixed size
 * limit on a single paragraph.
 */
#include "zarvo/eval/compile_budget.h"

#include <limits>

namespace zarvo {

namespace {
// Each thread starts with null, so a worker thread meets the limits only after opening a scope of
// its own.
thread_local CompileBudget* t_budget = nullptr;
}  // namespace

CompileBudget* current_compile_budget() noexcept { return t_budget; }

// Scopes nest: outer_ is read before the pointer is replaced, and the destructor puts it back.
// They must therefore end in reverse order, on the thread that opened them, and before the budget
// does.
CompileBudgetScope::CompileBudgetScope(CompileBudget& budget) noexcept : outer_(t_budget), memory_(&budget.memory()) {
  t_budget = &budget;
}
CompileBudgetScope::~CompileBudgetScope() { t_budget = outer_; }

// Asks without reserving: another thread may charge in between, so a later charge_image can still
// refuse.
bool CompileBudget::image_fits(Hash128 id, std::uint64_t bytes) const {
  const std::lock_guard lock(mutex_);
  const auto it = images_.find(id);
  const std::uint64_t charged = it == images_.end() ? 0 : it->second;
  if (bytes <= charged) return true;
  return bytes - charged <= image_limit_ - image_total_;
}

// An image is charged once per id, at the largest size seen. Sizes 30, 50 and 40 for one id add
// 30, then 20, then nothing.
bool CompileBudget::charge_image(Hash128 id, std::uint64_t bytes) {
  const std::lock_guard lock(mutex_);
  std::uint64_t& charged = images_[id];
  if (bytes <= charged) return true;
  // Compared by subtraction so that a huge size cannot overflow a sum; the total never passes the
  // limit here, so the right side does not wrap. With limit 100, total 90 and 30 already charged,
  // 40 fits exactly and 41 is refused.
  if (bytes - charged > image_limit_ - image_total_) {
    // A charge of 0 means the entry holds nothing yet, so it is dropped; an image charged earlier
    // keeps its smaller charge.
    if (charged == 0) images_.erase(id);
    return false;
  }
  image_total_ += bytes - charged;
  charged = bytes;
  return true;
}

// Text has no id, so the same text charged twice counts twice.
bool CompileBudget::charge_text(std::uint64_t bytes) {
  const std::lock_guard lock(mutex_);
  if (bytes > text_limit_ - text_total_) return false;
  text_total_ += bytes;
  return true;
}

bool CompileBudget::charge_region() {
  const std::lock_guard lock(mutex_);
  // Tested before counting: with a limit of 3 the third call passes and the fourth is refused.
  if (region_total_ >= region_limit_) return false;
  ++region_total_;
  return true;
}

std::uint64_t CompileBudget::image_bytes() const {
  const std::lock_guard lock(mutex_);
  return image_total_;
}

namespace {

std::string amount(std::uint64_t bytes) {
  // The shifts round down, so 1.5 MiB is shown as "1 MiB".
  return bytes >= (std::uint64_t{1} << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes >> 10) + " KiB";
}

}  // namespace

DiagList image_budget_error(Span span, std::uint64_t limit) {
  Diagnostic d = diagnostic_error_from_string(span, "the images of this document need more than " + amount(limit) +
                                                        " when decoded");
  return DiagList{diagnostic_with_hint(std::move(d), "use smaller images, or fewer of them")};
}

DiagList memory_budget_error(Span span, std::uint64_t limit) {
  Diagnostic d = diagnostic_error_from_string(span, "the document needs more memory than " + amount(limit));
  return DiagList{diagnostic_with_hint(std::move(d), "look for content or values that grow without end; "
                                                     "a long book needs a few hundred MiB")};
}

bool compile_memory_spent() noexcept {
  const CompileBudget* budget = current_compile_budget();
  return budget && budget->memory().spent();
}

void CompileBudget::note_memory_reached(std::string hint) {
  const std::lock_guard lock(mutex_);
  // The first hint stays and later ones are dropped, so the error names where the limit was first
  // noted.
  if (!memory_reached_) memory_reached_ = std::move(hint);
}

std::optional<std::string> CompileBudget::memory_reached() const {
  const std::lock_guard lock(mutex_);
  return memory_reached_;
}

DiagList memory_budget_error(Span span, const CompileBudget& budget) {
  DiagList diags = memory_budget_error(span, budget.memory().limit());
  if (std::optional<std::string> reached = budget.memory_reached()) {
    // The overload above returns exactly one diagnostic, so index 0 exists; the noted place is
    // added after its general hint.
    diags.at_mut(0) = diagnostic_with_hint(std::move(diags.at_mut(0)), *reached);
  }
  return diags;
}

DiagList compile_memory_error(Span span) {
  const CompileBudget* budget = current_compile_budget();
  return budget ? memory_budget_error(span, *budget) : memory_budget_error(span, 0);
}

SourceResult<void> check_paragraph_text(const Engine& engine, std::uint64_t bytes, Span span) {
  // This refusal depends on the paragraph alone and would be the same on every run, so it does not
  // call never_reuse_enclosing.
  if (bytes > kMaxParagraphTextBytes) {
    Diagnostic d = diagnostic_error_from_string(span, "this paragraph has more than " + amount(kMaxParagraphTextBytes) + " of text");
    return std::unexpected(DiagList{diagnostic_with_hint(std::move(d), "break it into several paragraphs")});
  }
  CompileBudget* budget = current_compile_budget();
  if (!budget || budget->charge_text(bytes)) return {};
  // Whether this charge fits depends on what was charged before it, which no cache key holds; a
  // kept error could come back in a compilation with room left.
  never_reuse_enclosing(engine);
  return std::unexpected(text_budget_error(span, budget->text_limit()));
}

DiagList text_budget_error(Span span, std::uint64_t limit) {
  Diagnostic d = diagnostic_error_from_string(span, "the text of this document needs more than " + amount(limit) + " to lay out");
  return DiagList{diagnostic_with_hint(std::move(d), "look for content that is repeated without end, or split the document")};
}

DiagList region_budget_error(Span span, std::uint64_t limit) {
  Diagnostic d = diagnostic_error_from_string(
      span, "the layout of this document needs more than " + std::to_string(limit) + " pages or regions");
  return DiagList{diagnostic_with_hint(std::move(d), "look for page or column breaks that repeat without end")};
}

SourceResult<void> charge_layout_region(const Engine& engine, Span span) {
  CompileBudget* budget = current_compile_budget();
  if (!budget || budget->charge_region()) return {};
  never_reuse_enclosing(engine);
  return std::unexpected(region_budget_error(span, budget->region_limit()));
}

SourceResult<void> check_document_pages(const Engine& engine, std::uint64_t pages, Span span) {
  CompileBudget* budget = current_compile_budget();
  // Compares a finished page count with the region limit and charges nothing; a count equal to the
  // limit passes.
  if (!budget || pages <= budget->region_limit()) return {};
  never_reuse_enclosing(engine);
  return std::unexpected(region_budget_error(span, budget->region_limit()));
}

void never_reuse_enclosing(const Engine& engine) {
  // Without a world there is nowhere to record the read.
  if (!engine.world) return;
  // A read of a font no world has, recorded with an answer no world gives: replaying it never
  // matches, so the entries never hold.
  const WorldCall call{WorldCall::Op::Font, FileId{}, std::numeric_limits<std::int64_t>::max() - 1};
  // The offset is one below the one forget_if_cut_short uses, so the two marks stay separate
  // calls.
  engine.world->record_with(call, [] { return hash_of(std::uint8_t{0xdb}, std::string_view("over budget")); });
}

}  // namespace zarvo
