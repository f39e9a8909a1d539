/*
 * Defines the basic math elements, such as attachments, fractions, roots and delimiter groups, and
 * registers them together with the math scope values. Each element pairs a constexpr field
 * declaration with a static descriptor, and ElementGlue links the two. Two arguments get checks of
 * their own: a prime count is bounded, and an accent is reduced from content, a string or a symbol
 * to one character and folded to its combining form. The lr element has a hand-written constructor
 * that joins its arguments, while pack_lr and pack_accent build elements straight from C++ values.
 */
#include "zarvo/math/math_elems.h"

#include <utility>

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/str.h"

namespace zarvo {

namespace {

constexpr auto kAttachDecl = element_decl<AttachElem>(
    field(attach::base, "base", "The base to which things are attached."),
    field(attach::t, "t", "The top attachment, smartly positioned at top-right or above the base."),
    field(attach::b, "b", "The bottom attachment, smartly positioned at the bottom-right or below the base."),
    field(attach::tl, "tl", "The top-left attachment (before the base)."),
    field(attach::bl, "bl", "The bottom-left attachment (before base)."),
    field(attach::tr, "tr", "The top-right attachment (after the base)."),
    field(attach::br, "br", "The bottom-right attachment (after the base)."));

// A count beyond the bound is refused at the argument.
StrResult<NonNegInt> primes_count_from_value(Value v) {
  // The general conversion runs first, so a value that is no valid count fails with that
  // conversion's error and the bound is tested only on a NonNegInt.
  ZARVO_TRY(count, CastTraits<NonNegInt>::convert(std::move(v)));
  // The bound itself is allowed: kMaxPrimes passes and kMaxPrimes + 1 is the first count refused.
  // The unsigned cast relies on the count not being negative, as -1 would become the largest
  // 64-bit value.
  if (static_cast<std::uint64_t>(count.v) > kMaxPrimes) return fail(primes_count_error());
  return count;
}

// The cast hook puts primes_count_from_value in the path of this field, so the upper bound applies
// where the argument is converted.
constexpr auto kPrimesDecl = element_decl<PrimesElem>(
    field(primes::count, "count", "The number of grouped primes.").cast(&primes_count_from_value));

constexpr auto kFracDecl = element_decl<FracElem>(field(frac::num, "num", "The fraction's numerator."),
                                                  field(frac::denom, "denom", "The fraction's denominator."));

constexpr auto kRootDecl = element_decl<RootElem>(
    field(root::index, "index", "Which root of the radicand to take.").positional(),
    field(root::radicand, "radicand", "The expression to take the root of."));

// The order of the fields matters here: LrElem::construct reads the size by position with read<0>,
// so size has to stay first.
constexpr auto kLrDecl = element_decl<LrElem>(
    field(lr::size, "size", "The size of the brackets, relative to the height of the wrapped content."),
    field(lr::body, "body", "The delimited content, including the delimiters."));

constexpr auto kMidDecl = element_decl<MidElem>(field(mid::body, "body", "The content to be scaled."));

// The C++ member is called cls because class is a keyword; the string "class" is the name given to
// the field.
constexpr auto kClassDecl = element_decl<ClassElem>(
    field(class_elem::cls, "class", "The class to apply to the content."),
    field(class_elem::body, "body", "The content to which the class is applied."));

constexpr auto kAccentDecl = element_decl<AccentElem>(
    field(accent::base, "base", "The base to which the accent is applied."),
    field(accent::accent, "accent", "The accent to apply to the base."),
    field(accent::size, "size", "The size of the accent, relative to the width of the base."));

// An element without fields still needs a declaration, since the descriptor takes its routines and
// parameter list from the glue instantiated on it.
constexpr auto kAlignPointDecl = element_decl<AlignPointElem>();

// Every accent character with its combining form; the combining forms map to themselves.
constexpr std::pair<char32_t, char32_t> kCombiningAccents[] = {
    {0x0060, 0x0300}, {0x0300, 0x0300},  // grave
    {0x00B4, 0x0301}, {0x0301, 0x0301},  // acute
    {0x005E, 0x0302}, {0x02C6, 0x0302}, {0x0302, 0x0302},  // circumflex
    {0x007E, 0x0303}, {0x02DC, 0x0303}, {0x223C, 0x0303}, {0x0303, 0x0303},  // tilde
    {0x00AF, 0x0304}, {0x0304, 0x0304},  // macron
    {0x002D, 0x0305}, {0x203E, 0x0305}, {0x2212, 0x0305}, {0x0305, 0x0305},  // overline
    {0x02D8, 0x0306}, {0x0306, 0x0306},  // breve
    {0x002E, 0x0307}, {0x02D9, 0x0307}, {0x22C5, 0x0307}, {0x0307, 0x0307},  // dot above
    {0x00A8, 0x0308}, {0x0308, 0x0308},  // diaeresis
    {0x2218, 0x030A}, {0x25CB, 0x030A}, {0x030A, 0x030A},  // ring above
    {0x02DD, 0x030B}, {0x030B, 0x030B},  // double acute
    {0x02C7, 0x030C}, {0x030C, 0x030C},  // caron
    {0x21BC, 0x20D0}, {0x20D0, 0x20D0},  // left harpoon
    {0x21C0, 0x20D1}, {0x20D1, 0x20D1},  // right harpoon
    {0x2190, 0x20D6}, {0x20D6, 0x20D6},  // left arrow
    {0x2192, 0x20D7}, {0x27F6, 0x20D7}, {0x20D7, 0x20D7},  // right arrow
    {0x20DB, 0x20DB},  // three dots
    {0x20DC, 0x20DC},  // four dots
    {0x2194, 0x20E1}, {0x27F7, 0x20E1}, {0x20E1, 0x20E1},  // left-right arrow
};

using LrGlue = ElementGlue<kLrDecl>;

}  // namespace

// The descriptors in this group are built alike. Routines and parameters must be taken from the
// same declaration, or the documented parameters would no longer match the fields the routines
// handle.
constinit const ElementDescriptor AttachElem::kElem{
    .name = "attach",
    .qualified_name = AttachElem::kKey.key,
    .title = "Attach",
    .docs = "A base with optional attachments.",
    .capabilities = kMathLayoutCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kAttachDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kAttachDecl>::params),
};

constinit const ElementDescriptor PrimesElem::kElem{
    .name = "primes",
    .qualified_name = PrimesElem::kKey.key,
    .title = "Primes",
    .docs = "Grouped primes.",
    .capabilities = kMathLayoutCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kPrimesDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kPrimesDecl>::params),
};

constinit const ElementDescriptor FracElem::kElem{
    .name = "frac",
    .qualified_name = FracElem::kKey.key,
    .title = "Fraction",
    .docs = "A mathematical fraction.",
    .capabilities = kMathLayoutCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kFracDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kFracDecl>::params),
};

constinit const ElementDescriptor RootElem::kElem{
    .name = "root",
    .qualified_name = RootElem::kKey.key,
    .title = "Root",
    .docs = "A general root.",
    .capabilities = kMathLayoutCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kRootDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kRootDecl>::params),
};

constinit const ElementDescriptor LrElem::kElem{
    .name = "lr",
    .qualified_name = LrElem::kKey.key,
    .title = "Left/Right",
    .docs = "Scales delimiters.",
    .capabilities = kMathLayoutCapabilities,
    .scope = Lazy(&scope_new),
    .routines = LrGlue::kRoutines,
    .params = Lazy(&LrGlue::params),
};

constinit const ElementDescriptor MidElem::kElem{
    .name = "mid",
    .qualified_name = MidElem::kKey.key,
    .title = "Mid",
    .docs = "Scales delimiters vertically to the nearest surrounding `{lr()}` group.",
    .capabilities = kMathLayoutCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kMidDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kMidDecl>::params),
};

constinit const ElementDescriptor ClassElem::kElem{
    .name = "class",
    .qualified_name = ClassElem::kKey.key,
    .title = "Class",
    .docs = "Forced use of a certain math class.\n\nThis is useful to treat certain symbols as if they were of a "
            "different class, e.g. to make a symbol behave like a relation. The class of a symbol defines the way "
            "it is laid out, including spacing around it, and how its scripts are attached by default. Note that "
            "the latter can always be overridden using `{limits}` and `{scripts}`.",
    .capabilities = kMathLayoutCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kClassDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kClassDecl>::params),
};

constinit const ElementDescriptor AccentElem::kElem{
    .name = "accent",
    .qualified_name = AccentElem::kKey.key,
    .title = "Accent",
    .docs = "Attaches an accent to a base.",
    .capabilities = kMathLayoutCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kAccentDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kAccentDecl>::params),
};

constinit const ElementDescriptor AlignPointElem::kElem{
    .name = "align-point",
    .qualified_name = AlignPointElem::kKey.key,
    .title = "Alignment Point",
    .docs = "A math alignment point: `&`, `&&`.",
    .capabilities = kMathLayoutCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kAlignPointDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kAlignPointDecl>::params),
};

// Joins any number of content arguments into one body with commas between them, so lr(a, b) holds
// the sequence a, comma, b. That is why the body is not read through the glue as a single field,
// as the size is.
SourceResult<Content> LrElem::construct(Engine*, Arguments& args) {
  LrElem e;
  ZARVO_TRY(size, LrGlue::read<0>(args));
  // The field is set only if a size was given, which keeps an omitted size apart from an explicit
  // auto.
  if (size) e.size.set(std::move(*size));
  // Every cast failure among the arguments is reported, not only the first.
  ZARVO_TRY(items, args_all<Content>(args));
  CowVec<Content> parts;
  // n items need n - 1 commas, so 3 items reserve 5 places. The test for empty is needed because 2
  // * 0 - 1 would wrap around to a huge unsigned number.
  parts.reserve(items.empty() ? 0 : 2 * items.size() - 1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The comma goes before each item but the first, so there is no leading or trailing one.
    if (i > 0) parts.push_back(pack_text(Str(",")));
    parts.push_back(std::move(items[i].v));
  }
  e.body = content_sequence(std::move(parts));
  return pack(std::move(e));
}

// Builds the text from kMaxPrimes, so the message follows the constant if the bound changes.
std::string primes_count_error() {
  return "number of primes is too large (at most " + std::to_string(kMaxPrimes) + ")";
}

// Scans the table from the start. The source characters in it are distinct, so the order of the
// entries does not affect the result. An empty result means the character is not a listed accent,
// which is different from a combining form that maps to itself.
std::optional<char32_t> accent_combining_form(char32_t c) noexcept {
  for (const auto& [from, to] : kCombiningAccents) {
    if (from == c) return to;
  }
  return std::nullopt;
}

// Characters outside the table pass through unchanged: '-' (U+002D) becomes U+0305, but 'a' stays
// 'a'. Since combining forms map to themselves, applying this twice gives the same result as once.
char32_t combining_accent(char32_t c) noexcept { return accent_combining_form(c).value_or(c); }

// Returns the stored character and not the one first written: an accent given as "~" was folded to
// U+0303 and comes back as that.
Value AccentChar::into_value() const { return Value::str(char_to_str(c)); }

StrResult<AccentChar> accent_from_value(Value v) {
  // None takes the content route too, so it is accepted or refused by whether the converted
  // content is a text element.
  if (v.is(Tag::Content) || v.is(Tag::None)) {
    ZARVO_TRY(content, content_from_value(std::move(v)));
    const TextElem* text = content_to<TextElem>(content);
    if (!text) return fail("expected text");
    // The text is taken out while content, which text points into, is still in scope. v was moved
    // from above and gets a new value here, so the checks below see an ordinary string.
    v = Value::str(text->text);
  }
  // This test has to precede the conversion, because the mismatch error still needs v and the next
  // step moves it away.
  if (!v.is(Tag::Str) && !v.is(Tag::Symbol)) return mismatch(CastTraits<AccentChar>::input(), v);
  ZARVO_TRY(c, char_from_value(std::move(v)));
  // Folding happens here, so accents converted from user values are stored in combining form
  // wherever the table has one.
  return AccentChar{combining_accent(c)};
}

// Takes a body that already includes its delimiters and leaves the size unset. Unlike
// LrElem::construct it adds no commas.
Content pack_lr(Content body) {
  LrElem e;
  e.body = std::move(body);
  return pack(std::move(e));
}

Content pack_accent(Content base, char32_t accent, std::optional<AutoOr<Rel>> size) {
  AccentElem e;
  e.base = std::move(base);
  // The character is stored exactly as passed, without folding. A caller that holds U+007E and
  // wants U+0303 has to go through combining_accent first.
  e.accent = AccentChar{accent};
  if (size) e.size.set(std::move(*size));
  return pack(std::move(e));
}

void install_math_markup_elements() noexcept {
  provide_element(kEquationElem, EquationElem::kElem);
  provide_element(kOpElem, OpElem::kElem);
  provide_element(kLrElem, LrElem::kElem);
  provide_element(kMidElem, MidElem::kElem);
  provide_element(kAttachElem, AttachElem::kElem);
  provide_element(kAccentElem, AccentElem::kElem);
  provide_element(kFracElem, FracElem::kElem);
  provide_element(kRootElem, RootElem::kElem);
  provide_element(kClassElem, ClassElem::kElem);
  provide_element(kPrimesElem, PrimesElem::kElem);
  // The table has static storage, so the reference passed on stays valid after this function
  // returns.
  static constexpr ScopeValues kValues{&define_math_values};
  provide_scope_values(kMathValues, kValues);
}

}  // namespace zarvo
