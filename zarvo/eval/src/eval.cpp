// The expression walk: dispatch, sequences, bindings, operators, calls, closures and loops.

#include <string>
#include <vector>

#include "arith.h"
#include "evaluator.h"
#include "markup.h"
#include "stack.h"
#include "zarvo/foundations/args.h"
#include "zarvo/foundations/array.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/errors.h"
#include "zarvo/foundations/field.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/context.h"
#include "zarvo/foundations/elements/context_elem.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/selector_type.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/foundations/value_hash.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/str.h"
#include "zarvo/syntax/file_id.h"

namespace zarvo::eval_detail {

using syntax::BinaryOp;
using syntax::ExprKind;
using syntax::UnaryOp;

namespace {

std::string long_name(const Value& v) { return std::string(value_type(v).long_name); }

template <class T>
SourceResult<T> at(Span span, StrResult<T> r) {
  if (!r) return error_at(span, r.error().view());
  return std::move(*r);
}

SourceResult<void> at(Span span, StrResult<void> r) {
  if (!r) return error_at(span, r.error().view());
  return {};
}

// Content and collections that share their parts can stand for far more elements than it
// took to build them; beyond the bound, walking them (to show, compare, hash or lay them out)
// would not end in reasonable time. `elements` counts what a result of that kind stands for.
SourceResult<void> check_size(Span span, bool content, std::uint64_t elements) {
  static_assert(kMaxContentElements == kMaxValueElements);
  if (elements <= kMaxValueElements) return {};
  return error_at(span, content ? "the resulting content is too large" : "the resulting value is too large");
}
SourceResult<void> check_value_size(Span span, const Value& v) {
  switch (v.tag()) {
    case Tag::Content: case Tag::Array: case Tag::Dict: case Tag::Args:
      return check_size(span, v.is(Tag::Content), value_expanded_size(v));
    default: return {};
  }
}
// Adds a part's size to a running total that cannot wrap around.
std::uint64_t add_elements(std::uint64_t total, std::uint64_t part) {
  return std::min(total + std::min(part, kMaxValueElements + 1), kMaxValueElements + 1);
}

// ---- closures ------------------------------------------------------------------------------

struct ClosureRecord : Record {
  static const RecordOps kOps;
  ClosureRecord(syntax::SyntaxNode node, std::optional<Str> name, Scope captured, std::vector<Value> defaults,
                bool contextual = false)
      : Record(&kOps), node(std::move(node)), name(std::move(name)), captured(std::move(captured)),
        defaults(std::move(defaults)), contextual(contextual) {}
  // The closure expression, or the body of a `context` expression; the copy keeps its subtree
  // alive.
  syntax::SyntaxNode node;
  std::optional<Str> name;
  Scope captured;
  // The defaults of the named parameters, in parameter order.
  std::vector<Value> defaults;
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

// A `context` expression: its body becomes a function without parameters, run when the
// element is shown, where the location and styles are known.
Value eval_contextual(Evaluator& ev, ast::Contextual contextual) {
  ast::Expr body = contextual.body();
  Scope captured = closure_captures(ev, body.node(), BindingKind::CapturedByContext);
  auto rec = Rc<ClosureRecord>::make(body.node(), std::nullopt, std::move(captured), std::vector<Value>{}, true);
  Rc<Record> base(std::move(rec));
  Value func = Value::func(Function::closure(std::move(base), body.span()));
  return Value::content(pack(ContextElem{std::move(func)}));
}

SourceResult<Value> eval_closure(Evaluator& ev, ast::Closure closure, std::optional<Str> name) {
  if (!name) {
    if (auto n = closure.name()) name = Str(n->get());
  }
  std::vector<Value> defaults;
  for (ast::Param param : closure.params().children()) {
    if (param.kind() == ast::Param::Kind::Named) {
      ZARVO_TRY(v, eval_expr(ev, param.named().expr()));
      defaults.push_back(std::move(v));
    }
  }
  Scope captured = closure_captures(ev, closure.node(), BindingKind::CapturedByFunction);
  auto rec = Rc<ClosureRecord>::make(closure.node(), std::move(name), std::move(captured), std::move(defaults));
  Rc<Record> base(std::move(rec));
  return Value::func(Function::closure(std::move(base), closure.span()));
}

SourceResult<void> destructure_bind(Evaluator& ev, ast::BindingPattern pattern, Value value);

SourceResult<Value> closure_call(Engine& engine, Context* context, const Function& func, Arguments& args) {
  const auto& rec = static_cast<const ClosureRecord&>(*func.closure_record());
  Route route{engine.route, std::nullopt, 1};
  Engine inner = engine;
  inner.route = &route;
  Evaluator ev{inner, ScopeStack(&eval_library(), rec.captured), std::nullopt, context,
               inspect_for(inner, rec.node.span())};
  ev.scopes.enter();
  if (rec.contextual) {
    ZARVO_TRY_VOID(args_finish(args));
    ZARVO_TRY(output, eval_expr(ev, *ast::Expr::from(rec.node)));
    if (ev.flow) return std::unexpected(flow_signal_error(*ev.flow));
    return output;
  }
  const ast::Closure closure(rec.node);
  // The closure sees itself under its own name, for recursion.
  if (rec.name) ev.scopes.current().define(*rec.name, Value::func(func));

  std::size_t default_index = 0;
  for (ast::Param param : closure.params().children()) {
    switch (param.kind()) {
      case ast::Param::Kind::Pos: {
        ast::BindingPattern pattern = param.pos();
        auto pos = args_first_positional(args);
        if (!pos) {
          const std::string what =
              pattern.kind() == ast::BindingPattern::Kind::Normal ? std::string(pattern.node().text()) : "pattern parameter";
          return std::unexpected(args_missing_argument(args, what.empty() ? std::string(pattern.node().full_text()) : what));
        }
        ArgItem item = args_take(args, *pos);
        ZARVO_TRY_VOID(destructure_bind(ev, pattern, std::move(item.value)));
        break;
      }
      case ast::Param::Kind::Named: {
        ast::Named named = param.named();
        const std::string name(named.name().get());
        Value value = rec.defaults[default_index++];
        auto given = args_named(args, name, [](Value v) -> StrResult<Value> { return v; });
        if (!given) return std::unexpected(std::move(given.error()));
        if (*given) value = std::move(**given);
        ev.scopes.current().define(Str(name), std::move(value));
        break;
      }
      case ast::Param::Kind::Spread: {
        Arguments rest(args.span, std::move(args.items));
        args.items = {};
        if (auto sink = param.spread().sink_ident()) ev.scopes.current().define(Str(sink->get()), Value::args(std::move(rest)));
        break;
      }
    }
  }
  ZARVO_TRY_VOID(args_finish(args));

  ZARVO_TRY(output, eval_expr(ev, closure.body()));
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
SourceResult<Value> closure_call_memoized(Engine& engine, Context* context, const Function& func, Arguments& args) {
  if (!engine.world || !engine.tracer || engine.deadline) return closure_call(engine, context, func, args);
  const auto& rec = static_cast<const ClosureRecord&>(*func.closure_record());
  const Hash128 key = hash_of(closure_digest(rec), func.span().raw(), arguments_key(args), route_key(engine.route));
  static Memo<SourceResult<Value>, Tracked<World>, TrackedMut<Tracer>, Tracked<TrackedContext>> cache(
      "closure_call", std::size_t{128} << 20);
  const TrackedContext nothing_known;
  const Tracked<TrackedContext> known = context ? context->tracked : Tracked<TrackedContext>(nothing_known);
  auto result = cache.call(
      key,
      [&](Tracked<World> world, TrackedMut<Tracer> tracer, Tracked<TrackedContext> tracked) {
        Engine inner = engine;
        inner.world.emplace(world);
        inner.tracer.emplace(tracer);
        Context call_context(tracked);
        return closure_call(inner, &call_context, func, args);
      },
      *engine.world, *engine.tracer, known);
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

// ---- literals ------------------------------------------------------------------------------

Value numeric_value(std::pair<double, syntax::NumericUnit> n) {
  using U = syntax::NumericUnit;
  const double v = n.first;
  switch (n.second) {
    case U::Pt: return Value::length(Length::points(v));
    case U::Mm: return Value::length(Length::points(v * 72.0 / 25.4));
    case U::Cm: return Value::length(Length::points(v * 720.0 / 25.4));
    case U::In: return Value::length(Length::points(v * 72.0));
    case U::Rad: return Value::angle(Angle::radians(v));
    case U::Deg: return Value::angle(Angle::degrees(v));
    case U::Em: return Value::length(Length::ems(v));
    case U::Fr: return Value::fraction(Fr::of(v));
    case U::Percent: return Value::ratio(Ratio::of(v / 100.0));
  }
  return Value::none();
}

SourceResult<Value> eval_array(Evaluator& ev, ast::Array array) {
  Array out;
  for (ast::ArrayItem item : array.items()) {
    if (item.kind() == ast::ArrayItem::Kind::Pos) {
      ZARVO_TRY(v, eval_expr(ev, item.pos()));
      if (out.size() >= kMaxArrayLen) return error_at(item.node().span(), array_too_large_error().view());
      out.push_back(std::move(v));
      continue;
    }
    ast::Spread spread = item.spread();
    ZARVO_TRY(v, eval_expr(ev, spread.expr()));
    if (v.is_none()) continue;
    if (!v.is(Tag::Array)) return error_at(spread.span(), "cannot spread " + long_name(v) + " into array");
    ZARVO_TRY(joined, at(spread.span(), array_concat(std::move(out), v.as_array())));
    out = std::move(joined);
  }
  return Value::array(std::move(out));
}

SourceResult<Value> eval_dict(Evaluator& ev, ast::Dict dict) {
  Dict out;
  for (ast::DictItem item : dict.items()) {
    switch (item.kind()) {
      case ast::DictItem::Kind::Named: {
        ZARVO_TRY(v, eval_expr(ev, item.named().expr()));
        out.insert(Str(item.named().name().get()), std::move(v));
        break;
      }
      case ast::DictItem::Kind::Keyed: {
        ast::Keyed keyed = item.keyed();
        ZARVO_TRY(key, eval_expr(ev, keyed.key()));
        if (!key.is(Tag::Str)) return error_at(keyed.key().span(), "expected string, found " + long_name(key));
        ZARVO_TRY(v, eval_expr(ev, keyed.expr()));
        out.insert(key.as_str(), std::move(v));
        break;
      }
      case ast::DictItem::Kind::Spread: {
        ast::Spread spread = item.spread();
        ZARVO_TRY(v, eval_expr(ev, spread.expr()));
        if (v.is_none()) break;
        if (!v.is(Tag::Dict)) return error_at(spread.span(), "cannot spread " + long_name(v) + " into dictionary");
        const Dict& d = v.as_dict();
        for (std::size_t i = 0; i < d.size(); ++i) out.insert(d.key_at(i), d.value_at(i));
        break;
      }
    }
  }
  return Value::dict(std::move(out));
}

// ---- places --------------------------------------------------------------------------------

// The value an assignable expression designates, for writing through.
SourceResult<Value*> eval_place(Evaluator& ev, ast::Expr expr);

SourceResult<Value*> place_call(Evaluator& ev, ast::FuncCall call) {
  ast::Expr callee = call.callee();
  auto access = callee.as<ast::FieldAccess>();
  if (!access || access->field().get() != "at") return error_at(call.span(), "cannot mutate a temporary value");
  std::vector<Value> args;
  for (ast::CallArg arg : call.args().items()) {
    if (arg.kind() != ast::CallArg::Kind::Pos) return error_at(arg.node().span(), "unexpected argument");
    ZARVO_TRY(v, eval_expr(ev, arg.pos()));
    args.push_back(std::move(v));
  }
  if (args.size() != 1) return error_at(call.span(), args.empty() ? "missing argument: index" : "unexpected argument");
  ZARVO_TRY(target, eval_place(ev, access->target()));
  if (target->is(Tag::Array)) {
    if (!args[0].is(Tag::Int)) return error_at(call.span(), "expected integer, found " + long_name(args[0]));
    Array& array = target->as_array_mut();
    auto index = array_resolve_index(args[0].as_int(), array.size());
    if (!index) return error_at(call.span(), array_index_out_of_bounds_error(args[0].as_int(), array.size()).view());
    return &array.at_mut(*index);
  }
  if (target->is(Tag::Dict)) {
    if (!args[0].is(Tag::Str)) return error_at(call.span(), "expected string, found " + long_name(args[0]));
    Value* v = target->as_dict_mut().get_mut(args[0].as_str().view());
    if (!v) return error_at(call.span(), "dictionary does not contain key " + std::string(str_repr(args[0].as_str().view()).view()));
    return v;
  }
  return error_at(access->target().span(), "cannot mutate fields on " + long_name(*target));
}

SourceResult<Value*> eval_place(Evaluator& ev, ast::Expr expr) {
  switch (expr.kind()) {
    case ExprKind::Ident: {
      const std::string_view name = expr.to<ast::Ident>().get();
      return hinted_result_at_span(ev.scopes.get_mut(name), expr.span());
    }
    case ExprKind::Parenthesized: return eval_place(ev, expr.to<ast::Parenthesized>().expr());
    case ExprKind::FieldAccess: {
      auto access = expr.to<ast::FieldAccess>();
      ZARVO_TRY(target, eval_place(ev, access.target()));
      const std::string_view field = access.field().get();
      if (target->is(Tag::Dict)) {
        Dict& dict = target->as_dict_mut();
        if (Value* v = dict.get_mut(field)) return v;
        return error_at(access.field().span(), "dictionary does not contain key " + std::string(str_repr(field).view()));
      }
      return error_at(access.target().span(), "cannot mutate fields on " + long_name(*target));
    }
    case ExprKind::FuncCall: return place_call(ev, expr.to<ast::FuncCall>());
    default: {
      // Evaluate first, so that errors inside come first.
      ZARVO_TRY(v, eval_expr(ev, expr));
      (void)v;
      return error_at(expr.span(), "cannot mutate a temporary value");
    }
  }
}

// ---- destructuring -------------------------------------------------------------------------

// Binds or assigns one plain pattern target.
using Sink = SourceResult<void> (*)(Evaluator& ev, ast::Expr target, Value value);

SourceResult<void> bind_sink(Evaluator& ev, ast::Expr target, Value value) {
  if (auto ident = target.as<ast::Ident>()) {
    ev.scopes.current().define(Str(ident->get()), std::move(value));
    return {};
  }
  return error_at(target.span(), "cannot destructure into this expression");
}

// The variable a place expression writes into (`d` of `d.x.at(2)`).
std::optional<std::string_view> place_root(ast::Expr e) {
  while (true) {
    switch (e.kind()) {
      case ExprKind::Ident: return e.to<ast::Ident>().get();
      case ExprKind::Parenthesized: e = e.to<ast::Parenthesized>().expr(); break;
      case ExprKind::FieldAccess: e = e.to<ast::FieldAccess>().target(); break;
      case ExprKind::FuncCall: {
        auto callee = e.to<ast::FuncCall>().callee().as<ast::FieldAccess>();
        if (!callee) return std::nullopt;
        e = callee->target();
        break;
      }
      default: return std::nullopt;
    }
  }
}

// Writes into a place the value that `make` gives from the place's current value. A write
// inside a collection can make it hold one part many times (`d.x = d`), so the variable's size
// is kept known (by the difference) and checked.
template <class Make>
SourceResult<void> update_place(Evaluator& ev, ast::Expr target, Span span, Make&& make) {
  const auto root_name = target.kind() == ExprKind::Ident ? std::nullopt : place_root(target);
  auto root_before = root_name ? ev.scopes.get_mut(*root_name) : HintedResult<Value*>(nullptr);
  const std::uint64_t before = root_before && *root_before ? value_known_size(**root_before) : 0;
  ZARVO_TRY(place, eval_place(ev, target));
  ZARVO_TRY(value, make(*place));
  const std::uint64_t old_size = root_name ? value_known_size(*place) : 0;
  const std::uint64_t new_size = root_name ? value_expanded_size(value) : 0;
  *place = std::move(value);
  if (!root_name) return {};
  auto root = ev.scopes.get_mut(*root_name);
  if (!root || !*root) return {};
  if (before != 0 && old_size != 0 && old_size < before) value_cache_size(**root, before - old_size + new_size);
  return check_value_size(span, **root);
}

SourceResult<void> assign_sink(Evaluator& ev, ast::Expr target, Value value) {
  return update_place(ev, target, target.span(), [&](Value&) -> SourceResult<Value> { return std::move(value); });
}

SourceResult<void> destructure(Evaluator& ev, ast::BindingPattern pattern, Value value, Sink sink);

SourceResult<void> destructure_array(Evaluator& ev, ast::Destructuring d, const Array& array, Sink sink) {
  auto items = d.items().collect();
  std::size_t fixed = 0;
  bool has_spread = false;
  for (const auto& item : items) {
    if (item.kind() == ast::Param::Kind::Named)
      return error_at(item.node().span(), "cannot destructure named pattern from an array");
    if (item.kind() == ast::Param::Kind::Spread) has_spread = true; else ++fixed;
  }
  if (array.size() < fixed) return error_at(d.span(), "not enough elements to destructure");
  if (!has_spread && array.size() > fixed) return error_at(d.span(), "too many elements to destructure");
  const std::size_t rest = array.size() - fixed;
  std::size_t i = 0;
  for (const auto& item : items) {
    if (item.kind() == ast::Param::Kind::Pos) {
      ZARVO_TRY_VOID(destructure(ev, item.pos(), array[i++], sink));
    } else {
      Array sunk(array.begin() + i, array.begin() + i + rest);
      i += rest;
      ast::Spread spread = item.spread();
      if (auto e = spread.sink_expr()) ZARVO_TRY_VOID(sink(ev, *e, Value::array(std::move(sunk))));
    }
  }
  return {};
}

SourceResult<void> destructure_dict(Evaluator& ev, ast::Destructuring d, const Dict& dict, Sink sink) {
  std::vector<std::string> used;
  std::optional<ast::Spread> spread;
  for (ast::Param item : d.items()) {
    switch (item.kind()) {
      case ast::Param::Kind::Pos: {
        ast::BindingPattern p = item.pos();
        auto ident = p.kind() == ast::BindingPattern::Kind::Normal ? p.normal().as<ast::Ident>() : std::nullopt;
        if (!ident) return error_at(p.span(), "cannot destructure unnamed pattern from dictionary");
        const Value* v = dict.get(ident->get());
        if (!v) return error_at(p.span(), "dictionary does not contain key " + std::string(str_repr(ident->get()).view()));
        used.emplace_back(ident->get());
        ZARVO_TRY_VOID(sink(ev, p.normal(), *v));
        break;
      }
      case ast::Param::Kind::Named: {
        ast::Named named = item.named();
        const std::string_view key = named.name().get();
        const Value* v = dict.get(key);
        if (!v) return error_at(named.name().span(), "dictionary does not contain key " + std::string(str_repr(key).view()));
        used.emplace_back(key);
        ZARVO_TRY_VOID(destructure(ev, named.pattern(), *v, sink));
        break;
      }
      case ast::Param::Kind::Spread: spread = item.spread(); break;
    }
  }
  if (spread) {
    if (auto e = spread->sink_expr()) {
      Dict rest;
      for (std::size_t i = 0; i < dict.size(); ++i) {
        bool taken = false;
        for (const auto& k : used) taken = taken || k == dict.key_at(i).view();
        if (!taken) rest.insert(dict.key_at(i), dict.value_at(i));
      }
      ZARVO_TRY_VOID(sink(ev, *e, Value::dict(std::move(rest))));
    }
  }
  return {};
}

SourceResult<void> destructure(Evaluator& ev, ast::BindingPattern pattern, Value value, Sink sink) {
  switch (pattern.kind()) {
    case ast::BindingPattern::Kind::Normal: return sink(ev, pattern.normal(), std::move(value));
    case ast::BindingPattern::Kind::Placeholder: return {};
    case ast::BindingPattern::Kind::Parenthesized:
      return destructure(ev, pattern.parenthesized().pattern(), std::move(value), sink);
    case ast::BindingPattern::Kind::Destructuring: {
      auto d = pattern.destructuring();
      if (value.is(Tag::Array)) return destructure_array(ev, d, value.as_array(), sink);
      if (value.is(Tag::Dict)) return destructure_dict(ev, d, value.as_dict(), sink);
      return error_at(pattern.span(), "cannot destructure " + long_name(value));
    }
  }
  return {};
}

SourceResult<void> destructure_bind(Evaluator& ev, ast::BindingPattern pattern, Value value) {
  return destructure(ev, pattern, std::move(value), &bind_sink);
}

// ---- calls ---------------------------------------------------------------------------------

SourceResult<Arguments> eval_args(Evaluator& ev, ast::Args args) {
  Arguments out;
  for (ast::CallArg arg : args.items()) {
    switch (arg.kind()) {
      case ast::CallArg::Kind::Pos: {
        ast::Expr e = arg.pos();
        ZARVO_TRY(v, eval_expr(ev, e));
        out.items.push_back(ArgItem{e.span(), std::nullopt, std::move(v), e.span()});
        break;
      }
      case ast::CallArg::Kind::Named: {
        ast::Named named = arg.named();
        ZARVO_TRY(v, eval_expr(ev, named.expr()));
        out.items.push_back(ArgItem{named.span(), Str(named.name().get()), std::move(v), named.expr().span()});
        break;
      }
      case ast::CallArg::Kind::Spread: {
        ast::Spread spread = arg.spread();
        ZARVO_TRY(v, eval_expr(ev, spread.expr()));
        const Span span = spread.span();
        if (v.is_none()) break;
        if (v.is(Tag::Array)) {
          for (const Value& item : v.as_array()) out.items.push_back(ArgItem{span, std::nullopt, item, span});
        } else if (v.is(Tag::Dict)) {
          const Dict& d = v.as_dict();
          for (std::size_t i = 0; i < d.size(); ++i) out.items.push_back(ArgItem{span, d.key_at(i), d.value_at(i), span});
        } else if (v.is(Tag::Args)) {
          for (const ArgItem& item : v.as_args().items) out.items.push_back(item);
        } else {
          return error_at(span, "cannot spread " + long_name(v));
        }
        break;
      }
    }
  }
  return out;
}

SourceResult<Value> call_mut_method(Value& target, std::string_view name, Arguments& args, Span span) {
  auto pos_value = [&](std::string_view what) -> SourceResult<Value> {
    return args_expect(args, what, [](Value v) -> StrResult<Value> { return v; });
  };
  auto int_arg = [&](std::string_view what) -> SourceResult<std::int64_t> {
    return args_expect(args, what, [](Value v) -> StrResult<std::int64_t> {
      if (!v.is(Tag::Int)) return fail("expected integer, found " + long_name(v));
      return v.as_int();
    });
  };
  auto str_arg = [&](std::string_view what) -> SourceResult<Str> {
    return args_expect(args, what, [](Value v) -> StrResult<Str> {
      if (!v.is(Tag::Str)) return fail("expected string, found " + long_name(v));
      return v.as_str();
    });
  };
  auto default_arg = [&]() -> SourceResult<std::optional<Value>> {
    return args_named(args, "default", [](Value v) -> StrResult<Value> { return v; });
  };
  Value result;
  if (target.is(Tag::Array)) {
    Array& array = target.as_array_mut();
    if (name == "push") {
      ZARVO_TRY(v, pos_value("value"));
      ZARVO_TRY_VOID(args_finish(args));
      if (array.size() >= kMaxArrayLen) return error_at(span, array_too_large_error().view());
      array_push(array, std::move(v));
    } else if (name == "pop") {
      ZARVO_TRY_VOID(args_finish(args));
      ZARVO_TRY(v, at(span, array_pop(array)));
      result = std::move(v);
    } else if (name == "insert") {
      ZARVO_TRY(index, int_arg("index"));
      ZARVO_TRY(v, pos_value("value"));
      ZARVO_TRY_VOID(args_finish(args));
      ZARVO_TRY_VOID(at(span, array_insert(array, index, std::move(v))));
    } else {
      ZARVO_TRY(index, int_arg("index"));
      ZARVO_TRY(def, default_arg());
      ZARVO_TRY_VOID(args_finish(args));
      ZARVO_TRY(v, at(span, array_remove(array, index, std::move(def))));
      result = std::move(v);
    }
    return result;
  }
  Dict& dict = target.as_dict_mut();
  if (name == "insert") {
    ZARVO_TRY(key, str_arg("key"));
    ZARVO_TRY(v, pos_value("value"));
    ZARVO_TRY_VOID(args_finish(args));
    dict.insert(std::move(key), std::move(v));
  } else if (name == "remove") {
    ZARVO_TRY(key, str_arg("key"));
    ZARVO_TRY(def, default_arg());
    ZARVO_TRY_VOID(args_finish(args));
    auto taken = dict.take(key.view());
    if (taken) return std::move(*taken);
    if (def) return std::move(*def);
    return error_at(span, "dictionary does not contain key " + std::string(str_repr(key.view()).view()));
  } else {
    return error_at(span, "type dictionary has no method `" + std::string(name) + "`");
  }
  return result;
}

bool is_mutating_method(std::string_view name) {
  return name == "push" || name == "pop" || name == "insert" || name == "remove";
}

SourceResult<Value> eval_func_call(Evaluator& ev, ast::FuncCall call) {
  const Span span = call.span();
  ast::Expr callee_expr = call.callee();
  // A call is in math when its callee, through any field accesses, starts at a math identifier.
  ast::Expr root_expr = callee_expr;
  while (auto access = root_expr.as<ast::FieldAccess>()) root_expr = access->target();
  const bool in_math = root_expr.kind() == ExprKind::MathIdent;
  // Before anything runs: the nesting of calls is bounded.
  if (!ev.engine.route || !ev.engine.route->within(kMaxCallDepth))
    return error_at(span, "maximum function call depth exceeded");

  Value callee;
  Arguments args;
  if (auto access = callee_expr.as<ast::FieldAccess>()) {
    ast::Ident field = access->field();
    const std::string_view name = field.get();
    if (is_mutating_method(name)) {
      // The arguments are evaluated once, before the place.
      ZARVO_TRY(evaluated, eval_args(ev, call.args()));
      evaluated.span = span;
      ZARVO_TRY(place, eval_place(ev, access->target()));
      if (place->is(Tag::Array) || place->is(Tag::Dict)) {
        // Appending keeps the collection's size known, so a loop of pushes stays linear.
        const std::uint64_t before = value_known_size(*place);
        ZARVO_TRY(result, call_mut_method(*place, name, evaluated, span));
        if (before != 0 && name == "push" && place->is(Tag::Array) && !place->as_array().empty())
          value_cache_size(*place, before + value_expanded_size(place->as_array().back()));
        ZARVO_TRY_VOID(check_value_size(span, *place));
        return result;
      }
      args = std::move(evaluated);
      callee = *place;  // fall through to the method lookup on a copy
      // Not a collection: look the method up like any other.
      auto method = type_field(value_type(callee), name);
      if (method && method->is(Tag::Func)) {
        args.items.insert(0, ArgItem{access->target().span(), std::nullopt, callee, access->target().span()});
        callee = std::move(*method);
      } else {
        return error_at(field.span(), "type " + long_name(callee) + " has no method `" + std::string(name) + "`");
      }
    } else {
      ZARVO_TRY(target, eval_expr(ev, access->target()));
      ZARVO_TRY(evaluated, eval_args(ev, call.args()));
      evaluated.span = span;
      args = std::move(evaluated);
      auto method = type_field(value_type(target), name);
      const bool field_call = target.is(Tag::Symbol) || target.is(Tag::Func) || target.is(Tag::Type) || target.is(Tag::Module);
      if (method && method->is(Tag::Func) && !target.is(Tag::Type) && !target.is(Tag::Module)) {
        args.items.insert(0, ArgItem{access->target().span(), std::nullopt, target, access->target().span()});
        callee = std::move(*method);
      } else if (field_call) {
        ZARVO_TRY(f, at(field.span(), value_field(target, name)));
        callee = std::move(f);
      } else {
        auto diags = message_at_span(field.span(), "type " + long_name(target) + " has no method `" + std::string(name) + "`");
        if (target.is(Tag::Dict)) {
          if (const Value* stored = target.as_dict().get(name); stored && stored->is(Tag::Func))
            diags.at_mut(0).hints.push_back(Str("to call the function stored in the dictionary, surround the field access with parentheses, e.g. `(dict." + std::string(name) + ")(..)`"));
        } else if (value_field(target, name)) {
          diags.at_mut(0).hints.push_back(Str("did you mean to access the field `" + std::string(name) + "`?"));
        }
        return std::unexpected(std::move(diags));
      }
    }
  } else {
    ZARVO_TRY(c, eval_expr(ev, callee_expr));
    callee = std::move(c);
    ZARVO_TRY(evaluated, eval_args(ev, call.args()));
    evaluated.span = span;
    args = std::move(evaluated);
  }

  // In a formula a value that is no function (a type neither) is not called but shown.
  if (in_math && !callee.is(Tag::Func))
    return content_value(eval_math_call(std::move(callee), callee_expr.span(), std::move(args), call.args().trailing_comma()));

  ZARVO_TRY(func, at(callee_expr.span(), func_from_value(std::move(callee))));
  return with_stack([&] { return func_call(&ev.engine, ev.context, func, std::move(args)); });
}

// ---- operators -----------------------------------------------------------------------------

SourceResult<bool> expect_bool(const Value& v, Span span) {
  if (!v.is(Tag::Bool)) return error_at(span, "expected boolean, found " + long_name(v));
  return v.as_bool();
}

StrResult<Value> apply_binary(BinaryOp op, Value a, Value b) {
  switch (op) {
    case BinaryOp::Add: case BinaryOp::AddAssign: return op_add(std::move(a), std::move(b));
    case BinaryOp::Sub: case BinaryOp::SubAssign: return op_sub(std::move(a), std::move(b));
    case BinaryOp::Mul: case BinaryOp::MulAssign: return op_mul(std::move(a), std::move(b));
    case BinaryOp::Div: case BinaryOp::DivAssign: return op_div(std::move(a), std::move(b));
    case BinaryOp::Eq: return Value::boolean(value_equal(a, b));
    case BinaryOp::Neq: return Value::boolean(!value_equal(a, b));
    case BinaryOp::Lt: case BinaryOp::Leq: case BinaryOp::Gt: case BinaryOp::Geq: {
      auto ord = value_compare(a, b);
      if (!ord) return std::unexpected(std::move(ord.error()));
      const auto o = *ord;
      bool r = op == BinaryOp::Lt ? o < 0 : op == BinaryOp::Leq ? o <= 0 : op == BinaryOp::Gt ? o > 0 : o >= 0;
      return Value::boolean(r);
    }
    case BinaryOp::In: case BinaryOp::NotIn: {
      auto r = value_contains(a, b);
      if (!r) {
        if (op == BinaryOp::NotIn) return fail("cannot apply 'not in' to " + long_name(a) + " and " + long_name(b));
        return std::unexpected(std::move(r.error()));
      }
      return Value::boolean(op == BinaryOp::In ? *r : !*r);
    }
    default: return fail("unsupported operator");
  }
}

SourceResult<Value> eval_binary(Evaluator& ev, ast::Binary binary) {
  const BinaryOp op = binary.op();
  if (op == BinaryOp::And || op == BinaryOp::Or) {
    const char* word = op == BinaryOp::And ? "and" : "or";
    ZARVO_TRY(lhs, eval_expr(ev, binary.lhs()));
    if (!lhs.is(Tag::Bool)) {
      ZARVO_TRY(rhs, eval_expr(ev, binary.rhs()));
      return error_at(binary.span(), std::string("cannot apply '") + word + "' to " + long_name(lhs) + " and " + long_name(rhs));
    }
    // Short-circuit: the right side runs only when it decides.
    if (lhs.as_bool() == (op == BinaryOp::Or)) return lhs;
    ZARVO_TRY(rhs, eval_expr(ev, binary.rhs()));
    if (!rhs.is(Tag::Bool))
      return error_at(binary.span(), std::string("cannot apply '") + word + "' to " + long_name(lhs) + " and " + long_name(rhs));
    return rhs;
  }
  if (op == BinaryOp::Assign || op == BinaryOp::AddAssign || op == BinaryOp::SubAssign ||
      op == BinaryOp::MulAssign || op == BinaryOp::DivAssign) {
    ZARVO_TRY(rhs, eval_expr(ev, binary.rhs()));
    ast::Expr lhs = binary.lhs();
    if (op == BinaryOp::Assign) {
      if (lhs.kind() == ExprKind::Ident || lhs.kind() == ExprKind::FieldAccess || lhs.kind() == ExprKind::FuncCall ||
          lhs.kind() == ExprKind::Parenthesized) {
        ZARVO_TRY_VOID(update_place(ev, lhs, binary.span(), [&](Value&) -> SourceResult<Value> { return std::move(rhs); }));
        return Value::none();
      }
      return error_at(lhs.span(), "cannot assign to this expression");
    }
    ZARVO_TRY_VOID(update_place(ev, lhs, binary.span(), [&](Value& current) -> SourceResult<Value> {
      return at(binary.span(), apply_binary(op, current, std::move(rhs)));
    }));
    return Value::none();
  }
  ZARVO_TRY(lhs, eval_expr(ev, binary.lhs()));
  ZARVO_TRY(rhs, eval_expr(ev, binary.rhs()));
  return at(binary.span(), apply_binary(op, std::move(lhs), std::move(rhs)));
}

SourceResult<Value> eval_unary(Evaluator& ev, ast::Unary unary) {
  ZARVO_TRY(v, eval_expr(ev, unary.expr()));
  switch (unary.op()) {
    case UnaryOp::Pos: return at(unary.span(), op_pos(std::move(v)));
    case UnaryOp::Neg: return at(unary.span(), op_neg(std::move(v)));
    case UnaryOp::Not:
      if (!v.is(Tag::Bool)) return error_at(unary.span(), "cannot apply 'not' to " + long_name(v));
      return Value::boolean(!v.as_bool());
  }
  return Value::none();
}

// ---- control flow --------------------------------------------------------------------------

SourceResult<Value> join_at(Span span, Value a, Value b) { return at(span, op_join(std::move(a), std::move(b))); }

// Whether a `while` condition gives the same value each time (literals and operators on them).
bool expr_is_invariant(ast::Expr e) {
  switch (e.kind()) {
    case ExprKind::None: case ExprKind::Auto: case ExprKind::Bool: case ExprKind::Int: case ExprKind::Float:
    case ExprKind::Numeric: case ExprKind::Str:
      return true;
    case ExprKind::Parenthesized: return expr_is_invariant(e.to<ast::Parenthesized>().expr());
    case ExprKind::Unary: return expr_is_invariant(e.to<ast::Unary>().expr());
    case ExprKind::Binary: {
      auto b = e.to<ast::Binary>();
      return expr_is_invariant(b.lhs()) && expr_is_invariant(b.rhs());
    }
    default: return false;
  }
}

// Whether a body holds a `break` or `return` (a way out of a loop).
bool can_diverge(const syntax::SyntaxNode& node) {
  if (node.kind() == syntax::SyntaxKind::LoopBreak || node.kind() == syntax::SyntaxKind::FuncReturn) return true;
  for (const auto& child : node.children())
    if (can_diverge(child)) return true;
  return false;
}

inline constexpr std::size_t kMaxWhileIterations = 10000;

SourceResult<Value> eval_while(Evaluator& ev, ast::WhileLoop loop) {
  const auto saved = std::move(ev.flow);
  ev.flow.reset();
  Value output;
  std::size_t i = 0;
  ast::Expr condition = loop.condition();
  ast::Expr body = loop.body();
  while (true) {
    ZARVO_TRY(c, eval_expr(ev, condition));
    ZARVO_TRY(holds, expect_bool(c, condition.span()));
    if (!holds) break;
    if (i == 0 && expr_is_invariant(condition) && !can_diverge(body.node()))
      return error_at(condition.span(), "condition is always true");
    if (i >= kMaxWhileIterations) return error_at(loop.span(), "loop seems to be infinite");
    ++i;
    ZARVO_TRY(v, eval_expr(ev, body));
    ZARVO_TRY(joined, join_at(body.span(), std::move(output), std::move(v)));
    output = std::move(joined);
    if (ev.flow) {
      if (ev.flow->kind == FlowSignal::Kind::Break) { ev.flow.reset(); break; }
      if (ev.flow->kind == FlowSignal::Kind::Continue) { ev.flow.reset(); continue; }
      return output;  // a return stays pending
    }
  }
  if (saved) ev.flow = saved;
  return output;
}

SourceResult<Value> eval_for(Evaluator& ev, ast::ForLoop loop) {
  const auto saved = std::move(ev.flow);
  ev.flow.reset();
  ZARVO_TRY(iterable, eval_expr(ev, loop.iterable()));
  ast::BindingPattern pattern = loop.pattern();
  ast::Expr body = loop.body();
  std::vector<Value> items;
  switch (iterable.tag()) {
    case Tag::Array: items.assign(iterable.as_array().begin(), iterable.as_array().end()); break;
    case Tag::Dict: {
      const Dict& d = iterable.as_dict();
      for (std::size_t i = 0; i < d.size(); ++i) items.push_back(array_of_two_values(Value::str(d.key_at(i)), d.value_at(i)));
      break;
    }
    case Tag::Str: case Tag::Bytes: {
      if (pattern.kind() == ast::BindingPattern::Kind::Destructuring)
        return error_at(pattern.span(), "cannot destructure values of " + long_name(iterable));
      if (pattern.kind() == ast::BindingPattern::Kind::Parenthesized)
        return error_at(loop.iterable().span(), "cannot loop over " + long_name(iterable));
      if (iterable.is(Tag::Bytes)) {
        for (unsigned char b : iterable.as_bytes().view()) items.push_back(Value::integer(b));
      } else {
        // One item per extended grapheme cluster, as a reader sees the characters.
        auto clusters = str_clusters(iterable.as_str().view());
        if (!clusters) return error_at(loop.iterable().span(), clusters.error().view());
        items.assign(clusters->begin(), clusters->end());
      }
      break;
    }
    default: return error_at(loop.iterable().span(), "cannot loop over " + long_name(iterable));
  }
  Value output;
  // One scope for the whole loop: each item binds the pattern's names anew.
  ev.scopes.enter();
  for (Value& item : items) {
    auto bound = destructure_bind(ev, pattern, std::move(item));
    if (!bound) return std::unexpected(std::move(bound.error()));
    ZARVO_TRY(v, eval_expr(ev, body));
    ZARVO_TRY(joined, join_at(body.span(), std::move(output), std::move(v)));
    output = std::move(joined);
    if (ev.flow) {
      if (ev.flow->kind == FlowSignal::Kind::Break) { ev.flow.reset(); break; }
      if (ev.flow->kind == FlowSignal::Kind::Continue) { ev.flow.reset(); continue; }
      break;  // a return: it stays pending for the closure call
    }
  }
  ev.scopes.exit();
  if (saved) ev.flow = saved;
  return output;
}

SourceResult<Value> eval_conditional(Evaluator& ev, ast::Conditional cond) {
  ZARVO_TRY(c, eval_expr(ev, cond.condition()));
  ZARVO_TRY(holds, expect_bool(c, cond.condition().span()));
  if (holds) return eval_expr(ev, cond.if_body());
  if (auto e = cond.else_body()) return eval_expr(ev, *e);
  return Value::none();
}

DiagList forbidden_rule_error(Span span, std::string_view rule) {
  return message_at_span(span, std::string(rule) + " is only allowed directly in code and content blocks");
}

SourceResult<Value> eval_expr_inner(Evaluator& ev, ast::Expr expr) {
  switch (expr.kind()) {
    case ExprKind::Text: return Value::content(pack_text(Str(expr.to<ast::Text>().get())));
    case ExprKind::Space: return Value::content(pack_space());
    case ExprKind::Escape: return Value::symbol(Symbol::single(expr.to<ast::Escape>().get()));
    case ExprKind::Shorthand: return Value::symbol(Symbol::single(expr.to<ast::Shorthand>().get()));
    case ExprKind::Raw: return Value::content(eval_raw(expr.to<ast::Raw>()));
    case ExprKind::Linebreak: return Value::content(eval_linebreak());
    case ExprKind::Parbreak: return Value::content(eval_parbreak());
    case ExprKind::SmartQuote: return Value::content(eval_smart_quote(expr.to<ast::SmartQuote>()));
    case ExprKind::Strong: return content_value(eval_strong(ev, expr.to<ast::Strong>()));
    case ExprKind::Emph: return content_value(eval_emph(ev, expr.to<ast::Emph>()));
    case ExprKind::Link: return Value::content(eval_link(expr.to<ast::Link>()));
    case ExprKind::Label: return Value::label(Label{pico_str_intern(expr.to<ast::Label>().get())});
    case ExprKind::Ref: return content_value(eval_ref(ev, expr.to<ast::Ref>()));
    case ExprKind::Heading: return content_value(eval_heading(ev, expr.to<ast::Heading>()));
    case ExprKind::ListItem: return content_value(eval_list_item(ev, expr.to<ast::ListItem>()));
    case ExprKind::EnumItem: return content_value(eval_enum_item(ev, expr.to<ast::EnumItem>()));
    case ExprKind::TermItem: return content_value(eval_term_item(ev, expr.to<ast::TermItem>()));
    case ExprKind::Equation: return content_value(eval_equation(ev, expr.to<ast::Equation>()));
    case ExprKind::Math: return content_value(eval_math(ev, expr.to<ast::Math>()));
    case ExprKind::MathIdent: return eval_math_ident(ev, expr.to<ast::MathIdent>());
    case ExprKind::MathAlignPoint: return Value::content(eval_math_align_point());
    case ExprKind::MathDelimited: return content_value(eval_math_delimited(ev, expr.to<ast::MathDelimited>()));
    case ExprKind::MathAttach: return content_value(eval_math_attach(ev, expr.to<ast::MathAttach>()));
    case ExprKind::MathPrimes: return Value::content(eval_math_primes(expr.to<ast::MathPrimes>()));
    case ExprKind::MathFrac: return content_value(eval_math_frac(ev, expr.to<ast::MathFrac>()));
    case ExprKind::MathRoot: return content_value(eval_math_root(ev, expr.to<ast::MathRoot>()));
    case ExprKind::Ident: {
      const std::string_view name = expr.to<ast::Ident>().get();
      ZARVO_TRY(v, hinted_result_at_span(ev.scopes.get(name), expr.span()));
      return *v;
    }
    case ExprKind::None: return Value::none();
    case ExprKind::Auto: return Value::auto_();
    case ExprKind::Bool: return Value::boolean(expr.to<ast::Bool>().get());
    case ExprKind::Int: return Value::integer(expr.to<ast::Int>().get());
    case ExprKind::Float: return Value::float_(expr.to<ast::Float>().get());
    case ExprKind::Numeric: return numeric_value(expr.to<ast::Numeric>().get());
    case ExprKind::Str: return Value::str(Str(expr.to<ast::Str>().get()));
    case ExprKind::CodeBlock: {
      ev.scopes.enter();
      ZARVO_TRY(v, eval_code(ev, expr.to<ast::CodeBlock>().body()));
      ev.scopes.exit();
      return v;
    }
    case ExprKind::ContentBlock: {
      ev.scopes.enter();
      ZARVO_TRY(c, eval_markup(ev, expr.to<ast::ContentBlock>().body()));
      ev.scopes.exit();
      return Value::content(std::move(c));
    }
    case ExprKind::Parenthesized: return eval_expr(ev, expr.to<ast::Parenthesized>().expr());
    case ExprKind::Array: return eval_array(ev, expr.to<ast::Array>());
    case ExprKind::Dict: return eval_dict(ev, expr.to<ast::Dict>());
    case ExprKind::Unary: return eval_unary(ev, expr.to<ast::Unary>());
    case ExprKind::Binary: return eval_binary(ev, expr.to<ast::Binary>());
    case ExprKind::FieldAccess: {
      auto access = expr.to<ast::FieldAccess>();
      ZARVO_TRY(target, eval_expr(ev, access.target()));
      return at(access.field().span(), value_field(target, access.field().get()));
    }
    case ExprKind::FuncCall: return eval_func_call(ev, expr.to<ast::FuncCall>());
    case ExprKind::Closure: return eval_closure(ev, expr.to<ast::Closure>(), std::nullopt);
    case ExprKind::LetBinding: {
      auto let = expr.to<ast::LetBinding>();
      auto kind = let.kind();
      if (kind.kind() == ast::LetBindingKind::Kind::Closure) {
        auto init = let.init();
        auto closure = init ? init->as<ast::Closure>() : std::nullopt;
        if (!closure) return error_at(expr.span(), "expected closure");
        const Str name(kind.closure_name().get());
        ZARVO_TRY(f, eval_closure(ev, *closure, name));
        ev.scopes.current().define(name, std::move(f));
        return Value::none();
      }
      Value value;
      if (auto init = let.init()) {
        ZARVO_TRY(v, eval_expr(ev, *init));
        value = std::move(v);
      }
      ZARVO_TRY_VOID(destructure_bind(ev, kind.pattern(), std::move(value)));
      return Value::none();
    }
    case ExprKind::DestructAssignment: {
      auto assign = expr.to<ast::DestructAssignment>();
      ZARVO_TRY(v, eval_expr(ev, assign.value()));
      ZARVO_TRY_VOID(destructure(ev, assign.pattern(), std::move(v), &assign_sink));
      return Value::none();
    }
    case ExprKind::SetRule: return std::unexpected(forbidden_rule_error(expr.span(), "set"));
    case ExprKind::ShowRule: return std::unexpected(forbidden_rule_error(expr.span(), "show"));
    case ExprKind::Contextual: return eval_contextual(ev, expr.to<ast::Contextual>());
    case ExprKind::Conditional: return eval_conditional(ev, expr.to<ast::Conditional>());
    case ExprKind::WhileLoop: return eval_while(ev, expr.to<ast::WhileLoop>());
    case ExprKind::ForLoop: return eval_for(ev, expr.to<ast::ForLoop>());
    case ExprKind::ModuleImport: case ExprKind::ModuleInclude: return import_or_include(ev, expr);
    case ExprKind::LoopBreak: ev.flow = FlowSignal{FlowSignal::Kind::Break, expr.span(), std::nullopt}; return Value::none();
    case ExprKind::LoopContinue: ev.flow = FlowSignal{FlowSignal::Kind::Continue, expr.span(), std::nullopt}; return Value::none();
    case ExprKind::FuncReturn: {
      std::optional<Value> value;
      if (auto body = expr.to<ast::FuncReturn>().body()) {
        ZARVO_TRY(v, eval_expr(ev, *body));
        value = std::move(v);
      }
      ev.flow = FlowSignal{FlowSignal::Kind::Return, expr.span(), std::move(value)};
      return Value::none();
    }
  }
  return Value::none();
}

}  // namespace

std::optional<Span> inspect_for(const Engine& engine, Span target) {
  const auto file = target.id();
  if (!file || !engine.tracer) return std::nullopt;
  return tracer_inspected_tracked(*engine.tracer, *file);
}

void evaluator_trace(Evaluator& ev, const Value& value) {
  if (!ev.engine.tracer) return;
  std::optional<Styles> styles;
  if (auto chain = context_styles(ev.context); chain && *chain) styles = style_chain_to_map(**chain);
  tracer_value_tracked(*ev.engine.tracer, value, std::move(styles));
}

SourceResult<Value> eval_expr(Evaluator& ev, ast::Expr expr) {
  if (ev.engine.deadline && std::chrono::steady_clock::now() > *ev.engine.deadline)
    return error_at(expr.span(), "evaluation took too long");
  // The nesting of expressions is bounded by the parser; deep nesting moves to a new stack.
  auto r = with_stack([&] { return eval_expr_inner(ev, expr); });
  // A variable holds what an expression or a checked write put there: reads need no stamp and
  // no size check.
  if (r && expr.kind() != ExprKind::Ident) {
    // Built content and functions point at where they were made.
    if (r->is(Tag::Content) && r->as_content().span().is_detached()) {
      Content c = r->take_content();
      c.set_span(expr.span());
      *r = Value::content(std::move(c));
    }
    ZARVO_TRY_VOID(check_value_size(expr.span(), *r));
  }
  if (r && ev.inspected && *ev.inspected == expr.span()) evaluator_trace(ev, *r);
  return r;
}

namespace {

// More set and show rules than this in one block would nest the content they style deeper
// than the engine walks safely.
constexpr std::size_t kMaxRulesPerSequence = 4096;

SourceResult<Styles> eval_set_rule(Evaluator& ev, ast::SetRule rule) {
  if (auto condition = rule.condition()) {
    ZARVO_TRY(c, eval_expr(ev, *condition));
    ZARVO_TRY(holds, at(condition->span(), bool_from_value(std::move(c))));
    if (!holds) return Styles();
  }
  ast::Expr target = rule.target();
  ZARVO_TRY(callee, eval_expr(ev, target));
  ZARVO_TRY(func, at(target.span(), func_from_value(std::move(callee))));
  const ElementDescriptor* element = func.element_desc();
  if (!element) return error_at(target.span(), "only element functions can be used in set rules");
  ZARVO_TRY(args, eval_args(ev, rule.args()));
  if (args.span.is_detached()) args.span = rule.span();
  if (!element->routines.set) return not_yet_available(args, "`" + std::string(element->name) + "`");
  ZARVO_TRY(styles, element->routines.set(&ev.engine, args));
  ZARVO_TRY_VOID(args_finish(args));
  // The properties point at the rule that made them.
  if (!styles.empty()) {
    for (StyleEntry& entry : styles.entries_mut()) {
      entry.hash.reset();
      if (auto* property = std::get_if<Property>(&entry.style)) property->span = rule.span();
    }
  }
  return styles;
}

SourceResult<Recipe> eval_show_rule(Evaluator& ev, ast::ShowRule rule) {
  std::optional<Selector> selector;
  if (auto expr = rule.selector()) {
    ZARVO_TRY(v, eval_expr(ev, *expr));
    ZARVO_TRY(s, at(expr->span(), showable_selector_from_value(std::move(v))));
    selector = std::move(s);
  }
  ast::Expr transform = rule.transform();
  Recipe recipe{transform.span(), std::move(selector), Content()};
  if (auto set = transform.as<ast::SetRule>()) {
    ZARVO_TRY(styles, eval_set_rule(ev, *set));
    recipe.transform = std::move(styles);
  } else {
    ZARVO_TRY(v, eval_expr(ev, transform));
    ZARVO_TRY(t, at(transform.span(), transformation_from_value(std::move(v))));
    recipe.transform = std::move(t);
  }
  return recipe;
}

// A label attaches to the last item that is not a space, paragraph break or the like.
void attach_label(CowVec<Content>& items, Label label) {
  for (std::size_t i = items.size(); i-- > 0;) {
    if (content_capability<NoLabelCapability>(items[i])) continue;
    content_set_label(items.at_mut(i), label);
    return;
  }
}

struct Sequence {
  std::span<const ast::Expr> exprs;
  std::size_t next = 0;
  std::size_t rules = 0;
  bool done() const { return next >= exprs.size(); }
};

SourceResult<void> count_rule(Sequence& seq, Span span) {
  if (++seq.rules > kMaxRulesPerSequence)
    return error_at(span, "too many set and show rules in one block (at most " + std::to_string(kMaxRulesPerSequence) + ")");
  return {};
}

SourceResult<Content> markup_rest(Evaluator& ev, Sequence& seq) {
  std::optional<FlowSignal> saved = std::exchange(ev.flow, std::nullopt);
  CowVec<Content> items;
  items.reserve(seq.exprs.size() - seq.next);
  std::uint64_t elements = 0;  // of the items so far, shared parts counted as often as they occur
  while (!seq.done()) {
    ast::Expr e = seq.exprs[seq.next++];
    if (auto set = e.as<ast::SetRule>()) {
      ZARVO_TRY_VOID(count_rule(seq, e.span()));
      ZARVO_TRY(styles, eval_set_rule(ev, *set));
      if (ev.flow) break;
      ZARVO_TRY(rest, with_stack([&] { return markup_rest(ev, seq); }));
      items.push_back(content_styled_with_list(std::move(rest), std::move(styles)));
    } else if (auto show = e.as<ast::ShowRule>()) {
      ZARVO_TRY_VOID(count_rule(seq, e.span()));
      ZARVO_TRY(recipe, eval_show_rule(ev, *show));
      if (ev.flow) break;
      ZARVO_TRY(rest, with_stack([&] { return markup_rest(ev, seq); }));
      ZARVO_TRY(styled, content_styled_with_recipe(&ev.engine, ev.context, std::move(rest), std::move(recipe)));
      items.push_back(std::move(styled));
    } else {
      ZARVO_TRY(v, eval_expr(ev, e));
      if (v.is(Tag::Label)) {
        attach_label(items, v.as_label());
      } else if (!v.is_none()) {  // none displays as nothing: no empty item for it
        Content c = v.is(Tag::Content) ? v.take_content() : value_display(std::move(v));
        if (c.span().is_detached()) c.set_span(e.span());
        elements = add_elements(elements, content_expanded_size(c));
        ZARVO_TRY_VOID(check_size(e.span(), true, elements));
        items.push_back(std::move(c));
      }
    }
    if (ev.flow) break;
  }
  if (saved) ev.flow = std::move(saved);
  return content_sequence(std::move(items));
}

SourceResult<Value> code_rest(Evaluator& ev, Sequence& seq) {
  std::optional<FlowSignal> saved = std::exchange(ev.flow, std::nullopt);
  Value output;
  // The joined output holds no more than its parts: their sizes (known once each part was made)
  // bound it without walking the output after every join.
  std::uint64_t elements = 0;
  while (!seq.done()) {
    ast::Expr e = seq.exprs[seq.next++];
    Value v;
    if (auto set = e.as<ast::SetRule>()) {
      ZARVO_TRY_VOID(count_rule(seq, e.span()));
      ZARVO_TRY(styles, eval_set_rule(ev, *set));
      if (ev.flow) break;
      ZARVO_TRY(rest, with_stack([&] { return code_rest(ev, seq); }));
      v = Value::content(content_styled_with_list(value_display(std::move(rest)), std::move(styles)));
    } else if (auto show = e.as<ast::ShowRule>()) {
      ZARVO_TRY_VOID(count_rule(seq, e.span()));
      ZARVO_TRY(recipe, eval_show_rule(ev, *show));
      if (ev.flow) break;
      ZARVO_TRY(rest, with_stack([&] { return code_rest(ev, seq); }));
      ZARVO_TRY(styled,
                content_styled_with_recipe(&ev.engine, ev.context, value_display(std::move(rest)), std::move(recipe)));
      v = Value::content(std::move(styled));
    } else {
      ZARVO_TRY(value, eval_expr(ev, e));
      v = std::move(value);
    }
    elements = add_elements(elements, value_expanded_size(v));
    ZARVO_TRY_VOID(check_size(e.span(), v.is(Tag::Content), elements));
    ZARVO_TRY(joined, join_at(e.span(), std::move(output), std::move(v)));
    output = std::move(joined);
    if (ev.flow) break;
  }
  if (saved) ev.flow = std::move(saved);
  return output;
}

}  // namespace

SourceResult<Content> eval_markup(Evaluator& ev, ast::Markup markup) {
  const std::vector<ast::Expr> exprs = markup.exprs().collect();
  Sequence seq{exprs};
  return markup_rest(ev, seq);
}

SourceResult<Value> eval_code(Evaluator& ev, ast::Code code) {
  std::vector<ast::Expr> exprs;
  for (ast::Expr e : code.exprs()) exprs.push_back(e);
  Sequence seq{exprs};
  return code_rest(ev, seq);
}

DiagList flow_signal_error(const FlowSignal& signal) {
  switch (signal.kind) {
    case FlowSignal::Kind::Break: return message_at_span(signal.span, "cannot break outside of loop");
    case FlowSignal::Kind::Continue: return message_at_span(signal.span, "cannot continue outside of loop");
    case FlowSignal::Kind::Return: return message_at_span(signal.span, "cannot return outside of function");
  }
  return {};
}

}  // namespace zarvo::eval_detail
