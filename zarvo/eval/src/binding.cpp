// Bindings and destructuring: `let`, destructuring assignments, and the one pattern walk behind
// both, which differs only in what it does at a leaf (define a name, or write a place).

#include <string>
#include <vector>

#include "evaluator.h"
#include "zarvo/foundations/dictionary.h"
#include "zarvo/foundations/ops.h"

namespace zarvo::eval_detail {

namespace {

using Leaf = SourceResult<void> (*)(Evaluator& ev, ast::Expr target, Value value);

// The leaf for `let`: only a plain identifier can be bound, so a pattern containing something like
// `a.b` is refused here and not during the walk.
SourceResult<void> bind_leaf(Evaluator& ev, ast::Expr target, Value value) {
  auto ident = target.as<ast::Ident>();
  if (!ident) return error_at(target.span(), "cannot assign to this expression");
  // Traced before the define below, which moves the value away.
  if (ev.inspected && *ev.inspected == ident->span()) evaluator_trace(ev, value);
  ev.scopes.current().define(Str(ident->get()), std::move(value));
  return {};
}

// Fits the operator parameter of write_place and drops the old value, so a plain write takes the
// same path, size check included, as one that combines old and new.
StrResult<Value> replace(Value, Value value) { return value; }

// The leaf for assignments. It passes the span of the single target, so an error points at that
// target and not at the whole pattern.
SourceResult<void> assign_leaf(Evaluator& ev, ast::Expr target, Value value) {
  return write_place(ev, target, target.span(), &replace, std::move(value));
}

SourceResult<void> destructure(Evaluator& ev, ast::BindingPattern pattern, Value value, Leaf leaf);

// `i` is the next element not yet taken. Leaves run during the walk, so targets before a failing
// item have already been bound or written when the error is returned.
SourceResult<void> destructure_array(Evaluator& ev, ast::Destructuring d, const Array& array, Leaf leaf) {
  // Collected first because a spread needs the number of items, including those after it.
  const auto items = d.items().collect();
  const std::size_t len = array.size();
  std::size_t i = 0;
  for (const ast::Param& item : items) {
    switch (item.kind()) {
      case ast::Param::Kind::Pos:
        if (i >= len) return error_at(item.node().span(), "not enough elements to destructure");
        ZARVO_TRY_VOID(destructure(ev, item.pos(), array[i], leaf));
        ++i;
        break;
      case ast::Param::Kind::Named:
        return error_at(item.node().span(), "cannot destructure named pattern from an array");
      case ast::Param::Kind::Spread: {
        // The spread takes what the other items leave.
        if (len + 1 < items.size() || i + (len + 1 - items.size()) > len)
          return error_at(item.node().span(), "not enough elements to destructure");
        // With 5 elements and `(a, ..rest, b)`, 5 + 1 - 3 = 3 go to `rest` and the last one to
        // `b`; with 2 elements `rest` is empty. The check above also keeps this unsigned
        // subtraction from wrapping.
        const std::size_t taken = len + 1 - items.size();
        if (auto sink = item.spread().sink_expr())
          ZARVO_TRY_VOID(leaf(ev, *sink, Value::array(Array(array.begin() + i, array.begin() + i + taken))));
        i += taken;
        break;
      }
    }
  }
  // Reached when no spread took the surplus: `(a, b)` against 3 elements stops with `i` at 2.
  if (i < len) return error_at(d.span(), "too many elements to destructure");
  return {};
}

// Returns a copy, so the dictionary keeps its entry and can still be read for the sink.
SourceResult<Value> dict_entry(const Dict& dict, std::string_view key, Span span) {
  const Value* v = dict.get(key);
  if (!v) return error_at(span, dictionary_missing_key_error(key).view());
  return *v;
}

SourceResult<void> destructure_dict(Evaluator& ev, ast::Destructuring d, const Dict& dict, Leaf leaf) {
  std::vector<std::string_view> used;
  std::optional<ast::Spread> spread;
  for (ast::Param item : d.items()) {
    switch (item.kind()) {
      case ast::Param::Kind::Pos: {
        ast::BindingPattern p = item.pos();
        // An unnamed item must be a bare identifier because its name serves as the key as well as
        // the target. A nested pattern needs the named form, `(x: (a, b))`, which says which key
        // to open.
        auto ident = p.kind() == ast::BindingPattern::Kind::Normal ? p.normal().as<ast::Ident>() : std::nullopt;
        if (!ident) return error_at(p.span(), "cannot destructure unnamed pattern from dictionary");
        ZARVO_TRY(v, dict_entry(dict, ident->get(), ident->span()));
        ZARVO_TRY_VOID(leaf(ev, p.normal(), std::move(v)));
        used.push_back(ident->get());
        break;
      }
      case ast::Param::Kind::Named: {
        ast::Named named = item.named();
        ZARVO_TRY(v, dict_entry(dict, named.name().get(), named.name().span()));
        ZARVO_TRY_VOID(destructure(ev, named.pattern(), std::move(v), leaf));
        used.push_back(named.name().get());
        break;
      }
      // Only noted here, since the entries left over are known once the other items are done;
      // `(..rest, x)` therefore equals `(x, ..rest)`.
      case ast::Param::Kind::Spread: spread = item.spread(); break;
    }
  }
  // The sink is bound last, with the entries no other item took, in the dictionary's order.
  if (spread) {
    if (auto sink = spread->sink_expr()) {
      Dict rest;
      for (std::size_t i = 0; i < dict.size(); ++i) {
        // From `(x: 1, y: 2, z: 3)` the pattern `(x, ..rest)` leaves `(y: 2, z: 3)`.
        bool taken = false;
        for (std::string_view k : used) taken = taken || k == dict.key_at(i).view();
        if (!taken) rest.insert(dict.key_at(i), dict.value_at(i));
      }
      ZARVO_TRY_VOID(leaf(ev, *sink, Value::dict(std::move(rest))));
    }
  }
  // Entries that no item took are ignored when there is no sink, whereas surplus array elements
  // are an error.
  return {};
}

// Recurses through the array and dictionary walks for nested patterns, handing the same leaf down.
// `value` belongs to this call, so the references given to those walks last until they return.
SourceResult<void> destructure(Evaluator& ev, ast::BindingPattern pattern, Value value, Leaf leaf) {
  switch (pattern.kind()) {
    case ast::BindingPattern::Kind::Normal: return leaf(ev, pattern.normal(), std::move(value));
    case ast::BindingPattern::Kind::Placeholder: return {};
    case ast::BindingPattern::Kind::Parenthesized:
      return destructure(ev, pattern.parenthesized().pattern(), std::move(value), leaf);
    case ast::BindingPattern::Kind::Destructuring: {
      auto d = pattern.destructuring();
      if (value.is(Tag::Array)) return destructure_array(ev, d, value.as_array(), leaf);
      if (value.is(Tag::Dict)) return destructure_dict(ev, d, value.as_dict(), leaf);
      return error_at(pattern.span(), "cannot destructure " + long_name(value));
    }
  }
  return {};
}

}  // namespace

SourceResult<void> destructure_bind(Evaluator& ev, ast::BindingPattern pattern, Value value) {
  return destructure(ev, pattern, std::move(value), &bind_leaf);
}

SourceResult<void> destructure_assign(Evaluator& ev, ast::BindingPattern pattern, Value value) {
  return destructure(ev, pattern, std::move(value), &assign_leaf);
}

SourceResult<Value> eval_let(Evaluator& ev, ast::LetBinding let) {
  auto kind = let.kind();
  // The form `let f(x) = ..` skips the pattern walk: the name is defined directly with the
  // closure, which eval_closure receives together with that name.
  if (kind.kind() == ast::LetBindingKind::Kind::Closure) {
    auto init = let.init();
    auto closure = init ? init->as<ast::Closure>() : std::nullopt;
    if (!closure) return error_at(let.span(), "expected closure");
    const Str name(kind.closure_name().get());
    ZARVO_TRY(f, eval_closure(ev, *closure, name));
    ev.scopes.current().define(name, std::move(f));
    return Value::none();
  }
  Value value;
  // Evaluated before anything is bound, so `let x = x + 1` reads the earlier `x`. Without an
  // initial value the pattern receives a default-constructed Value.
  if (auto init = let.init()) {
    ZARVO_TRY(v, eval_expr(ev, *init));
    value = std::move(v);
  }
  // The initial value jumped (`break`, `continue`, `return`): nothing is bound.
  if (ev.flow) return Value::none();
  ZARVO_TRY_VOID(destructure_bind(ev, kind.pattern(), std::move(value)));
  return Value::none();
}

SourceResult<Value> eval_destruct_assign(Evaluator& ev, ast::DestructAssignment assign) {
  // The whole value first: `(a, b) = (b, a)` exchanges the two.
  ZARVO_TRY(v, eval_expr(ev, assign.value()));
  // Targets are written from left to right and each place is found only when its turn comes: `(i,
  // a.at(i)) = (1, 5)` sets `i` to 1 first and then writes 5 to `a.at(1)`.
  ZARVO_TRY_VOID(destructure_assign(ev, assign.pattern(), std::move(v)));
  return Value::none();
}

}  // namespace zarvo::eval_detail
