#include <array>
#include <cmath>
#include <cstdint>

#include "zarvo/eval/deadline.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/text/text_marks.h"
#include "zarvo/layout/geometry.h"
#include "zarvo/math/math_layout.h"
#include "zarvo/realize/realize.h"
#include "zarvo/realize/show_rules.h"
#include "zarvo/realize/spacing_builder.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/text/text_style.h"
#include "zarvo/visualize/elements/block_elems.h"

namespace zarvo::math {

namespace {

// A frame of ordinary content as a math item: spaced, so that a source space beside it stays.
FrameFragment spaced_frame(const MathContext& ctx, Frame frame, const StyleChain& styles) {
  FrameFragment f = frame_fragment_new(glyph_style(ctx, styles), std::move(frame));
  f.spaced = true;
  return f;
}

SourceResult<void> layout_sequence(const Content& content, MathContext& ctx, const StyleChain& styles) {
  // Weak spacing collapses as in any sequence; the builder is needed only where some piece
  // is weak (spaces are, but alone they change nothing that the row does not drop itself).
  bool weak_spacing = false;
  // The leaves in order, nested sequences opened in place. A formula's sequences are short:
  // room for their pieces is made once.
  std::vector<const Content*> leaves;
  std::vector<const Content*> pending;
  leaves.reserve(16);
  pending.reserve(16);
  pending.push_back(&content);
  while (!pending.empty()) {
    const Content* c = pending.back();
    pending.pop_back();
    if (const SequenceElem* seq = content_to<SequenceElem>(*c)) {
      for (std::size_t i = seq->children.size(); i-- > 0;) pending.push_back(&seq->children[i]);
      continue;
    }
    leaves.push_back(c);
    if (const HElem* h = content_to<HElem>(*c); h && h->weak.is_set() && *h->weak.get()) weak_spacing = true;
  }
  const GlyphStyleScope shared(ctx, styles);
  // About a fragment per piece: room made once, not grown (and the fragments moved) step by step.
  ctx.fragments.reserve(ctx.fragments.size() + leaves.size());
  if (!weak_spacing) {
    for (const Content* leaf : leaves) ZARVO_TRY_VOID(layout_math_content(*leaf, ctx, styles));
    return {};
  }
  RealizeArenas arenas;
  SpacingBuilder builder;
  for (const Content* leaf : leaves) builder.push(*leaf, styles);
  SpacingFinished done = builder.finish(arenas);
  for (const Content& child : done.children) ZARVO_TRY_VOID(layout_math_content(child, ctx, styles));
  return {};
}

SourceResult<void> layout_styled(const StyledElem& styled, MathContext& ctx, const StyleChain& styles) {
  const StyleChain chained = styled.styles.empty() ? styles : styles.chain(styled.styles);
  if (text::font.get(chained) == text::font.get(styles)) return layout_math_content(styled.child, ctx, chained);
  // Another family: the child is set as ordinary text in it.
  ZARVO_TRY(frame, math_layout_content_frame(ctx, styled.child, chained));
  math_context_push_frame(ctx, spaced_frame(ctx, std::move(frame), chained));
  return {};
}

void layout_h(const HElem& h, MathContext& ctx, const StyleChain& styles) {
  const Rel* rel = std::get_if<Rel>(&h.amount);
  // Fractional spacing and spacing relative to the region have no meaning inside a formula.
  if (!rel || !rel->rel.is_zero()) return;
  const Abs width = resolve_length(rel->abs, resolve_text_size(styles));
  math_context_push_spacing(ctx, abs_is_finite(width) ? width : Abs::zero(), h_elem::weak.get(h, styles));
}

// A math element whose layout is not in the table: laid out as ordinary content it would be
// wrapped in an equation and come back here, so its body stands for it (plainly, without its
// construct's geometry); without a body it is refused.
SourceResult<void> layout_unregistered(const Content& content, MathContext& ctx, const StyleChain& styles) {
  const ElementDescriptor& kind = content_element(content);
  for (std::string_view name : {"body", "text"}) {
    const std::optional<FieldId> id = kind.routines.field_id ? kind.routines.field_id(name) : std::nullopt;
    if (!id) continue;
    if (std::optional<Value> body = content.ops()->field(*content.record(), *id)) {
      if (auto inner = content_from_value(std::move(*body))) return layout_math_content(*inner, ctx, styles);
    }
  }
  return error_at(content.span(), std::string(content_element_name(content)) + " cannot be laid out in math yet");
}

// Whether the kind of content has none of the capabilities a show-rule verdict looks at
// beyond the rules (a show routine, show-set styles, a location, synthesis): unlabelled and
// under a chain without rules, such content has nothing to be shown or prepared for. The
// kinds' capabilities are installed before layout begins, so an answer holds for the thread's
// life; a table with a slot per hash keeps the kinds of formulas (a few dozen).
bool plain_kind(const Content& content) {
  struct Slot {
    const ElementDescriptor* kind = nullptr;
    bool plain = false;
  };
  thread_local std::array<Slot, 64> slots{};
  const ElementDescriptor* kind = &content_element(content);
  const std::uint64_t mixed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(kind)) * 0x9E3779B97F4A7C15ull;
  Slot& slot = slots[static_cast<std::size_t>(mixed >> 58)];
  if (slot.kind != kind) {
    slot.kind = kind;
    slot.plain = !content_capability<ShowCapability>(content) && !content_capability<ShowStylesCapability>(content) &&
                 !content_capability<LocatableCapability>(content) && !content_capability<SynthesizeCapability>(content);
  }
  return slot.plain;
}

}  // namespace

static SourceResult<void> layout_math_content_at_depth(const Content& content, MathContext& ctx, const StyleChain& styles);

SourceResult<void> layout_math_content(const Content& content, MathContext& ctx, const StyleChain& styles) {
  // A formula may lay out shared content many times over (a piece that holds itself twice, each
  // copy again twice): it stops at the compilation's limits as other layout does.
  if ((++ctx.steps & 63u) == 0 && deadline_passed(ctx.engine)) return std::unexpected(layout_deadline_error(content.span()));
  if (ctx.depth >= kMaxMathDepth) {
    Diagnostic d = diagnostic_error_from_string(content.span(), "maximum math nesting depth exceeded");
    return std::unexpected(DiagList{diagnostic_with_hint(std::move(d), "try to reduce the nesting of the formula")});
  }
  struct Nested {
    std::size_t& depth;
    explicit Nested(std::size_t& d) : depth(++d) {}
    ~Nested() { --depth; }
  } nested(ctx.depth);
  return layout_math_content_at_depth(content, ctx, styles);
}

static SourceResult<void> layout_math_content_at_depth(const Content& content, MathContext& ctx, const StyleChain& styles) {
  // 1. An equation inside math: its body joins the surrounding row.
  if (const EquationElem* eq = content_to<EquationElem>(content)) return layout_math_content(eq->body, ctx, styles);

  // 2. Show rules. Sequences and styled content are structure that no selector names unless
  // they are labelled.
  const bool structural = (content_is<SequenceElem>(content) || content_is<StyledElem>(content)) &&
                          !content.record()->label;
  // (Most parts of a formula have no rule to apply: the arenas are made only for those that
  // do, and plain content under a chain without rules is not asked about at all.)
  const bool untouched =
      !content.record()->label && plain_kind(content) && !chain_holds_rules(ctx, styles);
  if (!structural && !untouched && show_rule_verdict(ctx.engine, content, styles)) {
    RealizeArenas arenas;
    ZARVO_TRY(shown, process_show_rules(ctx.engine, arenas, content, styles));
    if (shown) {
      if (ctx.engine.show_depth + 1 > kMaxShowRuleDepth) {
        return std::unexpected(hinted_error_at_span(
            content.span(), HintedError{Str("maximum show rule depth exceeded"),
                                        CowVec<Str>{Str("check whether the show rule matches its own output")}}));
      }
      ++ctx.engine.show_depth;
      SourceResult<void> done = layout_math_content(*shown, ctx, styles);
      --ctx.engine.show_depth;
      return done;
    }
  }

  // 3. Sequences, flattened.
  if (content_is<SequenceElem>(content)) return layout_sequence(content, ctx, styles);
  // 4. Styled content.
  if (const StyledElem* styled = content_to<StyledElem>(content)) return layout_styled(*styled, ctx, styles);
  // 5. A source space: kept or dropped by the row.
  if (content_is<SpaceElem>(content)) {
    const double width = ctx.font.space_width().v.get() * scaled_font_size(ctx, styles).pt.get();
    math_context_push(ctx, SpaceFragment{Abs::points(std::isfinite(width) ? width : 0)});
    return {};
  }
  // 6.
  if (content_is<LinebreakElem>(content)) {
    math_context_push(ctx, LinebreakFragment{});
    return {};
  }
  // 7. Horizontal spacing.
  if (const HElem* h = content_to<HElem>(content)) {
    layout_h(*h, ctx, styles);
    return {};
  }
  // 8. Text.
  if (content_is<TextElem>(content)) return layout_math_text(ctx, content, styles);
  // 9. An inline box keeps the baseline that box layout gives it.
  if (content_is<BoxElem>(content)) {
    ZARVO_TRY(frame, math_layout_box(ctx, content, styles));
    math_context_push_frame(ctx, spaced_frame(ctx, std::move(frame), styles));
    return {};
  }
  // 10. An element with a math layout of its own.
  if (MathLayout layout = math_layout_of(content)) return layout(content, ctx, styles);
  if (content_can(content, kMathLayoutCapability)) return layout_unregistered(content, ctx, styles);

  // 11. Anything else as an ordinary frame, centred on the math axis when it has no baseline.
  ZARVO_TRY(frame, math_layout_content_frame(ctx, content, styles));
  if (!frame.baseline_field()) {
    frame.set_baseline(frame.height() / 2 + math_constant(ctx, MathConstant::AxisHeight, styles));
  }
  math_context_push_frame(ctx, spaced_frame(ctx, std::move(frame), styles));
  return {};
}

}  // namespace zarvo::math
