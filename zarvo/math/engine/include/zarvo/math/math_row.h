#pragma once

// A row of math: fragments with the spacing between their classes inserted, as one line or as
// several lines whose alignment points line up, and as the pieces an inline equation offers a
// paragraph to break between.

#include <variant>
#include <vector>

#include "zarvo/layout/fixed_alignment.h"
#include "zarvo/math/math_fragment.h"

namespace zarvo::math {

struct MathRow {
  std::vector<MathFragment> fragments;
};

// Builds a row: a Vary class after an operand becomes Binary, the class spacing goes between
// neighbours, and a source space survives only where the spacing rules keep it. Explicit
// spacing and line breaks switch the automatic spacing off across them.
MathRow math_row_new(std::vector<MathFragment> fragments);

// The lines of a row: its fragments cut at the line breaks, which are dropped; empty lines kept.
std::vector<MathRow> math_row_lines(const MathRow& row);

Abs math_row_ascent(const MathRow& row);
Abs math_row_descent(const MathRow& row);

// Which side of a column meets its alignment point; left and right alternate column by column.
enum class AlignmentSide : std::uint8_t { None, Left, Right };

// One line whose columns (the parts between its Align fragments) meet the given points.
Frame math_row_into_aligned_frame(const MathRow& row, const std::vector<Abs>& points, AlignmentSide side);
// The same of a row given up: its fragments move into the frame (a frame's items move in
// rather than being shared and copied).
Frame math_row_into_aligned_frame(MathRow&& row, const std::vector<Abs>& points, AlignmentSide side);

// The alignment points that several lines share, and the width they span: each column as wide
// as its widest part over all lines.
struct RowAlignments {
  std::vector<Abs> points;
  Abs width;
};
RowAlignments math_row_alignments(const std::vector<MathRow>& lines);

// How the lines of a multi-line row are set: the space between them and, for lines without
// alignment points, their alignment within the widest.
struct LineSetting {
  Abs leading;
  FixedAlignment align = FixedAlignment::Center;
};

struct MultilineFrameBuilder {
  std::vector<std::pair<Frame, Point>> lines;
  Size size;
};
MultilineFrameBuilder math_row_multiline(const MathRow& row, const LineSetting& setting);
MultilineFrameBuilder math_row_multiline(MathRow&& row, const LineSetting& setting);
Frame multiline_frame_build(MultilineFrameBuilder builder);

// Whether the row holds a line break.
bool math_row_has_linebreak(const MathRow& row);

// The row as one frame (several lines when it holds a line break), or as one fragment (a row
// of one fragment is that fragment).
Frame math_row_into_frame(MathRow&& row, const LineSetting& setting);
MathFragment math_row_into_fragment(MathRow row, const GlyphStyle& style, const LineSetting& setting);

// What an inline equation gives the paragraph: frames, and the spaces between them at which a
// line may break (after binary operators and relations).
struct MathParSpace {
  Abs width;
};
using MathParItem = std::variant<Frame, MathParSpace>;
std::vector<MathParItem> math_row_into_par_items(MathRow&& row);

}  // namespace zarvo::math
