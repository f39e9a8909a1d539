#pragma once

// The flow's side of footnotes: finding the footnote markers in laid-out frames and placing
// their entries at the bottom of a root flow's regions.
//
// The footnote element and its entry belong to the document-structure module, and which
// footnotes are references to others is the introspection's answer. They join through
// `FootnoteHooks`, registered at start-up; without them the flow finds no footnotes.

#include <vector>

#include "flow_layout.h"
#include "zarvo/layout/footnote_hooks.h"

namespace zarvo::layout_engine {

struct FootnoteSettings {
  Content separator;
  Abs clearance;
  Abs gap;
};
FootnoteSettings footnote_settings(const StyleChain& styles);

// Appends the footnotes marked in the frame that `notes` does not hold yet.
void find_footnotes(std::vector<Content>& notes, const Frame& frame);
// Places the notes after the current items; true when placed, false when everything was
// undone because an entry found no room (only when not forced).
SourceResult<bool> flow_layout_footnotes(FlowLayoutState& state, Engine& engine, const std::vector<Content>& notes,
                                         bool movable, bool force);
// Places the notes of an item that cannot move: in this region when they fit, else in the next.
SourceResult<void> flow_try_footnotes(FlowLayoutState& state, Engine& engine, std::vector<Content> notes);

}  // namespace zarvo::layout_engine
