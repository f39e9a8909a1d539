// Places: the slots that assignments, destructuring assignments and mutating calls write
// through. And field access as a value, which on an element function reads the field from the
// styles of the context.

#include <array>
#include <string>

#include "evaluator.h"
#include "zarvo/foundations/context.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/dictionary.h"
#include "zarvo/foundations/field.h"
#include "zarvo/foundations/inplace.h"

namespace zarvo::eval_detail {

using syntax::ExprKind;

namespace {

// Kinds that offer fields but none that can be written yet, by their long type names (some
// are dynamic types of later modules).
constexpr std::array<std::string_view, 5> kFieldsNotYetMutable = {"alignment", "stroke", "relative length", "version",
                                                                  "length"};

DiagList no_dictionary_error(const Value& target, Span span) {
  const std::string type = long_name(target);
  switch (target.tag()) {
    case Tag::Symbol: case Tag::Content: case Tag::Func: case Tag::Module:
      return message_at_span(span, "cannot mutate fields on " + type);
    default: break;
  }
  for (std::string_view name : kFieldsNotYetMutable) {
    if (name == type) {
      return hinted_error_at_span(span, HintedError{Str("fields on " + type + " are not yet mutable"),
                                                    {Str("try creating a new " + type + " with the updated field value instead")}});
    }
  }
  return message_at_span(span, type + " does not have accessible fields");
}

bool is_accessor(std::string_view name) { return name == "first" || name == "last" || name == "at"; }

SourceResult<Value*> access_ident(Evaluator& ev, ast::Ident ident) {
  if (ev.inspected && *ev.inspected == ident.span()) {
    if (auto seen = ev.scopes.get(ident.get())) evaluator_trace(ev, **seen);
  }
  return hinted_result_at_span(ev.scopes.get_mut(ident.get()), ident.span());
}

SourceResult<Value*> access_field(Evaluator& ev, ast::FieldAccess access) {
  ZARVO_TRY(dict, access_dict(ev, access));
  return hinted_result_at_span(dict_at_mut(*dict, access.field().get()), access.span());
}

SourceResult<Value*> access_call(Evaluator& ev, ast::FuncCall call) {
  auto callee = call.callee().as<ast::FieldAccess>();
  if (!callee || !is_accessor(callee->field().get())) {
    ZARVO_TRY(value, eval_func_call(ev, call));
    (void)value;
    return error_at(call.span(), "cannot mutate a temporary value");
  }
  // The arguments first, so that their side effects come before the place is taken.
  ZARVO_TRY(args, eval_args(ev, call.args()));
  if (args.span.is_detached()) args.span = call.span();
  ZARVO_TRY(target, eval_access(ev, callee->target()));
  return value_call_access_method(*target, callee->field().get(), std::move(args), call.span());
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

// The sizes of what a write replaced and of what it stored.
struct WriteSizes {
  std::uint64_t old_size = 0;
  std::uint64_t new_size = 0;
};

// Runs `write` (which writes somewhere inside the variable that `target` starts from) and
// checks the variable's size afterwards: a write inside a collection can make it hold one part
// many times (`d.x = d`). The size stays known (by the difference) when it was known before.
template <class Write>
SourceResult<void> write_checked(Evaluator& ev, ast::Expr target, Span span, Write&& write) {
  const auto root_name = target.kind() == ExprKind::Ident ? std::nullopt : place_root(target);
  auto root_before = root_name ? ev.scopes.get_mut(*root_name) : HintedResult<Value*>(nullptr);
  const std::uint64_t before = root_before && *root_before ? value_known_size(**root_before) : 0;
  ZARVO_TRY(sizes, write(root_name.has_value()));
  if (!root_name) return {};
  auto root = ev.scopes.get_mut(*root_name);
  if (!root || !*root) return {};
  if (before != 0 && sizes.old_size != 0 && sizes.old_size < before)
    value_cache_size(**root, before - sizes.old_size + sizes.new_size);
  return check_value_size(span, **root);
}

}  // namespace

SourceResult<Value*> eval_access(Evaluator& ev, ast::Expr expr) {
  while (auto inner = expr.as<ast::Parenthesized>()) expr = inner->expr();
  switch (expr.kind()) {
    case ExprKind::Ident: return access_ident(ev, expr.to<ast::Ident>());
    case ExprKind::FieldAccess: return access_field(ev, expr.to<ast::FieldAccess>());
    case ExprKind::FuncCall: return access_call(ev, expr.to<ast::FuncCall>());
    default: {
      // Evaluated first, so that its errors and side effects come before the refusal.
      ZARVO_TRY(value, eval_expr(ev, expr));
      (void)value;
      return error_at(expr.span(), "cannot mutate a temporary value");
    }
  }
}

SourceResult<Dict*> access_dict(Evaluator& ev, ast::FieldAccess access) {
  ZARVO_TRY(target, eval_access(ev, access.target()));
  if (target->is(Tag::Dict)) return &target->as_dict_mut();
  return std::unexpected(no_dictionary_error(*target, access.target().span()));
}

SourceResult<void> write_place(Evaluator& ev, ast::Expr target, Span span, PlaceOp op, Value operand) {
  return write_checked(ev, target, span, [&](bool sized) -> SourceResult<WriteSizes> {
    ZARVO_TRY(place, eval_access(ev, target));
    // The old value leaves the place first, so that an unshared collection is extended where
    // it is (`a += (x,)` stays linear); on failure the place keeps none.
    Value old = std::exchange(*place, Value::none());
    WriteSizes sizes{sized ? value_known_size(old) : 0, 0};
    ZARVO_TRY(value, at(span, op(std::move(old), std::move(operand))));
    if (sized) sizes.new_size = value_expanded_size(value);
    *place = std::move(value);
    return sizes;
  });
}

SourceResult<void> write_field(Evaluator& ev, ast::FieldAccess access, Span span, Value value) {
  return write_checked(ev, *ast::Expr::from(access.node()), span, [&](bool sized) -> SourceResult<WriteSizes> {
    ZARVO_TRY(dict, access_dict(ev, access));
    WriteSizes sizes;
    if (sized) {
      if (const Value* old = dict->get(access.field().get())) sizes.old_size = value_known_size(*old);
      sizes.new_size = value_expanded_size(value);
    }
    dict_insert(*dict, Str(access.field().get()), std::move(value));
    return sizes;
  });
}

SourceResult<Value> eval_field_access(Evaluator& ev, ast::FieldAccess access) {
  ZARVO_TRY(target, eval_expr(ev, access.target()));
  const ast::Ident field = access.field();
  auto value = value_field(target, field.get());
  if (value) return std::move(*value);
  DiagList error = message_at_span(field.span(), value.error().view());
  // An element function's settable field reads what the styles in force say.
  const ElementDescriptor* element =
      target.is(Tag::Func) && target.as_func().form() == Function::Form::Element ? target.as_func().element_desc() : nullptr;
  if (!element) return std::unexpected(std::move(error));
  const std::optional<FieldId> id = field.get() == "label" ? std::optional(kLabelField) : element->routines.field_id(field.get());
  if (!id) return std::unexpected(std::move(error));
  const auto styles = context_styles(ev.context);
  static const StyleChain kNoStyles;
  auto read = element->routines.field_from_styles(*id, styles ? **styles : kNoStyles);
  if (!read) return std::unexpected(std::move(error));
  if (!styles) return std::unexpected(hinted_error_at_span(field.span(), styles.error()));
  return std::move(*read);
}

}  // namespace zarvo::eval_detail
