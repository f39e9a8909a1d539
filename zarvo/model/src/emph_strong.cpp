/*
 * Shows emph and strong elements by restyling their bodies: one sets the emph property, the other
 * a weight delta, both through a shared helper that keeps the element's span. The show functions
 * are reached through capability tables, which install_emph_and_strong attaches to the two
 * elements.
 */
#include <array>
#include <span>

#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/show.h"
#include "zarvo/model/emph.h"
#include "zarvo/text/text_elem.h"

namespace zarvo {

namespace {

Content styled(Content body, Property property, Span span) {
  Styles styles;
  styles.set(std::move(property));
  Content out = content_styled_with_list(std::move(body), std::move(styles));
  out.set_span(span);
  return out;
}

SourceResult<Content> show_emph(Engine*, const Content& e, const StyleChain&) {
  return styled(content_to<EmphElem>(e)->body, text::emph.property(true), e.span());
}

// The delta is looked up on the element together with the style chain, so it can vary, while emph
// has a fixed value.
SourceResult<Content> show_strong(Engine*, const Content& e, const StyleChain& styles) {
  const StrongElem& strong = *content_to<StrongElem>(e);
  return styled(strong.body, text::delta.property(strong::delta.get(strong, styles)), e.span());
}

constexpr ShowCapability kEmphShow{&show_emph};
constexpr ShowCapability kStrongShow{&show_strong};
constexpr std::array<Capability, 1> kEmphCapabilities{{{ShowCapability::kId, &kEmphShow}}};
constexpr std::array<Capability, 1> kStrongCapabilities{{{ShowCapability::kId, &kStrongShow}}};
// The installer receives the address of these spans, so they and the arrays behind them need
// static storage.
constexpr std::span<const Capability> kEmphSpan{kEmphCapabilities};
constexpr std::span<const Capability> kStrongSpan{kStrongCapabilities};

}  // namespace

void install_emph_and_strong() noexcept {
  install_element_capabilities(EmphElem::kElem, &kEmphSpan);
  install_element_capabilities(StrongElem::kElem, &kStrongSpan);
}

}  // namespace zarvo
