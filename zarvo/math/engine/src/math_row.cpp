#include "zarvo/math/math_row.h"

#include <cmath>
#include <optional>
#include <span>
#include <type_traits>

namespace zarvo::math {
namespace {

SpacingItem spacing_item(const MathFragment& f) {
  const auto size = fragment_math_size(f);
  const auto* frame = std::get_if<FrameFragment>(&f);
  return SpacingItem{fragment_class(f), size && *size >= MathSize::Text, frame && frame->spaced};
}

// The spacing between two neighbours, or the pending source space where the rules keep it.
std::optional<MathFragment> class_spacing_between(const MathFragment& left, std::optional<MathFragment> pending,
                                                  const MathFragment& right) {
  const ClassSpacing spacing = class_spacing(spacing_item(left), spacing_item(right));
  if (spacing == ClassSpacing::Nothing) return std::nullopt;
  if (spacing == ClassSpacing::SourceSpace) return pending;
  const bool of_left = spacing == ClassSpacing::ThinOfLeft || spacing == ClassSpacing::MediumOfLeft ||
                       spacing == ClassSpacing::ThickOfLeft;
  const double size = fragment_font_size(of_left ? left : right).value_or(Abs::zero()).pt.get();
  const double width = class_spacing_fraction(spacing) * size;
  return MathFragment{SpacingFragment{Abs::points(std::isfinite(width) ? width : 0), false}};
}

// A line as the fragments it holds, in its row's list (lines are laid out without copies).
using Line = std::span<const MathFragment>;

// The columns of a line: the fragments between its Align fragments.
std::vector<Abs> column_widths(Line row) {
  std::vector<Abs> widths(1);
  for (const MathFragment& f : row) {
    if (std::holds_alternative<AlignFragment>(f)) widths.emplace_back();
    else widths.back() = widths.back() + fragment_width(f);
  }
  return widths;
}

}  // namespace

std::vector<MathRow> math_row_lines(const MathRow& row) {
  std::vector<MathRow> lines(1);
  for (const MathFragment& f : row.fragments) {
    if (std::holds_alternative<LinebreakFragment>(f)) lines.emplace_back();
    else lines.back().fragments.push_back(f);
  }
  return lines;
}

bool math_row_has_linebreak(const MathRow& row) {
  for (const MathFragment& f : row.fragments)
    if (std::holds_alternative<LinebreakFragment>(f)) return true;
  return false;
}

MathRow math_row_new(std::vector<MathFragment> fragments) {
  // A lone fragment (a script, most often) has no neighbour to space from or to: the row is
  // its list as it is, unless the fragment is a source space, which no row keeps alone.
  if (fragments.size() == 1 && !std::holds_alternative<SpaceFragment>(fragments.front())) {
    return MathRow{std::move(fragments)};
  }
  MathRow row;
  // Room for a spacing between any two neighbours too: the row is not grown (its fragments
  // moved) midway.
  row.fragments.reserve(fragments.size() * 2);
  std::optional<std::size_t> last;       // the last item that takes part in spacing
  std::optional<MathFragment> pending;   // a source space waiting for its right neighbour
  for (MathFragment& f : fragments) {
    if (std::holds_alternative<SpaceFragment>(f)) {
      if (last) pending = std::move(f);
      continue;
    }
    if (std::holds_alternative<SpacingFragment>(f) || std::holds_alternative<LinebreakFragment>(f)) {
      row.fragments.push_back(std::move(f));
      last.reset();
      pending.reset();
      continue;
    }
    if (std::holds_alternative<AlignFragment>(f)) {
      row.fragments.push_back(std::move(f));
      continue;
    }
    if (last) {
      const MathClass before = fragment_class(row.fragments[*last]);
      if (fragment_class(f) == MathClass::Vary &&
          (before == MathClass::Normal || before == MathClass::Alphabetic || before == MathClass::Closing ||
           before == MathClass::Fence))
        fragment_set_class(f, MathClass::Binary);
      // The spacing goes right after the last item, before the alignment points since.
      if (auto spacing = class_spacing_between(row.fragments[*last], std::move(pending), f))
        row.fragments.insert(row.fragments.begin() + static_cast<std::ptrdiff_t>(*last) + 1, std::move(*spacing));
      pending.reset();
    }
    last = row.fragments.size();
    row.fragments.push_back(std::move(f));
  }
  return row;
}

namespace {

// The largest ascent and descent of a line's fragments, 0 for an empty line. Either may be
// negative: a line of one glyph that lies wholly above its baseline (a top brace) has a
// negative descent, and its frame reaches no lower than the glyph's ink.
Abs line_ascent(Line row) {
  if (row.empty()) return Abs::zero();
  Abs ascent = fragment_ascent(row.front());
  for (const MathFragment& f : row.subspan(1)) ascent = abs_max(ascent, fragment_ascent(f));
  return ascent;
}

Abs line_descent(Line row) {
  if (row.empty()) return Abs::zero();
  Abs descent = fragment_descent(row.front());
  for (const MathFragment& f : row.subspan(1)) descent = abs_max(descent, fragment_descent(f));
  return descent;
}

// The lines of a row, cut at its line breaks (dropped); empty lines kept. Lines of a row that
// is given up are mutable spans, whose fragments the frames take.
template <class Row>
auto line_spans(Row& row) {
  using Fragment = std::remove_reference_t<decltype(row.fragments.front())>;
  std::vector<std::span<Fragment>> lines;
  auto& all = row.fragments;
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!std::holds_alternative<LinebreakFragment>(all[i])) continue;
    lines.emplace_back(all.data() + start, i - start);
    start = i + 1;
  }
  lines.emplace_back(all.data() + start, all.size() - start);
  return lines;
}

// Places a fragment of a line, moved into the frame when the line is given up.
void place(Frame& frame, Point pos, const MathFragment& f) { push_fragment_frame(frame, pos, f); }
void place(Frame& frame, Point pos, MathFragment& f) { push_fragment_frame(frame, pos, std::move(f)); }

// Whether a glyph may share a text item with others: no metadata of its own, a finite size.
bool glyph_may_join(const GlyphFragment& glyph) {
  return glyph.meta.empty() && abs_is_finite(glyph.width) && abs_is_finite(glyph.ascent + glyph.descent);
}

// Whether a glyph that may join a run is of the font, size, fill and language of the run's first.
bool same_glyph_style(const GlyphFragment& first, const GlyphFragment& glyph) {
  return Font::ptr_eq(*first.font, *glyph.font) && (first.font_size.pt <=> glyph.font_size.pt) == 0 &&
         first.fill == glyph.fill && first.lang == glyph.lang;
}

// Places the fragments of a row as place() does, but glyphs side by side on one baseline share
// a text item: a run of them (fragments `begin_` to `end_` of the row) is held back until a
// fragment that cannot join it (a frame, a space, a glyph of another font or baseline, one
// placed elsewhere), or until the frame is taken.
template <class F>
class RunPlacer {
 public:
  explicit RunPlacer(std::span<F> row) : row_(row) {}
  RunPlacer(const RunPlacer&) = delete;
  RunPlacer& operator=(const RunPlacer&) = delete;

  // Fragment i of the row at `pos`, `width` wide, into `frame`.
  void place_at(Frame& frame, std::size_t i, Point pos, Abs width) {
    const GlyphFragment* glyph = std::get_if<GlyphFragment>(&row_[i]);
    if (!glyph || !glyph_may_join(*glyph)) {
      flush(frame);
      begin_ = end_ = i + 1;
      place(frame, pos, row_[i]);
      return;
    }
    // Where its text item goes.
    const Point at{{pos.x, pos.y + (glyph->ascent + glyph->shift)}};
    const bool joins = end_ > begin_ && end_ == i && end_ - begin_ < kMaxGlyphRun && (pos.x.pt <=> right_.pt) == 0 &&
                       (at.y.pt <=> at_.y.pt) == 0 && same_glyph_style(std::get<GlyphFragment>(row_[begin_]), *glyph);
    if (!joins) {
      flush(frame);
      begin_ = i;
      pos_ = pos;
      at_ = at;
    }
    end_ = i + 1;
    right_ = pos.x + width;
  }

  // Places the glyphs held back.
  void flush(Frame& frame) {
    if (end_ - begin_ == 1) {
      place(frame, pos_, row_[begin_]);
    } else if (end_ > begin_) {
      frame_push(frame, at_, glyph_run_item(std::span<const MathFragment>(row_.data() + begin_, end_ - begin_)));
    }
    begin_ = end_;
  }

 private:
  std::span<F> row_;
  std::size_t begin_ = 0, end_ = 0;
  Point pos_, at_;  // where the first glyph of the run goes, and where its text item goes
  Abs right_;       // where the last glyph of the run ends
};

template <class F>
Frame aligned_frame(std::span<F> row, const std::vector<Abs>& points, AlignmentSide side) {
  const Abs ascent = line_ascent(row), descent = line_descent(row);
  Frame frame = frame_new(Size{{Abs::zero(), ascent + descent}}, FrameKind::Soft);
  frame.set_baseline(ascent);
  const std::vector<Abs> widths = points.empty() ? std::vector<Abs>{} : column_widths(row);

  // Each position asked for takes the next (point, width), the next previous point and the
  // next side together.
  std::size_t asked = 0;
  AlignmentSide current = side;
  auto next_position = [&]() -> std::optional<Abs> {
    const std::size_t i = asked++;
    const AlignmentSide s = current;
    if (current != AlignmentSide::None) current = current == AlignmentSide::Left ? AlignmentSide::Right : AlignmentSide::Left;
    const bool pair = i < points.size() && i < widths.size();
    const bool previous = i <= points.size();
    if (!pair || !previous) return std::nullopt;
    if (s == AlignmentSide::Right) return points[i] - widths[i];
    return i == 0 ? Abs::zero() : points[i - 1];
  };

  RunPlacer<F> runs(row);
  Abs x = next_position().value_or(Abs::zero());
  for (std::size_t i = 0; i < row.size(); ++i) {
    F& f = row[i];
    if (std::holds_alternative<AlignFragment>(f)) {
      runs.flush(frame);
      if (auto at = next_position()) x = *at;
      continue;
    }
    const Abs width = fragment_width(f);
    runs.place_at(frame, i, Point{{x, ascent - fragment_ascent(f)}}, width);
    x = x + width;
  }
  runs.flush(frame);
  frame.set_size(Size{{x, frame.height()}});
  return frame;
}

template <class L>
RowAlignments alignments_of(const std::vector<L>& lines) {
  std::vector<Abs> widths;
  Abs pending;
  for (const Line line : lines) {
    Abs column;
    std::size_t index = 0;
    auto end_column = [&] {
      if (index < widths.size()) widths[index] = abs_max(widths[index], column);
      else widths.push_back(abs_max(column, pending));
      column = Abs::zero();
      ++index;
    };
    Abs line_width;
    for (const MathFragment& f : line) {
      if (std::holds_alternative<AlignFragment>(f)) {
        end_column();
      } else {
        column = column + fragment_width(f);
        line_width = line_width + fragment_width(f);
      }
    }
    if (widths.empty()) pending = abs_max(pending, line_width);
    else end_column();
  }
  for (std::size_t i = 1; i < widths.size(); ++i) widths[i] = widths[i] + widths[i - 1];
  RowAlignments result;
  result.width = widths.empty() ? pending : widths.back();
  result.points = std::move(widths);
  return result;
}

}  // namespace

Abs math_row_ascent(const MathRow& row) { return line_ascent(row.fragments); }
Abs math_row_descent(const MathRow& row) { return line_descent(row.fragments); }

Frame math_row_into_aligned_frame(const MathRow& row, const std::vector<Abs>& points, AlignmentSide side) {
  return aligned_frame(std::span<const MathFragment>(row.fragments), points, side);
}

Frame math_row_into_aligned_frame(MathRow&& row, const std::vector<Abs>& points, AlignmentSide side) {
  return aligned_frame(std::span<MathFragment>(row.fragments), points, side);
}

RowAlignments math_row_alignments(const std::vector<MathRow>& lines) {
  std::vector<Line> spans;
  spans.reserve(lines.size());
  for (const MathRow& line : lines) spans.emplace_back(line.fragments);
  return alignments_of(spans);
}

namespace {

template <class Row>
MultilineFrameBuilder multiline(Row& row, const LineSetting& setting) {
  const auto lines = line_spans(row);
  const RowAlignments alignments = alignments_of(lines);
  MultilineFrameBuilder builder;
  builder.lines.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 == lines.size() && lines[i].empty()) break;
    Frame line = aligned_frame(lines[i], alignments.points, AlignmentSide::Right);
    if (i > 0) builder.size.y = builder.size.y + setting.leading;
    Abs x;
    if (alignments.points.empty()) {
      if (setting.align == FixedAlignment::Center) x = (alignments.width - line.width()) / 2;
      else if (setting.align == FixedAlignment::End) x = alignments.width - line.width();
    }
    builder.size.x = abs_max(builder.size.x, line.width());
    const Point at{{x, builder.size.y}};
    builder.size.y = builder.size.y + line.height();
    builder.lines.emplace_back(std::move(line), at);
  }
  return builder;
}

}  // namespace

MultilineFrameBuilder math_row_multiline(const MathRow& row, const LineSetting& setting) { return multiline(row, setting); }
MultilineFrameBuilder math_row_multiline(MathRow&& row, const LineSetting& setting) { return multiline(row, setting); }

Frame multiline_frame_build(MultilineFrameBuilder builder) {
  Frame frame = frame_new(builder.size, FrameKind::Soft);
  for (auto& [line, at] : builder.lines) frame_push_frame(frame, at, std::move(line));
  return frame;
}

Frame math_row_into_frame(MathRow&& row, const LineSetting& setting) {
  if (math_row_has_linebreak(row)) return multiline_frame_build(math_row_multiline(std::move(row), setting));
  return math_row_into_aligned_frame(std::move(row), {}, AlignmentSide::Right);
}

MathFragment math_row_into_fragment(MathRow row, const GlyphStyle& style, const LineSetting& setting) {
  if (row.fragments.size() == 1) return std::move(row.fragments.front());
  return frame_fragment_new(style, math_row_into_frame(std::move(row), setting));
}

// The row is given up: its fragments move into the frames.
std::vector<MathParItem> math_row_into_par_items(MathRow&& row) {
  std::vector<MathParItem> items;
  Frame current = frame_new(Size{}, FrameKind::Soft);
  Abs x, ascent, descent;
  bool empty = true, space_visible = false;
  auto& fragments = row.fragments;
  RunPlacer<MathFragment> runs{std::span<MathFragment>(fragments)};
  auto finish = [&] {
    runs.flush(current);
    // The pieces were placed on a baseline at 0: move them down so that it lies at the ascent.
    current.set_size(Size{{x, ascent + descent}});
    frame_translate(current, Point{{Abs::zero(), ascent}});
    current.set_baseline(ascent);
    items.emplace_back(std::move(current));
    current = frame_new(Size{}, FrameKind::Soft);
    x = ascent = descent = Abs::zero();
    empty = true;
  };
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    auto& f = fragments[i];
    const bool spacing = std::holds_alternative<SpaceFragment>(f) || std::holds_alternative<SpacingFragment>(f);
    if (space_visible && spacing) {
      items.emplace_back(MathParSpace{fragment_width(f)});
      continue;
    }
    ascent = abs_max(ascent, fragment_ascent(f));
    descent = abs_max(descent, fragment_descent(f));
    const Abs width = fragment_width(f);
    const Abs y = -fragment_ascent(f);
    const MathClass cls = fragment_class(f);
    runs.place_at(current, i, Point{{x, y}}, width);
    x = x + width;
    empty = false;

    const bool next_is_relation = i + 1 < fragments.size() && fragment_class(fragments[i + 1]) == MathClass::Relation;
    if (cls == MathClass::Binary || (cls == MathClass::Relation && !next_is_relation)) {
      finish();
      space_visible = true;
      if (i + 1 < fragments.size() && !std::holds_alternative<SpaceFragment>(fragments[i + 1]) &&
          !std::holds_alternative<SpacingFragment>(fragments[i + 1]))
        items.emplace_back(MathParSpace{Abs::zero()});
    } else {
      space_visible = false;
    }
  }
  if (!empty) finish();
  return items;
}

}  // namespace zarvo::math

