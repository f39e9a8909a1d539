#pragma once

// The lines of a paragraph: a byte range of a prepared paragraph that ends at a break
// opportunity, with its items (the middle borrowed from the paragraph, the cut runs at its
// ends reshaped), its natural width and its flags.

#include <optional>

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

// The prepared paragraph as the line breakers see it.
class ParLineSource final : public LineSource {
 public:
  ParLineSource(const ShapeContext& ctx, const PreparedPar& par) : ctx_(ctx), par_(par) {}
  std::size_t text_len() const override { return par_.text.size(); }
  bool justify() const override { return par_.justify; }
  Abs font_size() const override { return par_.size; }
  void for_each_opportunity(FunctionRef<void(std::size_t, BreakKind)> consumer) const override;
  LineMeasure measure(std::size_t start, std::size_t end, BreakKind kind) const override;

 private:
  const ShapeContext& ctx_;
  const PreparedPar& par_;
};

}  // namespace zarvo
