#pragma once

// What page layout needs of the modules around it, registered once at start-up: the page
// number display (the counter module's), the walk of page counter updates on a finished page
// (introspection's) and the painting of a page fill (the shapes module's). Without a
// registration the numbering is not shown, the logical number just counts on, and the fill
// is left to the writer (`Page::fill`).

#include <cstdint>
#include <optional>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/numbering.h"
#include "zarvo/layout/frame.h"
#include "zarvo/visualize/paint.h"

namespace zarvo {

struct PageHooks {
  // The content showing the page counter with the numbering (`both`: with the final number).
  Content (*number_display)(const Numbering& numbering, bool both, Span span) = nullptr;
  // Applies the page counter updates found in the frame to the logical page number.
  SourceResult<void> (*counter_visit)(const Frame& frame, std::uint64_t& logical) = nullptr;
  // Puts a rectangle of the frame's size filled with the paint beneath everything.
  void (*paint_fill)(Frame& frame, const Paint& paint) = nullptr;
};

void register_page_hooks(const PageHooks& hooks) noexcept;

// The registered number display, or none.
std::optional<Content> page_number_display(const Numbering& numbering, Span span);
SourceResult<void> page_counter_visit(const Frame& frame, std::uint64_t& logical);
void paint_page_fill(Frame& frame, const Paint& paint);

}  // namespace zarvo
