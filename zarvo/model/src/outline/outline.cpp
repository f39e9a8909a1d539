/*
 * Builds an outline by querying the document for elements that match a selector and turning each
 * match into an entry with a body, a filler and a page number. show_outline drives the work: it
 * writes the title, asks outline_entry_from_element for each entry, and keeps a stack of enclosing
 * elements from which apply_outline_indent works out the leading space. The entries are packed as
 * elements of their own, and show_outline_entry later turns each into a linked line. The value
 * conversions at the top let the target and indent fields be cast, hashed and compared.
 */
#include "zarvo/model/outline.h"

#include <vector>

#include "link/link_access.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/context.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/text/text_marks.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/selector_type.h"
#include "zarvo/introspection/counter.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/visualize/elements/block_elems.h"
#include "zarvo/model/link.h"
#include "zarvo/model/refable.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/visualize/elements/block_elems.h"

namespace zarvo {

// ---- field values ----------------------------------------------------------------------------

Value OutlineTarget::into_value() const { return selector_into_value(selector); }
void OutlineTarget::hash_into(HashSink& sink) const { selector_hash(selector, sink); }
// Selectors held in fields compare by selector equality: their hashes feed only part of some
// parts (half of a capability's identity).
bool OutlineTarget::equals(const OutlineTarget& other, ContentPairs&) const {
  return selector_eq(selector, other.selector);
}
bool CastTraits<OutlineTarget>::castable(const Value& v) noexcept { return CastTraits<Selector>::castable(v); }
StrResult<OutlineTarget> CastTraits<OutlineTarget>::convert(Value v) {
  // Castability is answered by the plain selector cast, while conversion goes through the
  // locatable variant, so a value can pass castable and still come back from here with an error.
  ZARVO_TRY(s, locatable_selector_from_value(std::move(v)));
  return OutlineTarget{std::move(s)};
}
InputSpec CastTraits<OutlineTarget>::input() { return locatable_selector_input(); }

Value OutlineIndent::into_value() const {
  // The case numbers are positions in the variant: none, auto, bool, relative length, function.
  // Reordering the alternatives means renumbering these cases, and the default branch relies on
  // function being the one left over.
  switch (v.index()) {
    case 0: return Value::none();
    case 1: return Value::auto_();
    case 2: return Value::boolean(std::get<bool>(v));
    case 3: return FieldOps<Rel>::into(std::get<Rel>(v));
    default: return Value::func(std::get<Function>(v));
  }
}
void OutlineIndent::hash_into(HashSink& sink) const {
  // The index goes in first because none and auto carry no payload; without it they would feed the
  // sink nothing and hash alike.
  sink.write_u64(v.index());
  if (const bool* b = std::get_if<bool>(&v)) sink.write_u64(*b ? 1 : 0);
  if (const Rel* r = std::get_if<Rel>(&v)) FieldOps<Rel>::hash(sink, *r);
  if (const Function* f = std::get_if<Function>(&v)) FieldOps<Function>::hash(sink, *f);
}
bool OutlineIndent::equals(const OutlineIndent& other, ContentPairs& deferred) const {
  // Equal indices make each std::get below valid, since both sides then hold the same alternative.
  if (v.index() != other.v.index()) return false;
  if (const bool* b = std::get_if<bool>(&v)) return *b == std::get<bool>(other.v);
  if (const Rel* r = std::get_if<Rel>(&v)) return *r == std::get<Rel>(other.v);
  if (const Function* f = std::get_if<Function>(&v)) return FieldOps<Function>::eq(*f, std::get<Function>(other.v), deferred);
  // Only none and auto get this far, and with no payload the matching index already proves them
  // equal.
  return true;
}
bool CastTraits<OutlineIndent>::castable(const Value& v) noexcept {
  // Must accept the same kinds as the branches of convert; a kind added to one needs adding to the
  // other and to input.
  return v.is(Tag::None) || v.is(Tag::Auto) || v.is(Tag::Bool) || CastTraits<Rel>::castable(v) ||
         CastTraits<Function>::castable(v);
}
StrResult<OutlineIndent> CastTraits<OutlineIndent>::convert(Value v) {
  if (v.is(Tag::None)) return OutlineIndent{OutlineIndent::None{}};
  if (v.is(Tag::Auto)) return OutlineIndent{OutlineIndent::Auto{}};
  if (v.is(Tag::Bool)) return OutlineIndent{v.as_bool()};
  // The value is moved only once its kind is known, so it is still intact for the mismatch message
  // at the end.
  if (CastTraits<Rel>::castable(v)) {
    ZARVO_TRY(r, relative_from_value(std::move(v)));
    return OutlineIndent{r};
  }
  if (CastTraits<Function>::castable(v)) {
    ZARVO_TRY(f, func_from_value(std::move(v)));
    return OutlineIndent{std::move(f)};
  }
  return mismatch(input(), v);
}
InputSpec CastTraits<OutlineIndent>::input() {
  return InputSpec::of(kBoolType) | InputSpec::of(kRelativeType) | InputSpec::of(kFuncType) |
         InputSpec::of(kAutoType) | InputSpec::of(kNoneType);
}

OutlineTarget outline::default_target() {
  // The filter narrows the selector to headings whose field with id 5 equals true, so the default
  // does not take in every heading. The id is positional and has to follow the heading's field
  // numbering.
  CowVec<SelectorFilter> filters{SelectorFilter{5, Value::boolean(true)}};
  return OutlineTarget{Selector::elem(HeadingElem::kElem, std::move(filters))};
}

std::optional<Content> outline::default_fill() {
  // Packed once on first use; later calls return copies of the same content.
  static const Content fill = pack(RepeatElem{pack_text(Str("."))});
  return fill;
}

// ---- declarations ----------------------------------------------------------------------------

namespace {

constexpr auto kOutlineDecl = element_decl<OutlineElem>(
    field(outline::title, "title", "The title of the outline.")
        .cast(&none_or_auto_from_value<Content>)
        .input(&none_or_auto_input<Content>),
    field(outline::target, "target", "The type of element to include in the outline."),
    field(outline::depth, "depth", "The maximum level up to which elements are included in the outline."),
    field(outline::indent, "indent", "How to indent the outline's entries."),
    field(outline::fill, "fill", "Content to fill the space between the title and the page number."));

constexpr auto kEntryDecl = element_decl<OutlineEntry>(
    field(outline_entry::level, "level", "The nesting level of this outline entry."),
    field(outline_entry::element, "element", "The element this entry refers to."),
    field(outline_entry::body, "body", "The content which is displayed in place of the referred element."),
    field(outline_entry::fill, "fill", "The content used to fill the space between the element's outline and its page number."),
    field(outline_entry::page, "page", "The page number of the element this entry links to."));

constexpr std::string_view kOutlineKeywords[] = {"Table of Contents"};

constexpr ShowCapability kOutlineShow{&show_outline};
constexpr ShowStylesCapability kOutlineShowStyles{&outline_show_styles};
constexpr Capability kOutlineCapabilities[] = {{ShowCapability::kId, &kOutlineShow},
                                               {ShowStylesCapability::kId, &kOutlineShowStyles}};
constexpr ShowCapability kEntryShow{&show_outline_entry};
constexpr Capability kEntryCapabilities[] = {{ShowCapability::kId, &kEntryShow}};

Scope outline_scope() {
  Scope scope = scope_new_marked();
  // Defining the entry inside the outline's scope is what makes it reachable as outline.entry, the
  // name used in the hint of show_outline_entry.
  scope.define(Str("entry"), Value::func(Function::element(OutlineEntry::kElem)));
  return scope;
}

// Greek and Ukrainian answer to their standard codes (el, uk) as well as to gr and ua.
constexpr std::pair<std::string_view, std::string_view> kOutlineNames[] = {
    {"ar", "المحتويات"}, {"ca", "Índex"},           {"cs", "Obsah"},         {"da", "Indhold"},
    {"de", "Inhaltsverzeichnis"}, {"el", "Περιεχόμενα"}, {"es", "Índice"},   {"et", "Sisukord"},
    {"fi", "Sisällys"},  {"fr", "Table des matières"}, {"gr", "Περιεχόμενα"}, {"hu", "Tartalomjegyzék"},
    {"it", "Indice"},    {"ja", "目次"},              {"nb", "Innhold"},       {"nl", "Inhoudsopgave"},
    {"nn", "Innhald"},   {"pl", "Spis treści"},       {"ro", "Cuprins"},       {"ru", "Содержание"},
    {"sl", "Kazalo"},    {"sq", "Përmbajtja"},        {"sr", "Садржај"},       {"sv", "Innehåll"},
    {"tl", "Talaan ng mga Nilalaman"}, {"tr", "İçindekiler"}, {"ua", "Зміст"}, {"uk", "Зміст"},
    {"vi", "Mục lục"},
};

// The second field is passed unset, so the spacing falls back to whatever the styles or the
// default say for it.
Content pack_h(Spacing amount) { return pack(HElem{amount, Settable<bool>()}); }

// What stands before an entry with `ancestors` enclosing entries.
SourceResult<void> apply_outline_indent(const OutlineIndent& indent, Engine* engine,
                                        const std::vector<Content>& ancestors, CowVec<Content>& seq,
                                        const StyleChain& styles, Span span) {
  // Indentation follows the number of enclosing entries, not the heading level: a level 3 entry
  // directly under a level 1 entry has n = 1. Pieces are appended to seq, which the caller then
  // extends with the entry itself.
  const std::size_t n = ancestors.size();
  if (std::holds_alternative<OutlineIndent::None>(indent.v)) return {};
  // False behaves like none, while true falls through and shares the auto branch.
  if (const bool* b = std::get_if<bool>(&indent.v); b && !*b) return {};
  if (std::holds_alternative<OutlineIndent::Auto>(indent.v) || std::holds_alternative<bool>(indent.v)) {
    if (n == 0) return {};
    // The ancestors' numbers take their width without being drawn.
    CowVec<Content> hidden;
    for (const Content& ancestor : ancestors) {
      const auto* cap = content_capability<OutlineCapability>(ancestor);
      // An ancestor that cannot be outlined, has no location or has no numbering adds no width,
      // but the others still count.
      if (!cap || !ancestor.record()->location) continue;
      const std::optional<Numbering> numbering = cap->reference.numbering(ancestor, styles);
      if (!numbering) continue;
      // The counter is read at the ancestor's own location, so the hidden number is the one shown
      // there and not the value at the outline.
      ZARVO_TRY(number, counter_display_at_loc(cap->reference.counter(ancestor), engine,
                                               *ancestor.record()->location, styles, *numbering, span));
      hidden.push_back(std::move(number));
      hidden.push_back(pack_space());
    }
    // With ancestors numbered 1 and 1.1, the hidden run is both numbers, each followed by a space,
    // and one more space comes after it. If no ancestor has a number the run is empty and only
    // that last space indents the entry.
    seq.push_back(pack(HideElem{content_sequence(std::move(hidden))}));
    seq.push_back(pack_space());
    return {};
  }
  if (const Rel* r = std::get_if<Rel>(&indent.v)) {
    // One spacing per ancestor: an indent of 2em with n = 3 gives three pieces, 6em in total.
    for (std::size_t i = 0; i < n; ++i) seq.push_back(pack_h(Spacing(*r)));
    return {};
  }
  const Function& func = std::get<Function>(indent.v);
  const TrackedContext known{std::nullopt, &styles};
  Context context(known);
  // The function receives the ancestor count as its single positional argument. Unlike the auto
  // branch there is no early return for n = 0, so it is also called for top-level entries and
  // decides their indent itself.
  CowVec<ArgItem> items{ArgItem{.span = func.span(), .name = std::nullopt, .value = Value::integer(static_cast<std::int64_t>(n)),
                                .value_span = func.span()}};
  ZARVO_TRY(result, func_call(engine, &context, func, Arguments(func.span(), std::move(items))));
  Content piece;
  // A relative length is tried first and becomes horizontal spacing; content is used as it stands;
  // anything else is reported as an error at the outline's span.
  if (CastTraits<Rel>::castable(result)) {
    auto rel = relative_from_value(std::move(result));
    if (!rel) return std::unexpected(message_at_span(span, rel.error().view()));
    piece = pack_h(Spacing(*rel));
  } else if (CastTraits<Content>::castable(result)) {
    piece = value_display(result);
  } else {
    return std::unexpected(message_at_span(
        span, input_spec_error(InputSpec::of(kRelativeType) | InputSpec::of(kContentType), result).view()));
  }
  // A result that is an empty sequence is dropped, so it leaves no piece in front of the entry.
  const SequenceElem* s = content_to<SequenceElem>(piece);
  if (!(s && s->children.empty())) seq.push_back(std::move(piece));
  return {};
}

}  // namespace

constinit const ElementDescriptor OutlineElem::kElem{
    .name = "outline",
    .qualified_name = OutlineElem::kKey.key,
    .title = "Outline",
    .docs = "A table of contents, figures, or other elements.",
    .keywords = kOutlineKeywords,
    .capabilities = kOutlineCapabilities,
    .scope = Lazy(&outline_scope),
    .routines = ElementGlue<kOutlineDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kOutlineDecl>::params),
};

constinit const ElementDescriptor OutlineEntry::kElem{
    .name = "entry",
    .qualified_name = OutlineEntry::kKey.key,
    .title = "Outline Entry",
    .docs = "Represents each entry line in an outline, including the reference to the outlined element, its page number, and the filler content between both.",
    .capabilities = kEntryCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kEntryDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kEntryDecl>::params),
};

std::string_view outline_local_name(std::string_view lang, std::optional<std::string_view> region) noexcept {
  // Portuguese and Chinese depend on the region and are settled before the table. Without a
  // region, pt gives Sumário and zh gives 目录.
  if (lang == "pt") return region && *region == "PT" ? "Índice" : "Sumário";
  if (lang == "zh") return region && *region == "TW" ? "目錄" : "目录";
  // The table holds two-letter codes only, so longer or shorter codes skip the scan. Codes not
  // listed, such as en, end at the English fallback.
  if (lang.size() == 2) {
    for (const auto& [code, word] : kOutlineNames) {
      if (code == lang) return word;
    }
  }
  return "Contents";
}

SourceResult<std::optional<Content>> outline_entry_from_element(Engine* engine, Span span, const Content& element,
                                                                std::optional<Content> fill, const StyleChain& styles) {
  const auto* cap = content_capability<OutlineCapability>(element);
  // There are three outcomes to tell apart: an error when the element cannot be outlined, an empty
  // optional when it has nothing to show, and a packed entry otherwise.
  if (!cap) return error_at(span, "cannot outline " + std::string(content_element(element).name));
  ZARVO_TRY(body, cap->outline(engine, element, styles));
  // Tested before the location, so an element that yields no body is skipped quietly even if it
  // has no location.
  if (!body) return std::optional<Content>();
  if (!element.record()->location) return error_at(span, "cannot outline " + std::string(content_element(element).name));
  const Location location = *element.record()->location;
  // The page number uses the numbering in force on the element's page, not on the outline's page.
  // A page without numbering falls back to the pattern 1, so the entry still gets a number.
  std::optional<Numbering> numbering = introspector_page_numbering(model_introspector(engine), location);
  if (!numbering) numbering = Numbering{*numbering_pattern_from_str("1")};
  ZARVO_TRY(page, counter_display_at_loc(CounterKey{CounterKey::Page{}}, engine, location, styles, *numbering, span));
  const std::uint64_t level = cap->level(element, styles);
  // The level is unsigned; capping it at INT64_MAX before the cast keeps it from turning negative.
  OutlineEntry entry{PositiveInt{static_cast<std::int64_t>(std::min<std::uint64_t>(level, INT64_MAX))}, element,
                     std::move(*body), std::move(fill), std::move(page)};
  return std::optional<Content>(pack(std::move(entry)));
}

SourceResult<Content> show_outline(Engine* engine, const Content& element, const StyleChain& styles) {
  const OutlineElem& o = *content_to<OutlineElem>(element);
  const Span span = element.span();
  // Paragraph breaks at both ends keep the outline's lines from joining the text around it.
  CowVec<Content> seq{pack(ParbreakElem{})};
  const AutoOr<std::optional<Content>> title = outline::title.get(o, styles);
  std::optional<Content> shown;
  // Auto takes the localized word for the current language and region, none leaves shown empty so
  // no heading is made, and given content is used unchanged.
  if (title.is_auto()) {
    const std::optional<Region> region = text::region.get(styles);
    Content t = pack_text(Str(outline_local_name(text::lang.get(styles).as_str(),
                                                 region ? std::optional<std::string_view>(region->as_str()) : std::nullopt)));
    t.set_span(span);
    shown = std::move(t);
  } else if (title.get()) {
    shown = *title.get();
  }
  if (shown) {
    HeadingElem heading;
    // Only the depth is fixed here; the missing number comes from outline_show_styles.
    heading.depth.set(PositiveInt{1});
    heading.body = std::move(*shown);
    Content h = pack(std::move(heading));
    h.set_span(span);
    seq.push_back(std::move(h));
  }
  const OutlineIndent indent = outline::indent.get(o, styles);
  const std::optional<PositiveInt> depth = outline::depth.get(o, styles);
  const OutlineTarget& target = style_get_ref<outline::target>(o, styles);
  // Holds the chain of shown elements enclosing the current one, outermost first, with levels
  // strictly rising from front to back.
  std::vector<Content> ancestors;
  for (const Content& queried : introspector_query(model_introspector(engine), target.selector)) {
    // The fill is fetched again on each turn because the entry takes ownership of it.
    ZARVO_TRY(entry, outline_entry_from_element(engine, span, queried, outline::fill.get(o, styles), styles));
    if (!entry) continue;
    const std::int64_t level = content_to<OutlineEntry>(*entry)->level.v;
    // Entries beyond the depth limit are left out before the stack is touched, so they never count
    // as ancestors.
    if (depth && level > depth->v) continue;
    // Drops every element that is not strictly above the current level. For levels 1, 2, 3, 2 the
    // last entry finds the stack at 1, 2, 3, pops the 3 and the 2, and is indented with one
    // ancestor.
    while (!ancestors.empty()) {
      const auto* cap = content_capability<OutlineCapability>(ancestors.back());
      if (!cap || static_cast<std::int64_t>(cap->level(ancestors.back(), styles)) < level) break;
      ancestors.pop_back();
    }
    // Has to run after the popping and before the current element is pushed; otherwise the entry
    // would count a sibling or itself as an ancestor.
    ZARVO_TRY_VOID(apply_outline_indent(indent, engine, ancestors, seq, styles, span));
    seq.push_back(std::move(*entry));
    seq.push_back(pack(LinebreakElem{}));
    // The queried element is stored, not its entry, because the level and numbering lookups need
    // its outline capability and its location.
    ancestors.push_back(queried);
  }
  seq.push_back(pack(ParbreakElem{}));
  return content_sequence(std::move(seq));
}

Styles outline_show_styles(const Content&, const StyleChain&) {
  Styles out;
  // The title is itself a heading, so these two styles mark it as not outlined and take away its
  // number.
  out.set(heading::outlined.property(false));
  out.set(heading::numbering.property(std::optional<Numbering>()));
  // Entry lines are set as paragraph text, and a first-line indent would shift the first of them
  // against the others.
  out.set(par::first_line_indent.property(Length::zero()));
  return out;
}

SourceResult<Content> show_outline_entry(Engine*, const Content& element, const StyleChain&) {
  const OutlineEntry& entry = *content_to<OutlineEntry>(element);
  const Content& e = entry.element;
  const std::string name(content_element(e).name);
  // An entry can hold an element that did not come from a query, so the record is checked before
  // the location is read from it.
  if (!e.record() || !e.record()->location) {
    // The hint goes only to elements that could be outlined if they had a location; for other
    // kinds a query would not help, so they get the plain error.
    if (content_capability<LocatableCapability>(e) && content_capability<OutlineCapability>(e)) {
      Diagnostic d = diagnostic_error_from_string(element.span(), name + " must have a location");
      return std::unexpected(DiagList{
          diagnostic_with_hint(std::move(d), "try using a query or a show rule to customize the outline.entry instead")});
    }
    return error_at(element.span(), "cannot outline " + name);
  }
  const Location location = *e.record()->location;
  // Body and page number link to the same location; the filler between them is not linked.
  CowVec<Content> seq{content_linked(entry.body, location)};
  if (!entry.fill) {
    // Without a fill, a bare 1fr spacing takes up the rest of the line and pushes the page number
    // to its end.
    seq.push_back(pack_h(Spacing(Fr::of(1.0))));
  } else {
    BoxElem box;
    // The box takes the same 1fr share, so the fill spans whatever the body and the page number
    // leave free. The spaces on both sides keep it from touching them.
    box.width.set(Sizing(Fr::of(1.0)));
    box.body.set(std::optional<Content>(*entry.fill));
    seq.push_back(pack_space());
    seq.push_back(pack(std::move(box)));
    seq.push_back(pack_space());
  }
  seq.push_back(content_linked(entry.page, location));
  return content_sequence(std::move(seq));
}

void install_outline_element() noexcept { provide_element(kOutlineElem, OutlineElem::kElem); }

}  // namespace zarvo
