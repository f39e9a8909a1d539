#pragma once

// Alignments as layout uses them: resolved against the text direction to start, center or
// end per axis, and the restricted alignments of settings where a centred position makes no
// sense. The alignment value itself (parts, `+`, fold, inverse) is the library's.

#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/direction.h"
#include "zarvo/layout/fixed_alignment.h"

namespace zarvo {

// Resolves against the text direction (the text library gives it from the styles: the
// text's `dir`, else the language's direction). Absent parts are start.
Axes<FixedAlignment> resolve_alignment(Alignment a, Direction text_dir) noexcept;

enum class OuterHAlign : std::uint8_t { Start, Left, Right, End };
enum class OuterVAlign : std::uint8_t { Top, Bottom };

StrResult<OuterHAlign> outer_halign_from_alignment(Alignment a);
StrResult<OuterVAlign> outer_valign_from_alignment(Alignment a);
Axes<FixedAlignment> resolve_outer_alignment(OuterHAlign x, VAlign y, Direction text_dir) noexcept;

}  // namespace zarvo
