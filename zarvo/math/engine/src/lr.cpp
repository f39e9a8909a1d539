/*
 * Sizes delimiters to the content of their group, marks middle delimiters that wait for such a
 * group, and turns operator text into one fragment. The layout functions lay their body out apart
 * from the context's list and then push the result, so the items of a group join the surrounding
 * row one by one, not as a closed frame. Middle delimiters take two steps: mark_mid flags them,
 * then scale_lr of the enclosing group, run once its body is laid out, stretches them.
 */
#include "zarvo/math/lr.h"

#include "zarvo/math/math_base.h"
#include "zarvo/math/math_elems.h"
#include "zarvo/math/delimiter.h"
#include "zarvo/math/math_layout.h"
#include "zarvo/math/stretch.h"

namespace zarvo::math {
namespace {

// The fragments of content without the spacing a row would put between them, the context's
// list left as it was.
SourceResult<std::vector<MathFragment>> layout_into_fragments(MathContext& ctx, const Content& content,
                                                              const StyleChain& styles) {
  // The outer list goes back before the error is looked at, so a failing body loses none of the
  // fragments gathered before it.
  std::vector<MathFragment> outer = std::exchange(ctx.fragments, {});
  auto laid = layout_math_content(content, ctx, styles);
  std::vector<MathFragment> inner = std::exchange(ctx.fragments, std::move(outer));
  if (!laid) return std::unexpected(std::move(laid.error()));
  return inner;
}

void push_all(MathContext& ctx, std::vector<MathFragment> fragments) {
  for (MathFragment& f : fragments) math_context_push(ctx, std::move(f));
}

// Large is not among them: a middle delimiter that scale_lr has stretched to Large is left alone
// when an outer group finds it at its edge.
bool is_delimiter_class(MathClass c) {
  return c == MathClass::Opening || c == MathClass::Closing || c == MathClass::Fence;
}

}  // namespace

// The farther reach from the math axis, up or down. With ascent 8, descent 1 and axis 2.5 it is
// max(5.5, 3.5) = 5.5, so a delimiter centred on the axis needs twice that, 11, to cover the item.
Abs axis_extent(const MathFragment& f, Abs axis) {
  return abs_max(fragment_ascent(f) - axis, fragment_descent(f) + axis);
}

void scale_delimiter(const MathFont& font, const GlyphStyle& style, MathFragment& f, Abs target,
                     std::optional<MathClass> cls) {
  // Frames are never stretched, whatever their class.
  if (std::holds_alternative<FrameFragment>(f) || !is_delimiter_class(fragment_class(f))) return;
  std::optional<GlyphFragment> fresh;
  if (const auto* g = std::get_if<GlyphFragment>(&f)) {
    fresh = *g;
  } else if (const auto* v = std::get_if<VariantFragment>(&f)) {
    // Already a variant, perhaps stretched for an inner group: start again from the plain glyph of
    // its character, so that the new target does not build on the old stretching.
    fresh = glyph_fragment_new(font, style, v->c, font.glyph(v->c).value_or(0), v->span);
  } else {
    return;
  }
  GlyphFragment& glyph = *fresh;
  VariantFragment stretched = stretch_glyph(font, glyph, target, glyph.font_size * 0.1, MathAxis::Vertical);
  centre_on_axis(font, stretched);
  stretched.mid_stretched.reset();
  if (cls) stretched.cls = *cls;
  f = std::move(stretched);
}

std::vector<MathFragment> scale_lr(const MathFont& font, const GlyphStyle& style, std::vector<MathFragment> body,
                                   RelSize size) {
  const Abs axis = math_axis_height(font, style.font_size);
  Abs extent;
  if (!body.empty()) {
    extent = axis_extent(body.front(), axis);
    for (const MathFragment& f : body) extent = abs_max(extent, axis_extent(f, axis));
  }
  // An empty body leaves the extent at zero and passes through the steps below unchanged.
  const Abs target = size.of(extent * 2);

  const std::size_t n = body.size();
  if (n == 1) {
    // A lone delimiter has no side to stand on, so it keeps the class that stretching gives it.
    scale_delimiter(font, style, body[0], target, std::nullopt);
  } else if (n >= 2) {
    scale_delimiter(font, style, body.front(), target, MathClass::Opening);
    scale_delimiter(font, style, body.back(), target, MathClass::Closing);
  }

  // Middle delimiters waiting for this group; the ones scaled above are no longer waiting.
  for (MathFragment& f : body) {
    auto* v = std::get_if<VariantFragment>(&f);
    if (!v || v->mid_stretched != false) continue;
    // Only an engaged false means waiting; unset and true are both passed over. A successful
    // scaling then clears the flag, so an outer group does not stretch the same delimiter to its
    // own height.
    v->mid_stretched = true;
    scale_delimiter(font, style, f, target, MathClass::Large);
  }

  // The items right after the first and right before the last, by their places in the body
  // as it stands (both places are the middle item of three, and a lone item has neither), so
  // that dropping one does not move the other.
  if (n < 2) return body;
  auto weak = [&](std::size_t i) {
    const auto* s = std::get_if<SpacingFragment>(&body[i]);
    return s && s->weak;
  };
  // Both are read before anything is moved out of the body. Of five items, places 1 and 3 are
  // tested; of two, places 1 and 0.
  const bool drop_first = weak(1), drop_last = weak(n - 2);
  if (!drop_first && !drop_last) return body;
  std::vector<MathFragment> kept;
  kept.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if ((i == 1 && drop_first) || (i == n - 2 && drop_last)) continue;
    kept.push_back(std::move(body[i]));
  }
  return kept;
}

// Glyphs become variants because only those carry the flag. The Fence class lets scale_delimiter
// accept a character that is no delimiter by itself; fragments of other kinds stay as they are.
void mark_mid(std::vector<MathFragment>& body) {
  for (MathFragment& f : body) {
    if (auto* v = std::get_if<VariantFragment>(&f)) {
      v->mid_stretched = false;
      v->cls = MathClass::Fence;
    } else if (const auto* g = std::get_if<GlyphFragment>(&f)) {
      VariantFragment waiting = glyph_fragment_into_variant(*g);
      waiting.mid_stretched = false;
      waiting.cls = MathClass::Fence;
      f = std::move(waiting);
    }
  }
}

FrameFragment set_operator(const GlyphStyle& style, MathFragment text, bool limits) {
  // Read first, since the text is moved into a frame below and the new fragment is built from that
  // frame alone.
  const Abs italics = fragment_italics_correction(text);
  const Abs accent = fragment_accent_attachment(text);
  const bool text_like = fragment_is_text_like(text);
  FrameFragment op = frame_fragment_new(style, math_fragment_into_frame(std::move(text)));
  op.cls = MathClass::Large;
  op.italics_correction = italics;
  op.accent_attachment = accent;
  op.text_like = text_like;
  op.limits = limits ? Limits::Display : Limits::Never;
  return op;
}

SourceResult<void> layout_lr_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  const LrElem& lr = *content_to<LrElem>(element);
  // A group around a single automatic group takes the inner one's body and scales it itself.
  const Content* body = &lr.body;
  if (const LrElem* inner = content_to<LrElem>(*body); inner && lr::size.get(*inner, styles).is_auto()) {
    body = &inner->body;
  }
  ZARVO_TRY(fragments, layout_into_fragments(ctx, *body, styles));
  // The size is the outer group's even when the body came from the inner one.
  push_all(ctx, scale_lr(ctx.font, glyph_style(ctx, styles), std::move(fragments),
                         rel_size_from(lr::size.get(lr, styles), styles)));
  return {};
}

SourceResult<void> layout_mid_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  ZARVO_TRY(fragments, layout_into_fragments(ctx, content_to<MidElem>(element)->body, styles));
  mark_mid(fragments);
  push_all(ctx, std::move(fragments));
  return {};
}

SourceResult<void> layout_op_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  const OpElem& op = *content_to<OpElem>(element);
  ZARVO_TRY(row, layout_into_math_row(ctx, op.text, styles));
  // A single glyph stays a fragment of its own here, so set_operator can still read its italics
  // correction and accent attachment.
  MathFragment text = math_row_into_fragment(ctx, std::move(row), styles);
  math_context_push(ctx, set_operator(glyph_style(ctx, styles), std::move(text), op_elem::limits.get(op, styles)));
  return {};
}

}  // namespace zarvo::math
