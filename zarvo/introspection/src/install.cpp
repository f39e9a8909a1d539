/*
 * Fills the library's introspection slots with their real types, functions and element, in one
 * pass that repeated calls skip. The `numbering` function is also implemented here: its descriptor
 * ties the call to lazily built scope, parameters and return spec. A call turns its integers into
 * a counter state and hands that to the numbering.
 */
#include "zarvo/introspection/install.h"

#include <mutex>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/introspection/counter.h"
#include "zarvo/introspection/query.h"
#include "zarvo/introspection/state.h"

namespace zarvo {

namespace {

// `numbering(pattern-or-function, ..numbers)`: applies a numbering in the caller's context.
SourceResult<Value> numbering_call(Engine* engine, Context* context, Arguments& args) {
  // The pattern or function is taken first, so the variadic read gets the remaining values:
  // `numbering("1.1", 2, 3)` builds the state [2, 3]. Without numbers the state stays empty and is
  // still passed on.
  ZARVO_TRY(numbering, args_expect(args, "numbering", numbering_from_value));
  ZARVO_TRY(numbers, args_all(args, nonneg_int_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  CounterState state;
  for (const auto& n : numbers) state.push_back(n.v);
  return numbering_apply(numbering, state, engine, context, args.span);
}

ParamList numbering_params() {
  return param_list({param_positional("numbering", "Defines how the numbering works.",
                                      InputSpec::of(kStrType) | InputSpec::of(kFuncType)),
                     param_variadic("numbers", "The numbers to apply the numbering to.", InputSpec::of(kIntType))});
}
InputSpec returns_any_spec() { return InputSpec::any(); }

const FuncDescriptor kRealNumberingFunc{.call = &numbering_call,
                                        .name = "numbering",
                                        .qualified_name = "numbering",
                                        .title = "Numbering",
                                        .docs = "Applies a numbering to a sequence of numbers.",
                                        .scope = Lazy(&scope_new),
                                        .params = Lazy(&numbering_params),
                                        .returns = Lazy(&returns_any_spec)};

}  // namespace

void install_introspection() noexcept {
  static std::once_flag once;
  // Concurrent callers wait here until the first has finished, so none returns with slots half
  // filled.
  std::call_once(once, [] {
    provide_type(kCounterType, kRealCounterType);
    provide_type(kStateType, kRealStateType);
    provide_func(kQueryFunc, kRealQueryFunc);
    provide_func(kLocateFunc, kRealLocateFunc);
    provide_func(kNumberingFunc, kRealNumberingFunc);
    provide_element(kMetadataElem, MetadataElem::kElem);
    kLocationType.scope.install(&location_methods_scope);
  });
}

}  // namespace zarvo
