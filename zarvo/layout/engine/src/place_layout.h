#pragma once

// Placed content: the settings the flow positions a placed frame with, and its layout.

#include "flow_layout.h"
#include "zarvo/layout/elements/flow.h"

namespace zarvo::layout_engine {

struct PlaceSettings {
  FixedAlignment x_align = FixedAlignment::Start;
  PlacedY y_align = PlacedYNone{};
  Axes<RelAbs> delta;
  bool floating = false;
  Abs clearance;
};
PlaceSettings place_settings(const PlaceElem& place, const StyleChain& styles);

// The body in one region of the base size, aligned as the element asks.
SourceResult<Frame> place_layout(Engine& engine, const Content& place, const StyleChain& styles, Size base);

}  // namespace zarvo::layout_engine
