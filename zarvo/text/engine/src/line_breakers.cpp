#include "zarvo/text/engine/line_breakers.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zarvo {
namespace {

double finite_or_zero(double v) { return std::isnan(v) ? 0.0 : v; }

// In a region of infinite width every line fits: lines end only where they must. Handled up
// front, since otherwise every opportunity stays a candidate start and the work grows with
// the square of the paragraph.
std::optional<std::vector<LineBreak>> break_unbounded(const LineSource& source, Abs width) {
  if (abs_is_finite(width)) return std::nullopt;
  std::vector<LineBreak> lines;
  std::size_t start = 0;
  source.for_each_opportunity([&](std::size_t end, BreakKind kind) {
    if (kind != BreakKind::Mandatory) return;
    lines.push_back({start, end, kind});
    start = end;
  });
  return lines;
}

// The parts of the too-wide piece [start, end) and the opportunity that ends it, each part's
// inner breaks first.
void break_wide_piece(const LineSource& source, Abs width, std::size_t start, std::size_t end, BreakKind kind,
                      FunctionRef<void(std::size_t, BreakKind)> consumer) {
  std::vector<std::size_t> hyphens;
  source.for_each_emergency_break(start, end, EmergencyBreaks::Hyphens, [&](std::size_t at, BreakKind) {
    if (at > start && at < end && (hyphens.empty() || at > hyphens.back())) hyphens.push_back(at);
  });
  std::size_t from = start;
  auto part = [&](std::size_t to, BreakKind part_kind) {
    if (!fits(width, source.measure(from, to, part_kind).width)) {
      std::size_t last = from;
      source.for_each_emergency_break(from, to, EmergencyBreaks::Graphemes, [&](std::size_t at, BreakKind k) {
        if (at <= last || at >= to) return;
        consumer(at, k);
        last = at;
      });
    }
    consumer(to, part_kind);
    from = to;
  };
  for (const std::size_t at : hyphens) part(at, BreakKind::Hyphen);
  part(end, kind);
}

}  // namespace

void for_each_fitting_opportunity(const LineSource& source, Abs width,
                                  FunctionRef<void(std::size_t, BreakKind)> consumer) {
  // Nothing fits a measure of zero or less (a hanging indent wider than the region): breaking
  // the words up would only give more lines that overflow.
  if (!abs_is_finite(width) || !(width > Abs::zero())) {
    source.for_each_opportunity(consumer);
    return;
  }
  std::size_t last = 0;
  source.for_each_opportunity([&](std::size_t end, BreakKind kind) {
    if (end > last && !fits(width, source.measure(last, end, kind).width)) {
      break_wide_piece(source, width, last, end, kind, consumer);
    } else {
      consumer(end, kind);
    }
    last = end;
  });
}

std::vector<LineBreak> linebreak_paragraph(const LineSource& source, std::optional<Linebreaks> mode,
                                           const LineWidths& widths) {
  const bool simple = mode ? *mode == Linebreaks::Simple : !source.justify();
  return simple ? break_first_fit(source, widths) : break_total_fit(source, widths);
}

std::vector<LineBreak> break_first_fit(const LineSource& source, const LineWidths& widths) {
  if (auto lines = break_unbounded(source, widths.full)) return std::move(*lines);
  std::vector<LineBreak> lines;
  std::size_t start = 0;
  std::optional<LineBreak> pending;
  // The line being filled is the next one of the output.
  auto line_fits = [&](const LineMeasure& m) { return fits(widths.of(lines.size()), m.width); };
  for_each_fitting_opportunity(source, widths.narrowest(), [&](std::size_t end, BreakKind kind) {
    LineMeasure attempt = source.measure(start, end, kind);
    if (!line_fits(attempt) && pending) {
      lines.push_back(*pending);
      start = pending->end;
      pending.reset();
      attempt = source.measure(start, end, kind);
    }
    if (kind == BreakKind::Mandatory || !line_fits(attempt)) {
      lines.push_back({start, end, kind});
      start = end;
      pending.reset();
    } else {
      pending = LineBreak{start, end, kind};
    }
  });
  return lines;
}

LineCost line_cost(const LineMeasure& line, Abs width, Abs font_size, bool justify, bool final, bool runt,
                   BreakKind kind) {
  const double delta = finite_or_zero(width.pt.get() - line.width.pt.get());
  const double adjust =
      finite_or_zero(delta >= 0 ? line.stretchability.pt.get() : line.shrinkability.pt.get());
  double ratio = finite_or_zero(delta / adjust);
  // Fractional items fill whatever a line leaves: such a line never needs to stretch.
  if (line.fr > 0 && delta >= 0) ratio = 0;
  if (ratio > 1) {
    const double extra = finite_or_zero(
        finite_or_zero(delta - adjust) / static_cast<double>(std::max<std::size_t>(line.justifiables, 1)));
    // A text size of 0 leaves no unit for the extra stretch: such a line counts as stretched
    // to the limit rather than infinitely.
    ratio = 1 + finite_or_zero(extra / (font_size.pt.get() * 0.5));
  }
  const double min_ratio = justify ? -1.0 : 0.0;
  LineCost out;
  double cost = 0;
  auto cubic = [&] { return std::min(std::fabs(ratio * ratio * ratio), kOverfullCost); };
  if (ratio < min_ratio) {
    cost = kOverfullCost;
    out.overfull = true;
  } else if (final) {
    cost = (ratio < 0 || (ratio > 0 && line.justified)) ? cubic() : 0.0;
  } else {
    cost = cubic();
  }
  if (runt) cost += kRuntPenalty;
  if (kind == BreakKind::Hyphen) cost += kHyphenPenalty;
  out.cost = (cost + kCostOffset) * (cost + kCostOffset);
  return out;
}

std::vector<LineBreak> break_total_fit(const LineSource& source, const LineWidths& widths) {
  if (auto lines = break_unbounded(source, widths.full)) return std::move(*lines);
  struct Entry {
    LineBreak line;
    bool ends_in_dash = false;
    std::size_t previous = 0;
    double path_cost = 0;
    std::size_t lines = 0;  // on the best path to it: the next line's measure follows from it
  };
  // Lines of different measures: a line's cost depends on its predecessor's path, and lines
  // from different predecessors cannot be compared by their starts alone.
  const bool uniform = widths.uniform();
  std::vector<Entry> table;
  table.push_back({});
  std::vector<std::size_t> starts{0};  // the line start after each entry (its end)
  std::size_t first_active = 0;
  const std::size_t text_len = source.text_len();
  const bool justify = source.justify();
  const Abs em = source.font_size();

  for_each_fitting_opportunity(source, widths.narrowest(), [&](std::size_t end, BreakKind kind) {
    const std::size_t k = table.size();
    const bool eof = end == text_len;
    const bool final = kind == BreakKind::Mandatory || eof;
    std::optional<Entry> best;
    // A line that is too short to be chosen: it fits, and costs more by itself than the best
    // path found so far. Shorter lines to the same end cost at least as much (the cost grows
    // with the adjustment ratio), so they are not measured at all.
    std::optional<std::size_t> too_short;
    const std::size_t from = first_active;
    for (std::size_t i = from; i < k; ++i) {
      if (too_short) {
        i += source.narrowing_count(*too_short, std::span<const std::size_t>(starts).subspan(i, k - i), end, kind);
        if (i >= k) break;
      }
      const Entry& pred = table[i];
      const Abs width = widths.of(pred.lines);
      const std::size_t start = pred.line.end;
      const LineMeasure attempt = source.measure(start, end, kind);
      const LineCost c = line_cost(attempt, width, em, justify, final, eof && i == k - 1, kind);
      if (uniform && !final && !too_short && best && !c.overfull && width.pt.get() - attempt.width.pt.get() >= 0 &&
          c.cost > best->path_cost)
        too_short = start;
      if (c.overfull) {
        if (i == first_active) first_active = i + 1;
      } else if (final) {
        first_active = k;
      }
      double cost = c.cost;
      if (attempt.ends_in_dash && pred.ends_in_dash) cost += kConsecutiveDashPenalty;
      const double total = pred.path_cost + cost;
      if (!best || best->path_cost >= total)
        best = Entry{{start, end, kind}, attempt.ends_in_dash, i, total, pred.lines + 1};
    }
    // The last entry is always a candidate (the active start never passes it), so a best
    // exists; keep the guard for an empty range all the same.
    if (!best)
      best = Entry{{table.back().line.end, end, kind}, false, k - 1, table.back().path_cost + kOverfullCost,
                   table.back().lines + 1};
    first_active = std::min(first_active, k);
    table.push_back(*best);
    starts.push_back(best->line.end);
  });

  std::vector<LineBreak> lines;
  std::size_t idx = table.size() - 1;
  while (idx != 0) {
    lines.push_back(table[idx].line);
    idx = table[idx].previous;
  }
  std::reverse(lines.begin(), lines.end());
  return lines;
}

}  // namespace zarvo
