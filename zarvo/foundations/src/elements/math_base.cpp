/*
 * Declares horizontal spacing, text operators and equations, and gives the names that math sizes,
 * variants and classes have in user code. Horizontal spacing reports how it behaves beside other
 * spacing and compares its amount with a neighbour's. Small helpers build the content for a
 * differential and the error for equation layout that this build does not offer.
 */
#include "zarvo/foundations/elements/math_base.h"

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/spacing_behaviour.h"
#include "zarvo/foundations/elements/text.h"

namespace zarvo {

namespace {

constexpr auto kHDecl = element_decl<HElem>(
    field(h_elem::amount, "amount", "How much spacing to insert."),
    field(h_elem::weak, "weak",
          "If `{true}`, the spacing collapses at the start or end of a paragraph. Moreover, from multiple "
          "adjacent weak spacings all but the largest one collapse."));

constexpr auto kOpDecl = element_decl<OpElem>(
    field(op_elem::text, "text", "The operator's text."),
    field(op_elem::limits, "limits", "Whether the operator should show attachments as limits in display mode."));

// A number stands beside the equation, never centred over it.
StrResult<Alignment> number_align_from_value(Value v) {
  ZARVO_TRY(alignment, CastTraits<Alignment>::convert(std::move(v)));
  // Only the horizontal part is checked, so end + horizon passes although horizon is the vertical
  // middle, while center + top is refused. Conversion errors have already returned by this point.
  if (alignment.x == HAlign::Center) return fail("expected `start`, `left`, `right`, or `end`, found center");
  return alignment;
}

// number-align replaces the usual cast with the stricter one above, so a setting from user code
// cannot centre the number. The fields from size to class carry no docs text.
constexpr auto kEquationDecl = element_decl<EquationElem>(
    field(equation::block, "block", "Whether the equation is displayed as a separate block."),
    field(equation::numbering, "numbering", "How to [number]($numbering) block-level equations."),
    field(equation::number_align, "number-align",
          "The alignment of the equation numbering.\n\nBy default, the alignment is `{end + horizon}`. For the "
          "horizontal component, you can use `{right}`, `{left}`, or `{start}` and `{end}` of the text direction; "
          "for the vertical component, you can use `{top}`, `{horizon}`, or `{bottom}`.")
        .cast(&number_align_from_value),
    field(equation::supplement, "supplement", "A supplement for the equation."),
    field(equation::body, "body", "The contents of the equation."), field(equation::size, "size"),
    field(equation::variant, "variant"), field(equation::cramped, "cramped"), field(equation::bold, "bold"),
    field(equation::italic, "italic"), field(equation::math_class, "class"));

constexpr EnumChoice kMathSizeChoices[] = {
    {"script-script", "Second-level sub- and superscripts."},
    {"script", "Sub- and superscripts."},
    {"text", "Math in text."},
    {"display", "Math on its own line."},
};
constexpr EnumChoice kMathVariantChoices[] = {
    {"serif", "Serif letters."},         {"sans", "Sans-serif letters."}, {"cal", "Calligraphic letters."},
    {"frak", "Fraktur letters."},        {"mono", "Monospace letters."},  {"bb", "Blackboard-bold letters."},
};
// The position in this table is the numeric value of the class, so binary must be value 2 and
// special value 14. A new class needs its name at the matching place, or the later names shift.
constexpr std::string_view kMathClassNames[] = {
    "normal",      "alphabetic", "binary",   "closing", "diacritic", "fence", "glyph-part", "large",
    "opening",     "punctuation", "relation", "space",   "unary",     "vary",  "special",
};

}  // namespace

std::span<const EnumChoice> FixedStrings<MathSize>::choices() { return kMathSizeChoices; }
std::span<const EnumChoice> FixedStrings<MathVariant>::choices() { return kMathVariantChoices; }
Value FieldOps<MathClass>::into(const MathClass& c) {
  // The lookup has no bounds check; the class must lie between 0 and 14.
  return Value::str(Str(kMathClassNames[static_cast<std::size_t>(c)]));
}

namespace {
SpacingBehaviour h_behaviour(const ElementRecord& r) {
  const HElem& h = ElementGlue<kHDecl>::elem(r);
  // Checked before weak, so a weak fraction still takes the remaining space and does not collapse.
  if (std::holds_alternative<Fr>(h.amount)) return SpacingBehaviour::destructive();
  // Weak has one level here, unlike vertical spacing with its numeric weakness. Unset and false
  // both give spacing that is kept.
  return h.weak.is_set() && *h.weak.get() ? SpacingBehaviour::weak(1) : SpacingBehaviour::ignorant();
}
bool h_larger(const ElementRecord& r, const Content& previous, const StyleChain& previous_styles,
              const StyleChain& styles) {
  // A neighbour of another kind gives a null pointer and the answer false, so vertical spacing is
  // never compared with horizontal spacing. Each amount is measured under its own styles, which
  // matters for em lengths.
  const HElem* prev = content_to<HElem>(previous);
  return prev && spacing_amount_larger(ElementGlue<kHDecl>::elem(r).amount, styles, prev->amount, previous_styles);
}
constexpr SpacingBehaviourCapability kHSpacing{&h_behaviour, &h_larger};
constexpr Capability kHCapabilities[] = {{SpacingBehaviourCapability::kId, &kHSpacing}};
}  // namespace

constinit const ElementDescriptor HElem::kElem{
    .name = "h",
    .qualified_name = HElem::kKey.key,
    .title = "Spacing (H)",
    .docs = "Inserts horizontal spacing into a paragraph.",
    .capabilities = kHCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kHDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kHDecl>::params),
};

constinit const ElementDescriptor OpElem::kElem{
    .name = "op",
    .qualified_name = OpElem::kKey.key,
    .title = "Text Operator",
    .docs = "A text operator in an equation.",
    .capabilities = kMathLayoutCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kOpDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kOpDecl>::params),
};

constinit const ElementDescriptor EquationElem::kElem{
    .name = "equation",
    .qualified_name = EquationElem::kKey.key,
    .title = "Equation",
    .docs = "A mathematical equation.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kEquationDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kEquationDecl>::params),
};

// Puts a sixth of an em before the letter, which is 2pt at a 12pt font size. The space is weak, so
// it can collapse at the start of a paragraph or against a larger weak space.
Content differential_content(std::string_view letter) {
  const Content space = pack(HElem{Rel{Ratio{}, Length::ems(1.0 / 6.0)}, Settable<bool>(true)});
  const Content upright =
      content_styled(pack_text(Str(letter)), Style(equation::italic.property(AutoOr<bool>::custom(false))));
  return content_add(space, upright);
}

// Returning the bare error rather than a full result lets callers with different result types
// return it directly.
std::unexpected<DiagList> equation_layout_unavailable(Span span) {
  return error_at(span, "equations are not yet available in this build");
}

}  // namespace zarvo
