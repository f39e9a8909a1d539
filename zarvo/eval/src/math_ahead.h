#pragma once

// Formulas of a file evaluated ahead, on other threads, while the file's markup is evaluated
// in order. A formula qualifies when its value can only be what the library makes of it: it
// holds no code, and no name it uses is written anywhere in the file's code (so no binding of
// the file can stand for it) and the file imports nothing. Its value is then taken where the
// evaluation in order reaches it at the file's own level (not in a function call nor in a
// `context` expression); a formula the workers have not begun is evaluated there as ever.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/content.h"
#include "zarvo/syntax/node.h"

namespace zarvo::eval_detail {

struct Evaluator;

class MathAhead {
 public:
  // Begins the work when the file holds enough formulas that qualify; `engine` is the file's
  // (its route the file's own), which must outlive this, as must the file's library. `text`
  // is the file's, which `root` covers.
  MathAhead(const Engine& engine, const Library& library, const syntax::SyntaxNode& root, std::string_view text);
  MathAhead(const MathAhead&) = delete;
  MathAhead& operator=(const MathAhead&) = delete;
  ~MathAhead();

  // The value of the equation `node` made ahead, when the evaluation `ev` may take it; none:
  // evaluate it here.
  std::optional<Content> take(const Evaluator& ev, const syntax::SyntaxNode& node);

 private:
  enum State : std::uint8_t { kPending, kRunning, kDone, kFailed, kTaken };
  struct Slot {
    const syntax::SyntaxNode* node = nullptr;
    std::atomic<std::uint8_t> state{kPending};
    Content value;
  };
  void run(std::size_t index) noexcept;

  Engine engine_;  // the file's, recording nothing and saying nothing (each job says its own)
  const Library* library_ = nullptr;
  std::unique_ptr<Slot[]> slots_;  // in document order
  std::size_t count_ = 0;
  std::vector<std::pair<const syntax::SyntaxNode*, std::size_t>> index_;  // by node
  std::size_t next_ = 0;  // the slot after the one taken last
  std::shared_ptr<void> batch_;  // last: let go of first, so the jobs end before the slots
};

}  // namespace zarvo::eval_detail
