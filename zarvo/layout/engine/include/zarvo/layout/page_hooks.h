#pragma once

// What page layout needs of the modules around it, registered once at start-up: the page
// number display (the counter module's), the walk of page counter updates on a finished page
// (introspection's). Without a registration the numbering is not shown and the logical number
// just counts on.

#include <cstdint>
#include <optional>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/numbering.h"
#include "zarvo/layout/frame.h"

namespace zarvo {

struct Engine;

struct PageHooks {
  // The content showing the page counter with the numbering (`both`: with the final number).
  Content (*number_display)(const Numbering& numbering, bool both, Span span) = nullptr;
  // Applies the page counter updates found in the frame to the logical page number (an update
  // by function is called through the engine).
  SourceResult<void> (*counter_visit)(Engine& engine, const Frame& frame, std::uint64_t& logical) = nullptr;
};

void register_page_hooks(const PageHooks& hooks) noexcept;

// The registered number display, or none.
std::optional<Content> page_number_display(const Numbering& numbering, Span span);
SourceResult<void> page_counter_visit(Engine& engine, const Frame& frame, std::uint64_t& logical);

}  // namespace zarvo
