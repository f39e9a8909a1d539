#pragma once

// How the flow reaches paragraph layout: the engine's start-up registers the paragraph
// module's layout; a host (a test, a benchmark) may put another routine in its place.

#include <memory>
#include <span>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/frame.h"

namespace zarvo {

// The lines of a `par` element, one frame each. `consecutive`: the previous flow child was a
// paragraph too; `base`: the region's width and full height; `expand_x`: lines fill the width.
using ParLayout = SourceResult<Fragment> (*)(Engine& engine, const Content& par, const StyleChain& styles,
                                             bool consecutive, Size base, bool expand_x);
void register_par_layout(ParLayout layout) noexcept;

// The registered routine's lines (none without one).
SourceResult<Fragment> layout_par_lines(Engine& engine, const Content& par, const StyleChain& styles, bool consecutive,
                                        Size base, bool expand_x);

// The children of a flow about to be laid out in a region of width and full height `base`:
// the paragraph module may lay out those paragraphs ahead, in parallel, into its memo, while
// the flow goes on and finds them done. It leaves nothing behind but memoised results; the
// flow holds what it gives (the work under way, ended when let go) until the flow is done.
using ParPrefetch = std::shared_ptr<void> (*)(const Engine& engine, std::span<const Content> children,
                                              const StyleChain& styles, Size base, bool expand_x);
void register_par_prefetch(ParPrefetch prefetch) noexcept;
std::shared_ptr<void> prefetch_par_lines(const Engine& engine, std::span<const Content> children,
                                         const StyleChain& styles, Size base, bool expand_x);

}  // namespace zarvo
