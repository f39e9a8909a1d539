#include "math_ahead.h"

#include <algorithm>
#include <functional>
#include <span>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

#include "evaluator.h"
#include "markup.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/eval/work_ahead.h"
#include "zarvo/syntax/ast.h"

namespace zarvo {

namespace {
std::atomic<WorkAheadStarter> g_starter{nullptr};
}  // namespace

void install_work_ahead(WorkAheadStarter starter) noexcept { g_starter.store(starter, std::memory_order_release); }

}  // namespace zarvo

namespace zarvo::eval_detail {

namespace {

using syntax::SyntaxKind;
using syntax::SyntaxNode;

// Fewer formulas are evaluated in order about as soon as they are handed out.
constexpr std::size_t kMinFormulas = 16;

// What the file's tree says of its formulas: those that qualify so far, and every name written
// in code elsewhere. A formula whose text holds no `#` holds no code, and one whose text holds
// no name of the file's code as a part uses none of them: its tree is walked only when its text
// cannot tell. The names of the walked formulas lie in one list, from `names_begin` to
// `names_end`.
struct Survey {
  struct Formula {
    const SyntaxNode* node;
    std::string_view text;
    bool walked;
    std::size_t names_begin;
    std::size_t names_end;
  };
  std::vector<Formula> formulas;
  std::vector<std::string_view> names;
  std::unordered_set<std::string_view> code_names;
  bool imports = false;
};

bool names_a_value(SyntaxKind kind) { return kind == SyntaxKind::Ident || kind == SyntaxKind::MathIdent; }

// Appends the names a formula uses to `names`; false when it holds code. Leaves, most of a
// tree, are looked at where they are met rather than through the stack.
bool formula_names(const SyntaxNode& equation, std::vector<std::string_view>& names,
                   std::vector<const SyntaxNode*>& stack) {
  stack.assign(1, &equation);
  while (!stack.empty()) {
    const SyntaxNode* node = stack.back();
    stack.pop_back();
    for (const SyntaxNode& child : node->children()) {
      const SyntaxKind kind = child.kind();
      if (kind == SyntaxKind::Hash) return false;
      if (child.is_inner()) {
        stack.push_back(&child);
      } else if (names_a_value(kind)) {
        names.push_back(child.text());
      }
    }
  }
  return true;
}

// `text` is the file's, which the root covers.
Survey survey(const SyntaxNode& root, std::string_view text) {
  Survey out;
  struct At {
    const SyntaxNode* node;
    std::size_t offset;
  };
  std::vector<At> stack;
  std::vector<const SyntaxNode*> scratch;
  // An inner node met in the walk: a formula that qualifies is kept whole, anything else is
  // walked into. A formula with code is code: its names count as the file's.
  const auto meet = [&](const SyntaxNode& node, std::size_t offset) {
    const SyntaxKind kind = node.kind();
    if (kind == SyntaxKind::Equation && !node.erroneous()) {
      const std::string_view own = text.substr(std::min(offset, text.size()), node.len());
      if (own.find('#') == std::string_view::npos) {
        out.formulas.push_back({&node, own, false, 0, 0});
        return;
      }
      const std::size_t begin = out.names.size();
      if (formula_names(node, out.names, scratch)) {
        out.formulas.push_back({&node, own, true, begin, out.names.size()});
        return;
      }
      out.names.resize(begin);
    } else if (kind == SyntaxKind::ModuleImport) {
      out.imports = true;
    }
    stack.push_back({&node, offset});
  };
  meet(root, 0);
  while (!stack.empty()) {
    const At at = stack.back();
    stack.pop_back();
    // Inner children in reverse, so that formulas are found in document order.
    const auto children = at.node->children();
    std::size_t end = at.offset + at.node->len();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      const std::size_t start = end - it->len();
      if (it->is_inner()) {
        meet(*it, start);
      } else if (names_a_value(it->kind())) {
        out.code_names.insert(it->text());
      }
      end = start;
    }
  }
  return out;
}

// Whether a formula uses a name of the file's code.
bool uses_code_names(const Survey& found, const Survey::Formula& formula, std::vector<std::string_view>& names,
                     std::vector<const SyntaxNode*>& stack) {
  const auto bound = [&](std::string_view name) { return found.code_names.contains(name); };
  if (formula.walked) {
    return std::ranges::any_of(std::span(found.names).subspan(formula.names_begin, formula.names_end - formula.names_begin),
                               bound);
  }
  if (std::ranges::none_of(found.code_names, [&](std::string_view name) { return formula.text.find(name) != std::string_view::npos; }))
    return false;
  names.clear();
  // No `#` in its text: the walk finds no code.
  (void)formula_names(*formula.node, names, stack);
  return std::ranges::any_of(names, bound);
}

// Whether the file is evaluated by the compilation itself, not for another file's include or
// import (which may be evaluated on the pool's threads already).
bool evaluated_from_root(const Route* route) {
  for (; route; route = route->outer)
    if (route->id) return false;
  return true;
}

}  // namespace

MathAhead::MathAhead(const Engine& engine, const Library& library, const SyntaxNode& root, std::string_view text)
    : engine_(engine), library_(&library) {
  const WorkAheadStarter starter = g_starter.load(std::memory_order_acquire);
  if (!starter || !engine.route || !evaluated_from_root(engine.route->outer)) return;
  // What the library is was read by the evaluation in order; the jobs record nothing.
  if (engine_.world) engine_.world = engine_.world->recording_into(nullptr);
  engine_.tracer.reset();
  const Survey found = survey(root, text);
  if (found.imports) return;
  std::vector<const SyntaxNode*> taken;
  taken.reserve(found.formulas.size());
  std::vector<std::string_view> names;
  std::vector<const SyntaxNode*> stack;
  for (const Survey::Formula& formula : found.formulas)
    if (!uses_code_names(found, formula, names, stack)) taken.push_back(formula.node);
  if (taken.size() < kMinFormulas) return;
  count_ = taken.size();
  slots_ = std::make_unique<Slot[]>(count_);
  index_.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) {
    slots_[i].node = taken[i];
    index_.push_back({taken[i], i});
  }
  std::ranges::sort(index_, std::less<>{}, &std::pair<const SyntaxNode*, std::size_t>::first);
  CompileBudget* budget = current_compile_budget();  // what is evaluated ahead counts too
  // The batch takes its last job first: job i is the formula at count - 1 - i, so that the
  // workers begin with the first formulas, as the evaluation in order does.
  const std::size_t count = count_;
  batch_ = starter(count, [this, budget, count](std::size_t i) {
    std::optional<CompileBudgetScope> in_budget;
    if (budget) in_budget.emplace(*budget);
    run(count - 1 - i);
  });
}

MathAhead::~MathAhead() = default;

void MathAhead::run(std::size_t index) noexcept {
  Slot& slot = slots_[index];
  std::uint8_t expected = kPending;
  if (!slot.state.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel)) return;
  bool made = false;
  try {
    Tracer said;
    Engine engine = engine_;
    engine.tracer.emplace(said);
    Evaluator ev{engine, ScopeStack(library_), std::nullopt, nullptr, std::nullopt};
    auto value = eval_equation(ev, ast::Equation(*slot.node));
    // A formula that fails or says anything is left to the evaluation in order, which says it
    // where it belongs.
    if (value && !ev.flow && said.warnings().empty() && said.delayed().empty()) {
      // The size the evaluation in order checks is cached here, so that it reads it without
      // walking the formula again.
      (void)content_expanded_size(*value);
      slot.value = std::move(*value);
      made = true;
    }
  } catch (...) {
    // Evaluated in order, the formula meets the fault where it can report it.
  }
  slot.state.store(made ? kDone : kFailed, std::memory_order_release);
}

std::optional<Content> MathAhead::take(const Evaluator& ev, const SyntaxNode& node) {
  if (count_ == 0 || ev.context || ev.engine.route != engine_.route) return std::nullopt;
  Slot* found = nullptr;
  // Formulas are mostly reached in document order: the one after the last taken comes first.
  if (next_ < count_ && slots_[next_].node == &node) {
    found = &slots_[next_];
  } else {
    const auto at = std::ranges::lower_bound(index_, &node, std::less<>{}, &std::pair<const SyntaxNode*, std::size_t>::first);
    if (at == index_.end() || at->first != &node) return std::nullopt;
    found = &slots_[at->second];
  }
  next_ = static_cast<std::size_t>(found - slots_.get()) + 1;
  Slot& slot = *found;
  std::uint8_t state = kPending;
  // Not begun: evaluated here, and no worker begins it any more.
  if (slot.state.compare_exchange_strong(state, kTaken, std::memory_order_acq_rel)) return std::nullopt;
  while (state == kRunning) {
    std::this_thread::yield();
    state = slot.state.load(std::memory_order_acquire);
  }
  if (state != kDone) return std::nullopt;
  // Taken once: a formula evaluated again (in a loop) makes a value of its own each time.
  slot.state.store(kTaken, std::memory_order_relaxed);
  return std::move(slot.value);
}

}  // namespace zarvo::eval_detail
