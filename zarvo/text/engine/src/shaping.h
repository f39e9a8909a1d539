#pragma once

// Shaping of paragraph text: a run of one style, direction and language becomes positioned
// glyphs, with font fallback, tracking and word spacing, and the room each glyph gives
// justification (CJK punctuation included).

#include <unicode/uscript.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "span_map.h"
#include "paragraph_styles.h"
#include "zarvo/text/font.h"
#include "zarvo/text/font_set.h"

namespace zarvo {

// Where paragraph layout gets its fonts: the host's font book and the font of a book index.
class FontSource {
 public:
  virtual ~FontSource() = default;
  virtual const FontBook& book() const = 0;
  virtual std::optional<Font> font(std::size_t index) const = 0;
};

// The fonts of a font set (tools, tests and benchmarks lay out without a world).
class FontSetSource final : public FontSource {
 public:
  explicit FontSetSource(const FontSet& set) noexcept : set_(set) {}
  const FontBook& book() const override { return set_.book(); }
  std::optional<Font> font(std::size_t index) const override { return set_.font(index); }

 private:
  const FontSet& set_;
};

// How far justification may move a glyph, in em: (left, right) room to stretch and to shrink.
struct Adjustability {
  Em stretch_left, stretch_right, shrink_left, shrink_right;
};

// The fonts the glyphs of one paragraph point at, held for as long as the paragraph: a
// counted handle per glyph would cost two atomic operations each, shared by every thread.
class FontPins {
 public:
  const Font* pin(const Font& font);

 private:
  std::deque<Font> fonts_;
};

// One shaped glyph. A paragraph holds one for each glyph of its text (and the line breaker
// copies those at the cuts), so the fields are ordered to leave no padding between them.
struct RunGlyph {
  explicit RunGlyph(const Font* f) noexcept : font(f) {}
  const Font* font;  // held by the paragraph's pins
  Em x_advance;
  Em x_offset;
  Em y_offset;  // positive up
  Adjustability adjustability;
  // The glyph's cluster as absolute byte offsets into the paragraph text.
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  char32_t c = 0;  // the cluster's first character
  std::uint16_t glyph_id = 0;  // 0: the missing glyph (tofu)
  std::uint16_t span_offset = 0;
  Span span = Span::detached();
  std::int16_t script = 0;  // Unicode script code of `c`
  bool safe_to_break = true;
  bool justifiable = false;
};
static_assert(sizeof(RunGlyph) == 96);

enum class CjkPunctStyle : std::uint8_t { ChineseMainland, ChineseTraditional, Japanese };
CjkPunctStyle cjk_punct_style(Lang lang, std::optional<Region> region) noexcept;
bool is_cjk_left_aligned_punctuation(const RunGlyph& g, CjkPunctStyle style) noexcept;
bool is_cjk_right_aligned_punctuation(const RunGlyph& g) noexcept;
bool is_cjk_center_aligned_punctuation(const RunGlyph& g, CjkPunctStyle style) noexcept;
bool is_cjk_punctuation(const RunGlyph& g, CjkPunctStyle style) noexcept;
// Han, Hiragana or Katakana script, or the prolonged sound mark.
inline bool is_cjk_script(const RunGlyph& g) noexcept {
  return g.script == USCRIPT_HAN || g.script == USCRIPT_HIRAGANA || g.script == USCRIPT_KATAKANA || g.c == U'\u30FC';
}

// How a run is cut at a line's edge: exactly (shaped anew where a cut is unsafe to break), or,
// for measuring the many candidate lines of the optimised breaker, always as a slice of the
// prepared glyphs (the difference is a kerning or a ligature at the cut).
enum class Reshape : std::uint8_t { Exact, Measure };

// One shaped run. Its glyphs are a slice of a shared list: a run cut from another borrows its
// glyphs, and the first change copies them (`glyphs_mut`).
class ShapedRun {
 public:
  std::uint32_t base = 0;  // where `text` starts in the paragraph text
  std::string_view text;
  bool rtl = false;
  const TextStyle* style = nullptr;
  Abs width;

  std::span<const RunGlyph> glyphs() const noexcept {
    return store_ ? std::span<const RunGlyph>(store_->data() + begin_, end_ - begin_) : std::span<const RunGlyph>{};
  }
  bool empty() const noexcept { return begin_ == end_; }
  std::vector<RunGlyph>& glyphs_mut();
  void set_glyphs(std::vector<RunGlyph> glyphs);
  // Appends a glyph (the list is made this run's own first).
  void push_glyph(const RunGlyph& glyph);
  // A run over the slice [first, last) of this run's glyphs, sharing them.
  ShapedRun slice(std::uint32_t first, std::uint32_t last) const;
  Abs size() const noexcept { return style->size; }
  // Keeps running sums of the glyph measures, so that the measures of any slice of this run
  // cost O(1) (for runs that the line breaker cuts many times). Glyph changes drop them.
  void seal();
  // Σ advances × size.
  Abs measure_width() const noexcept;
  Abs stretchability() const noexcept;
  Abs shrinkability() const noexcept;
  std::size_t justifiables() const noexcept;
  bool sealed() const noexcept { return sums_ != nullptr; }
  // Sealed, at a size of at least zero, without glyphs of negative advance or adjustability:
  // a slice that starts later is no wider, stretchier, shrinkier or more justifiable.
  bool monotone() const noexcept { return sums_ && sums_->monotone && size().pt.get() >= 0; }
  // The measures of `slice(first, last)` (its width, stretchability, shrinkability and
  // justifiable glyphs), of a sealed run, without making the slice.
  struct SliceMeasures {
    Abs width, stretch, shrink;
    std::size_t justifiables = 0;
  };
  SliceMeasures slice_measures(std::uint32_t first, std::uint32_t last) const noexcept;
  // The first glyph whose cluster does not start before the text offset, in the run's order
  // (looked up in a sealed run, bisected otherwise).
  std::uint32_t first_glyph_at(std::uint32_t text_index) const noexcept;

 private:
  struct Sums {
    // Sums over the glyphs before each index, side by side: a slice reads two entries.
    struct Prefix {
      double advance = 0, stretch = 0, shrink = 0;
      std::uint32_t justifiable = 0;
    };
    std::vector<Prefix> prefix;
    // Measuring cuts by text offset from `base` (towards the start, towards the end): -2 not
    // yet known, -1 none.
    mutable std::vector<std::int32_t> cut_start, cut_end;
    // For each text offset from `base` (the run as sealed): the first glyph whose cluster does
    // not start before it, in the run's order. Empty when the clusters are out of order.
    std::vector<std::uint32_t> first_glyph;
    std::uint32_t base = 0;
    // No glyph has a negative (or NaN) advance or adjustability: the measures of a slice never
    // grow when its start moves on.
    bool monotone = true;
  };
  friend std::optional<std::uint32_t> find_safe_to_break(const ShapedRun&, std::uint32_t, bool, Reshape);
  std::shared_ptr<std::vector<RunGlyph>> store_;
  std::shared_ptr<const Sums> sums_;
  std::uint32_t begin_ = 0;
  std::uint32_t end_ = 0;
};

struct ShapeContext {
  const FontSource& fonts;
  const SpanMap& spans;
  // Characters no font could draw: warnings of the paragraph (one per run is enough).
  std::vector<char32_t>* missing = nullptr;
  // Where the glyphs' fonts are held (the paragraph's); none: a table of the thread's.
  FontPins* pins = nullptr;

  const Font* pin(const Font& font) const;
};

// Shapes the text (at offset `base` of the paragraph text) in one direction.
ShapedRun shape_text(const ShapeContext& ctx, std::uint32_t base, std::string_view text, const TextStyle& style,
                     bool rtl);
// The part [start, end) (absolute offsets on character boundaries inside the run): a slice of
// its glyphs when both ends are safe to break, else shaped anew.
ShapedRun reshape_text(const ShapeContext& ctx, const ShapedRun& run, std::uint32_t start, std::uint32_t end,
                       Reshape mode = Reshape::Exact);
// Whether the cut at the text offset needs no new shaping; the glyph index where it falls.
std::optional<std::uint32_t> find_safe_to_break(const ShapedRun& run, std::uint32_t text_index, bool towards_start,
                                                Reshape mode = Reshape::Exact);
// The glyph of '-' in the first font of the run's families (then fallback) that has one.
std::optional<RunGlyph> hyphen_glyph(const ShapeContext& ctx, const TextStyle& style, bool fallback);
// Appends a hyphen glyph at the run's end.
void push_hyphen(ShapedRun& run, const RunGlyph& hyphen);
// The run has glyphs and its last one is of CJK script or CJK punctuation.
bool cjk_justifiable_at_last(const ShapedRun& run) noexcept;
// The same for the last glyph of a run of the style.
bool cjk_justifiable_at_last(const RunGlyph& last, const TextStyle& style) noexcept;

}  // namespace zarvo
