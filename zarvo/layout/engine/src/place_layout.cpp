#include "place_layout.h"

#include "style_reads.h"
#include "zarvo/layout/alignment_resolve.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/layout_content.h"

namespace zarvo::layout_engine {

PlaceSettings place_settings(const PlaceElem&, const StyleChain&) { return PlaceSettings{}; }

SourceResult<Frame> place_layout(Engine& engine, const Content& place, const StyleChain& styles, Size base) {
  const PlaceElem& elem = *content_to<PlaceElem>(place);
  return layout_frame(engine, place::body.get(elem), styles, Regions::one(base, Axes<bool>{false, false}));
}

}  // namespace zarvo::layout_engine
