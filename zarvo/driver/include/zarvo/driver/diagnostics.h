#pragma once

// Turning failures into what a compilation reports.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/foundations/diag.h"

namespace zarvo {

class World;
struct PagedDocument;

// Keeps the first diagnostic of each span and message, in order.
void deduplicate_diagnostics(DiagList& list);
// Gives every error about a file outside the project ("(access denied)") the hints of the
// world that refused it, and no others: a world whose user cannot choose the root gives none.
void apply_access_denied_hints(DiagList& list, const World& world);
// When the warning is paragraph layout's of a line wider than its measure: what its message
// says after that (" by 3.1pt: "the line's opening words"").
std::optional<std::string_view> line_overflow_detail(const Diagnostic& warning);
// For each span, the first page (counted from 1) whose text shows a character of it; none when
// no page does (a detached span, or one whose text was never laid out). The pages are walked
// once for all the spans, so that many warnings cost no more than a few.
std::vector<std::optional<std::size_t>> first_pages_showing(const PagedDocument& document, std::span<const Span> spans);
// One line per diagnostic: "error: MESSAGE" or "warning: MESSAGE", then "  hint: HINT" lines.
std::string diagnostics_text(std::span<const Diagnostic> list);

}  // namespace zarvo
