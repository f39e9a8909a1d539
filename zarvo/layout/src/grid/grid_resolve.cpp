/*
 * Turns an ordered list of cells, lines, headers and footers into a finished cell grid. One
 * Resolution object works in fixed passes: children go into row-major slots along a shared cursor,
 * empty slots are then filled while row spans may extend the header or footer, lines are filed by
 * border, and the header and footer rows are last converted to track indices. The order matters,
 * because lines and the footer are checked against the final row count and each slot must be
 * filled before the entries are moved out. The first error ends the run.
 */
#include "zarvo/layout/grid/grid_resolve.h"

#include <algorithm>
#include <limits>
#include <string>

namespace zarvo {

namespace {

using Slot = std::optional<GridEntry>;  // none: empty during resolution

std::unexpected<DiagList> error(Span span, const std::string& message, std::string_view hint = {}) {
  Diagnostic d{.span = span, .message = Str(message)};
  if (!hint.empty()) d.hints.push_back(Str(hint));
  return std::unexpected(DiagList{std::move(d)});
}

std::string num(std::size_t n) { return std::to_string(n); }

bool checked_mul(std::size_t a, std::size_t b, std::size_t& out) { return !__builtin_mul_overflow(a, b, &out); }
bool checked_add(std::size_t a, std::size_t b, std::size_t& out) { return !__builtin_add_overflow(a, b, &out); }

bool is_auto(const Sizing& s) { return std::holds_alternative<SizingAuto>(s); }

// A horizontal line while the children are taken: its automatic flag lets a header or footer
// move it to its first row.
struct TakenLine {
  PreparedLine line;
  // Counted in real rows, without gutters; 0 is the top border.
  std::size_t index = 0;
  bool automatic = false;
};

// Only the exclusive end is kept, since take_group refuses a header that does not start at row 0.
struct HeaderState {
  std::size_t end = 0;
  bool repeat = true;
};
// Rows are real rows with an exclusive end. The span is kept for errors that can be found only
// after all children are placed.
struct FooterState {
  Span span;
  std::size_t first = 0;
  std::size_t end = 0;
  bool repeat = true;
};

// Collects what the items of one header or footer do while take_group goes through them.
struct GroupState {
  bool header = true;
  bool repeat = true;
  // Stays empty until a cell is placed, which is how take_group notices a group without cells.
  std::optional<std::size_t> first_row;
  std::size_t end_row = 0;
  std::size_t lines_at_start = 0;
  // Number of horizontal lines taken when the group's top row was settled; automatic lines taken
  // later keep their own index.
  std::optional<std::size_t> line_limit;
};

class Resolution {
 public:
  // At least one column is assumed, so the divisions and remainders by c_ are defined.
  Resolution(CellGridInput& in, CellResolver& resolver)
      : in_(in), resolver_(resolver), c_(std::max<std::size_t>(in.tracks.x.size(), 1)) {}

  SourceResult<CellGrid> run();

 private:
  std::size_t rows() const { return slots_.size() / c_; }
  // Slots past the end count as free, so the searches for a free slot may run beyond the existing
  // rows and come to a stop there.
  bool occupied(std::size_t index) const { return index < slots_.size() && slots_[index].has_value(); }
  // Needs an existing row, as the slots are read without a bounds check; the same holds for
  // row_all_merged.
  bool row_all_empty(std::size_t row) const {
    for (std::size_t x = 0; x < c_; ++x) {
      if (slots_[row * c_ + x]) return false;
    }
    return true;
  }
  bool row_all_merged(std::size_t row) const {
    for (std::size_t x = 0; x < c_; ++x) {
      const Slot& s = slots_[row * c_ + x];
      if (!s || !s->is_merged()) return false;
    }
    return true;
  }
  // The first existing row at or after `from` whose slots are all empty, else the new row
  // after the last one.
  std::size_t first_empty_row(std::size_t from) const {
    for (std::size_t r = from; r < rows(); ++r) {
      if (row_all_empty(r)) return r;
    }
    return std::max(rows(), from);
  }
  std::size_t cursor_row_rounded_up() const { return cursor_ / c_ + (cursor_ % c_ != 0 ? 1 : 0); }
  // Grows the entries by whole rows to hold `len` slots; refused beyond the grid cap.
  bool grow_to(std::size_t len) {
    // Adding c_ - 1 before dividing rounds up: with 3 columns, 7 slots become 9. The slot count
    // thus stays a multiple of c_, which rows() relies on.
    std::size_t rounded = 0;
    if (!checked_add(len, c_ - 1, rounded)) return false;
    rounded = rounded / c_ * c_;
    if (rounded > kMaxGridSlots) return false;
    if (rounded > slots_.size()) slots_.resize(rounded);
    return true;
  }

  SourceResult<void> take_item(const PreparedItem& item, GroupState* group);
  SourceResult<void> take_line(const PreparedLine& line);
  SourceResult<void> place_cell(const PreparedCell& cell, GroupState* group);
  HintedResult<std::size_t> resolve_cell_position(const PreparedCell& cell);
  SourceResult<void> take_group(const PreparedGroup& group);
  SourceResult<void> finish_entries();
  SourceResult<void> file_lines(std::vector<std::vector<GridLine>>& hlines, std::vector<std::vector<GridLine>>& vlines);

  // Held by reference, so the input and the resolver must outlive this object.
  CellGridInput& in_;
  CellResolver& resolver_;
  const std::size_t c_;
  std::vector<Slot> slots_;
  // The slot where automatic placement continues its search. It may lie past the existing slots or
  // on a taken one.
  std::size_t cursor_ = 0;
  // True while a header or footer still has to start on a row of its own; the first automatic cell
  // then looks for an empty row instead of going on at the cursor.
  bool fresh_row_ = false;
  std::vector<TakenLine> hlines_;
  std::vector<PreparedLine> vlines_;
  std::optional<HeaderState> header_;
  std::optional<FooterState> footer_;
};

SourceResult<CellGrid> Resolution::run() {
  // 1. Room for the children rounded up to whole rows.
  std::size_t reserve = 0;
  if (!checked_add(in_.children.size(), c_ - 1, reserve)) {
    return error(in_.span, "too many cells or lines were given");
  }
  // Capped because the child count alone may exceed the limit, lines included.
  slots_.reserve(std::min(reserve / c_ * c_, kMaxGridSlots));
  // 2. Every cell takes a slot at least: a grid with more cells than the cap allows is refused
  // before any is resolved, at the first cell that cannot have one.
  std::size_t cells = 0;
  for (const PreparedChild& child : in_.children) {
    // Gives the cell that goes over the cap, else null. Lines are not counted, as they take no
    // slot.
    const auto count = [&](const PreparedItem& item) -> const PreparedCell* {
      const auto* cell = std::get_if<PreparedCell>(&item);
      return cell && ++cells > kMaxGridSlots ? cell : nullptr;
    };
    if (const auto* item = std::get_if<PreparedItem>(&child)) {
      if (const PreparedCell* over = count(*item)) return error(over->span, "cell position too large");
    } else {
      for (const PreparedItem& item : std::get<PreparedGroup>(child).items) {
        if (const PreparedCell* over = count(item)) return error(over->span, "cell position too large");
      }
    }
  }

  // 3. The children in order.
  for (const PreparedChild& child : in_.children) {
    // A group whose cells all have explicit positions, or that has none, can leave the flag set;
    // without the reset a following cell would skip to an empty row.
    fresh_row_ = false;
    if (const auto* item = std::get_if<PreparedItem>(&child)) {
      ZARVO_TRY_VOID(take_item(*item, nullptr));
    } else {
      ZARVO_TRY_VOID(take_group(std::get<PreparedGroup>(child)));
    }
  }

  // 4-5. Enough rows for the `rows` list.
  std::size_t wanted = 0;
  if (!checked_mul(in_.tracks.y.size(), c_, wanted) || wanted > kMaxGridSlots) {
    return error(in_.span, "too many rows were specified");
  }
  // Only grows: a `rows` list shorter than the placed cells does not cut rows off.
  if (wanted > slots_.size()) slots_.resize(wanted);

  // 6. Finish every entry.
  ZARVO_TRY_VOID(finish_entries());

  // 7. Lines.
  std::vector<std::vector<GridLine>> hlines;
  std::vector<std::vector<GridLine>> vlines;
  ZARVO_TRY_VOID(file_lines(hlines, vlines));

  // 8. Header, then footer, in row-track indices.
  const bool has_gutter = !in_.gutter.x.empty() || !in_.gutter.y.empty();
  const std::size_t r = rows();
  std::optional<HeaderRows> header;
  if (header_) {
    // Real row n is track 2n, so a header of 2 rows ends at track 4 and includes the gutter below
    // it. If those 2 rows are the whole grid, no gutter follows and the bound 2r - 1 gives 3.
    const std::size_t end = has_gutter ? std::min(2 * header_->end, r > 0 ? 2 * r - 1 : 0) : header_->end;
    header = HeaderRows{end, header_->repeat};
  }
  std::optional<FooterRows> footer;
  if (footer_) {
    // Checked only here, because row spans may have extended the footer and the `rows` list may
    // have added rows below it.
    if (footer_->end != r) return error(footer_->span, "footer must end at the last row");
    const std::size_t f = footer_->first;
    std::size_t start = f;
    if (has_gutter) {
      // The gutter above the footer normally belongs to it, so first row 2 starts at track 3. If
      // the header ends right there, at track 4, that gutter is already the header's and the
      // footer starts at 4.
      if (header && header->end == 2 * f) {
        start = header->end;
      } else {
        start = f == 0 ? 0 : 2 * f - 1;
      }
    }
    if (header && start < header->end) {
      return error(footer_->span, "header and footer must not have common rows");
    }
    footer = FooterRows{start, footer_->repeat};
  }

  // 9. The cell grid.
  std::vector<GridEntry> entries;
  entries.reserve(slots_.size());
  // The dereference needs each slot to be filled, which finish_entries did after the last resize.
  for (Slot& s : slots_) entries.push_back(std::move(*s));
  return cell_grid_new(in_.tracks, in_.gutter, std::move(vlines), std::move(hlines), header, footer,
                       std::move(entries));
}

SourceResult<void> Resolution::take_item(const PreparedItem& item, GroupState* group) {
  if (const auto* line = std::get_if<PreparedLine>(&item)) return take_line(*line);
  return place_cell(std::get<PreparedCell>(item), group);
}

SourceResult<void> Resolution::take_line(const PreparedLine& line) {
  std::size_t index = 0;
  if (line.horizontal) {
    if (line.index) {
      index = *line.index;
    } else if (cursor_ % c_ != 0) {
      // Inside a row: the border below it.
      index = cursor_row_rounded_up();
    } else {
      // At a row start: rows wholly covered by cells from above are passed over.
      while (cursor_ / c_ < rows() && row_all_merged(cursor_ / c_)) cursor_ += c_;
      // The scan moved cursor_ itself, so the next automatic cell also starts its search below the
      // rows passed over.
      index = cursor_ / c_;
    }
  } else if (line.index) {
    index = *line.index;
  } else if (cursor_ == 0 || fresh_row_) {
    // Nothing precedes the line in its row, so it takes the first border. The other branch counts
    // from the slot before the cursor: with 3 columns, cursor 3 gives border 3, the far edge,
    // where a plain remainder would give 0.
    index = 0;
  } else {
    // The border after the slot where automatic placement last stopped.
    index = (cursor_ - 1) % c_ + 1;
  }
  if (line.end && *line.end < line.start) return error(line.span, "line cannot end before it starts");
  // Lines need a limit of their own, since the count made before placement covers cells only.
  if (hlines_.size() + vlines_.size() >= kMaxGridSlots) return error(in_.span, "too many cells or lines were given");
  if (line.horizontal) {
    hlines_.push_back(TakenLine{line, index, !line.index.has_value()});
  } else {
    // The stored copy has its index filled in, so file_lines can dereference it unchecked.
    PreparedLine v = line;
    v.index = index;
    vlines_.push_back(std::move(v));
  }
  return {};
}

// Finds the slot for a cell from whichever of x and y are given. Only a fully automatic cell moves
// cursor_ and clears fresh_row_; one with a fixed x or y leaves automatic placement where it was.
// The slot returned may lie past the existing ones, for which place_cell makes room.
HintedResult<std::size_t> Resolution::resolve_cell_position(const PreparedCell& cell) {
  const HintedError too_large{Str("cell position too large"), {}};
  if (cell.x) {
    const std::size_t x = *cell.x;
    if (x >= c_) return std::unexpected(HintedError{Str("cell could not be placed at invalid column " + num(x)), {}});
    if (cell.y) {
      std::size_t index = 0;
      if (!checked_mul(*cell.y, c_, index) || !checked_add(index, x, index)) return std::unexpected(too_large);
      return index;
    }
    // The first row from the top whose slot in column x is free.
    std::size_t r = 0;
    while (occupied(r * c_ + x)) ++r;
    std::size_t index = 0;
    if (!checked_mul(r, c_, index) || !checked_add(index, x, index)) return std::unexpected(too_large);
    return index;
  }
  if (cell.y) {
    const std::size_t y = *cell.y;
    std::size_t row_start = 0;
    std::size_t row_end = 0;
    if (!checked_mul(y, c_, row_start) || !checked_add(row_start, c_, row_end)) return std::unexpected(too_large);
    // Stays within the requested row. A row past the existing slots is free throughout, so its
    // first column is taken.
    for (std::size_t i = row_start; i < row_end; ++i) {
      if (!occupied(i)) return i;
    }
    return std::unexpected(HintedError{Str("cell could not be placed in row " + num(y) + " because it was full"),
                                       {Str("try specifying your cells in a different order")}});
  }
  std::size_t index = 0;
  if (!fresh_row_) {
    index = cursor_;
    while (occupied(index)) ++index;
  } else {
    // The first cell of a header or footer starts a row of its own.
    index = first_empty_row(cursor_row_rounded_up()) * c_;
    fresh_row_ = false;
  }
  std::size_t next = 0;
  // A narrower cell moves the cursor by its colspan only; slots it covers in lower rows are
  // skipped when the search reaches them. A full-width cell jumps over all its rows: with 3
  // columns, a rowspan of 2 at slot 3 moves the cursor to 9.
  if (cell.colspan < c_) {
    next = index + cell.colspan;
  } else if (!checked_mul(c_, cell.rowspan, next) || !checked_add(next, index, next)) {
    next = std::numeric_limits<std::size_t>::max();
  }
  cursor_ = next;
  return index;
}

// Finds the cell's slot, checks that its span fits, resolves its settings and then marks the slots
// it covers. Expects colspan and rowspan of at least 1, as both are reduced by one below. `group`
// is null for a cell outside a header or footer.
SourceResult<void> Resolution::place_cell(const PreparedCell& cell, GroupState* group) {
  // 2-3. The position.
  auto position = resolve_cell_position(cell);
  if (!position) return std::unexpected(hinted_error_at_span(cell.span, position.error()));
  const std::size_t index = *position;
  const std::size_t x = index % c_;
  const std::size_t y = index / c_;
  // 4. The span must fit into the columns; an automatic cell does not move on.
  if (cell.colspan > c_ - x) {
    // Comparing with c_ - x, which is at least 1, avoids the sum x + colspan, which could
    // overflow.
    return error(cell.span, "cell's colspan would cause it to exceed the available column(s)",
                 "try placing the cell in another position or reducing its colspan");
  }
  // 5. The last slot it covers.
  std::size_t last_row_start = 0;
  // With 3 columns, a cell of 2 by 2 at slot 4 has its last row start at slot 7 and ends at slot
  // 8.
  std::size_t last_slot = 0;
  if (!checked_mul(c_, cell.rowspan - 1, last_row_start) || !checked_add(last_row_start, index, last_row_start) ||
      !checked_add(last_row_start, cell.colspan - 1, last_slot)) {
    return error(cell.span, "cell would span an exceedingly large position", "try reducing the cell's rowspan or colspan");
  }
  // 6-8. Settings at (x, y) and the resolved cell.
  const bool breakable = default_breakability(in_.tracks.y, in_.gutter.y, y, cell.rowspan);
  // Resolving comes before the checks for taken slots, so an error from the resolver is reported
  // ahead of a placement conflict.
  ZARVO_TRY(resolved, resolver_.resolve(cell.cell, x, y, breakable));
  // 9. Room for it, by whole rows; a grid beyond the cap is refused before allocating.
  if (last_slot >= slots_.size() && !grow_to(last_row_start + cell.colspan)) {
    return error(cell.span, "cell position too large");
  }
  // 10. Its own slot.
  if (slots_[index]) {
    // Only a cell with both x and y given can end up here, as the searches for the other cases
    // return free slots.
    return error(cell.span, "attempted to place a second cell at column " + num(x) + ", row " + num(y),
                 "try specifying your cells in a different order");
  }
  // 11. The cell and the slots it spans.
  slots_[index].emplace(std::move(resolved));
  for (std::size_t row = y; row < y + cell.rowspan; ++row) {
    for (std::size_t col = x; col < x + cell.colspan; ++col) {
      const std::size_t at = row * c_ + col;
      if (at == index) continue;
      if (slots_[at]) {
        return error(cell.span,
                     "cell would span a previously placed cell at column " + num(col) + ", row " + num(row),
                     "try specifying your cells in a different order or reducing the cell's rowspan or colspan");
      }
      // Merged slots refer to their cell by slot index, which stays valid when the slots grow,
      // since they are not reordered.
      slots_[at].emplace(GridEntry::merged(index));
    }
  }
  // 12. The group's rows.
  if (group) {
    // Cells with explicit positions may come in any row order, so the range is widened in both
    // directions; end_row is exclusive and includes the row span.
    group->first_row = std::min(group->first_row.value_or(y), y);
    group->end_row = std::max(group->end_row, y + cell.rowspan);
    // Keeps the smallest count, which is the one from the first call: cells placed later in the
    // group cannot raise it.
    auto limit_lines = [&] { group->line_limit = std::min(group->line_limit.value_or(hlines_.size()), hlines_.size()); };
    // Still set here means that no automatic cell has started the group's row yet. A cell with an
    // explicit position settles the top only if the group now reaches up to the row where the
    // cursor stands; otherwise an automatic cell may still begin above it.
    if (fresh_row_) {
      if (*group->first_row <= cursor_row_rounded_up()) {
        fresh_row_ = false;
        limit_lines();
      }
    } else {
      limit_lines();
    }
  }
  return {};
}

// Runs the items through the same routines as loose ones, then fixes the group's rows, moves its
// leading automatic lines and sets the cursor below it. One header and one footer are accepted at
// most.
SourceResult<void> Resolution::take_group(const PreparedGroup& group) {
  if (group.header && header_) return error(group.span, "cannot have more than one header");
  if (!group.header && footer_) return error(group.span, "cannot have more than one footer");
  GroupState state;
  state.header = group.header;
  state.repeat = group.repeat;
  state.lines_at_start = hlines_.size();
  fresh_row_ = true;
  for (const PreparedItem& item : group.items) ZARVO_TRY_VOID(take_item(item, &state));

  // An empty group still takes one row.
  if (!state.first_row) {
    // The row is reserved but its slots stay empty; finish_entries fills them unless a cell with
    // an explicit position gets there first.
    const std::size_t row = first_empty_row(cursor_row_rounded_up());
    std::size_t need = 0;
    if (!checked_add(row, 1, need) || !checked_mul(need, c_, need) || (need > slots_.size() && !grow_to(need))) {
      return error(group.span, "cell position too large");
    }
    cursor_ = row * c_;
    state.first_row = row;
    state.end_row = row + 1;
  }
  if (group.header) {
    if (*state.first_row != 0) {
      return error(group.span, "header must start at the first row", "remove any rows before the header");
    }
    header_ = HeaderState{state.end_row, state.repeat};
  } else {
    footer_ = FooterState{group.span, *state.first_row, state.end_row, state.repeat};
  }
  // Automatic horizontal lines of the group go to the top of its rows.
  const std::size_t limit = std::min(state.line_limit.value_or(hlines_.size()), hlines_.size());
  // Lines from before the group are left alone, as are those with an explicit index. If no cell
  // settled the top, the limit is the full count and all automatic lines of the group move.
  for (std::size_t i = state.lines_at_start; i < limit; ++i) {
    if (hlines_[i].automatic) hlines_[i].index = *state.first_row;
  }
  std::size_t below = 0;
  if (!checked_mul(state.end_row, c_, below)) below = std::numeric_limits<std::size_t>::max();
  // The cursor does not go back. Cells with explicit positions did not move it, so without this
  // step automatic cells after the group could land in its rows.
  cursor_ = std::max(cursor_, below);
  return {};
}

// Fills each empty slot with a resolved empty cell and lets row spans extend the header and
// footer. Slots are visited row by row, so a cell in a row just added to the header is itself
// tested against the new end and may extend it further.
SourceResult<void> Resolution::finish_entries() {
  for (std::size_t index = 0; index < slots_.size(); ++index) {
    const std::size_t x = index % c_;
    const std::size_t y = index / c_;
    Slot& slot = slots_[index];
    if (!slot) {
      const bool breakable = default_breakability(in_.tracks.y, in_.gutter.y, y, 1);
      ZARVO_TRY(resolved, resolver_.resolve(resolver_.empty_cell(), x, y, breakable));
      slot.emplace(std::move(resolved));
      continue;
    }
    const ResolvedCell* cell = slot->as_cell();
    // A merged slot needs no check of its own: its cell sits at an earlier slot and was handled
    // there with its whole span.
    if (!cell) continue;
    const std::size_t span_end = y + cell->rowspan;
    // Cells from outside the group that start in the header's rows extend it as well.
    if (header_ && y < header_->end) header_->end = std::max(header_->end, span_end);
    if (footer_) {
      // A footer that starts at row 4 conflicts with a cell in row 3 of rowspan 2, whose span ends
      // at 5; with rowspan 1 the span ends at 4 and does not reach it.
      if (y < footer_->first && footer_->first < span_end) {
        return error(footer_->span,
                     "footer would conflict with a cell placed before it at column " + num(x) + " row " + num(y),
                     "try reducing that cell's rowspan or moving the footer");
      }
      if (footer_->first <= y && y < footer_->end) footer_->end = std::max(footer_->end, span_end);
    }
  }
  return {};
}

// Checks each line against the final row and column counts and files it under its border. Indices
// here are real rows and columns, not gutter tracks. The outer lists reach only as far as the
// highest line filed, so they may be shorter than the number of borders, or empty.
SourceResult<void> Resolution::file_lines(std::vector<std::vector<GridLine>>& hlines,
                                          std::vector<std::vector<GridLine>>& vlines) {
  const bool has_gutter = !in_.gutter.x.empty() || !in_.gutter.y.empty();
  auto file = [&](std::vector<std::vector<GridLine>>& out, const PreparedLine& line, std::size_t index,
                  std::size_t count) {
    LineSide side = line.side;
    // Without a gutter in between, the side after one track is the same border as the side before
    // the next. With gutters and 3 tracks, a line after track 1 stays as it is, while one after
    // track 2, the last, becomes a line before index 3.
    if (side == LineSide::After && !(has_gutter && index + 1 != count)) {
      side = LineSide::Before;
      index += 1;
    }
    if (out.size() <= index) out.resize(index + 1);
    out[index].push_back(GridLine{index, line.start, line.end, line.stroke, side});
  };
  const std::size_t r = rows();
  for (const TakenLine& taken : hlines_) {
    const std::size_t index = taken.index;
    // An index equal to r is valid and means the bottom border.
    if (index > r) return error(taken.line.span, "cannot place horizontal line at invalid row " + num(index));
    if (index == r && taken.line.side == LineSide::After) {
      return error(taken.line.span,
                   "cannot place horizontal line at the 'bottom' position of the bottom border (y = " + num(index) + ")",
                   "set the line's position to 'top' or place it at a smaller 'y' index");
    }
    file(hlines, taken.line, index, r);
  }
  for (const PreparedLine& line : vlines_) {
    const std::size_t index = *line.index;
    if (index > c_) return error(line.span, "cannot place vertical line at invalid column " + num(index));
    if (index == c_ && line.side == LineSide::After) {
      return error(line.span,
                   "cannot place vertical line at the 'end' position of the end border (x = " + num(c_) + ")",
                   "set the line's position to 'start' or place it at a smaller 'x' index");
    }
    file(vlines, line, index, c_);
  }
  return {};
}

}  // namespace

// True when a row the cell covers is auto, or a gutter row between those rows is. An empty `rows`
// list counts as auto throughout, an empty gutter list does not.
bool default_breakability(std::span<const Sizing> rows, std::span<const Sizing> row_gutter, std::size_t y,
                          std::size_t rowspan) noexcept {
  // Whether any track of [from, from + count) is auto; past the list its last entry stands.
  auto any_auto = [](std::span<const Sizing> list, bool empty_is_auto, std::size_t from, std::size_t count) {
    if (count == 0) return false;
    if (list.empty()) return empty_is_auto;
    const std::size_t n = list.size();
    // Testing i - from instead of i against from + count keeps a huge count from overflowing.
    for (std::size_t i = from; i < n && i - from < count; ++i) {
      if (is_auto(list[i])) return true;
    }
    // Tracks past the list repeat its last entry.
    const bool reaches_past = from >= n || count > n - from;
    // With 2 entries, from 1 and count 3 cover tracks 1 to 3, and tracks 2 and 3 take the sizing
    // of entry 1.
    return reaches_past && is_auto(list[n - 1]);
  };
  if (any_auto(rows, true, y, rowspan)) return true;
  // Only gutters inside the span count: a cell of rowspan 3 in row y crosses gutters y and y + 1.
  return rowspan > 1 && any_auto(row_gutter, false, y, rowspan - 1);
}

// Taking the input by value keeps it alive for the whole run, during which the Resolution refers
// to it. Each object serves one run, since its slots are moved out at the end.
SourceResult<CellGrid> resolve_cell_grid(CellGridInput input, CellResolver& resolver) {
  Resolution resolution(input, resolver);
  return resolution.run();
}

}  // namespace zarvo
