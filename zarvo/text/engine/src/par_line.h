#pragma once

// The lines of a paragraph: a byte range of a prepared paragraph that ends at a break
// opportunity, with its items (the middle borrowed from the paragraph, the cut runs at its
// ends reshaped), its natural width and its flags.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "prepared_par.h"

namespace zarvo {

// A text run at a line's edge, with the changes the edge makes to it: a hyphen after it, and
// the space taken back from its first or last glyph (CJK punctuation, CJK–Latin spacing).
// The changes are applied when the line is committed, so that measuring a candidate line
// never copies glyphs.
struct EdgeRun {
  explicit EdgeRun(ShapedRun r) : run(std::move(r)) {}
  ShapedRun run;
  const RunGlyph* hyphen = nullptr;  // the paragraph's hyphen glyph of the run's style
  Em first_cut;  // taken from the first glyph's advance and offset; its left shrink is gone
  Em last_cut;   // taken from the last glyph's advance; its right shrink is gone
  bool first_trimmed = false;
  bool last_trimmed = false;

  Abs width() const noexcept;
  Abs stretchability() const noexcept;
  Abs shrinkability() const noexcept;
  std::size_t justifiables() const noexcept;
  // The run with the changes applied.
  ShapedRun materialize() const;
};

struct ParLine {
  const PreparedPar* par = nullptr;
  std::optional<EdgeRun> start_run;
  std::optional<EdgeRun> end_run;
  std::size_t middle_begin = 0;  // item indices
  std::size_t middle_end = 0;
  std::size_t text_start = 0;  // the line's text, trailing space trimmed
  std::size_t text_end = 0;
  std::size_t break_end = 0;  // the opportunity that ends the line
  Abs width;
  bool justified = false;
  bool ends_in_dash = false;

  Abs stretchability() const noexcept;
  Abs shrinkability() const noexcept;
  double fr() const noexcept;
  std::size_t justifiables() const noexcept;
};

ParLine build_line(const ShapeContext& ctx, const PreparedPar& par, std::size_t start, std::size_t end,
                   BreakKind kind, Reshape mode = Reshape::Exact);

// What the line breakers read of a line.
LineMeasure line_measure(const ParLine& line);

// The prepared paragraph as the line breakers see it. A candidate line inside one run, with
// no glyph to adjust at its ends (most of them), is measured from the run's running sums
// without building it; its measure is the same as that of the line `build_line` makes.
class ParLineSource final : public LineSource {
 public:
  ParLineSource(const ShapeContext& ctx, const PreparedPar& par) : ctx_(ctx), par_(par) {}
  std::size_t text_len() const override { return par_.text.size(); }
  bool justify() const override { return par_.justify; }
  Abs font_size() const override { return par_.size; }
  void for_each_opportunity(FunctionRef<void(std::size_t, BreakKind)> consumer) const override;
  LineMeasure measure(std::size_t start, std::size_t end, BreakKind kind) const override;
  void for_each_emergency_break(std::size_t start, std::size_t end, EmergencyBreaks which,
                                FunctionRef<void(std::size_t, BreakKind)> consumer) const override;
  bool narrows(std::size_t start, std::size_t later, std::size_t end, BreakKind kind) const override;
  std::size_t narrowing_count(std::size_t start, std::span<const std::size_t> laters, std::size_t end,
                              BreakKind kind) const override;

 private:
  // What the end of a candidate line gives, whatever its start (the breakers measure many
  // lines to one end in a row).
  struct LineEnd {
    std::size_t end = SIZE_MAX;
    BreakKind kind = BreakKind::Mandatory;
    bool quick = false;         // the quick measure applies (else: build the line)
    bool blank = false;         // the run holds only white space before the end (no hyphen)
    std::size_t last = 0;       // the items up to the end: [.., last)
    std::size_t text_end = 0;   // the end trimmed of white space
    std::uint32_t cut = 0;      // the glyph index of the cut at the trimmed end
    const RunGlyph* hyphen = nullptr;
    bool justified = false;
    bool ends_in_dash = false;
    bool cjk_last = false;      // the glyph before the cut is justifiable as the last of a line
    bool monotone = false;      // its run's measures never grow as a line's start moves on
    const ShapedRun* run = nullptr;  // the run that holds the end
    std::size_t min_start = 0;  // a line that starts before this does not cut the run
  };
  const LineEnd& line_end(std::size_t end, BreakKind kind) const {
    return end_.end == end && end_.kind == kind ? end_ : find_line_end(end, kind);
  }
  const LineEnd& find_line_end(std::size_t end, BreakKind kind) const;
  // What a start gives, by text offset: the item after the one that holds it, and the glyph
  // index of the cut there (-1: the quick measure does not apply). Trivial, so that the table
  // of them is not written before it is used.
  struct LineStart {
    std::uint32_t next_item;
    std::int32_t cut;
    bool adjusts_first;  // the line's first character may take space back
    bool whole_item;     // it begins an item other than text, which a line takes whole
  };
  const LineStart& line_start(std::size_t start) const {
    return start < known_starts_.size() * 64 && (known_starts_[start / 64] >> (start % 64) & 1) != 0
               ? starts_[start]
               : find_line_start(start);
  }
  const LineStart& find_line_start(std::size_t start) const;
  // The glyph index where the line [start, e.end) starts when the quick measure applies: the
  // line lies inside the run that holds its end and cuts it at its start (or ends in a hyphen).
  std::optional<std::uint32_t> quick_cut(std::size_t start, const LineEnd& e) const {
    if (!e.quick || start >= e.text_end || start < e.min_start) return std::nullopt;
    const LineStart& s = line_start(start);
    if (s.next_item != e.last || s.cut < 0 || static_cast<std::uint32_t>(s.cut) > e.cut) return std::nullopt;
    return static_cast<std::uint32_t>(s.cut);
  }

  // The measure of the line [start, e.end) when it starts in a text run before the one that
  // holds its end and the quick measure applies at both of its ends: the runs between are
  // taken whole, as `build_line` takes them.
  std::optional<LineMeasure> measure_across(std::size_t start, const LineEnd& e) const;

  const ShapeContext& ctx_;
  const PreparedPar& par_;
  mutable LineEnd end_;
  // By text offset, those found so far (a bit each): a paragraph's lines start at a few of its
  // offsets, and the table is not filled ahead.
  mutable std::unique_ptr<LineStart[]> starts_;
  mutable std::vector<std::uint64_t> known_starts_;
};

}  // namespace zarvo
