/*
 * Gives citations their text locale and replaces each citation group with its formatted content.
 * Synthesis stores language and region on the single citation, where works generation later reads
 * them to choose the processor's locale. Showing a group formats nothing itself: it looks the
 * group up by location in the works of the whole document.
 */
#include "zarvo/model/cite.h"

#include "zarvo/model/lists.h"
#include "zarvo/model/works.h"
#include "zarvo/text/text_elem.h"

namespace zarvo {

void store_text_locale(Settable<Str>& lang, Settable<std::optional<Str>>& region, const StyleChain& styles) {
  lang.set(Str(text::lang.get(styles).as_str()));
  const std::optional<Region> r = text::region.get(styles);
  region.set(r ? std::optional<Str>(Str(r->as_str())) : std::nullopt);
}

SourceResult<void> synthesize_cite(Engine*, Content& element, const StyleChain& styles) {
  CiteElem& cite = content_payload_mut<CiteElem>(element);
  store_text_locale(cite.lang, cite.region, styles);
  return {};
}

SourceResult<Content> show_cite_group(Engine* engine, const Content& element, const StyleChain&) {
  const Span span = element.span();
  const std::optional<Location>& location = element.record()->location;
  const WorksResult works = works_of_document(engine);
  if (!works) return error_at(span, works.error().view());
  if (location) {
    // The stored value may itself be an error, such as a key missing from the bibliography, and is
    // passed on as it is.
    if (auto it = (*works)->citations.find(*location); it != (*works)->citations.end()) return it->second;
  }
  return error_at(span, "failed to format citation (this is a bug)");
}

void install_cite_elements() noexcept {
  static constexpr SynthesizeCapability kSynthesize{&synthesize_cite};
  static constexpr Capability kCite[] = {{SynthesizeCapability::kId, &kSynthesize}};
  static constexpr std::span<const Capability> kCiteSpan{kCite};
  install_element_capabilities(CiteElem::kElem, &kCiteSpan);

  static constexpr ShowCapability kShow{&show_cite_group};
  static constexpr LocatableCapability kLocatable{};
  // The group must be locatable, because its location is the key `show_cite_group` searches by.
  static constexpr Capability kGroup[] = {{ShowCapability::kId, &kShow}, {LocatableCapability::kId, &kLocatable}};
  static constexpr std::span<const Capability> kGroupSpan{kGroup};
  install_element_capabilities(CiteGroupElem::kElem, &kGroupSpan);
}

}  // namespace zarvo
