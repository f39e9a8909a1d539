#pragma once

// The containers: `block` (block-level, may break across regions) and `box` (inline, one
// frame).

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/content.h"
#include "zarvo/layout/frame.h"
#include "zarvo/layout/regions.h"

namespace zarvo::layout_engine {

SourceResult<Fragment> block_layout(Engine& engine, const Content& block, const StyleChain& styles,
                                    const Regions& regions);
SourceResult<Frame> box_layout(Engine& engine, const Content& box, const StyleChain& styles, const Regions& regions);

}  // namespace zarvo::layout_engine
