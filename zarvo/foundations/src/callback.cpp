/*
 * Calls a function value with a list of values: the one- and two-value overloads pack theirs into
 * a local array and forward to the span overload, and callback_test also requires a boolean
 * answer.
 */
#include "zarvo/foundations/callback.h"

#include "zarvo/foundations/cast.h"

namespace zarvo {

SourceResult<Value> callback_call(Engine* engine, Context* context, const Function& func, std::span<Value> values) {
  const Span span = func.span();
  Arguments args(span);
  args.items.reserve(values.size());
  // The values are moved out, so the caller's span holds moved-from values afterwards.
  for (Value& v : values) args.items.push_back(ArgItem{span, std::nullopt, std::move(v), span});
  return func_call(engine, context, func, std::move(args));
}

SourceResult<Value> callback_call(Engine* engine, Context* context, const Function& func, Value a) {
  Value values[] = {std::move(a)};
  return callback_call(engine, context, func, values);
}

SourceResult<Value> callback_call(Engine* engine, Context* context, const Function& func, Value a, Value b) {
  Value values[] = {std::move(a), std::move(b)};
  return callback_call(engine, context, func, values);
}

SourceResult<bool> callback_test(Engine* engine, Context* context, const Function& func, Value item) {
  ZARVO_TRY(answer, callback_call(engine, context, func, std::move(item)));
  auto b = bool_from_value(std::move(answer));
  // A non-boolean answer is reported at the function's own span.
  if (!b) return error_at(func.span(), b.error());
  return *b;
}

}  // namespace zarvo
