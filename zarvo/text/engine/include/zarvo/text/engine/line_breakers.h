#pragma once

// The two line breakers: first fit, and the optimised total fit over the whole paragraph.
// They work on a paragraph through `LineSource`, which enumerates the break opportunities and
// measures a candidate line, so they run on shaped paragraphs and on plain test models alike.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "zarvo/foundations/enum_cast.h"
#include "zarvo/layout/geometry.h"
#include "zarvo/text/engine/break_opportunities.h"

namespace zarvo {

// What the breakers need to know of one candidate line.
struct LineMeasure {
  Abs width;                    // natural width
  Abs stretchability;           // how much its glyphs may grow
  Abs shrinkability;            // how much they may shrink
  std::size_t justifiables = 0; // glyphs that take extra justification space
  bool justified = false;       // the line is to be justified
  bool ends_in_dash = false;    // it ends in a hyphen or a dash
  double fr = 0;                // its fractional spacing and boxes: they take any space left
};

class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual std::size_t text_len() const = 0;
  virtual bool justify() const = 0;
  // The paragraph's text size (the breaker's unit of extra stretch).
  virtual Abs font_size() const = 0;
  virtual void for_each_opportunity(FunctionRef<void(std::size_t, BreakKind)> consumer) const = 0;
  // The candidate line [start, end) ending at an opportunity of the given kind.
  virtual LineMeasure measure(std::size_t start, std::size_t end, BreakKind kind) const = 0;
  // The places inside the unbreakable piece [start, end) at which it may be broken when it is
  // wider than the measure (`for_each_emergency_break`). None by default: the piece overflows.
  virtual void for_each_emergency_break(std::size_t start, std::size_t end, EmergencyBreaks which,
                                        FunctionRef<void(std::size_t, BreakKind)> consumer) const {
    (void)start, (void)end, (void)which, (void)consumer;
  }
  // Whether the line [later, end) is certain to be no wider, and to have no more
  // stretchability, shrinkability or justifiable glyphs, than [start, end) (later > start).
  // The optimised breaker then skips lines that could only cost more than one that is already
  // too short to be chosen. Answering false is always right.
  virtual bool narrows(std::size_t start, std::size_t later, std::size_t end, BreakKind kind) const {
    (void)start, (void)later, (void)end, (void)kind;
    return false;
  }
  // How many of the leading starts of `laters` give lines that `narrows` against `start`.
  virtual std::size_t narrowing_count(std::size_t start, std::span<const std::size_t> laters, std::size_t end,
                                      BreakKind kind) const {
    std::size_t n = 0;
    while (n < laters.size() && narrows(start, laters[n], end, kind)) ++n;
    return n;
  }
};

// The measure of each line of a paragraph: `full`, but for the `count` lines after the first,
// which are `indent` narrower (a hanging indent of so many lines, beside a drop cap).
struct LineWidths {
  LineWidths(Abs every) noexcept : full(every) {}  // every line alike
  LineWidths(Abs full_width, Abs narrower_by, std::size_t lines) noexcept
      : full(full_width), indent(narrower_by), count(lines) {}
  Abs full;
  Abs indent;
  std::size_t count = 0;

  bool uniform() const noexcept { return count == 0 || indent.is_zero(); }
  // The measure of the line counted from 0.
  Abs of(std::size_t line) const noexcept { return line >= 1 && line <= count ? full - indent : full; }
  Abs narrowest() const noexcept { return uniform() ? full : abs_min(full, full - indent); }
};

// One chosen line: its range and the kind of the opportunity that ends it.
struct LineBreak {
  std::size_t start = 0;
  std::size_t end = 0;
  BreakKind kind = BreakKind::Mandatory;
  friend bool operator==(const LineBreak&, const LineBreak&) = default;
};

// The costs of the optimised breaker.
inline constexpr double kOverfullCost = 1'000'000.0;
inline constexpr double kRuntPenalty = 0.5;
inline constexpr double kHyphenPenalty = 0.5;
inline constexpr double kCostOffset = 0.01;
inline constexpr double kConsecutiveDashPenalty = 0.3;

// The opportunities of the source for lines of the given measure: a piece between two
// opportunities that is wider than the measure on a line of its own is broken inside at its
// emergency breaks (hyphenation points first, and then grapheme boundaries inside any part that
// is still too wide) rather than left to run out of the line. Pieces that fit are left whole.
void for_each_fitting_opportunity(const LineSource& source, Abs width,
                                  FunctionRef<void(std::size_t, BreakKind)> consumer);

// Simple, and auto (none) without justification: first fit; otherwise total fit.
std::vector<LineBreak> linebreak_paragraph(const LineSource& source, std::optional<Linebreaks> mode,
                                           const LineWidths& widths);
std::vector<LineBreak> break_first_fit(const LineSource& source, const LineWidths& widths);
std::vector<LineBreak> break_total_fit(const LineSource& source, const LineWidths& widths);

// The cost the optimised breaker gives one line (before the consecutive-dash penalty), for a
// given available width; `final` is a mandatory break or the text's end, `runt` a last line
// that begins at the last opportunity before the end. Always finite.
struct LineCost {
  double cost = 0;
  bool overfull = false;  // it would have to shrink more than it may
};
LineCost line_cost(const LineMeasure& line, Abs width, Abs font_size, bool justify, bool final, bool runt,
                   BreakKind kind);

}  // namespace zarvo
