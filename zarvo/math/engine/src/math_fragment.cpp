/*
 * Builds the pieces a math row is made of and answers the questions a row asks of them: class,
 * size, extent, attachment points. A glyph starts as bare measurements read from its font and gets
 * a frame only when it is placed or turned into a variant, while variants and frame fragments
 * carry their frames from the start. The measuring functions visit the fragment's kind and give a
 * neutral answer for kinds that lack the property, so callers need not sort fragments first.
 * Placement ends either in a text item pushed straight into the target frame or in a frame pushed
 * there.
 */
#include "zarvo/math/math_fragment.h"

#include <cmath>

#include "zarvo/text/text_item.h"
#include "zarvo/utils/utf8.h"

namespace zarvo::math {
namespace {

// Joins the call operators of several lambdas into one visitor for std::visit. A lambda that names
// the held type wins over the generic one, so the `auto` lambda at the end of a list catches only
// the kinds not named before it.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// `id` must be a glyph of `font`. A class set in the style wins over the character's own; the
// limits come from the character alone.
GlyphFragment glyph_fragment_new(const MathFont& font, const GlyphStyle& style, char32_t c, std::uint16_t id, Span span) {
  GlyphFragment glyph{.id = id,
                      .c = c,
                      .font = font.shared_font(),
                      .lang = style.lang,
                      .fill = style.fill,
                      .shift = style.shift,
                      .font_size = style.font_size,
                      .cls = style.cls.value_or(char_math_class(c)),
                      .math_size = style.math_size,
                      .limits = char_limits(c),
                      .span = span,
                      .meta = style.meta};
  // Must follow the initializer: the metrics are asked for at the font size stored in the glyph.
  glyph_fragment_set_glyph(glyph, font, id);
  return glyph;
}

// Swaps the glyph and its five measurements together, so that they describe the same shape.
// Character, class, shift and font stay as they were, so `font` has to be the font the glyph
// already holds, or the new id would be looked up in another font when drawn.
void glyph_fragment_set_glyph(GlyphFragment& glyph, const MathFont& font, std::uint16_t id) {
  const GlyphMetrics m = font.metrics(id, glyph.font_size);
  glyph.id = id;
  glyph.width = m.width;
  glyph.ascent = m.ascent;
  glyph.descent = m.descent;
  glyph.italics_correction = m.italics_correction;
  glyph.accent_attachment = m.accent_attachment;
}

namespace {

// The item of `count` glyphs, glyph(i) the i-th.
template <class GlyphAt>
FrameItem run_item(std::size_t count, GlyphAt glyph_at) {
  // For "x" followed by "α" of another span, the first glyph counts 1 and the second 1 + 1 + 1, so
  // `listed` is 4 for a `count` of 2.
  std::size_t listed = 0;  // every advance, a multi-byte character's cluster, a change of span
  for (std::size_t i = 0; i < count; ++i) {
    const GlyphFragment& glyph = glyph_at(i);
    listed += 1 + (utf8_len(glyph.c) > 1 ? 1 : 0) + (i > 0 && glyph.span != glyph_at(i - 1).span ? 1 : 0);
  }
  // The advances are listed (the list knows no units per em here): room for them, the clusters
  // and the spans is made at once.
  GlyphList glyphs;
  glyphs.reserve(count, listed);
  std::string utf8;
  for (std::size_t i = 0; i < count; ++i) {
    const GlyphFragment& glyph = glyph_at(i);
    // Ranges are byte offsets into the UTF-8 text, not character counts: "x" then "α" gives 0 to 1
    // and 1 to 3. They are stored in 16 bits, so a run's text has to stay within 65535 bytes; the
    // row code cuts its runs at kMaxGlyphRun glyphs.
    const std::size_t at = utf8.size();
    utf8_append(utf8, glyph.c);
    // Advances are in em: a glyph 6pt wide at 12pt gets 0.5. A font size of zero makes the
    // quotient infinite or NaN, which becomes 0 below.
    const double advance = glyph.width.pt.get() / glyph.font_size.pt.get();
    glyphs.push_back(Glyph{.id = glyph.id,
                           .range_start = static_cast<std::uint16_t>(at),
                           .range_end = static_cast<std::uint16_t>(utf8.size()),
                           .span_offset = 0,
                           .x_advance = Em::of(std::isfinite(advance) ? advance : 0),
                           .x_offset = Em::zero(),
                           .span = glyph.span});
  }
  // One text item has one font, size, fill and language, all taken from the first glyph. The
  // caller must have checked that the others agree, and `count` must be at least 1.
  const GlyphFragment& first = glyph_at(0);
  TextItem item{.font = *first.font,
                .size = first.font_size,
                .fill = first.fill,
                .stroke = std::nullopt,
                .lang = first.lang,
                .text = Str(utf8),
                .glyphs = std::move(glyphs)};
  return make_text_frame_item(std::move(item));
}

// The one text item of a glyph's frame.
FrameItem glyph_text_item(const GlyphFragment& glyph) {
  return run_item(1, [&](std::size_t) -> const GlyphFragment& { return glyph; });
}

}  // namespace

// The run must not be empty and may hold glyph fragments only; std::get throws on another kind.
// Shifts are not looked at here, so the caller has to place the item on a baseline that holds for
// the whole run.
FrameItem glyph_run_item(std::span<const MathFragment> run) {
  return run_item(run.size(), [&](std::size_t i) -> const GlyphFragment& { return std::get<GlyphFragment>(run[i]); });
}

// The shift moves the ink but neither the box nor its baseline. With ascent 7, descent 2 and shift
// 1 the frame is 9 high, its baseline lies at 7 and the text sits at 8.
Frame glyph_fragment_into_frame(const GlyphFragment& glyph) {
  Frame frame = frame_new(Size{{glyph.width, glyph.ascent + glyph.descent}}, FrameKind::Soft);
  frame.set_baseline(glyph.ascent);
  frame_push(frame, Point{{Abs::zero(), glyph.ascent + glyph.shift}}, glyph_text_item(glyph));
  if (!glyph.meta.empty()) frame_prepend_multiple(frame, glyph.meta);
  return frame;
}

// Shift, fill and metadata are not handed over as values because the frame already contains them.
// From here on width, ascent and descent are read from that frame, no longer from the glyph.
VariantFragment glyph_fragment_into_variant(const GlyphFragment& glyph) {
  return VariantFragment{.frame = glyph_fragment_into_frame(glyph),
                         .c = glyph.c,
                         .id = glyph.id,
                         .font_size = glyph.font_size,
                         .italics_correction = glyph.italics_correction,
                         .accent_attachment = glyph.accent_attachment,
                         .cls = glyph.cls,
                         .math_size = glyph.math_size,
                         .limits = glyph.limits,
                         .span = glyph.span,
                         .mid_stretched = std::nullopt};
}

FrameFragment frame_fragment_new(const GlyphStyle& style, Frame frame) {
  // Baseline and width are read first because the frame is moved away in the return statement. The
  // accent goes over the middle: 5pt for a frame 10pt wide.
  const Abs base_ascent = frame_baseline(frame);
  const Abs accent = frame.width() / 2;
  // A frame without items is left as it is, so the style's metadata is dropped for it.
  if (frame.has_items() && !style.meta.empty()) frame_prepend_multiple(frame, style.meta);
  return FrameFragment{.frame = std::move(frame),
                       .font_size = style.font_size,
                       .cls = style.cls.value_or(MathClass::Normal),
                       .math_size = style.math_size,
                       .limits = Limits::Never,
                       .spaced = false,
                       .text_like = false,
                       .base_ascent = base_ascent,
                       .italics_correction = Abs::zero(),
                       .accent_attachment = accent};
}

// Spaces, explicit spacing and line breaks all fall to the generic case and count as Space.
MathClass fragment_class(const MathFragment& f) {
  return std::visit(Overloaded{[](const GlyphFragment& g) { return g.cls; }, [](const VariantFragment& v) { return v.cls; },
                               [](const FrameFragment& fr) { return fr.cls; },
                               [](const AlignFragment&) { return MathClass::Special; },
                               [](const auto&) { return MathClass::Space; }},
                    f);
}

// Kinds that store no class ignore the call, so reading the class back may give another value than
// the one set. Row building uses this to turn a Vary fragment into Binary before it works out the
// spacing on its left.
void fragment_set_class(MathFragment& f, MathClass cls) {
  std::visit(Overloaded{[&](GlyphFragment& g) { g.cls = cls; }, [&](VariantFragment& v) { v.cls = cls; },
                        [&](FrameFragment& fr) { fr.cls = cls; }, [](auto&) {}},
             f);
}

// Empty for kinds without a font size; the row's class spacing then reckons with a size of zero
// and comes out zero wide.
std::optional<Abs> fragment_font_size(const MathFragment& f) {
  return std::visit(Overloaded{[](const GlyphFragment& g) -> std::optional<Abs> { return g.font_size; },
                               [](const VariantFragment& v) -> std::optional<Abs> { return v.font_size; },
                               [](const FrameFragment& fr) -> std::optional<Abs> { return fr.font_size; },
                               [](const auto&) -> std::optional<Abs> { return std::nullopt; }},
                    f);
}

// When this is empty, the row's spacing rules treat the fragment as smaller than text size.
std::optional<MathSize> fragment_math_size(const MathFragment& f) {
  return std::visit(Overloaded{[](const GlyphFragment& g) -> std::optional<MathSize> { return g.math_size; },
                               [](const VariantFragment& v) -> std::optional<MathSize> { return v.math_size; },
                               [](const FrameFragment& fr) -> std::optional<MathSize> { return fr.math_size; },
                               [](const auto&) -> std::optional<MathSize> { return std::nullopt; }},
                    f);
}

// Rows advance by this value, so alignment points and line breaks take no room.
Abs fragment_width(const MathFragment& f) {
  return std::visit(Overloaded{[](const GlyphFragment& g) { return g.width; },
                               [](const VariantFragment& v) { return v.frame.width(); },
                               [](const FrameFragment& fr) { return fr.frame.width(); },
                               [](const SpacingFragment& s) { return s.width; },
                               [](const SpaceFragment& s) { return s.width; }, [](const auto&) { return Abs::zero(); }},
                    f);
}

Abs fragment_ascent(const MathFragment& f) {
  return std::visit(Overloaded{[](const GlyphFragment& g) { return g.ascent; },
                               [](const VariantFragment& v) { return frame_baseline(v.frame); },
                               [](const FrameFragment& fr) { return frame_baseline(fr.frame); },
                               [](const auto&) { return Abs::zero(); }},
                    f);
}

// A frame 9 high with its baseline at 7 has a descent of 2. The result is negative when the
// baseline lies below the frame's bottom edge.
Abs fragment_descent(const MathFragment& f) {
  return std::visit(Overloaded{[](const GlyphFragment& g) { return g.descent; },
                               [](const VariantFragment& v) { return v.frame.height() - frame_baseline(v.frame); },
                               [](const FrameFragment& fr) { return fr.frame.height() - frame_baseline(fr.frame); },
                               [](const auto&) { return Abs::zero(); }},
                    f);
}

Abs fragment_height(const MathFragment& f) {
  return std::visit(Overloaded{[](const GlyphFragment& g) { return g.ascent + g.descent; },
                               [](const VariantFragment& v) { return v.frame.height(); },
                               [](const FrameFragment& fr) { return fr.frame.height(); },
                               [](const auto&) { return Abs::zero(); }},
                    f);
}

Abs fragment_italics_correction(const MathFragment& f) {
  return std::visit(Overloaded{[](const GlyphFragment& g) { return g.italics_correction; },
                               [](const VariantFragment& v) { return v.italics_correction; },
                               [](const FrameFragment& fr) { return fr.italics_correction; },
                               [](const auto&) { return Abs::zero(); }},
                    f);
}

Abs fragment_accent_attachment(const MathFragment& f) {
  return std::visit(Overloaded{[](const GlyphFragment& g) { return g.accent_attachment; },
                               [](const VariantFragment& v) { return v.accent_attachment; },
                               [](const FrameFragment& fr) { return fr.accent_attachment; },
                               [](const SpacingFragment& s) { return s.width / 2; },
                               [](const SpaceFragment& s) { return s.width / 2; }, [](const auto&) { return Abs::zero(); }},
                    f);
}

// Differs from fragment_ascent for frame fragments only: they keep this value in a field of its
// own, which starts out as the frame's baseline.
Abs fragment_base_ascent(const MathFragment& f) {
  return std::visit(Overloaded{[](const GlyphFragment& g) { return g.ascent; },
                               [](const VariantFragment& v) { return frame_baseline(v.frame); },
                               [](const FrameFragment& fr) { return fr.base_ascent; },
                               [](const auto&) { return Abs::zero(); }},
                    f);
}

bool fragment_is_text_like(const MathFragment& f) {
  return std::visit(Overloaded{[](const GlyphFragment& g) { return g.cls != MathClass::Large; },
                               [](const VariantFragment& v) { return v.cls != MathClass::Large; },
                               [](const FrameFragment& fr) { return fr.text_like; }, [](const auto&) { return false; }},
                    f);
}

// The false stands where row building passes whether the fragment is at least text size, so size
// plays no part in this answer.
bool fragment_is_spaced(const MathFragment& f) {
  const auto* frame = std::get_if<FrameFragment>(&f);
  return is_spaced(SpacingItem{fragment_class(f), false, frame && frame->spaced});
}

namespace {

template <class F>
void push_fragment(Frame& frame, Point pos, F&& f) {
  const auto* glyph = std::get_if<GlyphFragment>(&f);
  // A glyph's frame would be inlined, its one item moved by `pos` (not moved at all when it
  // lends its list to an empty frame): the item goes in directly, where it would land. A glyph
  // with metadata, or of a size no frame may have, takes the way through its frame.
  if (!glyph || !glyph->meta.empty() || !abs_is_finite(glyph->width) || !abs_is_finite(glyph->ascent + glyph->descent)) {
    // The callee takes its fragment by value: an lvalue is copied here, an rvalue gives up its
    // frame.
    frame_push_frame(frame, pos, math_fragment_into_frame(std::forward<F>(f)));
    return;
  }
  // The same point that glyph_fragment_into_frame uses, so the two must change together. With
  // ascent 7, no shift and `pos` at (3, 4), the text lands at (3, 11).
  const Point at{{Abs::zero(), glyph->ascent + glyph->shift}};
  const bool lent = (pos.x.pt <=> Scalar(0.0)) == 0 && (pos.y.pt <=> Scalar(0.0)) == 0 && !frame.has_items();
  frame_push(frame, lent ? at : at + pos, glyph_text_item(*glyph));
}

}  // namespace

void push_fragment_frame(Frame& frame, Point pos, const MathFragment& f) { push_fragment(frame, pos, f); }
void push_fragment_frame(Frame& frame, Point pos, MathFragment&& f) { push_fragment(frame, pos, std::move(f)); }

// Taking the fragment by value gives the visitor a mutable copy whose frame can be moved out. Both
// space kinds keep their width in a frame of no height; alignment points and line breaks become
// frames of no size.
Frame math_fragment_into_frame(MathFragment f) {
  return std::visit(Overloaded{[](GlyphFragment& g) { return glyph_fragment_into_frame(g); },
                               [](VariantFragment& v) { return std::move(v.frame); },
                               [](FrameFragment& fr) { return std::move(fr.frame); },
                               [](SpacingFragment& s) { return frame_new(Size{{s.width, Abs::zero()}}, FrameKind::Soft); },
                               [](SpaceFragment& s) { return frame_new(Size{{s.width, Abs::zero()}}, FrameKind::Soft); },
                               [](auto&) { return frame_new(Size{}, FrameKind::Soft); }},
                    f);
}

}  // namespace zarvo::math
