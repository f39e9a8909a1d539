#pragma once

// What the flow needs of footnotes from the modules that own them: which located elements
// are footnotes, which of those only refer to another footnote, the entry to lay out for one,
// and the entry settings (separator, clearance, gap). Registered once at start-up.

#include <optional>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/geometry.h"

namespace zarvo {

struct FootnoteHooks {
  // Whether the element found in a frame's markers is a footnote.
  bool (*is_footnote)(const Content& element) = nullptr;
  // Whether the footnote refers to another one (it gets no entry of its own).
  bool (*is_reference)(const Content& footnote) = nullptr;
  // The entry content laid out at the bottom of the region for the footnote.
  Content (*entry)(const Content& footnote) = nullptr;
  // The separator, clearance and gap of entries under the styles.
  Content (*separator)(const StyleChain& styles) = nullptr;
  Length (*clearance)(const StyleChain& styles) = nullptr;
  Length (*gap)(const StyleChain& styles) = nullptr;
};

void register_footnote_hooks(const FootnoteHooks& hooks) noexcept;
// The registered hooks, or null.
const FootnoteHooks* footnote_hooks() noexcept;

}  // namespace zarvo
