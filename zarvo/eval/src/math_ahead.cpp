#include "math_ahead.h"

#include <algorithm>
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

// What the file's tree says of its formulas: those that qualify, with the names each uses, and
// every name written in code elsewhere.
struct Survey {
  struct Formula {
    const SyntaxNode* node;
    std::vector<std::string_view> names;
  };
  std::vector<Formula> formulas;
  std::unordered_set<std::string_view> code_names;
  bool imports = false;
};

bool names_a_value(SyntaxKind kind) { return kind == SyntaxKind::Ident || kind == SyntaxKind::MathIdent; }

// The names a formula uses; false when it holds code.
bool formula_names(const SyntaxNode& equation, std::vector<std::string_view>& names) {
  std::vector<const SyntaxNode*> stack{&equation};
  while (!stack.empty()) {
    const SyntaxNode* node = stack.back();
    stack.pop_back();
    if (node->kind() == SyntaxKind::Hash) return false;
    if (names_a_value(node->kind())) names.push_back(node->text());
    for (const SyntaxNode& child : node->children()) stack.push_back(&child);
  }
  return true;
}

Survey survey(const SyntaxNode& root) {
  Survey out;
  std::vector<const SyntaxNode*> stack{&root};
  std::vector<std::string_view> names;
  while (!stack.empty()) {
    const SyntaxNode* node = stack.back();
    stack.pop_back();
    const SyntaxKind kind = node->kind();
    if (kind == SyntaxKind::Equation) {
      names.clear();
      if (!node->erroneous() && formula_names(*node, names)) {
        out.formulas.push_back({node, names});
        continue;
      }
      // A formula with code is code: its names count as the file's.
    } else if (kind == SyntaxKind::ModuleImport) {
      out.imports = true;
    } else if (names_a_value(kind)) {
      out.code_names.insert(node->text());
    }
    // Children in reverse, so that formulas are found in document order.
    const auto children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&*it);
  }
  return out;
}

// Whether the file is evaluated by the compilation itself, not for another file's include or
// import (which may be evaluated on the pool's threads already).
bool evaluated_from_root(const Route* route) {
  for (; route; route = route->outer)
    if (route->id) return false;
  return true;
}

}  // namespace

MathAhead::MathAhead(const Engine& engine, const Library& library, const SyntaxNode& root)
    : engine_(engine), library_(&library) {
  const WorkAheadStarter starter = g_starter.load(std::memory_order_acquire);
  if (!starter || !engine.route || !evaluated_from_root(engine.route->outer)) return;
  // What the library is was read by the evaluation in order; the jobs record nothing.
  if (engine_.world) engine_.world = engine_.world->recording_into(nullptr);
  engine_.tracer.reset();
  Survey found = survey(root);
  if (found.imports) return;
  for (const Survey::Formula& formula : found.formulas) {
    if (std::ranges::any_of(formula.names, [&](std::string_view name) { return found.code_names.contains(name); }))
      continue;
    index_.emplace(formula.node, slots_.size());
    slots_.push_back(std::make_unique<Slot>());
    slots_.back()->node = formula.node;
  }
  if (slots_.size() < kMinFormulas) {
    slots_.clear();
    index_.clear();
    return;
  }
  CompileBudget* budget = current_compile_budget();  // what is evaluated ahead counts too
  // The batch takes its last job first: job i is the formula at count - 1 - i, so that the
  // workers begin with the first formulas, as the evaluation in order does.
  const std::size_t count = slots_.size();
  batch_ = starter(count, [this, budget, count](std::size_t i) {
    std::optional<CompileBudgetScope> in_budget;
    if (budget) in_budget.emplace(*budget);
    run(count - 1 - i);
  });
}

MathAhead::~MathAhead() = default;

void MathAhead::run(std::size_t index) noexcept {
  Slot& slot = *slots_[index];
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
      slot.value = std::move(*value);
      made = true;
    }
  } catch (...) {
    // Evaluated in order, the formula meets the fault where it can report it.
  }
  slot.state.store(made ? kDone : kFailed, std::memory_order_release);
}

std::optional<Content> MathAhead::take(const Evaluator& ev, const SyntaxNode& node) {
  if (slots_.empty() || ev.context || ev.engine.route != engine_.route) return std::nullopt;
  const auto found = index_.find(&node);
  if (found == index_.end()) return std::nullopt;
  Slot& slot = *slots_[found->second];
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
