#pragma once

// A paragraph after collection, bidirectional analysis and shaping: the full text, its items
// in text order (they tile the text), the span map and the paragraph-wide settings that line
// breaking and line commit read.

#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "shaping.h"
#include "zarvo/text/par_layout.h"
#include "span_map.h"
#include "paragraph_styles.h"
#include "zarvo/foundations/diag.h"
#include "zarvo/layout/fixed_alignment.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/frame.h"
#include "zarvo/text/engine/bidi.h"
#include "zarvo/text/engine/line_breakers.h"

namespace zarvo {

class Content;
struct Engine;
struct StyleChain;

struct FixedSpacingItem {
  Abs amount;
};
// Fractional spacing, or a box of fractional width: it takes its share of the space a line
// leaves, and a box is laid out in that share when the line is committed.
struct FrSpacingItem {
  double fr = 0;
  const Content* box = nullptr;
  const StyleChain* styles = nullptr;  // the box's chain
  Abs baseline;                        // the text baseline shift of that chain
};
struct FrameInlineItem {
  Frame frame;
  // The inline box or equation it was laid out from (one of the paragraph's children), which
  // a warning about its line quotes.
  const Content* source = nullptr;
};
struct MetaInlineItem {
  Frame frame;
};
struct IsolateItem {
  char32_t c = 0;
};

// One piece of a prepared paragraph: it stands for `len` bytes of the text.
struct InlineItem {
  std::variant<ShapedRun, FixedSpacingItem, FrSpacingItem, FrameInlineItem, MetaInlineItem, IsolateItem> v;
  std::uint32_t len = 0;

  const ShapedRun* text() const noexcept { return std::get_if<ShapedRun>(&v); }
  Abs width() const noexcept;
};

struct PreparedPar {
  std::string text;  // the full text (owned: the analysis and the runs point into it)
  std::unique_ptr<BidiAnalysis> bidi;
  std::vector<InlineItem> items;
  std::vector<std::uint32_t> item_starts;  // byte offset of each item, plus the text length
  SpanMap spans;
  std::deque<TextStyle> styles;  // every run's style (stable addresses)
  std::deque<StyleChain> chains;  // the chains of styled children (fractional boxes keep theirs)
  std::optional<bool> hyphenate;
  std::optional<Lang> lang;
  FixedAlignment align = FixedAlignment::Start;
  bool justify = false;
  Abs hanging_indent;
  std::optional<std::size_t> hanging_lines;  // none: every line after the first
  bool cjk_latin_spacing = true;
  bool fallback = true;
  Abs leading;
  std::optional<Linebreaks> linebreaks;  // none: by `justify`
  Abs size;
  bool shrink = true;
  // The hyphen glyph of each style, looked up once.
  mutable std::deque<std::pair<const TextStyle*, std::optional<RunGlyph>>> hyphens;
  // Characters no font could draw.
  std::vector<char32_t> missing;
  // The fonts of the glyphs (kept with the paragraph: reshaping at line ends adds to them).
  mutable FontPins pins;

  // The one checked accessor of the text: a byte range outside it, or not on character
  // boundaries, is an internal fault.
  std::string_view slice(std::size_t start, std::size_t end) const;
  // The indent of a line (counted from 0) from the hanging indent. Without a count of lines every
  // line is indented and the first takes it back through the paragraph's leading spacing item;
  // with one, only those lines are indented.
  Abs indent_of(std::size_t line) const noexcept {
    if (!hanging_lines) return hanging_indent;
    return line >= 1 && line <= *hanging_lines ? hanging_indent : Abs::zero();
  }
  // The measures of the lines in a region of the given width.
  LineWidths line_widths(Abs region_width) const noexcept {
    if (!hanging_lines) return LineWidths{region_width - hanging_indent};
    return LineWidths{region_width, hanging_indent, *hanging_lines};
  }
  // The index of the item that holds the byte (the last item for the text's end).
  std::size_t item_at(std::size_t byte) const noexcept;
};

// The inline children of a paragraph become a prepared paragraph.
struct PrepareInput {
  std::span<const Content> children;
  const StyleChain* styles = nullptr;
  bool consecutive = false;
  Size region;
};
// An inline box laid out in one region of the paragraph's size, without expansion.
SourceResult<Frame> layout_inline_box(const Content& box, Engine& engine, const StyleChain& styles, Size region);

// An inline equation's pieces, by the routine the math module installed.
SourceResult<std::vector<InlineEquationPiece>> layout_inline_equation(const Content& equation, Engine& engine,
                                                                      const StyleChain& styles, Size region);

SourceResult<std::unique_ptr<PreparedPar>> prepare_paragraph(Engine& engine, const FontSource& fonts,
                                                              const PrepareInput& input);

}  // namespace zarvo
