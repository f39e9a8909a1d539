/*
 * Supplies plain show routines and a block-level marker for a few element kinds, so that
 * realization can place them. Each routine is wrapped in a capability list with static storage,
 * and installation hands the element kind a pointer to that list. Kinds that already have
 * capabilities keep them.
 */
#include "interim_shows.h"

#include <array>
#include <span>

#include "zarvo/foundations/elements/context_elem.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/model/lists.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/show.h"

namespace zarvo {

namespace {

Content as_block(Content body, Span span) {
  Content block = pack_block(std::move(body));
  block.set_span(span);
  return block;
}

// Headings as plain blocks where the model module is not linked (this module's own tests).
SourceResult<Content> heading_show(Engine*, const Content& e, const StyleChain&) {
  return as_block(content_to<HeadingElem>(e)->body, e.span());
}
SourceResult<Content> cite_group_show(Engine*, const Content& e, const StyleChain&) {
  std::string out = "[";
  for (const Content& cite : content_to<CiteGroupElem>(e)->children) {
    // The length exceeds one once a key follows the bracket, so keys "a" and "b" give "[a, b]".
    if (out.size() > 1) out += ", ";
    out += pico_str_resolve(content_to<CiteElem>(cite)->key.name);
  }
  out += "]";
  Content text = pack_text(Str(out));
  text.set_span(e.span());
  return text;
}

// The routine is a template argument, so each one gets its own static list whose address stays
// valid after installation.
template <SourceResult<Content> (*Show)(Engine*, const Content&, const StyleChain&)>
struct ShowOf {
  static constexpr ShowCapability kShow{Show};
  static constexpr std::array<Capability, 1> kList{{{ShowCapability::kId, &kShow}}};
  static constexpr std::span<const Capability> kSpan{kList};
};

// Equations on their own line lay out as blocks.
constexpr std::array<Capability, 1> kBlockLevel{{{kRegionsLayoutCapability, nullptr}}};
// The null pointer is enough because realization asks only whether the capability is present.
constexpr std::span<const Capability> kBlockLevelSpan{kBlockLevel};

}  // namespace

void install_interim_shows() {
  const auto install = [](const ElementDescriptor& e, const std::span<const Capability>* list) {
    // Installing over an existing list would replace the element's own show with the plain one.
    if (!e.installed_capabilities.load()) install_element_capabilities(e, list);
  };
  install(HeadingElem::kElem, &ShowOf<&heading_show>::kSpan);
  install(ContextElem::kElem, &ShowOf<&context_show>::kSpan);
  install(CiteGroupElem::kElem, &ShowOf<&cite_group_show>::kSpan);
  install(EquationElem::kElem, &kBlockLevelSpan);
}

}  // namespace zarvo
