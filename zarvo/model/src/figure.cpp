/*
 * Defines figures and their captions: casts from user values, element descriptors, and behaviour
 * attached as capabilities. synthesize_figure settles kind, supplement, numbering and counter,
 * then writes them to the figure and to its caption. Captions, references and outline entries read
 * those stored fields back, so their numbered form depends on synthesis having run; when something
 * is absent they fall back to the bare body, an empty supplement or a counter over figures of
 * every kind. install_figure_elements connects the capability tables and provides the figure
 * element to other modules.
 */
#include "zarvo/model/figure.h"

#include <array>
#include <span>
#include <utility>

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/input_spec.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/foundations/selector.h"
#include "zarvo/foundations/show.h"
#include "zarvo/layout/alignment_resolve.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/model/refable.h"
#include "zarvo/model/supplement.h"
#include "zarvo/model/table.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/visualize/elements/block_elems.h"
#include "zarvo/visualize/elements/image_elem.h"

namespace zarvo {

// ---- kinds and counters ----------------------------------------------------------------------

Value FigureKind::into_value() const {
  // The inverse of figure_kind_from_value: an element kind becomes its function, a named kind a
  // string.
  if (const auto* e = std::get_if<const ElementDescriptor*>(&v)) return Value::func(Function::element(**e));
  return Value::str(std::get<Str>(v));
}

// The variant index goes in first, so a kind named by a string and an element kind with the same
// name feed different data. Elements are hashed by qualified name, as equals compares them; the
// two must stay in step, or equal kinds could hash differently.
void FigureKind::hash_into(HashSink& sink) const {
  sink.write_u64(v.index());
  if (const auto* e = std::get_if<const ElementDescriptor*>(&v)) {
    sink.write_str((*e)->qualified_name);
  } else {
    sink.write_str(std::get<Str>(v).view());
  }
}

// Names are compared, not descriptor addresses. An element kind and a string kind are never equal,
// even with the same text.
bool FigureKind::equals(const FigureKind& other, ContentPairs&) const {
  if (v.index() != other.v.index()) return false;
  if (const auto* e = std::get_if<const ElementDescriptor*>(&v)) {
    return (*e)->qualified_name == std::get<const ElementDescriptor*>(other.v)->qualified_name;
  }
  return std::get<Str>(v).view() == std::get<Str>(other.v).view();
}

// Each branch moves the value only after its castable check has passed, so the error at the end
// can still describe the untouched value.
StrResult<FigureKind> figure_kind_from_value(Value v) {
  if (CastTraits<Str>::castable(v)) {
    ZARVO_TRY(name, str_from_value(std::move(v)));
    return FigureKind{std::move(name)};
  }
  if (CastTraits<Function>::castable(v)) {
    ZARVO_TRY(element, element_func_from_value(std::move(v)));
    return FigureKind{element};
  }
  return std::unexpected(input_spec_error(CastTraits<FigureKind>::input(), v));
}

// Selector and string keys add their content; a key of another alternative is told apart by its
// index alone.
void FigureCounter::hash_into(HashSink& sink) const {
  sink.write_u64(key.v.index());
  if (const auto* s = std::get_if<Selector>(&key.v)) selector_hash(*s, sink);
  if (const auto* s = std::get_if<Str>(&key.v)) sink.write_str(s->view());
}

// The key selects the figures whose kind field equals this kind, which gives each kind its own
// count. The filter's 3 agrees with the zero-based place of kind in kFigureDecl (body 0, placement
// 1, caption 2, kind 3), so keep the two in step when fields move.
CounterKey figure_counter_of_kind(const FigureKind& kind) {
  return CounterKey{Selector::elem(FigureElem::kElem, CowVec<SelectorFilter>{SelectorFilter{3, kind.into_value()}})};
}

std::optional<Numbering> figure::default_numbering() {
  // Parsed once, on first use. The result is dereferenced unchecked because the pattern is a fixed
  // literal.
  static const Numbering kOne{*numbering_pattern_from_str("1")};
  return kOne;
}

// ---- casts and declarations ------------------------------------------------------------------

namespace {

InputSpec placement_input() {
  return CastTraits<Alignment>::input() | InputSpec::of(kAutoType) | InputSpec::of(kNoneType);
}
// Gives three outcomes: none is an empty optional and leaves the figure in the flow, auto is a set
// value without an alignment, and an alignment is reduced to its vertical part. show_figure relies
// on that part being there when it dereferences y.
StrResult<std::optional<AutoOr<Alignment>>> placement_from_value(Value v) {
  if (v.is(Tag::None)) return std::optional<AutoOr<Alignment>>();
  if (v.is(Tag::Auto)) return std::optional<AutoOr<Alignment>>(AutoOr<Alignment>());
  if (!CastTraits<Alignment>::castable(v)) return mismatch(placement_input(), v);
  ZARVO_TRY(alignment, CastTraits<Alignment>::convert(std::move(v)));
  ZARVO_TRY(vertical, valign_from_alignment(alignment));
  return std::optional<AutoOr<Alignment>>(AutoOr<Alignment>::custom(align_v(vertical)));
}

// A caption element as it is; other content becomes the body of a new caption.
Content as_caption(Content content) {
  // Kept as it is so that a position or separator set on the caption survives.
  if (content_is<FigureCaption>(content)) return content;
  FigureCaption caption;
  caption.body = std::move(content);
  return pack(std::move(caption));
}

InputSpec caption_input() { return CastTraits<Content>::input() | InputSpec::of(kNoneType); }
// What passes this cast is none or a FigureCaption, the form that synthesis fills in and
// show_figure lays out.
StrResult<std::optional<Content>> caption_from_value(Value v) {
  if (v.is(Tag::None)) return std::optional<Content>();
  // A value of another kind is refused as the field names it: content or none.
  auto content = content_from_value(v);
  if (!content) return std::unexpected(input_spec_error(caption_input(), v));
  return std::optional<Content>(as_caption(std::move(*content)));
}

// What gets stored is exactly top or bottom: an outer alignment other than top turns into bottom.
// That is why show_figure tests for top alone.
StrResult<Alignment> position_from_value(Value v) {
  ZARVO_TRY(alignment, CastTraits<Alignment>::convert(std::move(v)));
  ZARVO_TRY(outer, outer_valign_from_alignment(alignment));
  return align_v(outer == OuterVAlign::Top ? VAlign::Top : VAlign::Bottom);
}

// Field order carries meaning, since figure_counter_of_kind refers to kind by number. The counter
// field is filled by synthesize_figure.
constexpr auto kFigureDecl = element_decl<FigureElem>(
    field(figure::body, "body", "The content of the figure. Often, an [image]."),
    field(figure::placement, "placement", "The figure's placement on the page.")
        .cast(&placement_from_value)
        .input(&placement_input),
    field(figure::caption, "caption", "The figure's caption.").cast(&caption_from_value).input(&caption_input),
    field(figure::kind, "kind",
          "The kind of figure this is.\n\nAll figures of the same kind share a common counter."),
    field(figure::supplement, "supplement", "The figure's supplement."),
    field(figure::numbering, "numbering", "How to number the figure. Accepts a\n[numbering pattern or function]($numbering)."),
    field(figure::gap, "gap", "The vertical gap between the body and caption."),
    field(figure::outlined, "outlined", "Whether the figure should appear in an [`outline`] of figures."),
    field(figure::counter, "counter"));

// The fields from kind onward are filled in by synthesize_figure. A caption for which this has not
// happened is shown as its body alone.
constexpr auto kCaptionDecl = element_decl<FigureCaption>(
    field(figure_caption::position, "position", "The caption's position in the figure. Either `{top}` or `{bottom}`.")
        .cast(&position_from_value),
    field(figure_caption::separator, "separator", "The separator which will appear between the number and body."),
    field(figure_caption::body, "body", "The caption's body."), field(figure_caption::kind, "kind"),
    field(figure_caption::supplement, "supplement"), field(figure_caption::numbering, "numbering"),
    field(figure_caption::counter, "counter"), field(figure_caption::figure_location, "figure-location"));

// Puts the caption element in the figure's own scope, so its name is looked up under figure.
Scope figure_scope_real() {
  Scope scope = scope_new_marked();
  scope_define_elem(scope, FigureCaption::kElem);
  return scope;
}

// Being locatable is part of the descriptor itself, while the other capabilities are attached by
// install_figure_elements. Numbering needs it: counters are displayed at the figure's location.
constexpr LocatableCapability kLocatable{};
constexpr Capability kFigureBase[] = {{LocatableCapability::kId, &kLocatable}};

}  // namespace

// constinit demands constant initialization, so the scope and parameters are given as functions
// wrapped in Lazy and not as built values.
constinit const ElementDescriptor FigureElem::kElem{
    .name = "figure",
    .qualified_name = FigureElem::kKey.key,
    .title = "Figure",
    .docs = "A figure with an optional caption.",
    .capabilities = kFigureBase,
    .scope = Lazy(&figure_scope_real),
    .routines = ElementGlue<kFigureDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kFigureDecl>::params),
};

constinit const ElementDescriptor FigureCaption::kElem{
    .name = "caption",
    .qualified_name = FigureCaption::kKey.key,
    .title = "Caption",
    .docs = "The caption of a figure. This element can be used in set and show rules to\ncustomize the appearance of captions for all figures or figures of a\nspecific kind.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kCaptionDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kCaptionDecl>::params),
};

// ---- the caption -------------------------------------------------------------------------------

Content resolve_caption_separator(const FigureCaption& caption, const StyleChain& styles) {
  // A custom separator wins. Otherwise the text language picks one of four, with a colon and space
  // for languages not named here.
  const AutoOr<Content> own = figure_caption::separator.get(caption, styles);
  if (own.is_custom()) return own.get();
  const auto lang_value = text::lang.get(styles);  // the view below points into it
  const std::string_view lang = lang_value.as_str();
  std::string_view text = ": ";
  if (lang == "zh") {
    text = "\u2003";
  } else if (lang == "fr") {
    text = ".\u00A0\u2013 ";
  } else if (lang == "ru") {
    text = ". ";
  }
  return pack_text(Str(text));
}

namespace {

// Only a sequence without children counts as empty. A text element holding an empty string does
// not, and would still get the no-break space after it.
bool is_empty_content(const Content& c) {
  const SequenceElem* seq = content_to<SequenceElem>(c);
  return seq && seq->children.empty();
}

// The supplement, a no-break space unless the supplement is empty, the numbers and the
// separator, before the caption body.
Content numbered_caption(Content supplement, Content numbers, Content separator, const Content& body) {
  // Supplement "Figure", number "1", separator ": " and body "Cat" read "Figure 1: Cat". With an
  // empty supplement both it and the space are dropped, leaving "1: Cat".
  CowVec<Content> parts;
  if (!is_empty_content(supplement)) {
    parts.push_back(std::move(supplement));
    parts.push_back(pack_text(Str("\u00A0")));
  }
  parts.push_back(std::move(numbers));
  parts.push_back(std::move(separator));
  parts.push_back(body);
  return content_sequence(std::move(parts));
}

// Stores the resolved separator as a custom value, so later calls to resolve_caption_separator on
// this caption return it whatever styles they are given.
SourceResult<void> synthesize_caption(Engine*, Content& e, const StyleChain& styles) {
  Content separator = resolve_caption_separator(*content_to<FigureCaption>(e), styles);
  content_payload_mut<FigureCaption>(e).separator.set(AutoOr<Content>::custom(std::move(separator)));
  return {};
}

SourceResult<Content> show_caption(Engine* engine, const Content& e, const StyleChain& styles) {
  const FigureCaption& c = *content_to<FigureCaption>(e);
  const auto* supplement = c.supplement.get();
  const auto* numbering = c.numbering.get();
  const auto* counter = c.counter.get();
  // These fields have two levels: the pointer is null when the field was never set, and the
  // optional inside is empty when it was set to none. Either case, or a missing location, shows
  // the body without a number.
  if (!supplement || !*supplement || !numbering || !*numbering || !counter || !*counter || !c.figure_location) {
    return c.body;
  }
  // The count is taken at the figure's location, not the caption's.
  ZARVO_TRY(numbers, counter_display_at_loc((*counter)->key, engine, *c.figure_location, styles, **numbering, e.span()));
  return numbered_caption(**supplement, std::move(numbers), resolve_caption_separator(c, styles), c.body);
}

// ---- the figure --------------------------------------------------------------------------------

const FigureElem& as_figure(const Content& e) { return *content_to<FigureElem>(e); }

// Tables, code listings and images tell a figure its kind.
bool is_figure_content(const Content& c) {
  if (content_can(c, kFigureContentCapability)) return true;
  // Raw and image elements are recognized by name, whatever capabilities they have.
  const std::string_view name = content_element(c).qualified_name;
  return name == RawElem::kKey.key || name == ImageElem::kKey.key;
}

// The first element in the body (the body itself first, then depth first) that matches.
template <class Pred>
std::optional<Content> first_in(const Content& body, Pred pred) {
  std::optional<Content> found;
  // The traversal is not cut short; the check on found keeps the first match and spares later
  // elements the predicate.
  auto visit = [&](const Content& c) {
    if (!found && pred(c)) found = c;
  };
  content_traverse(body, visit);
  return found;
}

// The image element, or its name where the module that owns it is not installed (a tool or a
// test with the model alone).
FigureKind image_kind() {
  // The string fallback has no local word, so a numbered figure of that kind must be given its
  // supplement or synthesis fails.
  if (const ElementDescriptor* image = provided_element(kImageElem)) return FigureKind{image};
  return FigureKind{Str("image")};
}

// Kind comes first because the supplement and the counter depend on it. f refers to the payload of
// e, so everything is read from it before the writes at the end.
SourceResult<void> synthesize_figure(Engine* engine, Content& e, const StyleChain& styles) {
  const FigureElem& f = as_figure(e);
  const std::optional<Numbering> numbering = figure::numbering.get(f, styles);

  // The kind: given, or found in the body (an image when nothing tells).
  FigureKind kind;
  if (const AutoOr<FigureKind> given = figure::kind.get(f, styles); given.is_custom()) {
    kind = given.get();
  } else if (std::optional<Content> found = first_in(f.body, &is_figure_content)) {
    kind = FigureKind{&content_element(*found)};
  } else {
    kind = image_kind();
  }
  // Null for a kind named by a string. It points into the local kind, so it must not be used after
  // kind is moved into the figure.
  const ElementDescriptor* const* kind_elem = std::get_if<const ElementDescriptor*>(&kind.v);

  // The supplement: the kind's word, none, or the author's content or function.
  std::optional<Content> supplement;
  const SupplementSetting setting = figure::supplement.get(f, styles);
  // In the auto case, a known kind gets its local word. For a string kind such as "atom" there is
  // none: with numbering on that is an error, and with numbering off the supplement is an empty
  // sequence. A setting of none skips both branches and leaves the optional empty.
  if (setting.is_auto()) {
    std::optional<std::string_view> word;
    if (kind_elem) word = figure_kind_local_name(**kind_elem, text::lang.get(styles), text::region.get(styles));
    if (word) {
      supplement = pack_text(Str(*word));
    } else if (numbering) {
      return error_at(e.span(), "please specify the figure's supplement");
    } else {
      supplement = content_sequence({});
    }
  } else if (setting.get()) {
    // A supplement function is given the first element of the figure's kind: for a table inside a
    // box, the table and not the box. A string kind, or a kind not found in the body, gets the
    // whole body.
    std::optional<Content> target;
    if (kind_elem) {
      const std::string_view name = (*kind_elem)->qualified_name;
      target = first_in(f.body, [&](const Content& c) { return content_element(c).qualified_name == name; });
    }
    ZARVO_TRY(resolved, resolve_supplement(*setting.get(), engine, styles, target.value_or(f.body)));
    supplement = std::move(resolved);
  }

  const FigureCounter counter{figure_counter_of_kind(kind)};
  std::optional<Content> caption = figure::caption.get(f, styles);
  if (caption && content_is<FigureCaption>(*caption)) {
    FigureCaption& c = content_payload_mut<FigureCaption>(*caption);
    c.kind.set(kind);
    // Copied, not moved, because the figure's own supplement is set from the same value below.
    c.supplement.set(supplement);
    c.numbering.set(numbering);
    c.counter.set(std::optional<FigureCounter>(counter));
    // The caption numbers itself from the figure's place, so it carries that location with it.
    c.figure_location = e.record()->location;
  }

  FigureElem& own = content_payload_mut<FigureElem>(e);
  own.caption.set(std::move(caption));
  // The counter's selector filters on this field, so an auto kind has to be replaced by the
  // settled one for the figure to count under it.
  own.kind.set(AutoOr<FigureKind>::custom(std::move(kind)));
  // From here on the supplement is content or none, neither auto nor a function. figure_supplement
  // and figure_outline_body look for content alone.
  own.supplement.set(supplement ? SupplementSetting::custom(std::optional<Supplement>(Supplement{std::move(*supplement)}))
                                : SupplementSetting::custom(std::nullopt));
  own.numbering.set(numbering);
  own.counter.set(std::optional<FigureCounter>(counter));
  return {};
}

SourceResult<Content> show_figure(Engine*, const Content& e, const StyleChain& styles) {
  const FigureElem& f = as_figure(e);
  Content realized = f.body;
  // The check for a caption element comes before the position lookup, which dereferences the
  // caption as one.
  if (const std::optional<Content> caption = figure::caption.get(f, styles); caption && content_is<FigureCaption>(*caption)) {
    const Length gap = figure::gap.get(f, styles);
    Content spacing = pack_v(Spacing(Rel{Ratio{}, gap}), 1);
    const Alignment position = figure_caption::position.get(*content_to<FigureCaption>(*caption), styles);
    if (position.y == VAlign::Top) {
      realized = content_sequence(CowVec<Content>{*caption, std::move(spacing), std::move(realized)});
    } else {
      realized = content_sequence(CowVec<Content>{std::move(realized), std::move(spacing), *caption});
    }
  }
  BlockElem block;
  block.body.set(std::optional<Content>(std::move(realized)));
  Content out = pack(std::move(block));
  out.set_span(e.span());
  // The centring goes around the block, and the optional place element goes around both.
  Styles centred;
  centred.set(align::alignment.property(align_h(HAlign::Center)));
  out = content_styled_with_list(std::move(out), std::move(centred));

  // No placement leaves the figure where it stands. Auto floats it with an automatic alignment; a
  // placement of top floats it to centre and top.
  if (const std::optional<AutoOr<Alignment>> placement = figure::placement.get(f, styles)) {
    PlaceElem place;
    place.body = std::move(out);
    place.floating.set(true);
    place.alignment.set(placement->is_auto() ? AutoOr<Alignment>()
                                             : AutoOr<Alignment>::custom(align_both(HAlign::Center, *placement->get().y)));
    out = pack(std::move(place));
    out.set_span(e.span());
  }
  return out;
}

// Keeps a figure in one piece across pages. This is given as a style and not as a field of the
// block that show_figure packs.
Styles figure_show_styles(const Content&, const StyleChain&) {
  Styles out;
  out.set(block::breakable.property(false));
  return out;
}

// For callbacks that get no style chain or must not use the one they get. A lookup with it yields
// the element's own value or the default.
const StyleChain kNoStyles{};

// A figure without numbering returns false and leaves out untouched, so it takes no number: with
// the middle one of three unnumbered, the others are consecutive.
bool figure_counter_update(const Content& e, Value& out) {
  if (!figure::numbering.get(as_figure(e), kNoStyles)) return false;
  out = Value::integer(1);
  return true;
}

// Gives the stored content, or an empty sequence when the supplement is unset, none, auto or a
// function.
Content figure_supplement(const Content& e) {
  if (const SupplementSetting* s = as_figure(e).supplement.get(); s && s->is_custom() && s->get()) {
    if (const Content* c = std::get_if<Content>(&s->get()->v)) return *c;
  }
  return content_sequence({});
}

// Before synthesis there is no stored counter, and the key then covers figures of all kinds
// together.
CounterKey figure_counter(const Content& e) {
  if (const auto* c = as_figure(e).counter.get(); c && *c) return (*c)->key;
  return CounterKey{Selector::elem(FigureElem::kElem)};
}

// The chain passed in belongs to the caller, so numbering is read from the figure itself.
std::optional<Numbering> figure_numbering(const Content& e, const StyleChain&) {
  return figure::numbering.get(as_figure(e), kNoStyles);
}

SourceResult<std::optional<Content>> figure_outline_body(Engine* engine, const Content& e, const StyleChain& styles) {
  const FigureElem& f = as_figure(e);
  const bool* outlined = f.outlined.get();
  const auto* caption = f.caption.get();
  // An outlined field that was never set counts as true; only an explicit false, or the lack of a
  // caption, keeps the figure out of the outline.
  if ((outlined && !*outlined) || !caption || !*caption || !content_is<FigureCaption>(**caption)) {
    return std::optional<Content>();
  }
  const FigureCaption& c = *content_to<FigureCaption>(**caption);
  const SupplementSetting* s = f.supplement.get();
  const Content* supplement = s && s->is_custom() && s->get() ? std::get_if<Content>(&s->get()->v) : nullptr;
  const auto* counter = f.counter.get();
  const auto* numbering = f.numbering.get();
  const auto& location = e.record()->location;
  // A supplement of none gives the bare body "Cat", while an empty sequence passes this check and
  // gives "1: Cat".
  if (!supplement || !counter || !*counter || !numbering || !*numbering || !location) {
    return std::optional<Content>(c.body);
  }
  ZARVO_TRY(numbers, counter_display_at_loc((*counter)->key, engine, *location, styles, **numbering, e.span()));
  // The caption's own separator, else the default language's: the outline's styles are not
  // the figure's.
  return std::optional<Content>(
      numbered_caption(*supplement, std::move(numbers), resolve_caption_separator(c, kNoStyles), c.body));
}

// Figures do not nest in an outline, so each entry sits at the top level.
std::uint64_t outline_level_one(const Content&, const StyleChain&) { return 1; }

constexpr ShowCapability kFigureShow{&show_figure};
constexpr ShowStylesCapability kFigureStyles{&figure_show_styles};
constexpr SynthesizeCapability kFigureSynthesize{&synthesize_figure};
constexpr CounterUpdateCapability kFigureCounterUpdate{&figure_counter_update};
constexpr ReferenceCapability kFigureReference{&figure_supplement, &figure_counter, &figure_numbering};
// Takes the reference capability in by value, so that one has to be defined first.
constexpr OutlineCapability kFigureOutline{kFigureReference, &figure_outline_body, &outline_level_one};
constexpr std::array<Capability, 6> kFigureCapabilities{{
    {ShowCapability::kId, &kFigureShow},
    {ShowStylesCapability::kId, &kFigureStyles},
    {SynthesizeCapability::kId, &kFigureSynthesize},
    {CounterUpdateCapability::kId, &kFigureCounterUpdate},
    {ReferenceCapability::kId, &kFigureReference},
    {OutlineCapability::kId, &kFigureOutline},
}};
constexpr std::span<const Capability> kFigureSpan{kFigureCapabilities};

constexpr ShowCapability kCaptionShow{&show_caption};
constexpr SynthesizeCapability kCaptionSynthesize{&synthesize_caption};
constexpr std::array<Capability, 2> kCaptionCapabilities{{
    {ShowCapability::kId, &kCaptionShow},
    {SynthesizeCapability::kId, &kCaptionSynthesize},
}};
constexpr std::span<const Capability> kCaptionSpan{kCaptionCapabilities};

}  // namespace

void install_figure_elements() noexcept {
  install_element_capabilities(FigureElem::kElem, &kFigureSpan);
  install_element_capabilities(FigureCaption::kElem, &kCaptionSpan);
  // Other modules can then look the figure up with provided_element, as image_kind does for the
  // image element.
  provide_element(kFigureElem, FigureElem::kElem);
}

}  // namespace zarvo
