// The `eval` function: its arguments, its mode and the hand-over to the evaluator.

#include <atomic>

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/eval_mode.h"
#include "zarvo/foundations/native_frame.h"

namespace zarvo {

namespace {

constexpr std::string_view kCodeDocs = "Evaluate as code, as after a hash.";
constexpr std::string_view kMarkupDocs = "Evaluate as markup, like in a Zarvo file.";
constexpr std::string_view kMathDocs = "Evaluate as math, as in an equation.";

// Null until install_eval_string stores a hook, and eval_call checks for that. It is atomic, so
// installing and calling may happen on different threads.
std::atomic<EvalStringHook> eval_hook{nullptr};

}  // namespace

// Serves both as the declared input of the `mode` parameter and as the expectation in the error
// for a bad mode. Its strings have to stay the same as those compared in eval_mode_from_value.
InputSpec eval_mode_input() {
  return InputSpec::value(Value::str(Str("code")), kCodeDocs) |
         InputSpec::value(Value::str(Str("markup")), kMarkupDocs) |
         InputSpec::value(Value::str(Str("math")), kMathDocs);
}

// Matching is exact, so "Math" is rejected. The view s points into v, which the function holds by
// value until it returns.
StrResult<EvalMode> eval_mode_from_value(Value v) {
  if (v.is(Tag::Str)) {
    const std::string_view s = v.as_str().view();
    if (s == "markup") return EvalMode::Markup;
    if (s == "code") return EvalMode::Code;
    if (s == "math") return EvalMode::Math;
  }
  // Reached by values that aren't strings as well as by strings that name no mode, so both get the
  // same kind of error.
  return std::unexpected(input_spec_error(eval_mode_input(), v));
}

// The release store pairs with the acquire load in eval_call: a thread that sees the hook also
// sees everything written before it was installed.
void install_eval_string(EvalStringHook hook) noexcept { eval_hook.store(hook, std::memory_order_release); }

namespace {

// Takes the arguments one after the other, and the first failure ends the call. The hook is looked
// up only after that, so a wrong argument is reported even when no hook is installed.
SourceResult<Value> eval_call(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(source, args_expect_spanned(args, "source", str_from_value));
  ZARVO_TRY(mode, args_named(args, "mode", eval_mode_from_value));
  ZARVO_TRY(scope, args_named(args, "scope", dict_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  const EvalStringHook hook = eval_hook.load(std::memory_order_acquire);
  if (!hook) return not_yet_available(args, "`eval`");
  // An absent mode means code and an absent scope means an empty dictionary. These fallbacks
  // repeat the defaults declared in eval_params, so a change to one needs the same change in the
  // other.
  return hook(engine, context, source, mode.value_or(EvalMode::Code), scope ? std::move(*scope) : Dict());
}

// Describes the parameters, while eval_call does the actual reading. Names, order and accepted
// types have to agree between the two.
ParamList eval_params() {
  return param_list({
      param_positional("source", "A string of Zarvo code to evaluate.", InputSpec::of(kStrType)),
      param_named("mode",
                  "The [syntactical mode]($reference/syntax/#modes) in which the string is\nparsed.\n\n"
                  "```example\n#eval(\"= Heading\", mode: \"markup\")\n#eval(\"1_2^3\", mode: \"math\")\n```",
                  eval_mode_input(), [] { return Value::str(Str("code")); }),
      param_named("scope",
                  "A scope of definitions that are made available.\n\n"
                  "```example\n#eval(\"x + 1\", scope: (x: 2)) \\\n"
                  "#eval(\n  \"abc/xyz\",\n  mode: \"math\",\n  scope: (\n    abc: $a + b + c$,\n"
                  "    xyz: $x + y + z$,\n  ),\n)\n```",
                  InputSpec::of(kDictType), [] { return Value::dict(Dict()); }),
  });
}

}  // namespace

// The declared return is any value, since the result depends on the evaluated string.
const FuncDescriptor kEvalFunc{.call = &eval_call,
                               .name = "eval",
                               .qualified_name = "eval",
                               .title = "Evaluate",
                               .docs = "Evaluates a string as Zarvo code.\n\n"
                                       "This function should only be used as a last resort.\n\n"
                                       "# Example\n```example\n#eval(\"1 + 1\") \\\n#eval(\"(1, 2, 3, 4)\").len() \\\n"
                                       "#eval(\"*Markup!*\", mode: \"markup\") \\\n```",
                               .scope = Lazy(&scope_new),
                               .params = Lazy(&eval_params),
                               .returns = Lazy(&returns_any)};

}  // namespace zarvo
