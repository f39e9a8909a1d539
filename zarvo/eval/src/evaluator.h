#pragma once

// The state of one evaluation (a file, an `eval` text or a closure call) and the walk over
// expressions.

#include <optional>

#include "zarvo/foundations/scope_stack.h"
#include "zarvo/eval/eval.h"
#include "zarvo/syntax/ast.h"

namespace zarvo::eval_detail {

namespace ast = syntax::ast;

struct FlowSignal {
  enum class Kind : std::uint8_t { Break, Continue, Return };
  Kind kind;
  Span span;
  std::optional<Value> value;
};

struct Evaluator {
  Engine engine;
  ScopeStack scopes;
  std::optional<FlowSignal> flow;
  // What a `context` expression knows where this evaluation runs; null outside any.
  Context* context = nullptr;
  // Values produced at exactly this span are traced (see `inspect_for`).
  std::optional<Span> inspected;
};

// The tracer's inspected span when it lies in the file of `target` (asked through the tracked
// handle, so memoised evaluations depend on the answer).
std::optional<Span> inspect_for(const Engine& engine, Span target);

SourceResult<Value> eval_expr(Evaluator& ev, ast::Expr expr);
SourceResult<Content> eval_markup(Evaluator& ev, ast::Markup markup);
SourceResult<Value> eval_code(Evaluator& ev, ast::Code code);
SourceResult<Value> import_or_include(Evaluator& ev, ast::Expr expr);
// The outside values that the code under `node` (a closure expression or a `context` body)
// reads, as bindings of the given kind.
Scope closure_captures(const Evaluator& ev, const syntax::SyntaxNode& node, BindingKind kind);
// Reports a warning to the engine's tracer (dropped without one).
inline void evaluator_warn(Evaluator& ev, Diagnostic warning) {
  if (ev.engine.tracer) tracer_warn_tracked(*ev.engine.tracer, std::move(warning));
}
// What the route answers (the call depth, the files being evaluated), as part of the key of a
// memoised evaluation: a result is reused only where the same limits and cycle checks hold.
Hash128 route_key(const Route* route);
// Records a value produced at the inspected span, with the styles of the context if known.
void evaluator_trace(Evaluator& ev, const Value& value);
// The error of a signal that escaped to an entry point or a function body.
DiagList flow_signal_error(const FlowSignal& signal);

}  // namespace zarvo::eval_detail
