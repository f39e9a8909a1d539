/*
 * Describes the text operator and equation elements, names the values of the math enumerations,
 * and fills the math scope with its predefined content. The field declarations reach the two
 * descriptors through `ElementGlue`. `define_math_values` goes through two constant tables, one of
 * operators and one of spacings, and packs an element for each entry; the differentials are put
 * together from a space and a styled letter.
 */
#include "zarvo/math/math_base.h"

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/spacing_behaviour.h"
#include "zarvo/foundations/elements/text.h"

namespace zarvo {

namespace {

constexpr auto kOpDecl = element_decl<OpElem>(
    field(op_elem::text, "text", "The operator's text."),
    field(op_elem::limits, "limits", "Whether the operator should show attachments as limits in display mode."));

// A number stands beside the equation, never centred over it.
StrResult<Alignment> number_align_from_value(Value v) {
  // The general alignment cast runs first and its failure is returned as it is. Only the
  // horizontal part is restricted after that, so `horizon` remains valid for the vertical one.
  ZARVO_TRY(alignment, CastTraits<Alignment>::convert(std::move(v)));
  if (alignment.x == HAlign::Center) return fail("expected `start`, `left`, `right`, or `end`, found center");
  return alignment;
}

// The cast on `number-align` makes values for that field pass through `number_align_from_value`.
// The fields from `size` on are declared with a name alone, without documentation.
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
// Indexed by the numeric value of `MathClass`, so the names must keep the order of the
// enumeration. A class added there needs its name at the same position here.
constexpr std::string_view kMathClassNames[] = {
    "normal",      "alphabetic", "binary",   "closing", "diacritic", "fence", "glyph-part", "large",
    "opening",     "punctuation", "relation", "space",   "unary",     "vary",  "special",
};

}  // namespace

std::span<const EnumChoice> FixedStrings<MathSize>::choices() { return kMathSizeChoices; }
std::span<const EnumChoice> FixedStrings<MathVariant>::choices() { return kMathVariantChoices; }
// The index is not checked: a class beyond the last name would read past the end of the array.
Value FieldOps<MathClass>::into(const MathClass& c) {
  return Value::str(Str(kMathClassNames[static_cast<std::size_t>(c)]));
}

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

// Unlike the operator's descriptor, this one names no capabilities, so that member keeps its
// default.
constinit const ElementDescriptor EquationElem::kElem{
    .name = "equation",
    .qualified_name = EquationElem::kKey.key,
    .title = "Equation",
    .docs = "A mathematical equation.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kEquationDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kEquationDecl>::params),
};

// Builds the letter of a differential with a sixth of an em before it, which is 2pt at a size of
// 12pt. The space is explicitly weak, whereas the named spacings below leave that open.
Content differential_content(std::string_view letter) {
  const Content space = pack(HElem{Rel{Ratio{}, Length::ems(1.0 / 6.0)}, Settable<bool>(true)});
  // Italic is switched off for the letter alone: the style is applied before the space is joined
  // on, so whatever follows the differential in the equation is not affected.
  const Content upright =
      content_styled(pack_text(Str(letter)), Style(equation::italic.property(AutoOr<bool>::custom(false))));
  return content_add(space, upright);
}

namespace {

// The text operators; `limits` places their attachments above and below in display style.
struct TextOperator {
  // The key in the math scope. It differs from `text`, the content shown, only for `liminf` and
  // `limsup`, whose text has a thin space (U+2009) between its two words.
  std::string_view name;
  std::string_view text;
  // Stored as an explicit setting on the operator, for false as well as true.
  bool limits;
};
constexpr TextOperator kTextOperators[] = {
    {"arccos", "arccos", false}, {"arcsin", "arcsin", false}, {"arctan", "arctan", false},
    {"arg", "arg", false},       {"cos", "cos", false},       {"cosh", "cosh", false},
    {"cot", "cot", false},       {"coth", "coth", false},     {"csc", "csc", false},
    {"csch", "csch", false},     {"ctg", "ctg", false},       {"deg", "deg", false},
    {"det", "det", true},        {"dim", "dim", false},       {"exp", "exp", false},
    {"gcd", "gcd", true},        {"hom", "hom", false},       {"id", "id", false},
    {"im", "im", false},         {"inf", "inf", true},        {"ker", "ker", false},
    {"lg", "lg", false},         {"lim", "lim", true},        {"liminf", "lim\u2009inf", true},
    {"limsup", "lim\u2009sup", true}, {"ln", "ln", false},   {"log", "log", false},
    {"max", "max", true},        {"min", "min", true},        {"mod", "mod", false},
    {"Pr", "Pr", true},          {"sec", "sec", false},       {"sech", "sech", false},
    {"sin", "sin", false},       {"sinc", "sinc", false},     {"sinh", "sinh", false},
    {"sup", "sup", true},        {"tan", "tan", false},       {"tanh", "tanh", false},
    {"tg", "tg", false},         {"tr", "tr", false},
};
// Adding or removing an operator fails to compile until this count is changed too.
static_assert(std::size(kTextOperators) == 41);

// The math spacings, in em.
struct MathSpacing {
  std::string_view name;
  double em;
};
// The first three are 3, 4 and 5 eighteenths of an em, the same fractions that
// `class_spacing_fraction` gives for thin, medium and thick. At a size of 18pt they come to 3pt,
// 4pt and 5pt.
constexpr MathSpacing kMathSpacings[] = {
    {"thin", 1.0 / 6.0}, {"med", 2.0 / 9.0}, {"thick", 5.0 / 18.0}, {"quad", 1.0}, {"wide", 2.0},
};

}  // namespace

// Each value is finished content, built once when the scope is filled, so using a name inserts
// that content without calling a function.
void define_math_values(Scope& math) {
  // Text operators: the operator text with its explicit `limits`.
  for (const TextOperator& op : kTextOperators) {
    // `Settable<bool>(false)` is not the same as an unset field: `sin` carries its false itself,
    // while a default-constructed setting, as in the spacings below, takes its value from the
    // styles.
    scope_define_value(math, op.name,
                       Value::content(pack(OpElem{pack_text(Str(op.text)), Settable<bool>(op.limits)})));
  }
  // Differentials.
  scope_define_value(math, "dif", Value::content(differential_content("d")));
  scope_define_value(math, "Dif", Value::content(differential_content("D")));
  // Spacings, their weakness left to the styles.
  for (const MathSpacing& s : kMathSpacings) {
    // The width is purely relative to the font size, with an empty ratio part, so `quad` is one em
    // in display and script sizes alike.
    scope_define_value(math, s.name, Value::content(pack(HElem{Rel{Ratio{}, Length::ems(s.em)}, Settable<bool>()})));
  }
}

// Always an error, placed at `span`. Returning `std::unexpected` rather than a full result lets
// functions with different value types return it directly, as long as their error type is
// `DiagList`.
std::unexpected<DiagList> equation_layout_unavailable(Span span) {
  return error_at(span, "equations are not yet available in this build");
}

}  // namespace zarvo
