#pragma once

// Lists that grid and column layout build from their tracks and regions before they lay
// anything out: the fractional columns, the region heights a row span is laid out through, and
// the region backlog of a column layout. Pure functions of their inputs.

#include <cstdint>
#include <span>
#include <vector>

#include "zarvo/foundations/geom.h"

namespace zarvo {

// The positions (from 0, ascending) of the columns sized as fractions.
std::vector<std::uint64_t> fractional_column_indices(std::span<const Sizing> columns);

// The backlog of a cell spanning several rows: the recorded heights after the first, the extra
// height, then each following region's height less the header and the footer (not clamped).
std::vector<Abs> rowspan_region_heights(std::span<const Abs> recorded, Abs extra, std::span<const Abs> following,
                                        Abs header, Abs footer);
// The same without following regions (the caller's unbounded mode).
std::vector<Abs> rowspan_region_heights_unbounded(std::span<const Abs> recorded, Abs extra);

// The regions after the first column: each region height (the current one first) repeated once
// per column, without the first entry. The last, repeating region is the caller's.
std::vector<Abs> columns_region_backlog(Abs current, std::span<const Abs> backlog, std::size_t columns);

}  // namespace zarvo
