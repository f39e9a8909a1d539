// Closures: the function values that closure expressions and `context` expressions make, and
// their calls, which bind the arguments in a fresh evaluation that sees only what the closure
// captured.

#include <algorithm>
#include <vector>

#include "evaluator.h"
#include "zarvo/eval/deadline.h"
#include "stack.h"
#include "zarvo/foundations/args.h"
#include "zarvo/foundations/elements/context_elem.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/value_hash.h"
#include "zarvo/introspection/introspector.h"

namespace zarvo::eval_detail {

namespace {

struct ClosureRecord : Record {
  static const RecordOps kOps;
  ClosureRecord(syntax::SyntaxNode node, std::optional<Str> name, Scope captured, std::vector<Value> defaults,
                std::size_t positional, bool contextual = false)
      : Record(&kOps), node(std::move(node)), name(std::move(name)), captured(std::move(captured)),
        defaults(std::move(defaults)), positional(positional), contextual(contextual) {}
  // The closure expression, or the body of a `context` expression; the copy keeps its subtree
  // alive.
  syntax::SyntaxNode node;
  std::optional<Str> name;
  Scope captured;
  // The defaults of the named parameters, in parameter order.
  std::vector<Value> defaults;
  // The parameters that take one positional argument each (not named ones, not the spread).
  std::size_t positional = 0;
  // A `context` body: no parameters, and its captures are read-only as context captures.
  bool contextual = false;
  // Of the node, the captures and the defaults: the identity of the closure in memoisation
  // keys, equality and hashing.
  mutable HashCell digest;
};

Hash128 closure_digest(const ClosureRecord& c) {
  return c.digest.get_or_compute([&] {
    Hasher h;
    h.write_str("zarvo.eval.closure");
    c.node.hash(h);
    h.write_u64(c.contextual ? 1 : 0);
    h.write_u64(c.captured.bindings().size());
    for (const Binding& b : c.captured.bindings()) {
      h.write_str(b.name.view());
      value_hash(b.value, h);
    }
    h.write_u64(c.defaults.size());
    for (const Value& d : c.defaults) value_hash(d, h);
    h.write_u64(c.positional);
    return h.finish();
  });
}

void closure_hash(const Record& r, HashSink& sink) { sink.write_u128(closure_digest(static_cast<const ClosureRecord&>(r))); }
std::optional<Str> closure_name(const Record& r) { return static_cast<const ClosureRecord&>(r).name; }
Str closure_repr(const Record& r) {
  const auto& c = static_cast<const ClosureRecord&>(r);
  return c.name ? *c.name : Str("(..) => ..");
}
bool closure_equals(const Record& a, const Record& b) {
  return &a == &b ||
         closure_digest(static_cast<const ClosureRecord&>(a)) == closure_digest(static_cast<const ClosureRecord&>(b));
}

const RecordOps ClosureRecord::kOps{
    .kind = "zarvo.eval.closure",
    .destroy = &destroy_record<ClosureRecord>,
    .hash = &closure_hash,
    .repr = &closure_repr,
    .equals = &closure_equals,
    .name = &closure_name,
};

std::size_t positional_count(const Arguments& args) {
  std::size_t n = 0;
  for (const ArgItem& item : args.items) n += item.name ? 0 : 1;
  return n;
}

// Binds the arguments to the parameters in the call's scope; what no parameter takes is an
// error, unless a spread takes it.
SourceResult<void> bind_params(Evaluator& ev, const ClosureRecord& rec, ast::Closure closure, Arguments& args) {
  // What a spread takes: the positional arguments that the other positional parameters leave,
  // when there are enough of them for those parameters.
  const std::size_t given = positional_count(args);
  const bool sink_known = given >= rec.positional;
  const std::size_t sink_size = sink_known ? given - rec.positional : 0;
  std::size_t default_index = 0;
  bool spread = false;
  std::optional<Str> sink;
  std::vector<ArgItem> sunk;
  for (ast::Param param : closure.params().children()) {
    switch (param.kind()) {
      case ast::Param::Kind::Pos: {
        ast::BindingPattern pattern = param.pos();
        const auto ident = pattern.kind() == ast::BindingPattern::Kind::Normal ? pattern.normal().as<ast::Ident>()
                                                                              : std::nullopt;
        const auto pos = args_first_positional(args);
        if (!pos) return std::unexpected(args_missing_argument(args, ident ? ident->get() : "pattern parameter"));
        ZARVO_TRY_VOID(destructure_bind(ev, pattern, args_take(args, *pos).value));
        break;
      }
      case ast::Param::Kind::Named: {
        ast::Named named = param.named();
        Value value = rec.defaults[default_index++];
        ZARVO_TRY(given_value, args_named(args, named.name().get(), &any_value));
        if (given_value) value = std::move(*given_value);
        ev.scopes.current().define(Str(named.name().get()), std::move(value));
        break;
      }
      case ast::Param::Kind::Spread: {
        spread = true;
        if (auto name = param.spread().sink_ident()) sink = Str(name->get());
        if (sink_known) {
          ZARVO_TRY(taken, args_consume(args, sink_size));
          sunk = std::move(taken);
        }
        break;
      }
    }
  }
  if (spread) {
    // The spread also takes whatever is left (named items among it), then its positional share.
    CowVec<ArgItem> items = std::exchange(args.items, {});
    if (sink) {
      for (ArgItem& item : sunk) items.push_back(std::move(item));
      ev.scopes.current().define(std::move(*sink), Value::args(Arguments(args.span, std::move(items))));
    }
  }
  return args_finish(args);
}

SourceResult<Value> closure_call(Engine& engine, Context* context, const Function& func, Arguments& args) {
  const auto& rec = static_cast<const ClosureRecord&>(*func.closure_record());
  Route route{engine.route, std::nullopt, 1};
  Engine inner = engine;
  inner.route = &route;
  // The body sees what the closure captured, and nothing else: no library underneath.
  Evaluator ev{inner, ScopeStack(nullptr, rec.captured), std::nullopt, context, inspect_for(inner, rec.node.span())};
  ev.scopes.enter();
  std::optional<ast::Expr> body;
  if (rec.contextual) {
    ZARVO_TRY_VOID(args_finish(args));
    body = ast::Expr::from(rec.node);
  } else {
    const ast::Closure closure(rec.node);
    // The closure sees itself under its own name, for recursion.
    if (rec.name) ev.scopes.current().define(*rec.name, Value::func(func));
    ZARVO_TRY_VOID(bind_params(ev, rec, closure, args));
    body = closure.body();
  }
  ZARVO_TRY(output, eval_expr(ev, *body));
  if (ev.flow) {
    FlowSignal signal = std::move(*ev.flow);
    if (signal.kind != FlowSignal::Kind::Return) return std::unexpected(flow_signal_error(signal));
    if (signal.value) return std::move(*signal.value);
  }
  return output;
}

Hash128 arguments_key(const Arguments& args) {
  Hasher h;
  h.write_u64(args.span.raw());
  h.write_u64(args.items.size());
  for (const ArgItem& item : args.items) {
    hash_fields(h, item.span.raw(), item.name.has_value(), item.name ? item.name->view() : std::string_view(),
                item.value_span.raw());
    value_hash(item.value, h);
  }
  return h.finish();
}

// Calls with equal closures and arguments are evaluated once while what the body read (files,
// the context) answers the same; the warnings they reported are reported again on reuse.
// What a kept result holds, for the cache's bound: about a record for each value in it (shared
// parts counted as often as they occur, so the estimate errs high). Without it a document could
// keep a million results of a few hundred bytes each under a bound that counted only entries.
std::size_t call_result_bytes(const SourceResult<Value>& result) {
  if (!result) return 256;
  const std::uint64_t values = std::min(value_expanded_size(*result), kMaxValueElements);
  return static_cast<std::size_t>(values) * 96 + 64;
}

SourceResult<Value> closure_call_memoized(Engine& engine, Context* context, const Function& func, Arguments& args) {
  if (!engine.world || !engine.tracer) return closure_call(engine, context, func, args);
  const auto& rec = static_cast<const ClosureRecord&>(*func.closure_record());
  const Hash128 key = hash_of(closure_digest(rec), func.span().raw(), arguments_key(args), route_key(engine.route));
  // The index of the previous layout is an input too: a body that counts or queries answers
  // differently once the document has changed. The inputs are checked in this order, so the
  // context (the location, which tells apart the entries of a header shown on every page)
  // comes before the tracer, whose reads are replayed afresh for every entry.
  static Memo<SourceResult<Value>, Tracked<World>, Tracked<TrackedContext>, Tracked<Introspector>, TrackedMut<Tracer>>
      cache("closure_call", std::size_t{128} << 20, &call_result_bytes);
  const TrackedContext nothing_known;
  const Tracked<TrackedContext> known = context ? context->tracked : Tracked<TrackedContext>(nothing_known);
  const Tracked<Introspector> index =
      engine.introspector ? *engine.introspector : Tracked<Introspector>(introspector_empty());
  auto result = cache.call(
      key,
      [&](Tracked<World> world, Tracked<TrackedContext> tracked, Tracked<Introspector> introspector,
          TrackedMut<Tracer> tracer) {
        Engine inner = engine;
        inner.world.emplace(world);
        inner.tracer.emplace(tracer);
        inner.introspector.emplace(introspector);
        Context call_context(tracked);
        auto value = closure_call(inner, &call_context, func, args);
        forget_if_cut_short(inner);
        return value;
      },
      *engine.world, known, index, *engine.tracer);
  args.items = {};
  return result;
}

SourceResult<Value> closure_call_hook(Engine* engine, Context* context, const Function& func, Arguments& args) {
  Engine fallback;
  Engine& e = engine ? *engine : fallback;
  return with_stack([&] { return closure_call_memoized(e, context, func, args); });
}

struct HookInstaller {
  HookInstaller() { install_closure_call(&closure_call_hook); }
} const kHookInstaller;

}  // namespace

// A `context` expression: its body becomes a function without parameters, run when the
// element is shown, where the location and styles are known.
Value eval_contextual(Evaluator& ev, ast::Contextual contextual) {
  ast::Expr body = contextual.body();
  Scope captured = closure_captures(ev, body.node(), BindingKind::CapturedByContext);
  auto rec = Rc<ClosureRecord>::make(body.node(), std::nullopt, std::move(captured), std::vector<Value>{}, 0, true);
  Rc<Record> base(std::move(rec));
  Value func = Value::func(Function::closure(std::move(base), body.span()));
  return Value::content(pack(ContextElem{std::move(func)}));
}

SourceResult<Value> eval_closure(Evaluator& ev, ast::Closure closure, std::optional<Str> name) {
  if (!name) {
    if (auto n = closure.name()) name = Str(n->get());
  }
  std::vector<Value> defaults;
  std::size_t positional = 0;
  // Defaults are evaluated once, here, where the closure is made.
  for (ast::Param param : closure.params().children()) {
    if (param.kind() == ast::Param::Kind::Named) {
      ZARVO_TRY(v, eval_expr(ev, param.named().expr()));
      defaults.push_back(std::move(v));
    } else if (param.kind() == ast::Param::Kind::Pos) {
      ++positional;
    }
  }
  Scope captured = closure_captures(ev, closure.node(), BindingKind::CapturedByFunction);
  auto rec = Rc<ClosureRecord>::make(closure.node(), std::move(name), std::move(captured), std::move(defaults), positional);
  Rc<Record> base(std::move(rec));
  return Value::func(Function::closure(std::move(base), closure.span()));
}

}  // namespace zarvo::eval_detail
