#include "zarvo/foundations/func_call.h"

#include <atomic>
#include <vector>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/descriptors.h"

namespace zarvo {

namespace {

std::atomic<FuncCallHook> closure_hook{nullptr};
std::atomic<FuncCallHook> element_hook{nullptr};

// Without an installed owner the call cannot run; it is reported, never a crash.
SourceResult<Value> call_through(const std::atomic<FuncCallHook>& hook, std::string_view what, Engine* engine,
                                 Context* context, const Function& func, Arguments& args) {
  const FuncCallHook h = hook.load(std::memory_order_acquire);
  if (!h) return error_at(func.span(), "cannot call " + std::string(what) + " here");
  return h(engine, context, func, args);
}

}  // namespace

void install_closure_call(FuncCallHook hook) noexcept { closure_hook.store(hook, std::memory_order_release); }
void install_element_call(FuncCallHook hook) noexcept { element_hook.store(hook, std::memory_order_release); }

SourceResult<Value> func_call(Engine* engine, Context* context, const Function& func, Arguments args) {
  switch (func.form()) {
    case Function::Form::Native: {
      auto result = func.native_desc()->call(engine, context, args);
      if (!result) return result;
      ZARVO_TRY_VOID(args_finish(args));
      return result;
    }
    case Function::Form::Element: {
      const ElementDescriptor& element = *func.element_desc();
      SourceResult<Value> result;
      if (element.routines.construct) {
        auto built = element.routines.construct(engine, args);
        if (!built) return std::unexpected(std::move(built.error()));
        result = Value::content(std::move(*built));
      } else {
        result = call_through(element_hook, "an element function", engine, context, func, args);
      }
      if (!result) return result;
      ZARVO_TRY_VOID(args_finish(args));
      return result;
    }
    case Function::Form::Closure:
      return call_through(closure_hook, "a closure", engine, context, func, args);
    case Function::Form::Partial: {
      // Captured arguments come first, as if written before the new ones: those of the
      // innermost application first. A chain of applications is unwound in a loop.
      std::vector<const Function*> chain;
      const Function* inner = &func;
      while (inner->form() == Function::Form::Partial) {
        chain.push_back(inner);
        inner = inner->partial_inner();
      }
      CowVec<ArgItem> items;
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const CowVec<ArgItem>& captured = (*it)->partial_args()->items;
        items.append_range(captured.begin(), captured.end());
      }
      items.append_range(args.items.begin(), args.items.end());
      args.items = std::move(items);
      // A call the engine made itself reports at the arguments of the outermost application.
      if (args.span.is_detached()) args.span = chain.front()->partial_args()->span;
      return func_call(engine, context, *inner, std::move(args));
    }
  }
  return error_at(func.span(), "cannot call this function");
}

}  // namespace zarvo
