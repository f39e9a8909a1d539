/*
 * Attaches scripts, limits and primes to a base. The element layouts set the base and its parts
 * into fragments under their own styles, and the placing routine then computes shifts from the
 * math font's constants and builds one frame. Whether a top or bottom part sits above and below
 * the base or moves to the right corners depends on the limits setting that the base fragment
 * carries together with the math size. The layouts for limits and scripts only change that setting
 * on their body, so it takes effect when the body later becomes a base here.
 */
#include "zarvo/math/attach.h"

#include <string>

#include "zarvo/math/math_elems.h"
#include "zarvo/math/math_elements.h"
#include "zarvo/utils/utf8.h"

namespace zarvo::math {
namespace {

struct Measure {
  Abs width, ascent, descent, height;
};

// An empty slot measures as all zeros, so the maxima and sums below need no separate case for it.
Measure measure(const std::optional<MathFragment>& f) {
  if (!f) return {};
  return {fragment_width(*f), fragment_ascent(*f), fragment_descent(*f), fragment_height(*f)};
}

// Spacings, spaces, line breaks and alignment points carry no setting, so their attachments go to
// the corners.
Limits limits_of(const MathFragment& f) {
  if (auto* g = std::get_if<GlyphFragment>(&f)) return g->limits;
  if (auto* v = std::get_if<VariantFragment>(&f)) return v->limits;
  if (auto* fr = std::get_if<FrameFragment>(&f)) return fr->limits;
  return Limits::Never;
}

// A glyph or stretched glyph that is no large operator, or a frame holding plain text.
bool is_character_box(const MathFragment& f) {
  if (std::holds_alternative<GlyphFragment>(f) || std::holds_alternative<VariantFragment>(f))
    return fragment_class(f) != MathClass::Large;
  if (auto* fr = std::get_if<FrameFragment>(&f)) return fr->text_like;
  return false;
}

}  // namespace

// A base set to Display has limits in display size only; in text or script sizes the same base
// takes its attachments as scripts.
bool limits_active(const MathFragment& base, MathSize size) {
  const Limits limits = limits_of(base);
  return limits == Limits::Always || (limits == Limits::Display && size == MathSize::Display);
}

// Works in three stages: empty corners may take over the top and bottom parts, the script shifts
// are settled, then the base with its remaining limits is framed and the scripts are placed around
// it. The slots are taken by value because parts change places in them.
FrameFragment layout_attachments(const MathFont& font, const GlyphStyle& style, bool cramped, const MathFragment& base,
                                 Attachments slots) {
  if (!limits_active(base, style.math_size)) {
    // The swap leaves the top slot empty, so the part is set once. When both a top and a top right
    // part are given, nothing moves and the top part stays above the base even though limits are
    // off.
    if (!slots[kTopRight]) std::swap(slots[kTopRight], slots[kTop]);
    if (!slots[kBottomRight]) std::swap(slots[kBottomRight], slots[kBottom]);
  }
  const MathTable& table = font.table();
  auto constant = [&](MathConstant c) { return font.scaled(table.constant(c), style.font_size); };

  const Measure b = measure(base);
  const Abs italics = fragment_italics_correction(base);
  const Measure tl = measure(slots[kTopLeft]), t = measure(slots[kTop]), tr = measure(slots[kTopRight]);
  const Measure bl = measure(slots[kBottomLeft]), bo = measure(slots[kBottom]), br = measure(slots[kBottomRight]);
  // A character takes its shifts from the font's constants and the scripts' own extents; another
  // base, such as a tall fraction, also moves them according to its own ascent and descent.
  const bool character = is_character_box(base);

  // Shifts of the scripts from the baseline.
  Abs shift_up, shift_down;
  if (slots[kTopLeft] || slots[kTopRight]) {
    const Abs min_up = constant(cramped ? MathConstant::SuperscriptShiftUpCramped : MathConstant::SuperscriptShiftUp);
    const Abs bottom_min = constant(MathConstant::SuperscriptBottomMin);
    // One shift serves both upper corners, which keeps their baselines level. For a base that is
    // no character, with a minimum shift of 4, base ascent 10 and drop 3, the shift is 7; a script
    // descent of 2 with a bottom minimum of 1 asks for just 3 and changes nothing.
    shift_up = abs_max(Abs::zero(), min_up);
    if (!character) shift_up = abs_max(shift_up, fragment_base_ascent(base) - constant(MathConstant::SuperscriptBaselineDropMax));
    shift_up = abs_max(shift_up, abs_max(bottom_min + tl.descent, bottom_min + tr.descent));
  }
  if (slots[kBottomLeft] || slots[kBottomRight]) {
    const Abs top_max = constant(MathConstant::SubscriptTopMax);
    shift_down = abs_max(Abs::zero(), constant(MathConstant::SubscriptShiftDown));
    if (!character) shift_down = abs_max(shift_down, b.descent + constant(MathConstant::SubscriptBaselineDropMin));
    // Lowers the scripts until neither top reaches higher above the baseline than the font allows:
    // an ascent of 6 with a top maximum of 4 needs a shift of at least 2.
    shift_down = abs_max(shift_down, abs_max(bl.ascent - top_max, br.ascent - top_max));
  }
  // A superscript and a subscript on one side keep the minimum gap between them, the
  // superscript rising first as far as it may.
  const Abs gap_min = constant(MathConstant::SubSuperscriptGapMin);
  const Abs bottom_max = constant(MathConstant::SuperscriptBottomMaxWithSubscript);
  // Both pairs work on the same two shifts. These only grow, so widening the right pair cannot
  // close the gap already made on the left.
  for (auto [sup, sub] : {std::pair{kTopLeft, kBottomLeft}, {kTopRight, kBottomRight}}) {
    if (!slots[sup] || !slots[sub]) continue;
    const Measure up = measure(slots[sup]), down = measure(slots[sub]);
    const Abs sup_bottom = shift_up - up.descent;
    const Abs sub_top = down.ascent - shift_down;
    const Abs gap = sup_bottom - sub_top;
    if (gap >= gap_min) continue;
    const Abs increase = gap_min - gap;
    // With a minimum gap of 4, a gap of 1, the superscript's bottom at 3 and its maximum at 5, the
    // increase is 3 and the raise 2. The remaining 1 is split, so the superscript rises by 2.5 and
    // the subscript sinks by 0.5.
    const Abs raise = abs_min(abs_max(bottom_max - sup_bottom, Abs::zero()), increase);
    const Abs rest = (increase - raise) * 0.5;
    shift_up = shift_up + raise + rest;
    shift_down = shift_down + rest;
  }

  // The nucleus: the base with its limits above and below.
  Abs width = b.width;
  if (slots[kTop]) width = abs_max(width, t.width);
  if (slots[kBottom]) width = abs_max(width, bo.width);
  Abs height = b.height, base_offset;
  if (slots[kTop]) {
    // The limit's baseline must clear the base's top by the minimum rise: with a rise of 3, a
    // descent of 0.5 and a minimum gap of 1, the gap is 2.5. The lower limit mirrors this with its
    // ascent.
    const Abs gap = abs_max(constant(MathConstant::UpperLimitGapMin), constant(MathConstant::UpperLimitBaselineRiseMin) - t.descent);
    height = height + t.height + gap;
    base_offset = t.height + gap;
  }
  if (slots[kBottom]) {
    const Abs gap =
        abs_max(constant(MathConstant::LowerLimitGapMin), constant(MathConstant::LowerLimitBaselineDropMin) - bo.ascent);
    height = height + bo.height + gap;
  }
  Frame nucleus = frame_new(Size{{width, height}}, FrameKind::Soft);
  nucleus.set_baseline(base_offset + b.ascent);
  push_fragment_frame(nucleus, Point{{(width - b.width) * 0.5, base_offset}}, base);
  // Follows the slant of the base: the upper limit moves right by half the italics correction and
  // the lower one left by as much.
  const Abs delta = italics * 0.5;
  if (slots[kTop]) push_fragment_frame(nucleus, Point{{(width - t.width) * 0.5 + delta, Abs::zero()}}, *slots[kTop]);
  if (slots[kBottom])
    push_fragment_frame(nucleus, Point{{(width - bo.width) * 0.5 - delta, height - bo.height}}, *slots[kBottom]);

  // The base's class replaces the one from the style, so a large operator with limits is still
  // spaced as an operator.
  auto finish = [&](Frame frame) {
    FrameFragment out = frame_fragment_new(style, std::move(frame));
    out.cls = fragment_class(base);
    return out;
  };
  // This must come after the swap above, which may have filled a corner. A base with limits alone
  // gets no space after scripts.
  if (!slots[kTopLeft] && !slots[kBottomLeft] && !slots[kTopRight] && !slots[kBottomRight]) return finish(std::move(nucleus));

  const Abs ascent0 = abs_max(abs_max(b.ascent, shift_up + tr.ascent), abs_max(shift_up + tl.ascent, shift_up + t.height));
  const Abs descent0 =
      abs_max(abs_max(b.descent, shift_down + br.descent), abs_max(shift_down + bl.descent, shift_down + bo.height));
  const Abs pre = abs_max(tl.width, bl.width);
  // The lower right script is tucked in by the italics correction. With a correction of 2 and
  // widths of 5 above and 6 below, the space needed is max(5, 4) = 5.
  const Abs post = abs_max(tr.width, br.width - italics);
  // The baseline was set explicitly when the nucleus was made, so the field holds a value here.
  const Abs nucleus_ascent = *nucleus.baseline_field();
  const Abs ascent = abs_max(nucleus_ascent, ascent0);
  const Abs descent = abs_max(descent0, nucleus.height() - nucleus_ascent);
  Frame frame = frame_new(Size{{pre + b.width + post + constant(MathConstant::SpaceAfterScript), ascent + descent}},
                          FrameKind::Soft);
  frame.set_baseline(ascent);
  // Puts the nucleus's baseline, which lies base_offset plus the base's ascent below its top, on
  // the frame's baseline.
  frame_push_frame(frame, Point{{pre, ascent - base_offset - b.ascent}}, std::move(nucleus));
  auto place = [&](AttachSlot slot, Abs x, Abs y) {
    if (slots[slot]) push_fragment_frame(frame, Point{{x, y}}, *slots[slot]);
  };
  // Left scripts are aligned at their right edges, against the base: with 6 reserved and a script
  // 4 wide, x is 2.
  place(kTopLeft, pre - tl.width, ascent - shift_up - tl.ascent);
  place(kBottomLeft, pre - bl.width, ascent + shift_down - bl.ascent);
  place(kTopRight, pre + b.width, ascent - shift_up - tr.ascent);
  place(kBottomRight, pre + b.width - italics, ascent + shift_down - br.ascent);
  return finish(std::move(frame));
}

// Zero and counts above four have no single character and give none.
std::optional<char32_t> grouped_prime(std::uint64_t count) {
  switch (count) {
    case 1: return U'\u2032';
    case 2: return U'\u2033';
    case 3: return U'\u2034';
    case 4: return U'\u2057';
    default: return std::nullopt;
  }
}

FrameFragment set_primes(const GlyphStyle& style, const MathFragment& prime, std::uint64_t count) {
  const Frame one = math_fragment_into_frame(prime);
  const Abs half = one.width() * 0.5;
  // Neighbouring primes overlap by half their width. Five primes 4 wide start at 0, 2, 4, 6 and 8
  // and end at 12, which is 2 * (5 + 1).
  Frame frame = frame_new(Size{{half * static_cast<double>(count + 1), one.height()}}, FrameKind::Soft);
  frame.set_baseline(frame_baseline(one));
  for (std::uint64_t i = 0; i < count; ++i) frame_push_frame(frame, Point{{half * static_cast<double>(i), Abs::zero()}}, one);
  return frame_fragment_new(style, std::move(frame));
}

}  // namespace zarvo::math

namespace zarvo::math {

namespace {

// An attachment laid out into one fragment under the part's styles, when the field is given.
SourceResult<std::optional<MathFragment>> attachment(MathContext& ctx, const std::optional<Content>& content,
                                                     const PartStyles& part) {
  if (!content) return std::optional<MathFragment>();
  // The scope has to last through the layout below. The part converts to a reference to its own
  // chain, the same one put in scope, and scopes recognise a chain by its address.
  const PartScope scope(ctx, part);
  ZARVO_TRY(fragment, layout_into_math_fragment(ctx, *content, part));
  return std::optional<MathFragment>(std::move(fragment));
}

// A prime character laid out as math text under the styles.
SourceResult<MathFragment> prime_fragment(MathContext& ctx, char32_t c, Span span, const StyleChain& styles) {
  std::string utf8;
  utf8_append(utf8, c);
  Content text = pack_text(Str(utf8));
  text.set_span(span);
  return layout_into_math_fragment(ctx, text, styles);
}

}  // namespace

SourceResult<void> layout_attach_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  const AttachElem& elem = *content_to<AttachElem>(element);
  // The base and all parts are laid out before anything is pushed, so an error in one of them
  // leaves no partial result.
  ZARVO_TRY(base, layout_into_math_fragment(ctx, elem.base, styles));
  // The style goes by the field, not by the final place: a top part that later moves to the right
  // corner was already laid out as a superscript.
  const PartStyles sup(styles, style_for_superscript(styles));
  const PartStyles sub(styles, style_for_subscript(styles));
  Attachments slots;
  ZARVO_TRY(tl, attachment(ctx, attach::tl.get(elem, styles), sup));
  ZARVO_TRY(tr, attachment(ctx, attach::tr.get(elem, styles), sup));
  ZARVO_TRY(t, attachment(ctx, attach::t.get(elem, styles), sup));
  ZARVO_TRY(bl, attachment(ctx, attach::bl.get(elem, styles), sub));
  ZARVO_TRY(br, attachment(ctx, attach::br.get(elem, styles), sub));
  ZARVO_TRY(b, attachment(ctx, attach::b.get(elem, styles), sub));
  slots[kTopLeft] = std::move(tl);
  slots[kTop] = std::move(t);
  slots[kTopRight] = std::move(tr);
  slots[kBottomLeft] = std::move(bl);
  slots[kBottom] = std::move(b);
  slots[kBottomRight] = std::move(br);
  math_context_push_frame(ctx, layout_attachments(ctx.font, glyph_style(ctx, styles), equation::cramped.get(styles),
                                                  base, std::move(slots)));
  return {};
}

SourceResult<void> layout_primes_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  const PrimesElem& elem = *content_to<PrimesElem>(element);
  // A negative count would turn into a very large one here, so the single upper bound refuses it
  // as well.
  const auto count = static_cast<std::uint64_t>(elem.count.v);
  if (count > kMaxPrimes) return error_at(element.span(), primes_count_error());
  if (auto grouped = grouped_prime(count)) {
    ZARVO_TRY(fragment, prime_fragment(ctx, *grouped, element.span(), styles));
    math_context_push(ctx, std::move(fragment));
    return {};
  }
  ZARVO_TRY(prime, prime_fragment(ctx, U'\u2032', element.span(), styles));
  math_context_push_frame(ctx, set_primes(glyph_style(ctx, styles), prime, count));
  return {};
}

}  // namespace zarvo::math

namespace zarvo::math {

namespace {

// Sets where the attachments of a glyph, stretched glyph or frame go; other fragments keep
// taking scripts.
void set_limits(MathFragment& f, Limits limits) {
  if (auto* g = std::get_if<GlyphFragment>(&f)) g->limits = limits;
  if (auto* v = std::get_if<VariantFragment>(&f)) v->limits = limits;
  if (auto* fr = std::get_if<FrameFragment>(&f)) fr->limits = limits;
}

}  // namespace

SourceResult<void> layout_limits_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  const LimitsElem& elem = *content_to<LimitsElem>(element);
  ZARVO_TRY(fragment, layout_into_math_fragment(ctx, elem.body, styles));
  // The setting lives on the fragment itself, and a row of one fragment is returned as that
  // fragment, so an enclosing attachment finds it on its base.
  set_limits(fragment, limits::inline_.get(elem, styles) ? Limits::Always : Limits::Display);
  math_context_push(ctx, std::move(fragment));
  return {};
}

SourceResult<void> layout_scripts_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  ZARVO_TRY(fragment, layout_into_math_fragment(ctx, content_to<ScriptsElem>(element)->body, styles));
  // Overrides what the character brought along: even in display size, top and bottom parts then
  // move to free right corners.
  set_limits(fragment, Limits::Never);
  math_context_push(ctx, std::move(fragment));
  return {};
}

}  // namespace zarvo::math
