/*
 * Declares the fields of the align, move, scale, rotate and page break elements, and binds each
 * declaration to its element type through ZARVO_LAYOUT_ELEM. Scaling alone replaces both construct
 * and set: they first turn a positional factor into named x and y arguments, then hand the changed
 * arguments to the code generated from the declaration. Page breaks use their own cast so that
 * `to` can be a parity or none. install_layout_elements registers these elements together with the
 * flow and container elements, the paper lookup and the margin lookup.
 */
#include "zarvo/layout/elements/layout_elems.h"

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/element_decl.h"
#include "elem_descriptor.h"
#include "zarvo/layout/margin.h"
#include "zarvo/layout/paper.h"
#include "zarvo/foundations/show.h"

#include <array>

namespace zarvo {

namespace {

constexpr auto kAlignDecl = element_decl<AlignElem>(
    field(align::alignment, "alignment", "The [alignment] along both axes.").positional(),
    field(align::body, "body", "The content to align."));

constexpr auto kMoveDecl = element_decl<MoveElem>(
    field(move::dx, "dx", "The horizontal displacement of the content."),
    field(move::dy, "dy", "The vertical displacement of the content."),
    field(move::body, "body", "The content to move."));

// No factor is declared positional here, unlike the angle of kRotateDecl, since one positional
// factor may have to fill two fields; spread_scale_factor handles that before the generated code
// runs.
constexpr auto kScaleDecl = element_decl<ScaleElem>(
    field(scale::x, "x",
          "The horizontal scaling factor.\n\nThe body will be mirrored horizontally if the parameter is negative."),
    field(scale::y, "y",
          "The vertical scaling factor.\n\nThe body will be mirrored vertically if the parameter is negative."),
    field(scale::origin, "origin", "The origin of the transformation."),
    field(scale::reflow, "reflow",
          "Whether the scaling impacts the layout.\n\nIf set to `{false}`, the scaled content will be allowed to "
          "overlap other content. If set to `{true}`, it will compute the new size of the scaled content and adjust "
          "the layout accordingly."),
    field(scale::body, "body", "The content to scale."));
using ScaleGlue = ElementGlue<kScaleDecl>;

constexpr auto kRotateDecl = element_decl<RotateElem>(
    field(rotate::angle, "angle", "The amount of rotation.").positional(),
    field(rotate::origin, "origin", "The origin of the rotation."),
    field(rotate::reflow, "reflow",
          "Whether the rotation impacts the layout.\n\nIf set to `{false}`, the rotated content will retain the "
          "bounding box of the original content. If set to `{true}`, the bounding box will take the rotation of the "
          "content into account and adjust the layout accordingly."),
    field(rotate::body, "body", "The content to rotate."));

// The field's declared input and the cast's error message both come from this union, so a newly
// accepted type has to be added here as well as in the cast.
InputSpec parity_or_none_input() { return CastTraits<Parity>::input() | InputSpec::of(kNoneType); }
StrResult<std::optional<Parity>> parity_or_none_from_value(Value v) {
  if (v.is(Tag::None)) return std::optional<Parity>();
  if (!CastTraits<Parity>::castable(v)) return std::unexpected(input_spec_error(parity_or_none_input(), v));
  // Unwrapping with value() relies on the castable check above, and v is moved only now because
  // the error path still reads it.
  return std::optional<Parity>(CastTraits<Parity>::convert(std::move(v)).value());
}

constexpr auto kPagebreakDecl = element_decl<PagebreakElem>(
    field(pagebreak::weak, "weak", "If `{true}`, the page break is skipped if the current page is already\nempty."),
    field(pagebreak::to, "to",
          "If given, ensures that the next page will be an even/odd page, with an\nempty page in between if "
          "necessary.")
        .cast(&parity_or_none_from_value)
        .input(&parity_or_none_input));

// The positional factor of `scale` becomes each factor not given by name.
SourceResult<void> spread_scale_factor(Arguments& args) {
  ZARVO_TRY(factor, args_find<Ratio>(args));
  if (!factor) return {};
  for (std::string_view name : {"x", "y"}) {
    bool named = false;
    for (const ArgItem& item : args.items) named = named || (item.name && std::string_view(*item.name) == name);
    // A named factor wins over the positional one: 50% with x: 20% appends only y: 50%, and when
    // both are named nothing is appended. Appending waits until the inner loop is done, as growing
    // args.items may invalidate its iterators.
    if (!named) args.items.push_back(ArgItem{args.span, Str(name), Value::ratio(*factor), args.span});
  }
  return {};
}

}  // namespace

// Spreading has to come first, because the generated constructor works on the same args; an error
// from it returns before that constructor runs.
SourceResult<Content> ScaleElem::construct(Engine* engine, Arguments& args) {
  ZARVO_TRY_VOID(spread_scale_factor(args));
  return ScaleGlue::generated_construct(engine, args);
}

// Set rules need the same step, so a lone factor of 50% sets both x and y.
SourceResult<Styles> ScaleElem::set(Engine* engine, Arguments& args) {
  ZARVO_TRY_VOID(spread_scale_factor(args));
  return ScaleGlue::generated_set(engine, args);
}

// Transforms lay out into one frame each.
constexpr std::array<Capability, 1> kFrameCapabilities{{{kFrameLayoutCapability, nullptr}}};


ZARVO_LAYOUT_ELEM(AlignElem, kAlignDecl, {}, "align", "Align", "Aligns content horizontally and vertically.")
ZARVO_LAYOUT_ELEM(MoveElem, kMoveDecl, kFrameCapabilities, "move", "Move", "Moves content without affecting layout.")
ZARVO_LAYOUT_ELEM(ScaleElem, kScaleDecl, kFrameCapabilities, "scale", "Scale", "Scales content without affecting layout.")
ZARVO_LAYOUT_ELEM(RotateElem, kRotateDecl, kFrameCapabilities, "rotate", "Rotate", "Rotates content without affecting layout.")
ZARVO_LAYOUT_ELEM(PagebreakElem, kPagebreakDecl, {}, "pagebreak", "Page Break", "A manual page break.")


}  // namespace zarvo

#include "zarvo/foundations/library_slots.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/layout/elements/flow.h"

namespace zarvo {

void install_layout_elements() noexcept {
  install_flow_elements();
  provide_element(kAlignElem, AlignElem::kElem);
  provide_element(kMoveElem, MoveElem::kElem);
  provide_element(kScaleElem, ScaleElem::kElem);
  provide_element(kRotateElem, RotateElem::kElem);
  provide_element(kPagebreakElem, PagebreakElem::kElem);
  install_container_elements();
  install_page_papers();
  install_page_margins();
}

}  // namespace zarvo
