// Calls: argument lists, method calls (those that change a collection in place among them) and
// calls of any function value.

#include <atomic>
#include <string>

#include "evaluator.h"
#include "markup.h"
#include "stack.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/field.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/inplace.h"
#include "zarvo/foundations/selector_type.h"
#include "zarvo/eval/plugin_hook.h"

namespace zarvo {

namespace {
std::atomic<PluginCallHook> plugin_call_hook{nullptr};
}  // namespace

void install_plugin_call(PluginCallHook call) noexcept { plugin_call_hook.store(call, std::memory_order_release); }

}  // namespace zarvo

namespace zarvo::eval_detail {

using syntax::ExprKind;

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

namespace {

bool is_mutating_method(std::string_view name) {
  return name == "push" || name == "pop" || name == "insert" || name == "remove";
}

// What `target.name(..)` calls: a method of the target's type (the target becomes the first
// argument), else a member of a symbol, function, type or module.
SourceResult<Value> method_callee(Value target, ast::FieldAccess access, Arguments& args) {
  ast::Ident field = access.field();
  const std::string_view name = field.get();
  auto method = type_field(value_type(target), name);
  // An element function stands for the selector of its elements, so it answers the selector
  // methods (`heading.or(figure)`) as well as the function methods.
  if (!method && target.is(Tag::Func) && target.as_func().element_desc()) method = type_field(kSelectorType, name);
  if (method && method->is(Tag::Func) && !target.is(Tag::Type) && !target.is(Tag::Module)) {
    args.items.insert(0, ArgItem{access.target().span(), std::nullopt, std::move(target), access.target().span()});
    return std::move(*method);
  }
  if (target.is(Tag::Symbol) || target.is(Tag::Func) || target.is(Tag::Type) || target.is(Tag::Module))
    return at(field.span(), value_field(target, name));
  auto diags = message_at_span(field.span(), "type " + long_name(target) + " has no method `" + std::string(name) + "`");
  if (target.is(Tag::Dict)) {
    if (const Value* stored = target.as_dict().get(name); stored && stored->is(Tag::Func))
      diags.at_mut(0).hints.push_back(Str("to call the function stored in the dictionary, surround the field access with parentheses, e.g. `(dict." + std::string(name) + ")(..)`"));
  } else if (value_field(target, name)) {
    diags.at_mut(0).hints.push_back(Str("did you mean to access the field `" + std::string(name) + "`?"));
  }
  return std::unexpected(std::move(diags));
}

}  // namespace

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
    const std::string_view name = access->field().get();
    Value target;
    // A type or module named in front of the method (`array.push(a, 3)`) is no place to
    // change: its member is called like any function, on copies of its arguments.
    bool place_call = is_mutating_method(name);
    if (auto ident = access->target().as<ast::Ident>(); place_call && ident) {
      auto bound = ev.scopes.get(ident->get());
      place_call = !bound || (*bound)->is(Tag::Array) || (*bound)->is(Tag::Dict);
    }
    if (place_call) {
      // The arguments are evaluated once, before the place.
      ZARVO_TRY(evaluated, eval_args(ev, call.args()));
      evaluated.span = span;
      ZARVO_TRY(place, eval_access(ev, access->target()));
      if (place->is(Tag::Array) || place->is(Tag::Dict)) {
        // The call keeps the collection's size known, so this check does not walk it.
        ZARVO_TRY(result, value_call_mutating_method(*place, name, std::move(evaluated), span));
        ZARVO_TRY_VOID(check_value_size(span, *place));
        return result;
      }
      // Not a collection: a method like any other, on a copy.
      target = *place;
      args = std::move(evaluated);
    } else {
      ZARVO_TRY(t, eval_expr(ev, access->target()));
      target = std::move(t);
      ZARVO_TRY(evaluated, eval_args(ev, call.args()));
      evaluated.span = span;
      args = std::move(evaluated);
    }
    // A plugin's functions are called by name, before any method or field lookup.
    if (target.is(Tag::Plugin)) {
      if (const PluginCallHook call_plugin = plugin_call_hook.load(std::memory_order_acquire))
        return call_plugin(target, name, args, span);
    }
    ZARVO_TRY(c, method_callee(std::move(target), *access, args));
    callee = std::move(c);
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

}  // namespace zarvo::eval_detail
