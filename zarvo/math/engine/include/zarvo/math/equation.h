#pragma once

// The equation element's behaviour: its math font, its layout as a block (centred, with its
// number at the margin) and inline (pieces that a paragraph places on its lines and breaks
// between), the styles of its output, its counter, references, outline entry and local name.

#include <optional>
#include <string_view>
#include <vector>

#include "zarvo/foundations/content.h"
#include "zarvo/layout/frame.h"
#include "zarvo/layout/regions.h"
#include "zarvo/math/math_row.h"
#include "zarvo/text/font.h"
#include "zarvo/text/lang.h"
#include "zarvo/text/par_layout.h"

namespace zarvo {
struct Engine;
struct StyleChain;
}  // namespace zarvo

namespace zarvo::math {

// The family an equation is set in unless a rule says otherwise, from the embedded font set.
inline constexpr std::string_view kMathFamily = "new computer modern math";

// The first family of the text settings (then the fallback families) whose face for the
// variant has a MATH table; "current font does not support math" when none has.
SourceResult<Font> find_math_font(Engine& engine, const StyleChain& styles, Span span);

SourceResult<Frame> layout_equation_block(Engine& engine, const Content& element, const StyleChain& styles,
                                          const Regions& regions);
SourceResult<std::vector<InlineEquationPiece>> layout_equation_inline(const Content& element, Engine& engine,
                                                                      const StyleChain& styles, Size region);

// The number placed beside the lines of a block equation: at the start or end of a frame as
// wide as the region (the lines' width plus twice the number's room when the region is
// endless), centred on the first line, the whole or the last line.
struct NumberPlacement {
  FixedAlignment x = FixedAlignment::End;  // start or end
  FixedAlignment y = FixedAlignment::Center;
  FixedAlignment equation_x = FixedAlignment::Center;
  Abs region_width;
  Abs full_number_width;  // the number's width and its gap
  Abs leading;            // the least room between the lines' ink and a number set below them
  Abs clearance;          // ink nearer than this to the number's meets it
};
// The number stands beside the lines at its alignment; where its ink would meet theirs (the
// equation too wide to leave it room) it goes on a line of its own below them, at the region's
// edge on its side.
Frame add_equation_number(MultilineFrameBuilder lines, Frame number, const NumberPlacement& placement);

// The word before an equation's number: by two-letter language code, the region mattering
// only for Chinese; "Equation" for other languages.
std::string_view equation_local_name(const Lang& lang, const std::optional<Region>& region) noexcept;

// Whether a number of plain text is laid out straight into the frame that realizing it and
// laying out its flow would give (on unless switched off; the tests compare the two).
void lay_out_numbers_directly(bool on) noexcept;

// Installs the equation's capabilities and layouts; idempotent, before the first layout.
void install_math_engine() noexcept;

}  // namespace zarvo::math
