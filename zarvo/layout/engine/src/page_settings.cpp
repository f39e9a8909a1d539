#include "page_settings.h"

#include "style_reads.h"
#include "zarvo/foundations/elements/flow.h"

namespace zarvo::layout_engine {

PageSettings page_settings(const Content&, const StyleChain&) {
  PageSettings s;
  s.width = Abs::points(595.2764999999999);
  s.height = Abs::points(841.89105);
  return s;
}

}  // namespace zarvo::layout_engine
