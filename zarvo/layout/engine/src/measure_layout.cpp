// Content that depends on the space it is given: the `layout` element, whose function receives
// the size of its region, and the `measure` function, which lays content out in an unbounded
// region and gives its size.

#include "container_layouts.h"
#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/context.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/layout/layout_content.h"

namespace zarvo::layout_engine {

namespace {

// Both functions hand sizes over in this one form, so the callback of `layout` and the caller of
// `measure` read the same two keys. The extents are already absolute, so they fill the absolute
// part of each length and the em part stays at its default.
Value size_dict(Abs width, Abs height) {
  Dict d;
  d.insert(Str("width"), Value::length(Length{width, Em{}}));
  d.insert(Str("height"), Value::length(Length{height, Em{}}));
  return Value::dict(std::move(d));
}

// `layout(func)`: the element, made by its own constructor.
SourceResult<Value> layout_call(Engine* engine, Context*, Arguments& args) {
  // Only builds the element. The function it holds runs later, in layout_element_layout, once
  // there is a region whose size it can be given.
  ZARVO_TRY(made, LayoutElem::kElem.routines.construct(engine, args));
  // Checked after the constructor has taken what it knows, so what is still left in `args` is an
  // argument nobody asked for.
  ZARVO_TRY_VOID(args_finish_moved(args));
  // layout_element_layout puts this span on the arguments it makes up, which ties the callback's
  // call to the place where `layout` was written.
  made.set_span(args.span);
  return Value::content(std::move(made));
}

// Lays the content out at once and keeps only the size of the result; the frames themselves are
// dropped. The styles come from the argument if there is one, otherwise from the context.
SourceResult<Value> measure_call(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(content, args_expect<Content>(args, "content"));
  // Two optionals are nested here: the outer is empty when no second argument was passed, the
  // inner when it was `none`. Both cases fall through to the context's styles.
  ZARVO_TRY(given, args_eat<std::optional<Styles>>(args));
  ZARVO_TRY_VOID(args_finish_moved(args));
  StyleChain chain;
  if (given && *given) {
    chain = StyleChain{}.chain(**given);
  } else {
    // Reached only without explicit styles, so a call that passes them works even where the
    // context has none to give.
    auto styles = context_styles(context);
    if (!styles) return std::unexpected(hinted_error_at_span(args.span, styles.error()));
    chain = **styles;
  }
  Engine fallback;
  Engine& e = engine ? *engine : fallback;
  // With infinite extents and expansion off on both axes, the frame takes its size from the
  // content and not from the region.
  const Regions unbounded = Regions::one(Size{{abs_inf(), abs_inf()}}, Axes<bool>{false, false});
  ZARVO_TRY(fragment, layout_fragment_chained(e, content, chain, unbounded));
  // Must come before front(), which is undefined on an empty fragment; content that yields no
  // frame measures zero by zero.
  if (fragment.empty()) return size_dict(Abs::zero(), Abs::zero());
  const Size size = fragment.front().size();
  return size_dict(size.x, size.y);
}

ParamList layout_params() {
  return param_list({param_positional("func",
                                      "A function to call with the outer container's size: a dictionary with the "
                                      "keys `width` and `height`.",
                                      InputSpec::of(kFuncType))});
}
ParamList measure_params() {
  return param_list({param_positional("content", "The content whose size to measure.", InputSpec::of(kContentType)),
                     param_optional("styles",
                                    "The styles with which to lay out the content. Kept for compatibility only; "
                                    "use a `context` expression instead.",
                                    InputSpec::of(kStylesType) | InputSpec::of(kNoneType), &Value::none)});
}
InputSpec returns_content() { return InputSpec::of(kContentType); }
InputSpec returns_dict() { return InputSpec::of(kDictType); }

}  // namespace

// Runs the element's function with the region's size, then lays out whatever it returned in the
// same regions, so the result can still break across them.
SourceResult<Fragment> layout_element_layout(Engine& engine, const Content& content, const StyleChain& styles,
                                             const Regions& regions) {
  const LayoutElem& elem = *content_to<LayoutElem>(content);
  // The function knows where it was placed and the styles in force there.
  const TrackedContext known{content.record()->location, &styles};
  Context context(known);
  Arguments args(content.span());
  // The height is `regions.full`, not `regions.size.y`: with a size.y of 200pt and a full of
  // 700pt, the function is told 700pt.
  args.items.push_back(ArgItem{content.span(), std::nullopt, size_dict(regions.size.x, regions.full), content.span()});
  ZARVO_TRY(value, func_call(&engine, &context, elem.func.as_func(), std::move(args)));
  return layout_fragment(engine, value_display(value), styles, regions);
}

const FuncDescriptor kRealLayoutFunc{.call = &layout_call,
                                     .name = "layout",
                                     .qualified_name = "layout",
                                     .title = "Layout",
                                     .docs = "Provides access to the current outer container's size.",
                                     .scope = Lazy(&scope_new),
                                     .params = Lazy(&layout_params),
                                     .returns = Lazy(&returns_content)};
// Marked contextual because measure_call reads the styles from its context; layout_call ignores
// its own.
const FuncDescriptor kRealMeasureFunc{.call = &measure_call,
                                      .name = "measure",
                                      .qualified_name = "measure",
                                      .title = "Measure",
                                      .docs = "Measures the layouted size of content.",
                                      .scope = Lazy(&scope_new),
                                      .params = Lazy(&measure_params),
                                      .returns = Lazy(&returns_dict),
                                      .contextual = true};

void install_measure_funcs() noexcept {
  provide_func(kLayoutFunc, kRealLayoutFunc);
  provide_func(kMeasureFunc, kRealMeasureFunc);
}

}  // namespace zarvo::layout_engine
