/*
 * Declares the context element, which wraps a function, and runs that function when the element is
 * shown. User code cannot build one, because the descriptor swaps the generated constructor for
 * one that refuses. Showing calls the function with the element's location and the styles in
 * force, then turns its result into content.
 */
#include "zarvo/foundations/elements/context_elem.h"

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/repr.h"

namespace zarvo {

SourceResult<Content> refuse_manual_construct(Engine*, Arguments& args) {
  return error_at(args.span, "cannot be constructed manually");
}

namespace {

constexpr auto kContextDecl = element_decl<ContextElem>(field(context_elem::func, "func", "The function to call."));

ParamList no_params() { return {}; }

// Located, so that its function knows where it was placed.
constexpr LocatableCapability kLocatable{};
constexpr Capability kContextCapabilities[] = {{LocatableCapability::kId, &kLocatable}};

}  // namespace

constinit const ElementDescriptor ContextElem::kElem{
    .name = "context",
    .qualified_name = ContextElem::kKey.key,
    .title = "Context",
    .docs = "Executes a `context` block.",
    .capabilities = kContextCapabilities,
    .scope = Lazy(&scope_new),
    .routines = [] {
      // Only construct is replaced; the other generated routines stay. The lambda runs at compile
      // time, as constinit demands a constant initialiser.
      ElementRoutines r = ElementGlue<kContextDecl>::kRoutines;
      r.construct = &refuse_manual_construct;
      return r;
    }(),
    .params = Lazy(&no_params),
};

SourceResult<Content> context_show(Engine* engine, const Content& element, const StyleChain& styles) {
  const ContextElem* elem = content_to<ContextElem>(element);
  // elem is dereferenced below, so control must not come back from this fault.
  if (!elem) content_kind_fault(element, ContextElem::kKey.key);
  // A shown context element has been located by the layout; the styles are those in force.
  const TrackedContext known{element.record()->location, &styles};
  // known holds the address of styles, not a copy, so it is valid only while this call lasts.
  Context context(known);
  const Function& func = elem->func.as_func();
  // The function gets no arguments; the list carries only its span.
  auto value = func_call(engine, &context, func, Arguments(func.span()));
  if (!value) return std::unexpected(std::move(value.error()));
  return value_display(*value);
}

}  // namespace zarvo
