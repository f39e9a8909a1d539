/*
 * Builds the index and height lists for tracks that span several regions or columns.
 */
#include "zarvo/foundations/track_sequences.h"

#include <variant>

namespace zarvo {

std::vector<std::uint64_t> fractional_column_indices(std::span<const Sizing> columns) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!std::holds_alternative<Fr>(columns[i])) continue;
    // Reserving at the first match spares an allocation when there is no fractional column.
    if (out.empty()) out.reserve(4);
    out.push_back(i);
  }
  return out;
}

std::vector<Abs> rowspan_region_heights(std::span<const Abs> recorded, Abs extra, std::span<const Abs> following,
                                        Abs header, Abs footer) {
  std::vector<Abs> out;
  out.reserve((recorded.empty() ? 0 : recorded.size() - 1) + 1 + following.size());
  // The first recorded height is left out. Recorded {10, 20, 30}, extra 5, following {100}, header
  // 8 and footer 2 give {20, 30, 5, 90}.
  if (!recorded.empty()) out.insert(out.end(), recorded.begin() + 1, recorded.end());
  out.push_back(extra);
  for (Abs h : following) out.push_back(Abs{(h.pt - header.pt) - footer.pt});
  return out;
}

std::vector<Abs> rowspan_region_heights_unbounded(std::span<const Abs> recorded, Abs extra) {
  return rowspan_region_heights(recorded, extra, {}, Abs::zero(), Abs::zero());
}

std::vector<Abs> columns_region_backlog(Abs current, std::span<const Abs> backlog, std::size_t columns) {
  const std::size_t total = (1 + backlog.size()) * columns;
  std::vector<Abs> out;
  // Zero columns make the total 0, and this return keeps `total - 1` from wrapping.
  if (total <= 1) return out;
  out.reserve(total - 1);
  // The first column's own region is left out: two columns, current 50 and backlog {80} give {50,
  // 80, 80}.
  for (std::size_t i = 1; i < columns; ++i) out.push_back(current);
  for (Abs h : backlog) out.insert(out.end(), columns, h);
  return out;
}

}  // namespace zarvo
