#pragma once

// How a stretchable glyph is assembled from the parts that its MATH table lists: how often the
// extenders repeat and how far the overlaps between parts are opened so that the assembly
// reaches a target size. Lengths are in points (font units times the glyph's scale).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zarvo/math/math_table.h"

namespace zarvo::math {

// Extenders repeat at most this often, so a target beyond the reach of so many repetitions
// ends with a shorter assembly instead of growing without end.
inline constexpr std::size_t kMaxAssemblyRepeats = 1024;
// An assembly of more parts than this is damaged (real fonts list at most a handful): its
// glyph is not assembled, its largest variant stands for it.
inline constexpr std::size_t kMaxAssemblyParts = 64;
// Extenders repeat only as often as keeps an assembly within this many parts in all, so that a
// table of many parts that add nothing cannot make millions of glyphs.
inline constexpr std::size_t kMaxAssembledParts = 4096;

struct AssembledPart {
  std::uint16_t glyph = 0;
  double advance = 0;  // from this part's start to the next part's start (the last: its full advance)
};

struct AssemblyPlan {
  std::size_t repeats = 0;  // copies of each extender
  double ratio = 0;         // how far the overlaps are opened, 0 to 1
  double full = 0;          // the assembly's extent along its axis
  std::vector<AssembledPart> parts;
};

// The plan for an assembly that reaches `target`: extenders repeat as few times as needed (or
// the bounds: kMaxAssemblyRepeats, and kMaxAssembledParts parts in all; none when repeating
// them adds nothing), then the overlaps between parts, never less than `min_overlap`, open evenly.
// `scale` turns font units into points; a value that is not finite counts as 0.
AssemblyPlan plan_glyph_assembly(const GlyphAssembly& assembly, double scale, double min_overlap, double target);

}  // namespace zarvo::math
