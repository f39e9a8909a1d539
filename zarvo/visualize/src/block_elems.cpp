/*
 * Defines the block and box container elements: a field table for each, the descriptors built on
 * those tables, and the code that puts both descriptors into the library's element slots. Most
 * argument handling is generated from the tables. Blocks add one step: `construct` and `set` read
 * `spacing` themselves, let the generated code handle the other arguments, then copy the spacing
 * to the sides that were not given. `pack_block` skips arguments altogether and wraps a body that
 * is already made.
 */
#include "zarvo/visualize/elements/block_elems.h"

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/show.h"

namespace zarvo {

namespace {

constexpr std::string_view kFillDocs = "The container's background color.";
constexpr std::string_view kStrokeDocs = "The container's border color.";
constexpr std::string_view kRadiusDocs = "How much to round the container's corners.";
constexpr std::string_view kInsetDocs = "How much to pad the container's content.";
constexpr std::string_view kOutsetDocs = "How much to expand the container's size without affecting the layout.";

// `spacing` is a parameter without a field behind it, so the generated code has nowhere to store
// it. The entry here describes it, while `construct` and `set` turn it into `above` and `below`; a
// change to the parameter has to be made in both places.
constexpr auto kBlockDecl = element_decl<BlockElem>(
    field(block::width, "width", "The block's width."), field(block::height, "height", "The block's height."),
    field(block::breakable, "breakable", "Whether the block can be broken and continue on the next page."),
    field(block::fill, "fill", kFillDocs), field(block::stroke, "stroke", kStrokeDocs),
    field(block::radius, "radius", kRadiusDocs), field(block::inset, "inset", kInsetDocs),
    field(block::outset, "outset", kOutsetDocs),
    param_only({.name = "spacing",
                .docs = "The spacing around this block.",
                .input_fn = [] { return CastTraits<Spacing>::input(); },
                .default_value = [] { return Value::length(Length::ems(1.2)); },
                .named = true,
                .settable = true}),
    field(block::above, "above", "The spacing between this block and its predecessor.").hidden(),
    field(block::below, "below", "The spacing between this block and its successor.").hidden(),
    field(block::clip, "clip", "Whether to clip the content inside the block."),
    field(block::body, "body", "The contents of the block.").positional(), reserved(12, "sticky"));
using BlockGlue = ElementGlue<kBlockDecl>;

constexpr auto kBoxDecl = element_decl<BoxElem>(
    field(box::width, "width", "The width of the box."), field(box::height, "height", "The height of the box."),
    field(box::baseline, "baseline", "An amount to shift the box's baseline by."), field(box::fill, "fill", kFillDocs),
    field(box::stroke, "stroke", kStrokeDocs), field(box::radius, "radius", kRadiusDocs),
    field(box::inset, "inset", kInsetDocs), field(box::outset, "outset", kOutsetDocs),
    field(box::clip, "clip", "Whether to clip the content inside the box."),
    field(box::body, "body", "The contents of the box.").positional());

// `spacing` stands for whichever of `above` and `below` is not given itself, with the weakness
// of a default so that an explicit setting of either wins where two blocks meet.
SourceResult<std::optional<Spacing>> take_block_spacing(Arguments& args) { return args_named<Spacing>(args, "spacing"); }

// Blocks lay out into regions; boxes into one frame inside a line.
constexpr Capability kBlockCapabilities[] = {{kRegionsLayoutCapability, nullptr}};
constexpr Capability kBoxCapabilities[] = {{kFrameLayoutCapability, nullptr}};

}  // namespace

RectStroke fold_side_strokes(RectStroke inner, RectStroke outer) {
  // Both sides are wrapped as custom, never auto, so the fold made for optional-auto strokes can
  // be reused. The result is read with `get()` unchecked, which relies on two custom values
  // folding to a custom one.
  return fold_rect_stroke(AutoOr<RectStroke>::custom(std::move(inner)), AutoOr<RectStroke>::custom(std::move(outer)))
      .get();
}

constinit const ElementDescriptor BlockElem::kElem{
    .name = "block", .qualified_name = BlockElem::kKey.key, .title = "Block", .docs = "A block-level container.",
    .capabilities = kBlockCapabilities, .scope = Lazy(&scope_new), .routines = BlockGlue::kRoutines,
    .params = Lazy(&BlockGlue::params)};

constinit const ElementDescriptor BoxElem::kElem{
    .name = "box", .qualified_name = BoxElem::kKey.key, .title = "Box",
    .docs = "An inline-level container that sizes content.", .capabilities = kBoxCapabilities,
    .scope = Lazy(&scope_new), .routines = ElementGlue<kBoxDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kBoxDecl>::params)};

SourceResult<Content> BlockElem::construct(Engine* engine, Arguments& args) {
  ZARVO_TRY(spacing, take_block_spacing(args));
  ZARVO_TRY(made, BlockGlue::generated_construct(engine, args));
  if (spacing) {
    BlockElem& b = content_payload_mut<BlockElem>(made);
    // Only a side that is still unset takes the shared value: with spacing 1em and above 2em,
    // `above` stays 2em and `below` becomes 1em.
    if (!b.above.is_set()) b.above = Settable<BlockSpacing>(BlockSpacing{*spacing, 4});
    if (!b.below.is_set()) b.below = Settable<BlockSpacing>(BlockSpacing{*spacing, 4});
  }
  return made;
}

SourceResult<Styles> BlockElem::set(Engine* engine, Arguments& args) {
  ZARVO_TRY(spacing, take_block_spacing(args));
  // Which sides were named is noted before `generated_set` runs, because that call gets the same
  // mutable argument list and may take the items out of it.
  const bool above_given = args_has_named(args, "above");
  const bool below_given = args_has_named(args, "below");
  ZARVO_TRY(styles, BlockGlue::generated_set(engine, args));
  if (spacing) {
    // Pushed only for a side not named in the same call, so one set rule does not hold two
    // competing values for that side.
    if (!above_given) styles.push(Style(block::above.property(BlockSpacing{*spacing, 4})));
    if (!below_given) styles.push(Style(block::below.property(BlockSpacing{*spacing, 4})));
  }
  return styles;
}

// Sets the body alone. Every other field stays unset rather than being given a default here.
Content pack_block(Content body) {
  BlockElem b;
  b.body = Settable<std::optional<Content>>(std::optional<Content>(std::move(body)));
  return pack(std::move(b));
}

void install_block_elements() noexcept {
  provide_element(kBlockElem, BlockElem::kElem);
  provide_element(kBoxElem, BoxElem::kElem);
}

namespace {
// Containers are in every program that makes them (realization, its tests), so they are
// supplied as soon as this file is linked in, before any library is built.
struct BlockElementsInstaller {
  // Runs during static initialization. Both descriptors are `constinit`, so they are complete by
  // then whatever order the program's source files are initialized in.
  BlockElementsInstaller() { install_block_elements(); }
} const kBlockElementsInstaller;
}  // namespace

}  // namespace zarvo
