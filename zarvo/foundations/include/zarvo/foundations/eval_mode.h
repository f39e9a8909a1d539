#pragma once

// The syntactical mode in which `eval` reads its source, and the hook through which the
// evaluator runs it.

#include <cstdint>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/input_spec.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

struct Engine;
struct Context;

enum class EvalMode : std::uint8_t { Code = 0, Markup = 1, Math = 2 };

// Exactly "code", "markup" or "math"; anything else is the mismatch message built from the
// three documented strings.
StrResult<EvalMode> eval_mode_from_value(Value v);
// The three strings with their docs, in that order.
InputSpec eval_mode_input();

// Evaluates a source string with the definitions of `scope`; the evaluator installs it.
using EvalStringHook = SourceResult<Value> (*)(Engine* engine, Context* context, const Spanned<Str>& source,
                                               EvalMode mode, Dict scope);
void install_eval_string(EvalStringHook hook) noexcept;

// The `eval` function.
extern const FuncDescriptor kEvalFunc;

}  // namespace zarvo
