#pragma once

// Tiling patterns: a paint that repeats one laid-out tile in a grid whose step on each axis is
// the tile size plus the spacing. The tile is laid out once, when the pattern is made.

#include <optional>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/enum_cast.h"
#include "zarvo/visualize/color.h"

namespace zarvo {

// A laid-out tile as the layout engine hands it over: its frame (a shared record this module
// only holds), the frame's 128-bit hash and its size in points.
struct PatternTile {
  Rc<Record> frame;
  Hash128 hash;
  double width = 0, height = 0;
};

// Lays a pattern's body out into one frame, with the standard library's default styles only:
// into a region of the given size (then the frame takes exactly that size), or an unbounded
// one when the size is not given. The layout engine installs it at start-up.
using PatternLayout = SourceResult<PatternTile> (*)(Engine* engine, const Content& body,
                                                   std::optional<std::pair<double, double>> size);
void install_pattern_layout(PatternLayout layout) noexcept;

struct PatternData {
  PatternTile tile;
  double spacing_x = 0, spacing_y = 0;
  // Unset means auto, resolved by the consumer of the paint as for gradients.
  std::optional<RelativeTo> relative;
  // What the tile was laid out from (none for a tile made directly): patterns compare by it,
  // since the tile's frame also records where its glyphs came from in the source.
  Content body;
};

// The data of a pattern value.
const PatternData& pattern_data(const Value& pattern) noexcept;
Value make_pattern(PatternData data);
// "pattern((w, h), ..)", with ", spacing: (x, y)" before the ".." when either is non-zero.
Str pattern_repr(const PatternData& data);

// The constructor of the `pattern` type.
extern const FuncDescriptor kPatternFunc;

}  // namespace zarvo
