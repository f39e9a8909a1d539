#pragma once

// Turning failures into what a compilation reports.

#include <span>
#include <string>
#include <vector>

#include "zarvo/foundations/diag.h"

namespace zarvo {

class World;

// Keeps the first diagnostic of each span and message, in order.
void deduplicate_diagnostics(DiagList& list);
// Gives every error about a file outside the project ("(access denied)") the hints of the
// world that refused it, and no others: a world whose user cannot choose the root gives none.
void apply_access_denied_hints(DiagList& list, const World& world);
// One line per diagnostic: "error: MESSAGE" or "warning: MESSAGE", then "  hint: HINT" lines.
std::string diagnostics_text(std::span<const Diagnostic> list);

}  // namespace zarvo
