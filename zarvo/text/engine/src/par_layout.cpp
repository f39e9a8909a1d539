#include "zarvo/text/par_layout.h"

#include "zarvo/foundations/elements/flow.h"
#include "zarvo/foundations/content.h"

namespace zarvo {

SourceResult<Fragment> layout_par(const Content& par, Engine& engine, const StyleChain& styles,
                                  Consecutive consecutive, Size region, ExpandWidth expand) {
  const ParElem* elem = content_to<ParElem>(par);
  if (!elem) throw LayoutFault("paragraph layout was given another element");
  return layout_inline(elem->children.as_span(), engine, styles, consecutive, region, expand);
}

SourceResult<Fragment> layout_inline(std::span<const Content>, Engine&, const StyleChain&, Consecutive, Size,
                                     ExpandWidth) {
  // Shaping arrives with the fonts; until then a paragraph has no lines.
  return Fragment{};
}

}  // namespace zarvo
