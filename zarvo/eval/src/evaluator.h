#pragma once

// The state of one evaluation (a file, an `eval` text or a closure call) and the walk over
// expressions.

#include <cstdint>
#include <optional>
#include <string>

#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/scope_stack.h"
#include "zarvo/eval/deadline.h"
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

class MathAhead;

struct Evaluator {
  Engine engine;
  ScopeStack scopes;
  std::optional<FlowSignal> flow;
  // What a `context` expression knows where this evaluation runs; null outside any.
  Context* context = nullptr;
  // Values produced at exactly this span are traced (see `inspect_for`).
  std::optional<Span> inspected;
  // Expressions evaluated so far: the deadline is read on the first and then on every 64th.
  std::uint32_t expressions = 0;
  // The file's formulas evaluated ahead on other threads (math_ahead.h), when it has any.
  MathAhead* math_ahead = nullptr;
};

// The tracer's inspected span when it lies in the file of `target` (asked through the tracked
// handle, so memoised evaluations depend on the answer).
std::optional<Span> inspect_for(const Engine& engine, Span target);

SourceResult<Value> eval_expr(Evaluator& ev, ast::Expr expr);
// Counts an expression about to be evaluated; true when the deadline has passed. Reading the
// clock for every expression costs more than most expressions do: it is read on an
// evaluation's first expression and then on every 64th, so a loop stops within a few
// iterations of the deadline.
inline bool expression_past_deadline(Evaluator& ev) {
  return (ev.expressions++ & 63u) == 0 && deadline_passed(ev.engine);
}
// Finishes the value an expression gave as `eval_expr` does: when the expression made it (not
// a variable's read), content built without a span takes the expression's and the size bound
// is checked; a value at the inspected span is traced.
SourceResult<void> finish_expr_value(Evaluator& ev, ast::Expr expr, Value& v, bool made_here = true);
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

// A type's long name, as messages name it.
inline std::string long_name(const Value& v) { return std::string(value_type(v).long_name); }
// A message result placed at a span.
template <class T>
SourceResult<T> at(Span span, StrResult<T> r) {
  if (!r) return error_at(span, r.error().view());
  return std::move(*r);
}
inline SourceResult<void> at(Span span, StrResult<void> r) {
  if (!r) return error_at(span, r.error().view());
  return {};
}
// Refuses content and collections that stand for too many elements (shared parts counted as
// often as they occur): walking them would not end in reasonable time.
SourceResult<void> check_value_size(Span span, const Value& v);
// The same bound for content.
SourceResult<void> check_content_size(Span span, const Content& c);

// Closures and `context` expressions.
SourceResult<Value> eval_closure(Evaluator& ev, ast::Closure closure, std::optional<Str> name);
Value eval_contextual(Evaluator& ev, ast::Contextual contextual);

// Calls. The arguments come with the detached span.
SourceResult<Arguments> eval_args(Evaluator& ev, ast::Args args);
SourceResult<Value> eval_func_call(Evaluator& ev, ast::FuncCall call);

// Places: an expression as the slot it names (a variable, a dictionary entry, an element that
// `first`, `last` or `at` names), and the dictionary behind the target of a field access.
SourceResult<Value*> eval_access(Evaluator& ev, ast::Expr expr);
SourceResult<Dict*> access_dict(Evaluator& ev, ast::FieldAccess access);
// Replaces the value in the place of `target` by what `op` makes of it and `operand`; errors
// of `op` stand at `span`.
using PlaceOp = StrResult<Value> (*)(Value old, Value operand);
SourceResult<void> write_place(Evaluator& ev, ast::Expr target, Span span, PlaceOp op, Value operand);
// Inserts or replaces the entry that a field access names (the one write that adds a key).
SourceResult<void> write_field(Evaluator& ev, ast::FieldAccess access, Span span, Value value);
SourceResult<Value> eval_field_access(Evaluator& ev, ast::FieldAccess access);

// Bindings.
SourceResult<void> destructure_bind(Evaluator& ev, ast::BindingPattern pattern, Value value);
SourceResult<void> destructure_assign(Evaluator& ev, ast::BindingPattern pattern, Value value);
SourceResult<Value> eval_let(Evaluator& ev, ast::LetBinding let);
SourceResult<Value> eval_destruct_assign(Evaluator& ev, ast::DestructAssignment assign);

}  // namespace zarvo::eval_detail
