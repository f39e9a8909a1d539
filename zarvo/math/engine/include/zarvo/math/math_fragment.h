#pragma once

// The items of math layout: a glyph of the math font, a stretched glyph, a laid-out frame, an
// explicit spacing, a source space, a line break or an alignment point. Math layouts produce
// them, rows join them into lines, and each becomes a frame in the end.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/layout/frame.h"
#include "zarvo/layout/geometry.h"
#include "zarvo/math/math_class.h"
#include "zarvo/math/math_font.h"
#include "zarvo/text/lang.h"
#include "zarvo/visualize/paint.h"

namespace zarvo::math {

// What the styles give a glyph of math: its text settings, its size and its class override.
struct GlyphStyle {
  Lang lang;
  Paint fill;
  Abs shift;                         // the text baseline setting, resolved
  Abs font_size;                     // the text size scaled for the math size
  MathSize math_size = MathSize::Text;
  std::optional<MathClass> cls;      // the equation's class setting
  std::vector<Meta> meta;            // placed with the glyph (links, locations)
};

struct GlyphFragment {
  std::uint16_t id = 0;
  char32_t c = 0;
  std::shared_ptr<const Font> font;  // never null
  Lang lang;
  Paint fill;
  Abs shift;
  Abs width{}, ascent{}, descent{}, italics_correction{}, accent_attachment{};
  Abs font_size;
  MathClass cls = MathClass::Normal;
  MathSize math_size = MathSize::Text;
  Limits limits = Limits::Never;
  Span span = Span::detached();
  std::vector<Meta> meta;
};

struct VariantFragment {
  Frame frame;
  char32_t c = 0;
  std::optional<std::uint16_t> id;  // none for an assembly
  Abs font_size{}, italics_correction{}, accent_attachment{};
  MathClass cls = MathClass::Normal;
  MathSize math_size = MathSize::Text;
  Limits limits = Limits::Never;
  Span span = Span::detached();
  std::optional<bool> mid_stretched;
};

struct FrameFragment {
  Frame frame;
  Abs font_size{};
  MathClass cls = MathClass::Normal;
  MathSize math_size = MathSize::Text;
  Limits limits = Limits::Never;
  bool spaced = false;
  bool text_like = false;
  Abs base_ascent{}, italics_correction{}, accent_attachment{};
};

struct SpacingFragment {
  Abs width{};
  bool weak = false;
};
struct SpaceFragment {
  Abs width{};
};
struct LinebreakFragment {};
struct AlignFragment {};

using MathFragment = std::variant<GlyphFragment, VariantFragment, FrameFragment, SpacingFragment, SpaceFragment,
                                  LinebreakFragment, AlignFragment>;

// A glyph fragment of the math font for a character and its glyph at the style's size: its
// class from the style's override, else the character's; its limits from the character.
GlyphFragment glyph_fragment_new(const MathFont& font, const GlyphStyle& style, char32_t c, std::uint16_t id, Span span);
// Gives the fragment another glyph of its font and the measures of that glyph.
void glyph_fragment_set_glyph(GlyphFragment& glyph, const MathFont& font, std::uint16_t id);
// One text item with the glyph, as wide as the fragment, its baseline at the ascent.
Frame glyph_fragment_into_frame(const GlyphFragment& glyph);
// One text item for glyph fragments set side by side, each where the one before ends, on one
// baseline: the first glyph's font, size, fill and language, each glyph as wide as its
// fragment. Every fragment of the run is a glyph; at most kMaxGlyphRun of them (their text's
// offsets are 16 bits).
inline constexpr std::size_t kMaxGlyphRun = 1024;
FrameItem glyph_run_item(std::span<const MathFragment> run);
VariantFragment glyph_fragment_into_variant(const GlyphFragment& glyph);

// A frame as a math item at the style's size and class: base ascent its ascent, accent
// attachment its middle; the style's meta goes beneath a frame that holds items.
FrameFragment frame_fragment_new(const GlyphStyle& style, Frame frame);

// What rows read of any fragment.
MathClass fragment_class(const MathFragment& f);
// Changes the class of a glyph, variant or frame; nothing for the other kinds.
void fragment_set_class(MathFragment& f, MathClass cls);
std::optional<Abs> fragment_font_size(const MathFragment& f);
std::optional<MathSize> fragment_math_size(const MathFragment& f);
Abs fragment_width(const MathFragment& f);
Abs fragment_ascent(const MathFragment& f);
Abs fragment_descent(const MathFragment& f);
Abs fragment_height(const MathFragment& f);
Abs fragment_italics_correction(const MathFragment& f);
Abs fragment_accent_attachment(const MathFragment& f);
Abs fragment_base_ascent(const MathFragment& f);
bool fragment_is_text_like(const MathFragment& f);
// A fence, or a spaced frame of class Normal or Alphabetic.
bool fragment_is_spaced(const MathFragment& f);

Frame math_fragment_into_frame(MathFragment f);
// The same placed in `frame` at `pos`, as frame_push_frame places it; a glyph's text item goes
// in without a frame of its own.
void push_fragment_frame(Frame& frame, Point pos, const MathFragment& f);
// The same for a fragment given up: its frame moves in.
void push_fragment_frame(Frame& frame, Point pos, MathFragment&& f);

}  // namespace zarvo::math
