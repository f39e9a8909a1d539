/*
 * Models the sequence of heights that content flows through: the current size, then the backlog,
 * then an optional last height that repeats. next() steps along it, while column_regions and
 * fixed_height_regions derive new sequences whose backlog is a span into the caller's buffer, so
 * that buffer must outlive the result and stay unchanged.
 */
#include "zarvo/layout/regions.h"

namespace zarvo {

Regions Regions::one(Size size, Axes<bool> expand) noexcept {
  Regions r;
  r.size = size;
  r.full = size.y;
  r.expand = expand;
  return r;
}

Regions Regions::repeat(Size size, Axes<bool> expand) noexcept {
  Regions r = one(size, expand);
  r.last = size.y;
  return r;
}

// A last height equal to the current one counts as no progress, since moving on would give the
// same space again.
bool Regions::may_progress() const noexcept { return !backlog.empty() || (last && !(*last == size.y)); }

bool Regions::is_full() const noexcept { return fits(Abs::zero(), size.y) && may_progress(); }

void Regions::next() noexcept {
  if (!backlog.empty()) {
    size.y = backlog.front();
    full = size.y;
    backlog = backlog.subspan(1);
  } else if (last) {
    size.y = *last;
    full = *last;
  }
}

std::vector<Size> Regions::first_sizes(std::size_t count) const {
  std::vector<Size> out;
  if (count == 0) return out;
  out.push_back(size);
  for (Abs h : backlog) {
    if (out.size() == count) return out;
    out.push_back(Size{{size.x, h}});
  }
  while (last && out.size() < count) out.push_back(Size{{size.x, *last}});
  return out;
}

Regions column_regions(const Regions& parent, std::size_t count, Abs gutter, std::vector<Abs>& buffer) {
  const std::size_t n = count == 0 ? 1 : count;
  Regions r = parent;
  r.size.x = (parent.size.x - gutter * static_cast<double>(n - 1)) / static_cast<double>(n);
  buffer.clear();
  buffer.reserve((parent.backlog.size() + 1) * n);
  auto repeat_height = [&](Abs h) { buffer.insert(buffer.end(), n, h); };
  // Each height appears once per column: heights 100 and 50 with two columns give 100, 100, 50,
  // 50, of which the first is already size.y.
  repeat_height(parent.size.y);
  for (Abs h : parent.backlog) repeat_height(h);
  r.backlog = std::span<const Abs>(buffer).subspan(1);
  r.expand.x = true;
  return r;
}

Regions fixed_height_regions(const Regions& parent, Abs height, std::vector<Abs>& buffer) {
  buffer.clear();
  Abs remaining = height;
  auto take = [&](Abs region) {
    const Abs piece = abs_min(region, remaining);
    buffer.push_back(piece);
    remaining = remaining - piece;
  };
  take(parent.size.y);
  for (Abs h : parent.backlog) {
    if (fits(Abs::zero(), remaining) || buffer.size() >= kMaxFixedHeightRegions) break;
    take(h);
  }
  // A repeating height that is not positive can never use the remainder up: the walk would
  // not end (margins that eat the page leave such a height).
  if (parent.last && *parent.last > Abs::zero()) {
    while (!fits(Abs::zero(), remaining) && buffer.size() < kMaxFixedHeightRegions) take(*parent.last);
  }
  // What the regions could not hold goes into the last piece, so the pieces add up to height: 250
  // over a single region of 100 without backlog or last gives one piece of 250.
  buffer.back() = buffer.back() + remaining;
  Regions r = parent;
  r.size.y = buffer.front();
  r.full = buffer.front();
  r.backlog = std::span<const Abs>(buffer).subspan(1);
  r.last.reset();
  return r;
}

}  // namespace zarvo
