/*
 * Declares the container elements (padding, hiding, stacking, columns, layout callbacks and
 * repetition) and ties each declaration to its descriptor. A declaration lists the fields with
 * their docs and casts; the glue generated from it parses arguments, and the macro near the end
 * combines it with a capability table. Padding adds a step of its own: its shorthands are
 * rewritten into plain sides before the generated parsing runs. Most kinds merely carry a region
 * layout mark here, while hiding has its whole behaviour in a show function.
 */
#include "zarvo/layout/elements/container_elems.h"

#include <array>

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/element_decl.h"
#include "elem_descriptor.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/input_spec.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/show.h"

namespace zarvo {

namespace {

// The four sides and the body are real fields. `x`, `y` and `rest` are parameters without a field:
// they are listed for documentation and input, and their values reach the element only through
// spread_pad_sides.
constexpr auto kPadDecl = element_decl<PadElem>(
    field(pad::left, "left", "The padding at the left side."), field(pad::top, "top", "The padding at the top side."),
    field(pad::right, "right", "The padding at the right side."),
    field(pad::bottom, "bottom", "The padding at the bottom side."),
    param_only({.name = "x",
                .docs = "A shorthand to set `left` and `right` to the same value.",
                .input_fn = [] { return CastTraits<Rel>::input(); },
                .named = true,
                .settable = true}),
    param_only({.name = "y",
                .docs = "A shorthand to set `top` and `bottom` to the same value.",
                .input_fn = [] { return CastTraits<Rel>::input(); },
                .named = true,
                .settable = true}),
    param_only({.name = "rest",
                .docs = "A shorthand to set all four sides to the same value.",
                .input_fn = [] { return CastTraits<Rel>::input(); },
                .named = true,
                .settable = true}),
    field(pad::body, "body", "The content to pad at the sides."));
using PadGlue = ElementGlue<kPadDecl>;

// Spreads `x`, `y` and `rest` over the sides not given by name. `rest` may also be the first
// positional relative length, which is taken out even when `rest` is named (and then ignored).
SourceResult<void> spread_pad_sides(Arguments& args) {
  ZARVO_TRY(named_rest, args_named<Rel>(args, "rest"));
  ZARVO_TRY(positional_rest, args_find<Rel>(args));
  const std::optional<Rel> rest = named_rest ? named_rest : positional_rest;
  ZARVO_TRY(x, args_named<Rel>(args, "x"));
  ZARVO_TRY(y, args_named<Rel>(args, "y"));
  // Left and right share `x`, top and bottom share `y`. With left: 1pt, x: 4pt and rest: 2pt, the
  // left side keeps 1pt, the right gets 4pt, and top and bottom get 2pt.
  const std::pair<std::string_view, const std::optional<Rel>*> sides[] = {
      {"left", &x}, {"top", &y}, {"right", &x}, {"bottom", &y}};
  for (const auto& [name, axis] : sides) {
    // A side given by name must be skipped, or the shorthand would add a second argument of the
    // same name and compete with the more specific one.
    if (args_has_named(args, name)) continue;
    const std::optional<Rel>& value = *axis ? *axis : rest;
    // The value is appended as a named argument, so the generated code reads it as if the user had
    // written the side. With neither an axis nor `rest` nothing is added, and a set rule leaves
    // that side alone.
    if (value) args.items.push_back(ArgItem{args.span, Str(name), Value::relative(*value), args.span});
  }
  return {};
}

SourceResult<Content> hide_show(Engine*, const Content& e, const StyleChain&) {
  // The body is returned with a hide property instead of being dropped, so it is still laid out
  // and keeps its space.
  return content_styled_property(content_to<HideElem>(e)->body, Meta{Meta::Hide{}});
}
// The capability table stores this object's address in a constant expression, which requires
// static storage; it cannot become a local or a temporary.
constexpr ShowCapability kHideShow{&hide_show};
constexpr std::array<Capability, 1> kHideCapabilities{{{ShowCapability::kId, &kHideShow}}};
// The entry has a null implementation pointer: it marks a kind as laid out in regions and supplies
// no function.
constexpr std::array<Capability, 1> kRegionsCapabilities{{{kRegionsLayoutCapability, nullptr}}};

constexpr auto kHideDecl = element_decl<HideElem>(field(hide::body, "body", "The content to hide."));


InputSpec stack_spacing_input() { return CastTraits<Spacing>::input() | InputSpec::of(kNoneType); }
StrResult<StackSpacing> stack_spacing_from_value(Value v) {
  // None yields a default StackSpacing and is handled before the spacing cast. The mismatch error
  // below uses the widened input, so its message lists none as accepted too.
  if (v.is(Tag::None)) return StackSpacing();
  if (!CastTraits<Spacing>::castable(v)) return mismatch(stack_spacing_input(), v);
  auto spacing = CastTraits<Spacing>::convert(std::move(v));
  if (!spacing) return std::unexpected(spacing.error());
  return StackSpacing(*spacing);
}

constexpr auto kStackDecl = element_decl<StackElem>(
    field(stack::dir, "dir", "The direction along which the items are stacked."),
    field(stack::spacing, "spacing", "Spacing to insert between items where no explicit spacing was provided.")
        .cast(&stack_spacing_from_value)
        .input(&stack_spacing_input),
    field(stack::children, "children", "The children to stack along the axis.")
        .variadic());

constexpr auto kColumnsDecl = element_decl<ColumnsElem>(
    field(columns::count, "count", "The number of columns.").positional(),
    field(columns::gutter, "gutter", "The size of the gutter space between each column."),
    field(columns::body, "body", "The content that should be layouted into the columns."));

// Checks the type and hands the value back unchanged, so the field holds a plain Value that is
// known to be a function.
StrResult<Value> func_only(Value v) {
  if (!v.is(Tag::Func)) return std::unexpected(input_spec_error(InputSpec::of(kFuncType), v));
  return v;
}
InputSpec func_input() { return InputSpec::of(kFuncType); }

constexpr auto kLayoutDecl = element_decl<LayoutElem>(
    field(layout_elem::func, "func",
          "A function that is called with the dimensions of the region the content is laid out in: a dictionary "
          "with the keys `width` and `height`.")
        .cast(&func_only)
        .input(&func_input));
constexpr LocatableCapability kLocatable{};
constexpr std::array<Capability, 2> kLayoutCapabilities{
    {{kRegionsLayoutCapability, nullptr}, {LocatableCapability::kId, &kLocatable}}};

constexpr auto kRepeatDecl = element_decl<RepeatElem>(field(repeat::body, "body", "The content to repeat."));

}  // namespace

StrResult<StackChild> CastTraits<StackChild>::convert(Value v) {
  // Spacing is tried first, so a value that both casts accept becomes spacing. The value is moved
  // only once the spacing cast is known to apply, which leaves it intact for the content cast
  // below.
  if (CastTraits<Spacing>::castable(v)) {
    auto spacing = CastTraits<Spacing>::convert(std::move(v));
    if (!spacing) return std::unexpected(spacing.error());
    return StackChild(*spacing);
  }
  auto content = CastTraits<Content>::convert(std::move(v));
  if (!content) return std::unexpected(content.error());
  return StackChild(*content);
}

SourceResult<Content> PadElem::construct(Engine* engine, Arguments& args) {
  // Has to come before the generated constructor, which fills the side fields from the named
  // arguments added here.
  ZARVO_TRY_VOID(spread_pad_sides(args));
  return PadGlue::generated_construct(engine, args);
}

SourceResult<Styles> PadElem::set(Engine* engine, Arguments& args) {
  // The same rewriting for set rules: setting `x` to 4pt is stored as styles for left and right,
  // not as a property of its own.
  ZARVO_TRY_VOID(spread_pad_sides(args));
  return PadGlue::generated_set(engine, args);
}

Content pack_pad(Content body, Rel left, Rel top, Rel right, Rel bottom) {
  PadElem p;
  p.left = left;
  p.top = top;
  p.right = right;
  p.bottom = bottom;
  p.body = std::move(body);
  return pack(std::move(p));
}

Content pack_columns(Content body, std::int64_t count, Span span) {
  // The gutter is not touched and keeps the element's default. The span is set after packing
  // because it belongs to the packed content, not to the element's fields.
  ColumnsElem c;
  c.count = PositiveInt{count};
  c.body = std::move(body);
  Content out = pack(std::move(c));
  out.set_span(span);
  return out;
}


// These lines define static members of the element types, so they must stay outside the unnamed
// namespace above, though they use its declarations and capability tables.
ZARVO_LAYOUT_ELEM(PadElem, kPadDecl, kRegionsCapabilities, "pad", "Padding", "Adds spacing around content.")
ZARVO_LAYOUT_ELEM(HideElem, kHideDecl, kHideCapabilities, "hide", "Hide", "Hides content without affecting layout.")
ZARVO_LAYOUT_ELEM(StackElem, kStackDecl, kRegionsCapabilities, "stack", "Stack",
               "Arranges content and spacing horizontally or vertically.")
ZARVO_LAYOUT_ELEM(ColumnsElem, kColumnsDecl, kRegionsCapabilities, "columns", "Columns",
               "Separates a region into multiple equally sized columns.")
ZARVO_LAYOUT_ELEM(LayoutElem, kLayoutDecl, kLayoutCapabilities, "layout", "Layout",
               "Provides access to the current outer container's size.")
ZARVO_LAYOUT_ELEM(RepeatElem, kRepeatDecl, kRegionsCapabilities, "repeat", "Repeat",
               "Repeats content to the available space.")


void install_container_elements() noexcept {
  // The descriptors are constinit, so filling the slots does not depend on the order in which
  // static objects are initialised.
  provide_element(kPadElem, PadElem::kElem);
  provide_element(kHideElem, HideElem::kElem);
  provide_element(kStackElem, StackElem::kElem);
  provide_element(kColumnsElem, ColumnsElem::kElem);
  provide_element(kRepeatElem, RepeatElem::kElem);
}

}  // namespace zarvo
