#pragma once

// How math layout splits a row of fragments into lines at its line breaks, and a line into
// segments at its alignment points, and the lower part of a binomial with several items. The
// fragment type comes from the math module; it tells its kind and width through a traits
// struct:
//   static bool is_linebreak(const F&); static bool is_align(const F&); static Abs width(const F&);

#include <span>
#include <vector>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/geom.h"

namespace zarvo {

// The lines between the line breaks, empty pieces included (a row ending in a break ends with
// an empty line; an empty row is one empty line). The breaks belong to no line.
template <class Traits, class F>
std::vector<std::vector<F>> math_row_lines(std::span<const F> row) {
  std::vector<std::vector<F>> lines;
  lines.reserve(4);
  lines.emplace_back();
  for (const F& f : row) {
    if (Traits::is_linebreak(f)) {
      lines.emplace_back();
    } else {
      lines.back().push_back(f);
    }
  }
  return lines;
}

// The lines of every row, row after row; each row is released once split.
template <class Traits, class F>
std::vector<std::vector<F>> math_lines_of_rows(std::vector<std::vector<F>> rows) {
  std::vector<std::vector<F>> out;
  out.reserve(4);
  for (std::vector<F>& row : rows) {
    for (auto& line : math_row_lines<Traits>(std::span<const F>(row))) out.push_back(std::move(line));
    std::vector<F>().swap(row);
  }
  return out;
}

// One width per segment between alignment points (a line ending in one ends with a zero width).
template <class Traits, class F>
std::vector<Abs> math_segment_widths(std::span<const F> line) {
  std::vector<Abs> widths(1, Abs::zero());
  for (const F& f : line) {
    if (Traits::is_align(f)) {
      widths.push_back(Abs::zero());
    } else if (!Traits::is_linebreak(f)) {
      widths.back() = Abs{widths.back().pt + Traits::width(f).pt};
    }
  }
  return widths;
}

// The items joined by commas, the binomial's lower part: first, ",", second, ... A single item
// is the item itself.
Content comma_separated_items(std::span<const Content> items);

}  // namespace zarvo
