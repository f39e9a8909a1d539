/*
 * Lets a script function produce content from the styles active where that content is placed. The
 * script-facing style function only stores its callback in a StyleElem. The call happens later,
 * when the show capability passes the callback a map of the current style chain and turns the
 * result into content. Until then, errors inside the callback do not surface.
 */
#include "zarvo/foundations/elements/style_elem.h"

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/show.h"

namespace zarvo {

namespace {

constexpr auto kStyleDecl = element_decl<StyleElem>(field(style_elem::func, "func", "The function to call with the styles."));
using StyleGlue = ElementGlue<kStyleDecl>;

// Shown once per place where the content stands, with the styles of that place.
SourceResult<Content> style_elem_show(Engine* engine, const Content& element, const StyleChain& styles) {
  const StyleElem& e = StyleGlue::elem(*element.record());
  // The callback's own span serves for the call and its single argument, so diagnostics point at
  // the function the user wrote.
  const Span span = e.func.span();
  Arguments args(span, CowVec<ArgItem>{ArgItem{span, std::nullopt, style_chain_to_map(styles).into_value(), span}});
  auto result = func_call(engine, nullptr, e.func, std::move(args));
  if (!result) return std::unexpected(std::move(result.error()));
  // The callback may return any value, not only content, so the result is converted for display.
  return value_display(*result);
}
constexpr ShowCapability kStyleShow{&style_elem_show};
constexpr LocatableCapability kStyleLocatable{};
constexpr Capability kStyleCapabilities[] = {{ShowCapability::kId, &kStyleShow},
                                             {LocatableCapability::kId, &kStyleLocatable}};

// Takes exactly one function and wraps it without calling it, because no style chain is available
// at this point.
SourceResult<Value> style_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(func, args_expect<Function>(args, "func"));
  // Must come after the function has been taken, so that only surplus arguments are left to be
  // rejected.
  ZARVO_TRY_VOID(args_finish_moved(args));
  Content content = pack(StyleElem{std::move(func)});
  // Ties the new element to the place of the style call, since pack is given no span.
  content.set_span(args.span);
  return Value::content(std::move(content));
}

ParamList style_params() {
  return param_list({param_positional(
      "func",
      "A function to call with the styles. Its return value is displayed in the document.\n\n"
      "This function is called once for each time the content returned by `style` appears in the "
      "document. That makes it possible to generate content that depends on the style context it "
      "appears in.",
      InputSpec::of(kFuncType))});
}
InputSpec returns_content() { return InputSpec::of(kContentType); }

}  // namespace

constinit const ElementDescriptor StyleElem::kElem{
    .name = "style", .qualified_name = StyleElem::kKey.key, .title = "Style", .docs = "Executes a style access.",
    .capabilities = kStyleCapabilities, .scope = Lazy(&scope_new), .routines = StyleGlue::kRoutines,
    .params = Lazy(&StyleGlue::params)};

// Builds the element from arguments directly. Unlike style_call, it neither rejects leftover
// arguments nor sets a span.
SourceResult<Content> StyleElem::construct(Engine*, Arguments& args) {
  ZARVO_TRY(func, args_expect<Function>(args, "func"));
  return pack(StyleElem{std::move(func)});
}

const FuncDescriptor kStyleFunc{
    .call = &style_call,
    .name = "style",
    .qualified_name = "style",
    .title = "Style",
    .docs = "Provides access to active styles.\n\n"
            "**Deprecation planned.** Use [context] instead.\n\n"
            "# Example\n```example\n#let thing(body) = style(styles => {\n  let size = measure(body, styles)\n"
            "  [Width of \"#body\" is #size.width]\n})\n\n#thing[Hey] \\\n#thing[Welcome]\n```",
    .scope = Lazy(&scope_new),
    .params = Lazy(&style_params),
    .returns = Lazy(&returns_content)};

}  // namespace zarvo
