/*
 * Attaches link destinations to content, either directly from a location or when a link element is
 * shown. A label destination is first looked up in the introspector, and a failed lookup is
 * reported at the link's span.
 */
#include "zarvo/model/link.h"

#include "link/link_access.h"
#include "zarvo/text/text_elem.h"

namespace zarvo {

Content content_linked(Content content, const Location& location) {
  return content_styled_property(std::move(content), Meta{Meta::Link{Destination(location)}});
}

SourceResult<Content> show_link(Engine* engine, const Content& element, const StyleChain&) {
  const LinkElem& link = *content_to<LinkElem>(element);
  Destination destination;
  if (const Label* label = std::get_if<Label>(&link.dest.v)) {
    auto found = introspector_query_label(model_introspector(engine), *label);
    if (!found) return std::unexpected(message_at_span(element.span(), found.error().view()));
    destination = *found->record()->location;
  } else {
    destination = std::get<Destination>(link.dest.v);
  }
  Content linked = content_styled_property(link.body, Meta{Meta::Link{std::move(destination)}});
  // Hyphenation is switched off around the whole linked body.
  return content_styled(std::move(linked), text::hyphenate.property(AutoOr<bool>::custom(false)));
}

void install_link_element() noexcept {
  // Static storage keeps these tables alive after the function returns, as the descriptor is given
  // a pointer.
  static constexpr ShowCapability kShow{&show_link};
  static constexpr Capability kList[] = {{ShowCapability::kId, &kShow}};
  static constexpr std::span<const Capability> kSpan{kList};
  install_element_capabilities(LinkElem::kElem, &kSpan);
}

}  // namespace zarvo
