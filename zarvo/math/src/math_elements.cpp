/*
 * Declares a family of math elements and the built-in math functions, and registers both in the
 * library's slots. For an element, a constexpr declaration lists the fields, ElementGlue supplies
 * routines and a parameter list from it, and a static descriptor carries the result. For a
 * function, a call reads its arguments, closes them and returns content: the body under equation
 * styles, or a packed lr or root element. The parameter lists describe the same arguments
 * separately, so names and defaults there have to agree with what the calls read.
 * install_math_elements then hands the descriptors to the library.
 */
#include "zarvo/math/math_elements.h"

#include <utility>

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/math/math_base.h"
#include "zarvo/math/math_elems.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/show.h"
#include "zarvo/math/cancel_elem.h"
#include "zarvo/math/matrix_elems.h"
#include "zarvo/utils/utf8.h"

namespace zarvo {

namespace {

// ---- the elements ------------------------------------------------------------------------------

constexpr auto kLimitsDecl = element_decl<LimitsElem>(
    field(limits::body, "body", "The base to attach the limits to."),
    field(limits::inline_, "inline", "Whether to also force limits in inline equations."));
constexpr auto kScriptsDecl = element_decl<ScriptsElem>(field(scripts::body, "body", "The base to attach the scripts to."));
constexpr auto kUnderlineDecl =
    element_decl<MathUnderlineElem>(field(math_underline::body, "body", "The content above the line."));
constexpr auto kOverlineDecl =
    element_decl<MathOverlineElem>(field(math_overline::body, "body", "The content below the line."));
// The annotation is optional yet marked positional, so a call may write underbrace(x, note)
// without naming it. The three declarations after this one follow the same pattern, with the body
// first and the annotation second.
constexpr auto kUnderbraceDecl = element_decl<UnderbraceElem>(
    field(underbrace::body, "body", "The content above the brace."),
    field(underbrace::annotation, "annotation", "The optional content below the brace.").positional());
constexpr auto kOverbraceDecl = element_decl<OverbraceElem>(
    field(overbrace::body, "body", "The content below the brace."),
    field(overbrace::annotation, "annotation", "The optional content above the brace.").positional());
constexpr auto kUnderbracketDecl = element_decl<UnderbracketElem>(
    field(underbracket::body, "body", "The content above the bracket."),
    field(underbracket::annotation, "annotation", "The optional content below the bracket.").positional());
constexpr auto kOverbracketDecl = element_decl<OverbracketElem>(
    field(overbracket::body, "body", "The content below the bracket."),
    field(overbracket::annotation, "annotation", "The optional content above the bracket.").positional());
// lower is variadic, so it gathers the arguments after upper: binom(n, k1, k2) gives upper n and a
// lower list of two. A variadic field can also end up with no values, which is why
// BinomElem::construct tests for an empty list.
constexpr auto kBinomDecl = element_decl<BinomElem>(field(binom::upper, "upper", "The binomial's upper index."),
                                                    field(binom::lower, "lower", "The binomial's lower index.").variadic());

}  // namespace

// Runs the construction generated from kBinomDecl, then adds one rule the declaration does not
// carry: at least one lower index. binom(n) gets through the generated part with an empty lower
// and ends as a missing-argument error, while binom(n, k) returns the generated content unchanged.
SourceResult<Content> BinomElem::construct(Engine* engine, Arguments& args) {
  ZARVO_TRY(binomial, ElementGlue<kBinomDecl>::generated_construct(engine, args));
  const BinomElem* e = content_to<BinomElem>(binomial);
  // The pointer is tested before lower is read, since content_to can yield null. The error uses
  // the field name as kBinomDecl spells it, so the two strings have to change together.
  if (e && e->lower.empty()) return std::unexpected(args_missing_argument(args, "lower"));
  return binomial;
}

namespace {

// constinit makes the compiler reject an initialiser that would need code at startup, so the
// descriptor is ready before any dynamic initialisation runs. Decl is used as a template argument
// and therefore has to be a constexpr object like the constants above. Scope and parameters are
// given as function addresses inside Lazy, which keeps building them out of the initialiser.
#define ZARVO_MATH_ELEM(Elem, Decl, elem_name, elem_title, elem_docs)         \
  constinit const ElementDescriptor Elem::kElem{                             \
      .name = elem_name,                                                      \
      .qualified_name = Elem::kKey.key,                                       \
      .title = elem_title,                                                    \
      .docs = elem_docs,                                                      \
      .capabilities = kMathLayoutCapabilities,                                      \
      .scope = Lazy(&scope_new),                                              \
      .routines = ElementGlue<Decl>::kRoutines,                               \
      .params = Lazy(&ElementGlue<Decl>::params),                             \
  };

}  // namespace

// These expansions stand outside the unnamed namespace because a static data member has to be
// defined in a namespace that encloses its class. The name is written by hand and may differ from
// the class, as with MathUnderlineElem and "underline", while the qualified name comes from the
// class key.
ZARVO_MATH_ELEM(LimitsElem, kLimitsDecl, "limits", "Limits", "Forces a base to display attachments as limits.")
ZARVO_MATH_ELEM(ScriptsElem, kScriptsDecl, "scripts", "Scripts", "Forces a base to display attachments as scripts.")
ZARVO_MATH_ELEM(MathUnderlineElem, kUnderlineDecl, "underline", "Underline", "A horizontal line under content.")
ZARVO_MATH_ELEM(MathOverlineElem, kOverlineDecl, "overline", "Overline", "A horizontal line over content.")
ZARVO_MATH_ELEM(UnderbraceElem, kUnderbraceDecl, "underbrace", "Underbrace",
                "A horizontal brace under content, with an optional annotation below.")
ZARVO_MATH_ELEM(OverbraceElem, kOverbraceDecl, "overbrace", "Overbrace",
                "A horizontal brace over content, with an optional annotation above.")
ZARVO_MATH_ELEM(UnderbracketElem, kUnderbracketDecl, "underbracket", "Underbracket",
                "A horizontal bracket under content, with an optional annotation below.")
ZARVO_MATH_ELEM(OverbracketElem, kOverbracketDecl, "overbracket", "Overbracket",
                "A horizontal bracket over content, with an optional annotation above.")
ZARVO_MATH_ELEM(BinomElem, kBinomDecl, "binom", "Binomial", "A binomial expression.")
#undef ZARVO_MATH_ELEM

namespace {

// ---- the functions -----------------------------------------------------------------------------

Content styled_with(Content body, Styles styles) { return content_styled_with_list(std::move(body), std::move(styles)); }

// Shared by all function descriptors below, which holds because each of their calls returns
// Value::content on success.
InputSpec returns_content() { return InputSpec::of(kContentType); }

// A style function: the body under one equation setting.
template <auto Make>
SourceResult<Value> style_call(Engine*, Context*, Arguments& args) {
  // Make is a function address fixed at compile time, so each font style becomes a plain function
  // of its own with no captured state. A failure in reading the body or in closing the arguments
  // returns before anything is styled.
  ZARVO_TRY(body, args_expect<Content>(args, "body"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return Value::content(styled_with(std::move(body), Styles::of(Style(Make()))));
}
ParamList style_params() {
  return param_list({param_positional("body", "The content to style.", InputSpec::of(kContentType))});
}

// These are functions and not constants because a function address can serve as the template
// argument of style_call. The variant, bold and italic settings are separate equation fields, so
// bold(sans(x)) sets two of them and neither replaces the other.
Property variant_serif() { return equation::variant.property(MathVariant::Serif); }
Property variant_sans() { return equation::variant.property(MathVariant::Sans); }
Property variant_cal() { return equation::variant.property(MathVariant::Cal); }
Property variant_frak() { return equation::variant.property(MathVariant::Frak); }
Property variant_mono() { return equation::variant.property(MathVariant::Mono); }
Property variant_bb() { return equation::variant.property(MathVariant::Bb); }
Property bold_on() { return equation::bold.property(true); }
// italic has three states: auto, forced on and forced off. custom(false) is not the same as auto,
// and upright depends on that to turn the slant off explicitly.
Property italic_on() { return equation::italic.property(AutoOr<bool>::custom(true)); }
Property italic_off() { return equation::italic.property(AutoOr<bool>::custom(false)); }

// A size function: the body in the size, cramped as asked or by the size's custom.
template <MathSize Size, bool Cramped>
SourceResult<Value> size_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(body, args_expect<Content>(args, "body"));
  // The result is optional, so an omitted argument and an explicit false stay distinct until
  // value_or picks the default below.
  ZARVO_TRY(cramped, args_named<bool>(args, "cramped"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // Both properties are written on every call, so a size function never changes the size while
  // leaving cramped to the surrounding styles.
  Styles styles;
  styles.set(equation::size.property(Size));
  // The template default applies only if the caller gave nothing: script(x) is cramped, script(x,
  // cramped: false) is not, and inline(x) is uncramped because its instantiation passes false.
  styles.set(equation::cramped.property(cramped.value_or(Cramped)));
  return Value::content(styled_with(std::move(body), std::move(styles)));
}
Value false_value() { return Value::boolean(false); }
Value true_value() { return Value::boolean(true); }
constexpr std::string_view kCrampedDocs =
    "Whether to impose a height restriction for exponents, like regular sub- and superscripts do.";
// The default listed here only describes the parameter, as size_call takes its own from the
// Cramped template argument. The two must agree: display and inline are instantiated with false
// and use this list, script and sscript with true and use the cramped one.
ParamList uncramped_size_params() {
  return param_list({param_positional("body", "The content to size.", InputSpec::of(kContentType)),
                     param_named("cramped", kCrampedDocs, InputSpec::of(kBoolType), &false_value)});
}
ParamList cramped_size_params() {
  return param_list({param_positional("body", "The content to size.", InputSpec::of(kContentType)),
                     param_named("cramped", kCrampedDocs, InputSpec::of(kBoolType), &true_value)});
}

// A delimiter function: the body between two delimiters that grow with it.
Content delimiter_text(char32_t c) {
  // Text is stored as UTF-8, so one code point may take several bytes: U+2016 becomes E2 80 96,
  // while the plain bar stays a single byte.
  std::string utf8;
  utf8_append(utf8, c);
  return pack_text(Str(utf8));
}
template <char32_t Left, char32_t Right>
SourceResult<Value> delimiter_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(size, args_named<AutoOr<Rel>>(args, "size"));
  ZARVO_TRY(body, args_expect<Content>(args, "body"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  LrElem lr;
  // The delimiters become text at both ends of the body, because the lr element keeps them inside
  // its content and has no separate fields for them. abs(x) gives the sequence bar, x, bar.
  lr.body = content_sequence(CowVec<Content>{delimiter_text(Left), std::move(body), delimiter_text(Right)});
  // An omitted size leaves the field unset, whereas an explicit auto is stored as a value. Setting
  // it unconditionally would lose that difference.
  if (size) lr.size.set(std::move(*size));
  return Value::content(pack(std::move(lr)));
}
constexpr std::string_view kSizeDocs = "The size of the brackets, relative to the height of the wrapped content.";
template <const std::string_view& BodyDocs>
ParamList delimiter_params() {
  // BodyDocs is a reference parameter because std::string_view cannot portably be a template value
  // itself. The reference has to bind to an object with static storage, so the texts are named
  // constants below and not literals at the point of use.
  return param_list({param_named("size", kSizeDocs, CastTraits<AutoOr<Rel>>::input()),
                     param_positional("body", BodyDocs, InputSpec::of(kContentType))});
}
constexpr std::string_view kAbsDocs = "The expression to take the absolute value of.";
constexpr std::string_view kNormDocs = "The expression to take the norm of.";
constexpr std::string_view kFloorDocs = "The expression to floor.";
constexpr std::string_view kCeilDocs = "The expression to ceil.";
constexpr std::string_view kRoundDocs = "The expression to round.";

SourceResult<Value> sqrt_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(radicand, args_expect<Content>(args, "radicand"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // Only the radicand is filled in. The index stays unset, so a square root is the general root
  // element without an index.
  RootElem root;
  root.radicand = std::move(radicand);
  return Value::content(pack(std::move(root)));
}
ParamList sqrt_params() {
  return param_list(
      {param_positional("radicand", "The expression to take the square root of.", InputSpec::of(kContentType))});
}

// fname has to be a string literal, since the qualified name is made by joining adjacent literals:
// "math." and "sqrt" give "math.sqrt". The designated initialisers must keep the order in which
// FuncDescriptor declares its members.
#define ZARVO_MATH_FUNC(ident, fname, ftitle, fdocs, fcall, fparams) \
  const FuncDescriptor ident{.call = fcall,                          \
                             .name = fname,                          \
                             .qualified_name = "math." fname,        \
                             .title = ftitle,                        \
                             .docs = fdocs,                          \
                             .scope = Lazy(&scope_new),              \
                             .params = Lazy(fparams),                \
                             .returns = Lazy(&returns_content)};

// Calls with two template arguments are wrapped in parentheses below, because the preprocessor
// does not group by angle brackets and would split size_call<MathSize::Display, false> at the
// comma. Note that round opens with the floor bracket U+230A and closes with the ceiling bracket
// U+2309.
ZARVO_MATH_FUNC(kSerif, "serif", "Serif", "Serif (roman) font style in math.", &style_call<&variant_serif>, &style_params)
ZARVO_MATH_FUNC(kSans, "sans", "Sans Serif", "Sans-serif font style in math.", &style_call<&variant_sans>, &style_params)
ZARVO_MATH_FUNC(kCal, "cal", "Calligraphic", "Calligraphic font style in math.", &style_call<&variant_cal>, &style_params)
ZARVO_MATH_FUNC(kFrak, "frak", "Fraktur", "Fraktur font style in math.", &style_call<&variant_frak>, &style_params)
ZARVO_MATH_FUNC(kMono, "mono", "Monospace", "Monospace font style in math.", &style_call<&variant_mono>, &style_params)
ZARVO_MATH_FUNC(kBb, "bb", "Blackboard Bold", "Blackboard bold (double-struck) font style in math.",
                &style_call<&variant_bb>, &style_params)
ZARVO_MATH_FUNC(kBold, "bold", "Bold", "Bold font style in math.", &style_call<&bold_on>, &style_params)
ZARVO_MATH_FUNC(kItalic, "italic", "Italic", "Italic font style in math.", &style_call<&italic_on>, &style_params)
ZARVO_MATH_FUNC(kUpright, "upright", "Upright", "Upright (non-italic) font style in math.", &style_call<&italic_off>,
                &style_params)
ZARVO_MATH_FUNC(kDisplay, "display", "Display Size", "Forced display style in math.",
                (&size_call<MathSize::Display, false>), &uncramped_size_params)
ZARVO_MATH_FUNC(kInline, "inline", "Inline Size", "Forced inline (text) style in math.",
                (&size_call<MathSize::Text, false>), &uncramped_size_params)
ZARVO_MATH_FUNC(kScript, "script", "Script Size", "Forced script style in math.", (&size_call<MathSize::Script, true>),
                &cramped_size_params)
ZARVO_MATH_FUNC(kSscript, "sscript", "Script-Script Size", "Forced second script style in math.",
                (&size_call<MathSize::ScriptScript, true>), &cramped_size_params)
ZARVO_MATH_FUNC(kAbs, "abs", "Abs", "Takes the absolute value of an expression.", (&delimiter_call<U'|', U'|'>),
                &delimiter_params<kAbsDocs>)
ZARVO_MATH_FUNC(kNorm, "norm", "Norm", "Takes the norm of an expression.", (&delimiter_call<U'\u2016', U'\u2016'>),
                &delimiter_params<kNormDocs>)
ZARVO_MATH_FUNC(kFloor, "floor", "Floor", "Floors an expression.", (&delimiter_call<U'\u230A', U'\u230B'>),
                &delimiter_params<kFloorDocs>)
ZARVO_MATH_FUNC(kCeil, "ceil", "Ceil", "Ceils an expression.", (&delimiter_call<U'\u2308', U'\u2309'>),
                &delimiter_params<kCeilDocs>)
ZARVO_MATH_FUNC(kRound, "round", "Round", "Rounds an expression.", (&delimiter_call<U'\u230A', U'\u2309'>),
                &delimiter_params<kRoundDocs>)
ZARVO_MATH_FUNC(kSqrt, "sqrt", "Square Root", "A square root.", &sqrt_call, &sqrt_params)
#undef ZARVO_MATH_FUNC

}  // namespace

// The markup elements come in through their own installer, which also provides the math scope
// values. Defining a descriptor does not register it, so a new element or function needs a line
// here as well. Being noexcept, the function ends the program if an exception escapes one of these
// calls.
void install_math_elements() noexcept {
  install_math_markup_elements();
  provide_element(kLimitsElem, LimitsElem::kElem);
  provide_element(kScriptsElem, ScriptsElem::kElem);
  provide_element(kMathUnderlineElem, MathUnderlineElem::kElem);
  provide_element(kMathOverlineElem, MathOverlineElem::kElem);
  provide_element(kUnderbraceElem, UnderbraceElem::kElem);
  provide_element(kOverbraceElem, OverbraceElem::kElem);
  provide_element(kUnderbracketElem, UnderbracketElem::kElem);
  provide_element(kOverbracketElem, OverbracketElem::kElem);
  provide_element(kBinomElem, BinomElem::kElem);
  // The descriptors for cancel, vec, mat and cases are not produced by the macro above; only their
  // registration happens here.
  provide_element(kCancelElem, CancelElem::kElem);
  provide_element(kVecElem, VecElem::kElem);
  provide_element(kMatElem, MatElem::kElem);
  provide_element(kCasesElem, CasesElem::kElem);
  // The function descriptors have internal linkage, so other code reaches them through these slots
  // and not by name.
  provide_func(kMathSerif, kSerif);
  provide_func(kMathSans, kSans);
  provide_func(kMathCal, kCal);
  provide_func(kMathFrak, kFrak);
  provide_func(kMathMono, kMono);
  provide_func(kMathBb, kBb);
  provide_func(kMathBold, kBold);
  provide_func(kMathItalic, kItalic);
  provide_func(kMathUpright, kUpright);
  provide_func(kMathDisplay, kDisplay);
  provide_func(kMathInline, kInline);
  provide_func(kMathScript, kScript);
  provide_func(kMathSscript, kSscript);
  provide_func(kMathAbs, kAbs);
  provide_func(kMathNorm, kNorm);
  provide_func(kMathFloor, kFloor);
  provide_func(kMathCeil, kCeil);
  provide_func(kMathRound, kRound);
  provide_func(kMathSqrt, kSqrt);
}

}  // namespace zarvo
