/*
 * Sets up the context that math layout passes around, and answers what layouts ask of it:
 * fragments of nested content, font sizes, glyph and letter styles, and the smaller styles of
 * scripts and fractions. Nested content is laid out by swapping the context's fragment list for an
 * empty one and putting the old one back. Style lookups are cached for one chain at a time, the
 * one in scope, recognised by its address; PartScope moves that scope to a part of a formula and
 * derives the part's values from its parent's where it can.
 */
#include "zarvo/math/math_context.h"

#include <array>
#include <cmath>

#include "zarvo/eval/eval.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/layout/alignment_resolve.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/math/math_layout.h"
#include "zarvo/math/math_style.h"
#include "zarvo/realize/show_rules.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/text/text_style.h"

namespace zarvo::math {

// Gives nothing when no math font can be made from `font`; the caller has to deal with that case.
std::optional<MathContext> math_context_new(Engine& engine, const StyleChain& styles, const Regions& regions,
                                            const Font& font, Span equation) {
  auto math_font = MathFont::make(font, features_from_styles(styles));
  if (!math_font) return std::nullopt;
  // What the table names past the font's glyphs or outside itself is left out, and said at
  // the equation that meets it.
  if (math_font->table().damaged() && engine.tracer)
    tracer_warn_tracked(*engine.tracer, warning_at(equation, "font " + font.info().family +
                                                                         " has a damaged MATH table; some math "
                                                                         "glyphs are left out"));
  const Size base = regions.base();
  // Content inside the formula gets one region of the base size, with no further regions and
  // without expanding to fill it. The metadata present at the equation is counted here so that
  // glyph_style_of can tell what was added inside.
  return MathContext{.engine = engine,
                     .regions = Regions{.size = base, .full = base.y, .backlog = {}, .last = std::nullopt,
                                        .expand = Axes<bool>{false, false}, .root = false},
                     .font = std::move(*math_font),
                     .fragments = {},
                     .equation_meta = meta::data.get(styles).size()};
}

// Appends to whichever list is in place: during layout_into_math_row that is the nested one, not
// the outer row's.
void math_context_push(MathContext& ctx, MathFragment&& fragment) { ctx.fragments.push_back(std::move(fragment)); }
void math_context_push_spacing(MathContext& ctx, Abs width, bool weak) {
  ctx.fragments.emplace_back(SpacingFragment{width, weak});
}
void math_context_push_frame(MathContext& ctx, FrameFragment fragment) {
  ctx.fragments.emplace_back(std::move(fragment));
}

SourceResult<MathRow> layout_into_math_row(MathContext& ctx, const Content& content, const StyleChain& styles) {
  // The child's fragments are collected apart and the outer list restored, whatever the outcome.
  std::vector<MathFragment> outer = std::exchange(ctx.fragments, {});
  SourceResult<void> done = layout_math_content(content, ctx, styles);
  std::vector<MathFragment> inner = std::exchange(ctx.fragments, std::move(outer));
  if (!done) return std::unexpected(std::move(done.error()));
  return math_row_new(std::move(inner));
}

// A row of one fragment comes back as that fragment; any other becomes a frame.
SourceResult<MathFragment> layout_into_math_fragment(MathContext& ctx, const Content& content,
                                                     const StyleChain& styles) {
  ZARVO_TRY(row, layout_into_math_row(ctx, content, styles));
  return math_row_into_fragment(ctx, std::move(row), styles);
}

SourceResult<Frame> math_layout_content_frame(MathContext& ctx, const Content& content, const StyleChain& styles) {
  // Ordinary layout knows nothing of math sizes, so the scaled size is set as the text size.
  // Otherwise text in a script would come out at the full size of the surrounding text.
  const Styles local = Styles::of(Style(text::size.property(TextSize{Length{scaled_font_size(ctx, styles), Em::zero()}})));
  const StyleChain chained = styles.chain(local);
  return layout_frame(ctx.engine, content, chained, ctx.regions);
}

SourceResult<Frame> math_layout_box(MathContext& ctx, const Content& box, const StyleChain& styles) {
  return math_layout_content_frame(ctx, box, styles);
}

Abs scaled_font_size(const MathContext& ctx, const StyleChain& styles) {
  // Uses the cached style when there is one but does not fill the cache, as the size alone is
  // cheap to work out.
  if (&styles == ctx.style_scope && ctx.scoped_style) return ctx.scoped_style->font_size;
  const double size = resolve_text_size(styles).pt.get() * ctx.font.size_factor(equation::size.get(styles));
  return Abs::points(std::isfinite(size) ? size : 0);
}

namespace {

// The text size scaled for a math size; 0 when not finite.
Abs scaled_size(const MathContext& ctx, Abs text_size, MathSize math_size) {
  const double scaled = text_size.pt.get() * ctx.font.size_factor(math_size);
  return Abs::points(std::isfinite(scaled) ? scaled : 0);
}

// `text_size_out` receives the size before scaling, which PartScope needs later to scale it for
// another math size.
GlyphStyle glyph_style_of(const MathContext& ctx, const StyleChain& styles, Abs* text_size_out = nullptr) {
  // The text size and the math size are read once, for the scaled size and the shift alike.
  const Abs text_size = resolve_text_size(styles);
  if (text_size_out) *text_size_out = text_size;
  const MathSize math_size = equation::size.get(styles);
  GlyphStyle style{.lang = text::lang.get(styles),
                   .fill = text::fill.get(styles).paint,
                   .shift = resolve_length(text::baseline.get(styles), text_size),
                   .font_size = scaled_size(ctx, text_size, math_size),
                   .math_size = math_size,
                   .cls = std::nullopt,
                   .meta = {}};
  if (auto cls = equation::math_class.get(styles)) style.cls = math_class_from_setting(*cls);
  const CowVec<Meta> metas = meta::data.get(styles);
  // Skips what the equation itself already carries: with 2 entries at the equation and 3 here,
  // only the third goes to the glyphs.
  if (metas.size() > ctx.equation_meta) style.meta.assign(metas.begin() + ctx.equation_meta, metas.end());
  return style;
}

}  // namespace

// Compares addresses, not contents: an equal chain elsewhere is simply read again. The chain in
// scope must therefore stay alive and unchanged while cached values stand for it.
GlyphStyle glyph_style(const MathContext& ctx, const StyleChain& styles) {
  if (&styles != ctx.style_scope) return glyph_style_of(ctx, styles);
  if (!ctx.scoped_style) ctx.scoped_style = glyph_style_of(ctx, styles, &ctx.scoped_text_size);
  return *ctx.scoped_style;
}

// As glyph_style, but without copying the cached style. The reference points into `spare` or into
// the context, so it must not outlive `spare` or the scope it was read in.
const GlyphStyle& glyph_style_in(const MathContext& ctx, const StyleChain& styles, std::optional<GlyphStyle>& spare) {
  if (&styles != ctx.style_scope) return spare.emplace(glyph_style_of(ctx, styles));
  if (!ctx.scoped_style) ctx.scoped_style = glyph_style_of(ctx, styles, &ctx.scoped_text_size);
  return *ctx.scoped_style;
}

bool chain_holds_rules(const MathContext& ctx, const StyleChain& styles) {
  if (&styles != ctx.style_scope) return chain_has_rules(styles);
  if (!ctx.scoped_rules) ctx.scoped_rules = chain_has_rules(styles);
  return *ctx.scoped_rules;
}

namespace {

LetterStyle letter_style_of(const StyleChain& styles) {
  const AutoOr<bool> italic = equation::italic.get(styles);
  // An automatic italic setting becomes an empty value, which keeps it apart from an explicit
  // false.
  return LetterStyle{.variant = equation::variant.get(styles),
                     .bold = equation::bold.get(styles),
                     .italic = italic.is_auto() ? std::nullopt : std::optional<bool>(italic.get())};
}

}  // namespace

LetterStyle letter_style(const MathContext& ctx, const StyleChain& styles) {
  if (&styles != ctx.style_scope) return letter_style_of(styles);
  if (!ctx.scoped_letters) ctx.scoped_letters = letter_style_of(styles);
  return *ctx.scoped_letters;
}

PartScope::PartScope(MathContext& ctx, const PartStyles& part) : saved_(ctx, part.chain()) {
  if (!saved_.own()) return;
  // Deriving works only if the part's parent is the chain in scope, since only its values are
  // cached. Otherwise the three values below are handed on empty.
  const bool derived = &part.parent() == ctx.style_scope;
  std::optional<GlyphStyle> style;
  std::optional<LetterStyle> letters;
  std::optional<bool> rules;
  if (derived) {
    // (A link of properties alone adds no rule.)
    rules = chain_holds_rules(ctx, part.parent());
    // The link sets the math size alone of what a glyph style reads: the parent's style at
    // the part's size (its text size, shift, paint, class and metadata are the parent's).
    style = glyph_style(ctx, part.parent());
    style->math_size = equation::size.get(part.chain());
    // Scales from the unscaled text size, which the glyph_style call above has made sure is
    // filled. Starting from the parent's font size would apply two factors: with text of 10, a
    // parent at 0.7 and a part at 0.5, the result must be 5, not 3.5.
    style->font_size = scaled_size(ctx, ctx.scoped_text_size, style->math_size);
    letters = letter_style(ctx, part.parent());
  }
  // Comes last, because the lookups above find the cache only while the parent is the chain in
  // scope.
  saved_.enter(part.chain(), std::move(style), letters, rules);
}

// Lines in script sizes are set a quarter of the scaled font size apart, 2pt at 8pt; larger ones
// use the paragraph's leading, resolved against the unscaled text size. Only the horizontal part
// of the alignment counts.
LineSetting line_setting(const MathContext& ctx, const StyleChain& styles) {
  LineSetting setting;
  if (equation::size.get(styles) <= MathSize::Script) {
    setting.leading = scaled_font_size(ctx, styles) * 0.25;
  } else {
    setting.leading = resolve_length(par::leading.get(styles), resolve_text_size(styles));
  }
  if (!abs_is_finite(setting.leading)) setting.leading = Abs::zero();
  setting.align = resolve_alignment(align::alignment.get(styles), text_dir_from_styles(styles)).x;
  return setting;
}

// Scaled by the font size at these styles, so the same constant comes out smaller in a script than
// in the main row.
Abs math_constant(const MathContext& ctx, MathConstant c, const StyleChain& styles) {
  return ctx.font.scaled(ctx.font.table().constant(c), scaled_font_size(ctx, styles));
}

// The styles are read only for what the row needs of them: the line setting for several
// lines, the glyph style for more than one fragment.
Frame math_row_into_frame(const MathContext& ctx, MathRow&& row, const StyleChain& styles) {
  if (!math_row_has_linebreak(row)) return math_row_into_aligned_frame(std::move(row), {}, AlignmentSide::Right);
  // Calls the overload that takes a line setting, not this function again.
  return math_row_into_frame(std::move(row), line_setting(ctx, styles));
}

MathFragment math_row_into_fragment(const MathContext& ctx, MathRow row, const StyleChain& styles) {
  // Handing the fragment on unwrapped keeps its class, italics correction and other properties,
  // which a new frame would not have. An empty row goes on to become an empty frame.
  if (row.fragments.size() == 1) return std::move(row.fragments.front());
  return frame_fragment_new(glyph_style(ctx, styles), math_row_into_frame(ctx, std::move(row), styles));
}

namespace {

// The styles of a part one size smaller, cramped or not: made once per thread for each of the
// four math sizes (every script and fraction of a formula asks for one), hashed when made.
// Per thread, so that the threads laying out equations share no count of references.
struct SizeStyles {
  std::array<Styles, 4> plain, cramped;
};

Styles size_styles(MathSize size, bool cramped) {
  thread_local const SizeStyles made = [] {
    SizeStyles out;
    for (std::size_t i = 0; i < out.plain.size(); ++i) {
      // Relies on the math sizes being numbered from 0 to 3, the same numbers that index the
      // arrays below.
      const auto size = static_cast<MathSize>(i);
      out.plain[i] = Styles::of(Style(equation::size.property(size)));
      out.cramped[i] = Styles::of(Style(equation::size.property(size)));
      out.cramped[i].set(equation::cramped.property(true));
      for (const Styles* s : {&out.plain[i], &out.cramped[i]})
        for (const StyleEntry& entry : s->entries()) (void)style_entry_hash(entry);
    }
    return out;
  }();
  const auto i = static_cast<std::size_t>(size);
  // The plain styles do not set cramped to false; they leave it out, so a superscript or numerator
  // inside a cramped part stays cramped through its chain. `at` throws for a size outside the
  // table instead of reading past it.
  return cramped ? made.cramped.at(i) : made.plain.at(i);
}

}  // namespace

Styles style_for_superscript(const StyleChain& styles) {
  return size_styles(script_size(equation::size.get(styles)), false);
}

// Unlike a superscript, a subscript is cramped whatever its surroundings.
Styles style_for_subscript(const StyleChain& styles) {
  return size_styles(script_size(equation::size.get(styles)), true);
}

Styles style_for_numerator(const StyleChain& styles) {
  return size_styles(fraction_size(equation::size.get(styles)), false);
}

// Used for matrix cells and the children of vectors and cases as well.
Styles style_for_denominator(const StyleChain& styles) {
  return size_styles(fraction_size(equation::size.get(styles)), true);
}

// Sets nothing but cramped, for a part that keeps the size it has.
Styles style_cramped() {
  thread_local const Styles made = [] {
    Styles out = Styles::of(Style(equation::cramped.property(true)));
    for (const StyleEntry& entry : out.entries()) (void)style_entry_hash(entry);
    return out;
  }();
  return made;
}

}  // namespace zarvo::math
