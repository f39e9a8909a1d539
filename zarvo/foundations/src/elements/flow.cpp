#include "zarvo/foundations/elements/flow.h"

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/spacing_behaviour.h"

namespace zarvo {

namespace {

constexpr auto kParDecl = element_decl<ParElem>(
    field(par::leading, "leading", "The spacing between lines."),
    field(par::justify, "justify", "Whether to justify text in its line."),
    param_only({.name = "body",
                .docs = "The contents of the paragraph.",
                .input_fn = [] { return InputSpec::of(kContentType); },
                .positional = true,
                .required = true}),
    field(par::children, "children"));
using ParGlue = ElementGlue<kParDecl>;

constexpr auto kFlowDecl = element_decl<FlowElem>(field(flow::children, "children"));

constexpr auto kPageDecl = element_decl<PageElem>(field(page::body, "body", "The contents of the page(s)."),
                                                  field(page::clear_to, "clear-to"));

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

constexpr auto kPlaceDecl = element_decl<PlaceElem>(field(place::body, "body", "The content to place."));

constexpr auto kBlockDecl = element_decl<BlockElem>(
    field(block::above, "above", "The spacing between this block and its predecessor."),
    field(block::below, "below", "The spacing between this block and its successor."),
    field(block::breakable, "breakable", "Whether the block can be broken and continue on the next page."),
    field(block::body, "body", "The contents of the block.").positional());

constexpr auto kBoxDecl = element_decl<BoxElem>(field(box::body, "body", "The contents of the box.").positional());

// Spacing behaviours: fractions take all remaining space and so swallow weak spacing; weak
// spacing collapses; other spacing is kept but looked through.
SpacingBehaviour v_behaviour(const ElementRecord& r) {
  const VElem& v = VGlue::elem(r);
  if (std::holds_alternative<Fr>(v.amount)) return SpacingBehaviour::destructive();
  const std::int64_t level = v.weakness.is_set() ? v.weakness.get()->v : 0;
  return level > 0 ? SpacingBehaviour::weak(static_cast<std::uint64_t>(level)) : SpacingBehaviour::ignorant();
}
bool v_larger(const ElementRecord& r, const Content& previous, const StyleChain& previous_styles,
              const StyleChain& styles) {
  const VElem* prev = content_to<VElem>(previous);
  return prev && spacing_amount_larger(VGlue::elem(r).amount, styles, prev->amount, previous_styles);
}
constexpr SpacingBehaviourCapability kVSpacing{&v_behaviour, &v_larger};
constexpr Capability kVCapabilities[] = {{SpacingBehaviourCapability::kId, &kVSpacing}};

SpacingBehaviour colbreak_behaviour(const ElementRecord& r) {
  const ColbreakElem& c = ElementGlue<kColbreakDecl>::elem(r);
  return c.weak.is_set() && *c.weak.get() ? SpacingBehaviour::weak(1) : SpacingBehaviour::destructive();
}
constexpr SpacingBehaviourCapability kColbreakSpacing{&colbreak_behaviour, nullptr};
constexpr Capability kColbreakCapabilities[] = {{SpacingBehaviourCapability::kId, &kColbreakSpacing}};

SpacingBehaviour place_behaviour(const ElementRecord&) { return SpacingBehaviour::ignorant(); }
constexpr SpacingBehaviourCapability kPlaceSpacing{&place_behaviour, nullptr};
constexpr Capability kPlaceCapabilities[] = {{SpacingBehaviourCapability::kId, &kPlaceSpacing}};

// Blocks lay out into regions; boxes into one frame inside a line.
constexpr Capability kBlockCapabilities[] = {{kRegionsLayoutCapability, nullptr}};
constexpr Capability kBoxCapabilities[] = {{kFrameLayoutCapability, nullptr}};

}  // namespace

constinit const ElementDescriptor ParElem::kElem{
    .name = "par", .qualified_name = ParElem::kKey.key, .title = "Paragraph",
    .docs = "Arranges text, spacing and inline-level elements into a paragraph.", .scope = Lazy(&scope_new),
    .routines = ParGlue::kRoutines, .params = Lazy(&ParGlue::params)};

SourceResult<Content> ParElem::construct(Engine* engine, Arguments& args) {
  auto body = args_expect<Content>(args, "body");
  if (!body) return std::unexpected(std::move(body.error()));
  auto made = ParGlue::generated_construct(engine, args);
  if (!made) return made;
  content_payload_mut<ParElem>(*made).children = CowVec<Content>{std::move(*body)};
  return made;
}

constinit const ElementDescriptor FlowElem::kElem{
    .name = "flow", .qualified_name = FlowElem::kKey.key, .title = "Flow",
    .docs = "A flow of block-level content.", .scope = Lazy(&scope_new),
    .routines = ElementGlue<kFlowDecl>::kRoutines, .params = Lazy(&ElementGlue<kFlowDecl>::params)};

constinit const ElementDescriptor PageElem::kElem{
    .name = "page", .qualified_name = PageElem::kKey.key, .title = "Page",
    .docs = "Layouts its child onto one or multiple pages.", .scope = Lazy(&scope_new),
    .routines = ElementGlue<kPageDecl>::kRoutines, .params = Lazy(&ElementGlue<kPageDecl>::params)};

constinit const ElementDescriptor VElem::kElem{
    .name = "v", .qualified_name = VElem::kKey.key, .title = "Spacing (V)",
    .docs = "Inserts vertical spacing into a flow of blocks.", .capabilities = kVCapabilities,
    .scope = Lazy(&scope_new), .routines = VGlue::kRoutines, .params = Lazy(&VGlue::params)};

SourceResult<Content> VElem::construct(Engine* engine, Arguments& args) {
  auto weak = args_named<bool>(args, "weak");
  if (!weak) return std::unexpected(std::move(weak.error()));
  auto made = VGlue::generated_construct(engine, args);
  if (!made) return made;
  if (*weak) content_payload_mut<VElem>(*made).weakness = NonNegInt{**weak ? 1 : 0};
  return made;
}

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
    .capabilities = kBlockCapabilities, .scope = Lazy(&scope_new), .routines = ElementGlue<kBlockDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kBlockDecl>::params)};

constinit const ElementDescriptor BoxElem::kElem{
    .name = "box", .qualified_name = BoxElem::kKey.key, .title = "Box",
    .docs = "An inline-level container that sizes content.", .capabilities = kBoxCapabilities,
    .scope = Lazy(&scope_new), .routines = ElementGlue<kBoxDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kBoxDecl>::params)};

Value BlockSpacing::into_value() const { return FieldOps<Spacing>::into(amount); }
void BlockSpacing::hash_into(HashSink& sink) const {
  FieldOps<Spacing>::hash(sink, amount);
  sink.write_i64(weakness);
}
StrResult<BlockSpacing> CastTraits<BlockSpacing>::convert(Value v) {
  auto amount = CastTraits<Spacing>::convert(std::move(v));
  if (!amount) return std::unexpected(std::move(amount.error()));
  return BlockSpacing{std::move(*amount), 3};
}

}  // namespace zarvo
