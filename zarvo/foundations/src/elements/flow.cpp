/*
 * Declares the layout elements for paragraphs, flows, pages, spacing, breaks, placement and
 * containers, and ties each to a constant descriptor. Declaration tables drive the generated
 * construct and set routines, while the paragraph, vertical spacing and block add handwritten
 * steps for parameters that are not stored as fields. Those steps take arguments from the same
 * list as the generated code, so their order matters. Spacing elements also expose a capability
 * that tells how they act next to other spacing and, for vertical spacing, which of two is larger.
 */
#include "zarvo/foundations/elements/flow.h"

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/spacing_behaviour.h"

namespace zarvo {

namespace {

// body is a parameter only, because ParElem::construct reads it by hand and no field holds it.
// shrink and children carry no docs text.
constexpr auto kParDecl = element_decl<ParElem>(
    field(par::leading, "leading", "The spacing between lines."),
    field(par::justify, "justify", "Whether to justify text in its line."),
    field(par::linebreaks, "linebreaks", "How to determine line breaks."),
    field(par::first_line_indent, "first-line-indent", "The indent the first line of a paragraph should have."),
    field(par::hanging_indent, "hanging-indent", "The indent all but the first line of a paragraph should have."),
    param_only({.name = "body",
                .docs = "The contents of the paragraph.",
                .input_fn = [] { return InputSpec::of(kContentType); },
                .positional = true,
                .required = true}),
    field(par::shrink, "shrink"),
    field(par::children, "children"));
using ParGlue = ElementGlue<kParDecl>;

constexpr auto kFlowDecl = element_decl<FlowElem>(field(flow::children, "children"));

// A margin is auto, a relative length or a dictionary of sides; its sides are checked when
// the page is laid out.
InputSpec margin_input();
// The accepted kinds must match margin_input, which supplies the text of the error. A passing
// value is kept whole as a vector with one entry, so a dictionary with a bad side still gets
// through here.
StrResult<CowVec<Value>> margin_setting(Value v) {
  if (!(v.is(Tag::Auto) || v.is(Tag::Dict) || CastTraits<Rel>::castable(v))) {
    return std::unexpected(input_spec_error(margin_input(), v));
  }
  return CowVec<Value>{std::move(v)};
}
InputSpec margin_input() {
  return InputSpec::of(kAutoType) | CastTraits<Rel>::input() | InputSpec::of(kDictType);
}
// Only the last entry is shown, so after a relative length followed by a dictionary the dictionary
// is what reads back. An empty chain reads as auto.
Value margin_value(const CowVec<Value>& chain) { return chain.empty() ? Value::auto_() : chain.as_span().back(); }

constexpr auto kPageDecl = element_decl<PageElem>(
    field(page::width, "width", "The width of the page."), field(page::height, "height", "The height of the page."),
    field(page::flipped, "flipped", "Whether the page is flipped into landscape orientation."),
    field(page::margin, "margin", "The page's margins.").cast(&margin_setting).input(&margin_input).into(&margin_value),
    field(page::binding, "binding", "On which side the pages will be bound."),
    field(page::columns, "columns", "How many columns the page has."),
    field(page::fill, "fill", "The page's background color."),
    field(page::numbering, "numbering", "How to [number]($numbering) the pages."),
    field(page::number_align, "number-align", "The alignment of the page numbering."),
    field(page::header, "header", "The page's header. Fills the top margin of each page."),
    field(page::header_ascent, "header-ascent", "The amount the header is raised into the top margin."),
    field(page::footer, "footer", "The page's footer. Fills the bottom margin of each page."),
    field(page::footer_descent, "footer-descent", "The amount the footer is lowered into the bottom margin."),
    field(page::background, "background", "Content in the page's background."),
    field(page::foreground, "foreground", "Content in the page's foreground."),
    field(page::body, "body", "The contents of the page(s)."), field(page::clear_to, "clear-to"));

// weak is the public yes-or-no form of the numeric weakness field. VElem::construct translates it,
// true to 1 and false to 0.
constexpr auto kVDecl = element_decl<VElem>(
    field(v_elem::amount, "amount", "How much spacing to insert."),
    param_only({.name = "weak",
                .docs = "If true, the spacing collapses at the start or end of a flow.",
                .input_fn = [] { return InputSpec::of(kBoolType); },
                .default_value = [] { return Value::boolean(false); },
                .named = true,
                .settable = true}),
    field(v_elem::weakness, "weakness"));
using VGlue = ElementGlue<kVDecl>;

constexpr auto kColbreakDecl = element_decl<ColbreakElem>(
    field(colbreak::weak, "weak", "If `{true}`, the column break is skipped if the current column is already empty."));

constexpr auto kPlaceDecl = element_decl<PlaceElem>(
    field(place::alignment, "alignment", "Relative to which position in the parent container to place the content.")
        .positional(),
    field(place::floating, "float", "Whether the placed element has floating layout."),
    field(place::clearance, "clearance", "The amount of clearance the placed element has in a floating layout."),
    field(place::dx, "dx", "The horizontal displacement of the placed content."),
    field(place::dy, "dy", "The vertical displacement of the placed content."),
    field(place::body, "body", "The content to place."));

// The reserved numbers follow the position in this list, counted from zero with the parameter-only
// spacing left out: width, height and breakable are 0 to 2, the reserved entries 3 to 7, above to
// body 8 to 11 and sticky 12. Moving or inserting an entry upsets that match. The 1.2em default
// belongs to the parameter's description; construct and set leave above and below alone when
// spacing is not given.
constexpr auto kBlockDecl = element_decl<BlockElem>(
    field(block::width, "width", "The block's width."), field(block::height, "height", "The block's height."),
    field(block::breakable, "breakable", "Whether the block can be broken and continue on the next page."),
    reserved(3, "fill"), reserved(4, "stroke"), reserved(5, "radius"), reserved(6, "inset"), reserved(7, "outset"),
    param_only({.name = "spacing",
                .docs = "The spacing around this block.",
                .input_fn = [] { return CastTraits<Spacing>::input(); },
                .default_value = [] { return Value::length(Length::ems(1.2)); },
                .named = true,
                .settable = true}),
    field(block::above, "above", "The spacing between this block and its predecessor."),
    field(block::below, "below", "The spacing between this block and its successor."),
    field(block::clip, "clip", "Whether to clip the content inside the block."),
    field(block::body, "body", "The contents of the block.").positional(), reserved(12, "sticky"));
using BlockGlue = ElementGlue<kBlockDecl>;

constexpr auto kBoxDecl = element_decl<BoxElem>(
    field(box::width, "width", "The width of the box."), field(box::height, "height", "The height of the box."),
    field(box::baseline, "baseline", "An amount to shift the box's baseline by."), reserved(3, "fill"),
    reserved(4, "stroke"), reserved(5, "radius"), reserved(6, "inset"), reserved(7, "outset"),
    field(box::clip, "clip", "Whether to clip the content inside the box."),
    field(box::body, "body", "The contents of the box.").positional());

// Spacing behaviours: fractions take all remaining space and so swallow weak spacing; weak
// spacing collapses; other spacing is kept but looked through.
SpacingBehaviour v_behaviour(const ElementRecord& r) {
  const VElem& v = VGlue::elem(r);
  // The fraction test comes first, so a fraction stays destructive even with a weakness set.
  if (std::holds_alternative<Fr>(v.amount)) return SpacingBehaviour::destructive();
  // An unset weakness counts as 0, and 0 means kept spacing. The test for a positive level also
  // keeps the cast to unsigned from wrapping.
  const std::int64_t level = v.weakness.is_set() ? v.weakness.get()->v : 0;
  return level > 0 ? SpacingBehaviour::weak(static_cast<std::uint64_t>(level)) : SpacingBehaviour::ignorant();
}
bool v_larger(const ElementRecord& r, const Content& previous, const StyleChain& previous_styles,
              const StyleChain& styles) {
  // If the previous element is not vertical spacing the answer is false. Each amount goes with its
  // own style chain, since an em depends on the font size where it stands: 1em at 20pt is larger
  // than 1.5em at 10pt.
  const VElem* prev = content_to<VElem>(previous);
  return prev && spacing_amount_larger(VGlue::elem(r).amount, styles, prev->amount, previous_styles);
}
constexpr SpacingBehaviourCapability kVSpacing{&v_behaviour, &v_larger};
constexpr Capability kVCapabilities[] = {{SpacingBehaviourCapability::kId, &kVSpacing}};

SpacingBehaviour colbreak_behaviour(const ElementRecord& r) {
  const ColbreakElem& c = ElementGlue<kColbreakDecl>::elem(r);
  // An unset weak and an explicit false give the same result, so a plain column break swallows
  // weak spacing around it.
  return c.weak.is_set() && *c.weak.get() ? SpacingBehaviour::weak(1) : SpacingBehaviour::destructive();
}
// A break has no amount to compare, so there is no function for the larger of two.
constexpr SpacingBehaviourCapability kColbreakSpacing{&colbreak_behaviour, nullptr};
constexpr Capability kColbreakCapabilities[] = {{SpacingBehaviourCapability::kId, &kColbreakSpacing}};

// Placed content does not count as something between spacings, so weak spacing on both sides of it
// can still meet.
SpacingBehaviour place_behaviour(const ElementRecord&) { return SpacingBehaviour::ignorant(); }
constexpr SpacingBehaviourCapability kPlaceSpacing{&place_behaviour, nullptr};
constexpr Capability kPlaceCapabilities[] = {{SpacingBehaviourCapability::kId, &kPlaceSpacing}};

// Only looks and takes nothing, so it must run before a reader removes the item it asks about.
bool args_has_named(const Arguments& args, std::string_view name) {
  for (const ArgItem& item : args.items)
    if (item.name && std::string_view(*item.name) == name) return true;
  return false;
}

// Blocks lay out into regions; boxes into one frame inside a line.
constexpr Capability kBlockCapabilities[] = {{kRegionsLayoutCapability, nullptr}};
// The null pointers are deliberate entries: these two layout capabilities are registered by their
// id alone.
constexpr Capability kBoxCapabilities[] = {{kFrameLayoutCapability, nullptr}};

}  // namespace

constinit const ElementDescriptor ParElem::kElem{
    .name = "par", .qualified_name = ParElem::kKey.key, .title = "Paragraph",
    .docs = "Arranges text, spacing and inline-level elements into a paragraph.", .scope = Lazy(&scope_new),
    .routines = ParGlue::kRoutines, .params = Lazy(&ParGlue::params)};

// Calling the element does not yield a ParElem. It yields a sequence of a paragraph break, the
// body styled with the settings, and another break, so a body that itself holds breaks can become
// several paragraphs with the same settings.
SourceResult<Content> ParElem::construct(Engine* engine, Arguments& args) {
  // The settings are read first, so a wrong one is reported before a missing body.
  auto settings = ParGlue::generated_set(engine, args);
  if (!settings) return std::unexpected(std::move(settings.error()));
  auto body = args_expect<Content>(args, "body");
  if (!body) return std::unexpected(std::move(body.error()));
  // The body forms paragraphs of its own under the settings, apart from the text around it.
  return content_sequence(CowVec<Content>{pack(ParbreakElem{}),
                                          content_styled_with_list(std::move(*body), std::move(*settings)),
                                          pack(ParbreakElem{})});
}

constinit const ElementDescriptor FlowElem::kElem{
    .name = "flow", .qualified_name = FlowElem::kKey.key, .title = "Flow",
    .docs = "A flow of block-level content.", .capabilities = kBlockCapabilities, .scope = Lazy(&scope_new),
    .routines = ElementGlue<kFlowDecl>::kRoutines, .params = Lazy(&ElementGlue<kFlowDecl>::params)};

constinit const ElementDescriptor PageElem::kElem{
    .name = "page", .qualified_name = PageElem::kKey.key, .title = "Page",
    .docs = "Layouts its child onto one or multiple pages.", .scope = Lazy(&scope_new),
    .routines = ElementGlue<kPageDecl>::kRoutines, .params = Lazy(&ElementGlue<kPageDecl>::params)};

constinit const ElementDescriptor VElem::kElem{
    .name = "v", .qualified_name = VElem::kKey.key, .title = "Spacing (V)",
    .docs = "Inserts vertical spacing into a flow of blocks.", .capabilities = kVCapabilities,
    .scope = Lazy(&scope_new), .routines = VGlue::kRoutines, .params = Lazy(&VGlue::params)};

// weak is taken by hand because it has no field of its own. Leaving it out keeps weakness unset,
// which v_behaviour treats like 0.
SourceResult<Content> VElem::construct(Engine* engine, Arguments& args) {
  auto weak = args_named<bool>(args, "weak");
  if (!weak) return std::unexpected(std::move(weak.error()));
  auto made = VGlue::generated_construct(engine, args);
  if (!made) return made;
  // The outer test asks whether weak was given, the inner one what it says. An explicit false
  // therefore stores 0 rather than leaving the field unset.
  if (*weak) content_payload_mut<VElem>(*made).weakness = NonNegInt{**weak ? 1 : 0};
  return made;
}

// Builds spacing with a chosen level, which may exceed the 1 that user code can reach through
// weak. The level must not be negative; 0 gives ordinary spacing that does not collapse.
Content pack_v(Spacing amount, std::int64_t weakness) {
  return pack(VElem{std::move(amount), Settable<NonNegInt>(NonNegInt{weakness})});
}

constinit const ElementDescriptor ColbreakElem::kElem{
    .name = "colbreak", .qualified_name = ColbreakElem::kKey.key, .title = "Column Break",
    .docs = "Forces a column break.", .capabilities = kColbreakCapabilities, .scope = Lazy(&scope_new),
    .routines = ElementGlue<kColbreakDecl>::kRoutines, .params = Lazy(&ElementGlue<kColbreakDecl>::params)};

constinit const ElementDescriptor PlaceElem::kElem{
    .name = "place", .qualified_name = PlaceElem::kKey.key, .title = "Place",
    .docs = "Places content relative to its parent container.", .capabilities = kPlaceCapabilities,
    .scope = Lazy(&scope_new), .routines = ElementGlue<kPlaceDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kPlaceDecl>::params)};

constinit const ElementDescriptor BlockElem::kElem{
    .name = "block", .qualified_name = BlockElem::kKey.key, .title = "Block", .docs = "A block-level container.",
    .capabilities = kBlockCapabilities, .scope = Lazy(&scope_new), .routines = BlockGlue::kRoutines,
    .params = Lazy(&BlockGlue::params)};

constinit const ElementDescriptor BoxElem::kElem{
    .name = "box", .qualified_name = BoxElem::kKey.key, .title = "Box",
    .docs = "An inline-level container that sizes content.", .capabilities = kBoxCapabilities,
    .scope = Lazy(&scope_new), .routines = ElementGlue<kBoxDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kBoxDecl>::params)};

// `spacing` stands for whichever of `above` and `below` is not given itself, with the weakness
// of a default so that an explicit setting of either wins where two blocks meet.
static SourceResult<std::optional<Spacing>> take_block_spacing(Arguments& args) { return args_named<Spacing>(args, "spacing"); }

// The generated constructor runs between reading spacing and applying it, so is_set can tell which
// sides were given. With spacing 2em and above 1em, above keeps 1em at weakness 3 from its cast,
// and below becomes 2em at weakness 4.
SourceResult<Content> BlockElem::construct(Engine* engine, Arguments& args) {
  ZARVO_TRY(spacing, take_block_spacing(args));
  ZARVO_TRY(made, BlockGlue::generated_construct(engine, args));
  if (spacing) {
    BlockElem& b = content_payload_mut<BlockElem>(made);
    if (!b.above.is_set()) b.above = Settable<BlockSpacing>(BlockSpacing{*spacing, 4});
    if (!b.below.is_set()) b.below = Settable<BlockSpacing>(BlockSpacing{*spacing, 4});
  }
  return made;
}

// Does for set rules what construct does for calls. The result here is a style list without a
// per-field set flag, so the given sides must be found in the arguments instead.
SourceResult<Styles> BlockElem::set(Engine* engine, Arguments& args) {
  ZARVO_TRY(spacing, take_block_spacing(args));
  // Both questions come before generated_set, which takes the named items out; asked afterwards
  // they would answer no, and spacing would be pushed on top of an explicit side.
  const bool above_given = args_has_named(args, "above");
  const bool below_given = args_has_named(args, "below");
  ZARVO_TRY(styles, BlockGlue::generated_set(engine, args));
  if (spacing) {
    // With only spacing given, two styles are pushed, one for each side. With both sides given,
    // spacing has no effect.
    if (!above_given) styles.push(Style(block::above.property(BlockSpacing{*spacing, 4})));
    if (!below_given) styles.push(Style(block::below.property(BlockSpacing{*spacing, 4})));
  }
  return styles;
}

// The page body is a plain field, so it is assigned directly; the other settings stay unset for
// styles to fill in.
Content pack_page(Content body) {
  PageElem p;
  p.body = std::move(body);
  return pack(std::move(p));
}

Content pack_block(Content body) {
  BlockElem b;
  // Two layers are needed: the outer one says the field was set, the inner one whether there is
  // any content. Without the outer layer an unset body and one set to none could not be told
  // apart.
  b.body = Settable<std::optional<Content>>(std::optional<Content>(std::move(body)));
  return pack(std::move(b));
}

// The weakness is lost on the way out. A side filled from spacing at weakness 4 that is read and
// then set again comes back through convert at weakness 3, as an explicit setting.
Value BlockSpacing::into_value() const { return FieldOps<Spacing>::into(amount); }
// Weakness goes into the hash as well, because equal amounts at 3 and 4 behave differently where
// blocks meet and should not count as the same value.
void BlockSpacing::hash_into(HashSink& sink) const {
  FieldOps<Spacing>::hash(sink, amount);
  sink.write_i64(weakness);
}
// This is the path for above and below given by the user, hence 3, which beats the 4 that spacing
// hands out.
StrResult<BlockSpacing> CastTraits<BlockSpacing>::convert(Value v) {
  auto amount = CastTraits<Spacing>::convert(std::move(v));
  if (!amount) return std::unexpected(std::move(amount.error()));
  return BlockSpacing{std::move(*amount), 3};
}

}  // namespace zarvo
