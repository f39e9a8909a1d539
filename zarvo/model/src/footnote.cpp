/*
 * Converts footnote values, renders the marker in the text and the entry in the footnote listing,
 * and ties the two together by links. A footnote's body is either content, which declares a note,
 * or a label, which refers to another footnote. Showing a marker first follows such labels to the
 * declaring footnote and then displays the counter at that location, so a declaration and its
 * references carry the same count. Only declarations step the counter. The show and counter
 * functions reach the element descriptors through install_footnote_elements, which has to run
 * before they are needed.
 */
#include "zarvo/model/footnote.h"

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/foundations/selector.h"
#include "zarvo/foundations/show.h"
#include "zarvo/introspection/introspector.h"
#include "zarvo/text/shift.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/visualize/elements/path_elems.h"

namespace zarvo {

// ---- the body ------------------------------------------------------------------------------

Value FootnoteBody::into_value() const {
  if (const Content* c = std::get_if<Content>(&v)) return Value::content(*c);
  return Value::label(std::get<Label>(v));
}

// The variant index goes in first, so content and a label are told apart even if their own hashes
// would feed equal data. equals compares the same two parts in the same order, which keeps equal
// bodies at equal hashes.
void FootnoteBody::hash_into(HashSink& sink) const {
  sink.write_u64(v.index());
  if (const Content* c = std::get_if<Content>(&v)) {
    FieldOps<Content>::hash(sink, *c);
  } else {
    FieldOps<Label>::hash(sink, std::get<Label>(v));
  }
}

bool FootnoteBody::equals(const FootnoteBody& other, ContentPairs& deferred) const {
  // Bodies of different kinds end here. The std::get calls on other.v below rely on that, as they
  // throw when the variant holds the other type.
  if (v.index() != other.v.index()) return false;
  if (const Content* c = std::get_if<Content>(&v)) return FieldOps<Content>::eq(*c, std::get<Content>(other.v), deferred);
  return std::get<Label>(v) == std::get<Label>(other.v);
}

// A label holds no content, so for a reference visit is not called.
void FootnoteBody::visit_content(ContentVisitor visit) const {
  if (const Content* c = std::get_if<Content>(&v)) visit(*c);
}

StrResult<FootnoteBody> footnote_body_from_value(Value v) {
  // Labels are tested before the content cast, so a label stays a reference instead of being
  // turned into content.
  if (v.is(Tag::Label)) return FootnoteBody{v.as_label()};
  if (CastTraits<Content>::castable(v)) {
    ZARVO_TRY(c, content_from_value(std::move(v)));
    return FootnoteBody{std::move(c)};
  }
  // v has not been moved from on this path, so the message can still describe it.
  return std::unexpected(input_spec_error(CastTraits<FootnoteBody>::input(), v));
}

// ---- defaults ------------------------------------------------------------------------------

Numbering footnote::default_numbering() {
  // Parsed once, on the first call; the dereference relies on the literal being a valid pattern.
  static const Numbering kOne{*numbering_pattern_from_str("1")};
  return kOne;
}

// The line is 30% of the available length and 0.5pt thick: across 400pt it measures 120pt.
Content footnote_entry::default_separator() {
  Stroke stroke;
  stroke.thickness = AutoOr<Length>::custom(Length::points(0.5));
  LineElem line;
  line.length.set(Rel{Ratio::of(0.3), Length::zero()});
  line.stroke.set(std::move(stroke));
  return pack(std::move(line));
}

namespace {

// The note of an entry: a footnote as it is, other content as the body of a new footnote.
StrResult<Content> note_from_value(Value v) {
  ZARVO_TRY(content, content_from_value(std::move(v)));
  if (content_is<FootnoteElem>(content)) return content;
  // The numbering stays unset, which leaves it to the style chain when the entry is shown. The new
  // footnote gets no location here either, and show_footnote_entry refuses a note that still has
  // none.
  return pack(FootnoteElem{Settable<Numbering>(), FootnoteBody{std::move(content)}});
}

InputSpec note_input() { return CastTraits<Content>::input(); }

constexpr auto kFootnoteDecl = element_decl<FootnoteElem>(
    field(footnote::numbering, "numbering", "How to number footnotes. Accepts a\n[numbering pattern or function]($numbering)."),
    field(footnote::body, "body", "The content to put into the footnote. Can also be the label of another\nfootnote."));

constexpr auto kEntryDecl = element_decl<FootnoteEntry>(
    field(footnote_entry::note, "note", "The footnote for this entry. Its location can be used to determine\nthe footnote counter state.")
        .cast(&note_from_value)
        .input(&note_input),
    field(footnote_entry::separator, "separator", "The separator between the document body and the footnote listing."),
    field(footnote_entry::clearance, "clearance", "The amount of clearance between the document body and the separator."),
    field(footnote_entry::gap, "gap", "The gap between footnote entries."),
    field(footnote_entry::indent, "indent", "The indent of each footnote entry."));

// Puts the entry element into the footnote's own scope, so it is reached through the footnote.
Scope footnote_scope_real() {
  Scope scope = scope_new_marked();
  scope_define_elem(scope, FootnoteEntry::kElem);
  return scope;
}

constexpr LocatableCapability kLocatable{};
constexpr Capability kFootnoteBase[] = {{LocatableCapability::kId, &kLocatable}};

}  // namespace

// constinit demands constant initialization, so the scope and the parameters are handed over as
// functions wrapped in Lazy rather than as finished values. Only the locatable capability is named
// here; showing and counting are attached by install_footnote_elements.
constinit const ElementDescriptor FootnoteElem::kElem{
    .name = "footnote",
    .qualified_name = FootnoteElem::kKey.key,
    .title = "Footnote",
    .docs = "A footnote.",
    .capabilities = kFootnoteBase,
    .scope = Lazy(&footnote_scope_real),
    .routines = ElementGlue<kFootnoteDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kFootnoteDecl>::params),
};

constinit const ElementDescriptor FootnoteEntry::kElem{
    .name = "entry",
    .qualified_name = FootnoteEntry::kKey.key,
    .title = "Footnote Entry",
    .docs = "An entry in a footnote list.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kEntryDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kEntryDecl>::params),
};

// ---- the counter and the declaration -------------------------------------------------------

CounterKey footnote_counter() { return CounterKey{Selector::elem(FootnoteElem::kElem)}; }

// Content that is not a footnote gives false, as does a footnote with a content body.
bool footnote_is_reference(const Content& note) noexcept {
  const FootnoteElem* f = content_to<FootnoteElem>(note);
  return f && std::holds_alternative<Label>(f->body.v);
}

namespace {

// A chain of references longer than this is refused even without a loop.
constexpr std::size_t kMaxFootnoteChain = 256;

}  // namespace

// Returns the location of the footnote that holds the content, which is the note's own location
// when it is a declaration. The note must be a footnote. Errors are reported at the span of the
// note passed in, even when the problem lies further down the chain.
SourceResult<Location> footnote_declaration_location(const Content& note, Engine* engine) {
  // Follow the labels until a footnote with a content body; a footnote met twice is a loop
  // (`#footnote(<a>) <a>`, or A naming B naming A), which would never end.
  std::vector<Location> passed;
  const Content* at = &note;
  Content found;
  for (std::size_t steps = 0;; ++steps) {
    // steps counts the labels already followed: 256 are accepted, and following a 257th ends in
    // this error. The bound also stops a loop of footnotes without locations, which the passed
    // list cannot notice.
    if (steps > kMaxFootnoteChain) return error_at(note.span(), "footnote refers to too many footnotes");
    const FootnoteElem& f = *content_to<FootnoteElem>(*at);
    const auto& location = at->record()->location;
    if (std::holds_alternative<Content>(f.body.v)) {
      if (!location) return error_at(note.span(), "footnote must have a location");
      return *location;
    }
    // With A naming B and B naming A, the first round stores A, the second stores B, and the third
    // finds A in the list and reports the loop. The current footnote is compared before it is
    // added, otherwise it would match itself.
    if (location) {
      for (const Location& l : passed) {
        if (l == *location) return error_at(note.span(), "footnote refers to itself through its labels");
      }
      passed.push_back(*location);
    }
    const Tracked<Introspector> index = engine && engine->introspector
                                            ? *engine->introspector
                                            : Tracked<Introspector>(introspector_empty());
    // From the second round on, f refers to content held by found. Its label must therefore be
    // read before found is replaced below.
    auto target = introspector_query_label(index, std::get<Label>(f.body.v));
    if (!target) return error_at(note.span(), target.error().view());
    // Keeps the unchecked cast at the head of the loop valid for the next round.
    if (!content_is<FootnoteElem>(*target)) return error_at(note.span(), "referenced element should be a footnote");
    found = std::move(*target);
    at = &found;
  }
}

// ---- shows ---------------------------------------------------------------------------------

namespace {

Content linked(Content content, const Location& to) {
  return content_styled_property(std::move(content), Meta{Meta::Link{Destination(to)}});
}

// Works on a copy, so the caller's location keeps its own variant.
Location with_variant(Location location, std::uint64_t variant) {
  location.variant = variant;
  return location;
}

Content superscript(Content number, Span span) {
  SuperElem super;
  super.body = std::move(number);
  Content out = pack(std::move(super));
  out.set_span(span);
  return out;
}

Content h_spacing(Length amount, bool weak) {
  HElem h{Spacing(Rel{Ratio{}, amount}), Settable<bool>()};
  // Without weak the field is left unset rather than set to false.
  if (weak) h.weak.set(true);
  return pack(std::move(h));
}

// For a reference, location is that of the declaration: if the note declared as number 3 is
// referred to later, the later marker shows 3 again. The numbering is still read from this
// element, so a reference may format the count differently.
SourceResult<Content> show_footnote(Engine* engine, const Content& e, const StyleChain& styles) {
  const FootnoteElem& f = *content_to<FootnoteElem>(e);
  ZARVO_TRY(location, footnote_declaration_location(e, engine));
  const Numbering& numbering = style_get_ref<footnote::numbering>(f, styles);
  ZARVO_TRY(number, counter_display_at_loc(footnote_counter(), engine, location, styles, numbering, e.span()));
  // The marker points at the entry's number, which carries the location's first variant.
  Content marker = linked(superscript(std::move(number), e.span()), with_variant(location, 1));
  // Weak zero spacing makes spacing typed before the footnote collapse into it.
  return content_sequence(CowVec<Content>{h_spacing(Length::zero(), true), std::move(marker)});
}

// The note must be a footnote with a location and a content body; each condition is checked before
// the code that depends on it. The location is needed both to display the counter and to build the
// links.
SourceResult<Content> show_footnote_entry(Engine* engine, const Content& e, const StyleChain& styles) {
  const FootnoteEntry& entry = *content_to<FootnoteEntry>(e);
  if (!content_is<FootnoteElem>(entry.note)) return error_at(e.span(), "footnote entry must hold a footnote");
  const FootnoteElem& note = *content_to<FootnoteElem>(entry.note);
  const Numbering& numbering = style_get_ref<footnote::numbering>(note, styles);
  const auto& location = entry.note.record()->location;
  if (!location) {
    return std::unexpected(hinted_error_at_span(
        e.span(), HintedError{Str("footnote entry must have a location"),
                              {Str("try using a query or a show rule to customize the footnote instead")}}));
  }
  // A label body has nothing to print in the listing, and body is dereferenced at the end.
  const Content* body = std::get_if<Content>(&note.body.v);
  if (!body) return error_at(e.span(), "footnote entry must hold a footnote with a content body");
  ZARVO_TRY(number, counter_display_at_loc(footnote_counter(), engine, *location, styles, numbering, e.span()));
  // Counterpart of the marker in show_footnote: the number links to the plain location in the
  // text, while its backlink carries variant 1, the target the marker points to.
  Content mark = content_with_backlink(linked(superscript(std::move(number), e.span()), *location),
                                       with_variant(*location, 1));
  // The indent is ordinary spacing, while the 0.05em between number and body is weak.
  const Length indent = footnote_entry::indent.get(entry, styles);
  return content_sequence(
      CowVec<Content>{h_spacing(indent, false), std::move(mark), h_spacing(Length::ems(0.05), true), *body});
}

Styles footnote_entry_show_styles(const Content&, const StyleChain&) {
  Styles out;
  // Ems make these relative: in 10pt text an entry is set at 8.5pt.
  out.set(par::leading.property(Length::ems(0.5)));
  out.set(text::size.property(TextSize{Length::ems(0.85)}));
  return out;
}

// Returning false means no step, and out is then left untouched. Declaration, reference,
// declaration thus count 1, 1, 2.
bool footnote_counter_step(const Content& e, Value& out) {
  if (footnote_is_reference(e)) return false;
  out = Value::integer(1);
  return true;
}

constexpr ShowCapability kFootnoteShow{&show_footnote};
constexpr CounterUpdateCapability kFootnoteStep{&footnote_counter_step};
constexpr std::array<Capability, 2> kFootnoteCapabilities{{
    {ShowCapability::kId, &kFootnoteShow},
    {CounterUpdateCapability::kId, &kFootnoteStep},
}};
// The install call receives the address of this span, so it lives at namespace scope and not
// inside the function.
constexpr std::span<const Capability> kFootnoteSpan{kFootnoteCapabilities};

constexpr ShowCapability kEntryShow{&show_footnote_entry};
constexpr ShowStylesCapability kEntryStyles{&footnote_entry_show_styles};
constexpr std::array<Capability, 2> kEntryCapabilities{{
    {ShowCapability::kId, &kEntryShow},
    {ShowStylesCapability::kId, &kEntryStyles},
}};
constexpr std::span<const Capability> kEntrySpan{kEntryCapabilities};

}  // namespace

void install_footnote_elements() noexcept {
  install_element_capabilities(FootnoteElem::kElem, &kFootnoteSpan);
  install_element_capabilities(FootnoteEntry::kElem, &kEntrySpan);
  provide_element(kFootnoteElem, FootnoteElem::kElem);
}

}  // namespace zarvo
