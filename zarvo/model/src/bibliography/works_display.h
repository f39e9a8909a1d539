#pragma once

// The citation processor's output as content: formatted text, elements with their display
// modes (blocks, indents, margin parts that become a prefix column), formula markup, links and
// the places of citation supplements.

#include <functional>
#include <optional>

#include "zarvo/csl/csl.h"
#include "zarvo/foundations/content.h"

namespace zarvo {

struct Engine;

struct DisplayContext {
  // Evaluates formula markup (its world and time bound); null: markup is shown as text.
  Engine* engine = nullptr;
  Span span;
  // The supplement content of the citation item at an index, if it has one.
  std::function<std::optional<Content>(std::size_t)> supplement;
  // Where the reference of the citation item at an index is, if it has one.
  std::function<std::optional<Location>(std::size_t)> entry_link;
  // The work a reference shows: its URL and DOI become links where they appear.
  const csl::Item* item = nullptr;
};

// One child; margin parts go to `prefix` (appended to what it holds).
Content display_bibliography_child(const DisplayContext& ctx, const csl::Child& child, std::optional<Content>& prefix);
// The children in order, joined into a sequence.
Content display_bibliography_children(const DisplayContext& ctx, const std::vector<csl::Child>& children,
                                      std::optional<Content>& prefix);
// Italic, small caps, weight, underline and vertical alignment, in this order.
Content apply_citation_formatting(Content content, const csl::Formatting& formatting);
// Formula markup of an entry: evaluated as math only (no code, nothing beyond the math
// module); anything that does not evaluate so is its text.
Content bibliography_math(Engine* engine, std::string_view markup, Span span);

}  // namespace zarvo
