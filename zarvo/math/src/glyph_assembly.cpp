#include "zarvo/math/glyph_assembly.h"

#include <algorithm>
#include <cmath>

namespace zarvo::math {
namespace {

double finite(double v) { return std::isfinite(v) ? v : 0; }

struct Part {
  std::uint16_t glyph;
  double start, end, advance;
  bool extender;
};

// The extent of the sequence with `r` copies of each extender: the sum of the advances less
// the overlaps at the joints, and how much the overlaps can still open beyond the minimum.
// Walks the sequence joint by joint, so that every count is measured the same way.
struct Measure {
  double full = 0, growable = 0;
};

// Calls `joint` (part, next part) for every joint of the sequence with `r` copies of each
// extender, in order, then `last` (part) for its last part.
template <typename Joint, typename Last>
void walk(const std::vector<Part>& parts, std::size_t r, Joint&& joint, Last&& last) {
  const Part* previous = nullptr;
  for (const Part& p : parts) {
    const std::size_t copies = p.extender ? r : 1;
    for (std::size_t i = 0; i < copies; ++i) {
      if (previous) joint(*previous, p);
      previous = &p;
    }
  }
  if (previous) last(*previous);
}

Measure measure(const std::vector<Part>& parts, std::size_t r, double min_overlap) {
  Measure m;
  walk(
      parts, r,
      [&](const Part& part, const Part& next) {
        const double overlap = std::min(part.end, next.start);
        m.full += part.advance - overlap;
        m.growable += overlap - min_overlap;
      },
      [&](const Part& part) { m.full += part.advance; });
  return m;
}

// The extent once the overlaps open as far as the target asks (at most fully), and the ratio.
// Where the overlaps can open far enough the extent is the target itself, so that reaching it
// does not depend on how a division rounds. Joints that overlap less than the minimum give no
// room: they never open further (that would leave gaps between the parts).
std::pair<double, double> grown(Measure m, double target) {
  if (m.full >= target) return {m.full, 0.0};
  if (m.growable <= 0) return {m.full, m.growable == 0 ? 1.0 : 0.0};
  if (m.full + m.growable > target) return {target, (target - m.full) / m.growable};
  return {m.full + m.growable, 1.0};
}

bool reaches(const std::vector<Part>& parts, std::size_t r, double min_overlap, double target) {
  return grown(measure(parts, r, min_overlap), target).first >= target;
}

}  // namespace

AssemblyPlan plan_glyph_assembly(const GlyphAssembly& assembly, double scale, double min_overlap, double target) {
  std::vector<Part> parts;
  parts.reserve(assembly.part_count());
  double extender_gain = 0, extender_opening = 0;
  bool has_extender = false;
  std::size_t extenders = 0;
  for (std::size_t i = 0; i < assembly.part_count(); ++i) {
    const GlyphPart p = assembly.part(i);
    parts.push_back({p.glyph, finite(p.start_connector * scale), finite(p.end_connector * scale),
                     finite(p.full_advance * scale), p.extender});
    if (p.extender) {
      has_extender = true;
      ++extenders;
      const Part& e = parts.back();
      const double overlap = std::min(e.end, e.start);
      extender_gain += e.advance - overlap;
      extender_opening += overlap - min_overlap;
    }
  }
  if (!std::isfinite(target)) target = 0;

  // The fewest repeats whose assembly reaches the target. Without extenders every count gives
  // the same sequence. When one more copy of the extenders never shortens the assembly nor its
  // room to open (as in every real font), reaching the target is monotone in the count and a
  // bisection finds the count that trying one count after another finds; otherwise the counts
  // are tried in turn.
  // Repeats that place more than kMaxAssembledParts parts are not tried; copies of extenders
  // that neither lengthen the assembly nor give it room to open are not made at all.
  const std::size_t fixed = parts.size() - extenders;
  const std::size_t most = extenders == 0 || fixed >= kMaxAssembledParts
                               ? 0
                               : std::min(kMaxAssemblyRepeats, (kMaxAssembledParts - fixed) / extenders);
  const bool repeats_help = !(extender_gain <= 0 && extender_opening <= 0);
  std::size_t r = 0;
  if (has_extender && most > 0 && repeats_help && !reaches(parts, 0, min_overlap, target)) {
    if (extender_gain >= 0 && extender_opening >= 0) {
      std::size_t lo = 1, hi = most;  // the answer lies in [lo, hi]
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (reaches(parts, mid, min_overlap, target)) hi = mid;
        else lo = mid + 1;
      }
      r = lo;
    } else {
      for (r = 1; r < most && !reaches(parts, r, min_overlap, target); ++r) {
      }
    }
  }

  AssemblyPlan plan;
  plan.repeats = r;
  const auto [full, ratio] = grown(measure(parts, r, min_overlap), target);
  plan.full = full;
  plan.ratio = ratio;
  walk(
      parts, r,
      [&](const Part& part, const Part& next) {
        const double overlap = std::min(part.end, next.start);
        plan.parts.push_back({part.glyph, part.advance - overlap + ratio * (overlap - min_overlap)});
      },
      [&](const Part& part) { plan.parts.push_back({part.glyph, part.advance}); });
  return plan;
}

}  // namespace zarvo::math
