#pragma once

// The working state of laying out one equation: the engine, the region that non-math content
// inside the equation is laid out in, the math font with its tables, and the fragments that the
// layouts have produced so far. Every math layout routine takes it; an element that lays out a
// child takes the child's fragments out of it as a row.

#include <optional>
#include <utility>
#include <vector>

#include "zarvo/foundations/content.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/regions.h"
#include "zarvo/math/math_row.h"

namespace zarvo {
struct Engine;
}

namespace zarvo::math {

// What the styles say of the letters of math text: the variant, bold and italic settings.
struct LetterStyle {
  MathVariant variant = MathVariant::Serif;
  bool bold = false;
  std::optional<bool> italic;  // none: automatic
};

struct MathContext {
  Engine& engine;
  // One region of the equation's base size, without expansion.
  Regions regions;
  MathFont font;
  std::vector<MathFragment> fragments;
  // How many metadata entries the equation's own styles hold: the equation's frame carries
  // them once, so the items inside take only those that parts of the formula add (links).
  std::size_t equation_meta = 0;
  // How many content layouts of this equation enclose the current one (see kMaxMathDepth).
  std::size_t depth = 0;
  // How many pieces of content this equation has laid out: every so many, the compilation's
  // time and memory are checked.
  std::size_t steps = 0;
  // The glyph style of the chain a sequence lays its children out in, made once for all of
  // them: set by GlyphStyleScope while that chain is alive (so its address names it).
  const StyleChain* style_scope = nullptr;
  mutable std::optional<GlyphStyle> scoped_style = std::nullopt;
  mutable std::optional<LetterStyle> scoped_letters = std::nullopt;
  // The text size of the chain in scope, unscaled, known with its glyph style.
  mutable Abs scoped_text_size{};
  // Whether the chain in scope holds a show rule or a revocation, once asked.
  mutable std::optional<bool> scoped_rules = std::nullopt;
};

// What a scope puts in the context while it lasts (the chain in scope and what is known of it),
// and what it puts back at its end: the enclosing scope's. A scope of the chain already in scope
// (a sequence inside a sequence of the same styles) keeps what that one has made, and leaves it
// to that one.
class ScopedStyles {
 public:
  ScopedStyles(MathContext& ctx, const StyleChain& chain) noexcept : ctx_(ctx), own_(ctx.style_scope != &chain) {}
  ~ScopedStyles() {
    if (!own_) return;
    ctx_.style_scope = chain_;
    ctx_.scoped_style = std::move(style_);
    ctx_.scoped_letters = letters_;
    ctx_.scoped_text_size = text_size_;
    ctx_.scoped_rules = rules_;
  }
  ScopedStyles(const ScopedStyles&) = delete;
  ScopedStyles& operator=(const ScopedStyles&) = delete;

  // Whether the chain is this scope's own (not in scope already): only then does it enter.
  bool own() const noexcept { return own_; }
  void enter(const StyleChain& chain, std::optional<GlyphStyle> style, std::optional<LetterStyle> letters,
             std::optional<bool> rules) {
    chain_ = std::exchange(ctx_.style_scope, &chain);
    style_ = std::exchange(ctx_.scoped_style, std::move(style));
    letters_ = std::exchange(ctx_.scoped_letters, letters);
    text_size_ = ctx_.scoped_text_size;
    rules_ = std::exchange(ctx_.scoped_rules, rules);
  }

 private:
  MathContext& ctx_;
  bool own_;
  const StyleChain* chain_ = nullptr;
  std::optional<GlyphStyle> style_;
  std::optional<LetterStyle> letters_;
  Abs text_size_;
  std::optional<bool> rules_;
};

// Lets the children laid out in `styles` share one glyph style while the scope lasts.
class GlyphStyleScope {
 public:
  GlyphStyleScope(MathContext& ctx, const StyleChain& styles) : saved_(ctx, styles) {
    if (saved_.own()) saved_.enter(styles, std::nullopt, std::nullopt, std::nullopt);
  }

 private:
  ScopedStyles saved_;
};

// The styles of a part of a construct: its parent's chain and one link that sets the math size
// and crampedness alone (the styles of scripts, fraction parts and radicands, made by the
// style_for_* routines and style_cramped below). Such a link changes nothing of what a glyph
// takes from the styles but its math size and the scaled size: while a PartScope of it
// lasts, the part's glyph style and letters are its parent's, scaled, rather than read from
// the whole chain again (every script of a formula asks for them).
class PartStyles {
 public:
  PartStyles(const StyleChain& parent, Styles local) noexcept
      : parent_(parent), local_(std::move(local)), chain_(parent.chain(local_)) {}
  PartStyles(const PartStyles&) = delete;
  PartStyles& operator=(const PartStyles&) = delete;

  const StyleChain& parent() const noexcept { return parent_; }
  const StyleChain& chain() const noexcept { return chain_; }
  operator const StyleChain&() const noexcept { return chain_; }  // NOLINT: stands for its chain

 private:
  const StyleChain& parent_;
  Styles local_;
  StyleChain chain_;
};

// Puts the part's chain in scope as GlyphStyleScope does, with the glyph style and letters
// taken from its parent when the parent is the chain in scope.
class PartScope {
 public:
  PartScope(MathContext& ctx, const PartStyles& part);

 private:
  ScopedStyles saved_;
};

// How deeply the parts of one formula may nest (scripts of scripts, styled content inside
// styled content): deeper content is refused with "maximum math nesting depth exceeded" rather
// than laid out on an ever deeper stack.
inline constexpr std::size_t kMaxMathDepth = 256;

// A context for an equation under `styles` laid out in `regions`: the text settings' OpenType
// features become its glyph substitutions. None when the font has no MATH table with
// constants (the equation chooses only fonts that have one). A damaged table is warned of at
// `equation`, the equation's place.
std::optional<MathContext> math_context_new(Engine& engine, const StyleChain& styles, const Regions& regions,
                                            const Font& font, Span equation);

void math_context_push(MathContext& ctx, MathFragment&& fragment);
void math_context_push_spacing(MathContext& ctx, Abs width, bool weak);
void math_context_push_frame(MathContext& ctx, FrameFragment fragment);

// The math layout of `content` (an element with a math layout, or any content) as a new row;
// the context's fragment list is as it was before.
SourceResult<MathRow> layout_into_math_row(MathContext& ctx, const Content& content, const StyleChain& styles);
// The same made one fragment.
SourceResult<MathFragment> layout_into_math_fragment(MathContext& ctx, const Content& content,
                                                     const StyleChain& styles);

// Ordinary (non-math) content inside math, laid out at the scaled text size into the
// context's region: the single frame.
SourceResult<Frame> math_layout_content_frame(MathContext& ctx, const Content& content, const StyleChain& styles);
// The same for an inline box.
SourceResult<Frame> math_layout_box(MathContext& ctx, const Content& box, const StyleChain& styles);

// ---- what layouts read of the styles ------------------------------------------------------

// The text size times the factor of the equation's size setting (1 in text and display size,
// the font's script percentages in the script sizes); 0 when not finite.
Abs scaled_font_size(const MathContext& ctx, const StyleChain& styles);
// What a glyph of math takes from the styles: text settings, scaled size, math size, class.
GlyphStyle glyph_style(const MathContext& ctx, const StyleChain& styles);
// The same without a copy: the style in scope when the styles are that chain, else the one
// made into `spare`.
const GlyphStyle& glyph_style_in(const MathContext& ctx, const StyleChain& styles, std::optional<GlyphStyle>& spare);
// Whether the styles hold a show rule or a revocation (then elements under them are matched
// against rules); asked of the chain in scope once.
bool chain_holds_rules(const MathContext& ctx, const StyleChain& styles);
// The letter settings of the styles.
LetterStyle letter_style(const MathContext& ctx, const StyleChain& styles);
// How the lines of a multi-line row are set under the styles: 0.25 em of the scaled size
// between lines in script sizes, the paragraph leading otherwise; the `align` setting's
// horizontal part.
LineSetting line_setting(const MathContext& ctx, const StyleChain& styles);
// A MATH constant at the scaled size of the styles.
Abs math_constant(const MathContext& ctx, MathConstant c, const StyleChain& styles);

// The row, frame and fragment of a row under the styles.
Frame math_row_into_frame(const MathContext& ctx, MathRow&& row, const StyleChain& styles);
MathFragment math_row_into_fragment(const MathContext& ctx, MathRow row, const StyleChain& styles);

// Style changes of nested parts: one script size smaller; the same and cramped (subscripts,
// denominators); the size of a fraction's parts, one step smaller (display gives text).
Styles style_for_superscript(const StyleChain& styles);
Styles style_for_subscript(const StyleChain& styles);
Styles style_for_numerator(const StyleChain& styles);
Styles style_for_denominator(const StyleChain& styles);
Styles style_cramped();

}  // namespace zarvo::math
