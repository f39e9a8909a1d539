#pragma once

// The space a layout call may fill: the current region (its width is every region's width,
// its height what is still free), the heights of the regions after it, an optional height
// that repeats without end, and whether frames must fill each axis. The backlog is a view of
// heights that the regions' maker keeps alive; copying regions never copies it.

#include <optional>
#include <span>
#include <vector>

#include "zarvo/layout/geometry.h"

namespace zarvo {

struct Regions {
  Size size;
  Abs full;
  std::span<const Abs> backlog;
  std::optional<Abs> last;
  Axes<bool> expand;
  // Only the regions a page gives its content (see the flow's footnotes).
  bool root = false;

  // Exactly one region.
  static Regions one(Size size, Axes<bool> expand) noexcept;
  // An endless run of equal regions.
  static Regions repeat(Size size, Axes<bool> expand) noexcept;

  Size base() const noexcept { return {{size.x, full}}; }
  bool may_progress() const noexcept;
  bool in_last() const noexcept { return !may_progress(); }
  bool is_full() const noexcept;
  // Moves to the following region; in the last region nothing changes.
  void next() noexcept;
  // The first `count` region sizes of `iter` (fewer when the regions end first).
  std::vector<Size> first_sizes(std::size_t count) const;
  // Every height changed by f(width, height) -> Size, the new heights written to `buffer`.
  template <class F>
  Regions map(std::vector<Abs>& buffer, F&& f) const {
    Regions out = *this;
    out.size = f(size);
    out.full = f(Size{{size.x, full}}).y;
    buffer.clear();
    for (Abs h : backlog) buffer.push_back(f(Size{{size.x, h}}).y);
    out.backlog = buffer;
    if (last) out.last = f(Size{{size.x, *last}}).y;
    out.root = false;
    return out;
  }
};

// Regions of `count` columns separated by `gutter`: the heights of the parent in order, one
// per column, the current one first. The heights live in `buffer`.
Regions column_regions(const Regions& parent, std::size_t count, Abs gutter, std::vector<Abs>& buffer);

// Regions of a breakable block of fixed height: the parent's heights cut to what the height
// still needs, the rest added to the last piece; no repeating region. The walk stops when a
// repeated last height is not positive (it could never use the height up) and after
// kMaxFixedHeightRegions pieces. The heights live in `buffer`.
inline constexpr std::size_t kMaxFixedHeightRegions = 10000;
Regions fixed_height_regions(const Regions& parent, Abs height, std::vector<Abs>& buffer);

}  // namespace zarvo
