#pragma once

// The show of `link`: its body carries the destination as a link item (so the frames laid out
// from it become link areas) and is never hyphenated. A label destination is looked up in the
// document when the link is shown.

#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/show.h"

namespace zarvo {

SourceResult<Content> show_link(Engine* engine, const Content& element, const StyleChain& styles);

// Content linked to a location: styled with one link item to it.
Content content_linked(Content content, const Location& location);

// Installs the show of `link`.
void install_link_element() noexcept;

}  // namespace zarvo
