/*
 * Turns a reference into what it shows: a citation when the bibliography has its key, a footnote
 * when the target is one, and otherwise a linked supplement and number. Synthesis stores a
 * citation and the target element in the reference's fields, while show works everything out again
 * from the label and does not read those two fields. Both reach the element system through a
 * static capability list set up by the installer.
 */
#include "zarvo/model/reference.h"

#include <string>

#include "link/link_access.h"
#include "zarvo/model/lists.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/introspection/counter.h"
#include "zarvo/model/bibliography.h"
#include "zarvo/model/cite.h"
#include "zarvo/model/footnote.h"
#include "zarvo/model/link.h"
#include "zarvo/model/refable.h"
#include "zarvo/model/supplement.h"
#include "zarvo/model/table.h"
#include "zarvo/text/text_elem.h"

namespace zarvo {

namespace {

// Only a sequence can count as empty here; content of another type gives a null pointer and so
// false, even if it would show nothing.
bool is_empty_sequence(const Content& c) {
  const SequenceElem* s = content_to<SequenceElem>(c);
  return s && s->children.empty();
}

}  // namespace

Content ref_to_citation(const RefElem& ref, const Location* location, const StyleChain& styles) {
  CiteElem cite;
  cite.key = ref.target;
  const SupplementSetting supplement = ref::supplement.get(ref, styles);
  std::optional<Content> given;
  // Only a supplement given as content goes into the citation. Auto, none and a function all leave
  // `given` empty.
  if (supplement.is_custom() && supplement.get()) {
    if (const Content* c = std::get_if<Content>(&supplement.get()->v)) given = *c;
  }
  cite.supplement.set(std::move(given));
  store_text_locale(cite.lang, cite.region, styles);
  Content out = pack(std::move(cite));
  // The citation takes over the location of the reference it stands for; without one it stays
  // unlocated.
  if (location) content_set_location(out, *location);
  return out;
}

SourceResult<Content> show_ref(Engine* engine, const Content& element, const StyleChain& styles) {
  const RefElem& ref = *content_to<RefElem>(element);
  const Span span = element.span();
  // Asked first and always, so the answer takes part in the layout loop's convergence check.
  auto found = introspector_query_label(model_introspector(engine), ref.target);
  if (bibliography_has(engine, ref.target)) {
    // A key found in both places is ambiguous, so it is refused rather than settled by precedence.
    if (found) return error_at(span, "label occurs in the document and its bibliography");
    const Location* location = element.record()->location ? &*element.record()->location : nullptr;
    Content cite = ref_to_citation(ref, location, styles);
    cite.set_span(span);
    return cite;
  }
  // The failed lookup becomes an error only now, because a bibliography key normally has no label
  // in the document.
  if (!found) return std::unexpected(message_at_span(span, found.error().view()));
  const Content& target = *found;
  const std::string name(content_element(target).name);

  if (content_is<FootnoteElem>(target)) {
    FootnoteElem note;
    // The body is the label rather than the target's content, so the new footnote points at the
    // existing one.
    note.body = FootnoteBody{ref.target};
    Content out = pack(std::move(note));
    out.set_span(span);
    return out;
  }
  const auto* cap = content_capability<ReferenceCapability>(target);
  const auto* outline_cap = content_capability<OutlineCapability>(target);
  // The element's own reference capability wins; the one inside its outline capability is the
  // fallback.
  const ReferenceCapability* refs = cap ? cap : outline_cap ? &outline_cap->reference : nullptr;
  if (!refs) {
    // Tables end up here, for instance: they list the figure content capability, so the message
    // can suggest wrapping them in a figure.
    if (content_can(target, kFigureContentCapability)) {
      return error_at(span, "cannot reference " + name + " directly, try putting it into a figure");
    }
    return error_at(span, "cannot reference " + name);
  }
  const std::optional<Numbering> numbering = refs->numbering(target, styles);
  if (!numbering) {
    // The hint has to be a set rule the user can type, and equations are reached through the math
    // module.
    const std::string set_name = content_is<EquationElem>(target) ? "math.equation" : name;
    Diagnostic d = diagnostic_error_from_string(span, "cannot reference " + name + " without numbering");
    return std::unexpected(DiagList{diagnostic_with_hint(
        std::move(d), "you can enable " + name + " numbering with `#set " + set_name + "(numbering: \"1.\")`")});
  }
  if (!target.record()->location) return error_at(span, "cannot reference " + name + " without a location");
  const Location location = *target.record()->location;
  // The counter is read at the target's location, not at the reference's, so the number matches
  // the one in force where the target stands.
  ZARVO_TRY(number, counter_display_at_loc(refs->counter(target), engine, location, styles,
                                           numbering_trimmed(*numbering), span));
  Content supplement;
  const SupplementSetting setting = ref::supplement.get(ref, styles);
  // Auto asks the target for its own supplement, an explicit none gives empty content, and a
  // custom value is used as content or called with the target.
  if (setting.is_auto()) {
    supplement = refs->supplement(target);
  } else if (!setting.get()) {
    supplement = content_empty();
  } else {
    ZARVO_TRY(resolved, resolve_supplement(*setting.get(), engine, styles, target));
    supplement = std::move(resolved);
  }
  // The non-breaking space keeps supplement and number on one line, as in "Section" and "2". An
  // empty supplement leaves the number alone, with no space before it.
  Content body = is_empty_sequence(supplement)
                     ? std::move(number)
                     : content_add(content_add(std::move(supplement), pack_text(Str("\u00a0"))), std::move(number));
  return content_linked(std::move(body), location);
}

SourceResult<void> synthesize_ref(Engine* engine, Content& element, const StyleChain& styles) {
  const Location* location = element.record()->location ? &*element.record()->location : nullptr;
  // The location is copied before the payload is opened for writing, so the citation does not
  // depend on a pointer into the element's record.
  const std::optional<Location> kept = location ? std::optional<Location>(*location) : std::nullopt;
  RefElem& ref = content_payload_mut<RefElem>(element);
  ref.citation.set(std::optional<Content>(ref_to_citation(ref, kept ? &*kept : nullptr, styles)));
  // Cleared first, so that a bibliography key or an unknown label leaves no element behind. A
  // failed lookup is not an error here; `show_ref` reports it.
  ref.element.set(std::optional<Content>());
  if (!bibliography_has(engine, ref.target)) {
    if (auto found = introspector_query_label(model_introspector(engine), ref.target)) {
      ref.element.set(std::optional<Content>(*found));
    }
  }
  return {};
}

void install_ref_element() noexcept {
  // These are static because the installed list keeps their addresses after this function has
  // returned.
  static constexpr ShowCapability kShow{&show_ref};
  static constexpr SynthesizeCapability kSynthesize{&synthesize_ref};
  static constexpr Capability kList[] = {{ShowCapability::kId, &kShow}, {SynthesizeCapability::kId, &kSynthesize}};
  static constexpr std::span<const Capability> kSpan{kList};
  install_element_capabilities(RefElem::kElem, &kSpan);
}

}  // namespace zarvo
