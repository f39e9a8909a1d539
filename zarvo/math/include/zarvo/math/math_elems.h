#pragma once

// The math elements that formula markup makes: attachments, primes, fractions, roots, groups
// between scaled delimiters and alignment points. Their records and argument rules are here;
// their layout belongs to the math module.

#include <cstdint>
#include <optional>
#include <string>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/element_fields.h"
#include "zarvo/math/math_base.h"  // the class as a field value

namespace zarvo {

// A base with up to six attachments: top and bottom (limits or scripts, by the base), the
// corners before the base and after it.
struct AttachElem {
  static constexpr ElementKey kKey = element_key("math.attach");
  static const ElementDescriptor kElem;
  Content base;
  Settable<std::optional<Content>> t;
  Settable<std::optional<Content>> b;
  Settable<std::optional<Content>> tl;
  Settable<std::optional<Content>> bl;
  Settable<std::optional<Content>> tr;
  Settable<std::optional<Content>> br;
};

namespace attach {
inline constexpr auto kNone = [] { return std::optional<Content>(); };
inline constexpr RequiredField<&AttachElem::base> base{0};
inline constexpr SettableField<&AttachElem::t> t{&AttachElem::kElem, 1, kNone};
inline constexpr SettableField<&AttachElem::b> b{&AttachElem::kElem, 2, kNone};
inline constexpr SettableField<&AttachElem::tl> tl{&AttachElem::kElem, 3, kNone};
inline constexpr SettableField<&AttachElem::bl> bl{&AttachElem::kElem, 4, kNone};
inline constexpr SettableField<&AttachElem::tr> tr{&AttachElem::kElem, 5, kNone};
inline constexpr SettableField<&AttachElem::br> br{&AttachElem::kElem, 6, kNone};
}  // namespace attach

struct PrimesElem {
  static constexpr ElementKey kKey = element_key("math.primes");
  static const ElementDescriptor kElem;
  NonNegInt count;
};

namespace primes {
inline constexpr RequiredField<&PrimesElem::count> count{0};
}  // namespace primes

// The most primes one group may hold: a count beyond it (a `primes` argument, a run of
// apostrophes) is refused with `primes_count_error` rather than laid out prime by prime.
inline constexpr std::uint64_t kMaxPrimes = 256;
std::string primes_count_error();

struct FracElem {
  static constexpr ElementKey kKey = element_key("math.frac");
  static const ElementDescriptor kElem;
  Content num;
  Content denom;
};

namespace frac {
inline constexpr RequiredField<&FracElem::num> num{0};
inline constexpr RequiredField<&FracElem::denom> denom{1};
}  // namespace frac

struct RootElem {
  static constexpr ElementKey kKey = element_key("math.root");
  static const ElementDescriptor kElem;
  // Taken from the first positional argument that is content or none, so that a set rule can
  // give every root an index.
  Settable<std::optional<Content>> index;
  Content radicand;
};

namespace root {
inline constexpr SettableField<&RootElem::index> index{&RootElem::kElem, 0, [] { return std::optional<Content>(); }};
inline constexpr RequiredField<&RootElem::radicand> radicand{1};
}  // namespace root

// Delimiters scaled to the height of what they enclose.
struct LrElem {
  static constexpr ElementKey kKey = element_key("math.lr");
  static const ElementDescriptor kElem;
  // The body is every positional argument, joined with commas.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  Settable<AutoOr<Rel>> size;
  Content body;
};

namespace lr {
inline constexpr SettableField<&LrElem::size> size{&LrElem::kElem, 0, [] { return AutoOr<Rel>(); }};
inline constexpr RequiredField<&LrElem::body> body{1};
}  // namespace lr

// A delimiter in the middle of a left-right group, scaled with the group's own delimiters.
struct MidElem {
  static constexpr ElementKey kKey = element_key("math.mid");
  static const ElementDescriptor kElem;
  Content body;
};

namespace mid {
inline constexpr RequiredField<&MidElem::body> body{0};
}  // namespace mid

// Content laid out as if it belonged to another math class: it spaces like that class and
// takes limits or scripts accordingly.
struct ClassElem {
  static constexpr ElementKey kKey = element_key("math.class");
  static const ElementDescriptor kElem;
  MathClass cls;
  Content body;
};

namespace class_elem {
inline constexpr RequiredField<&ClassElem::cls> cls{0};
inline constexpr RequiredField<&ClassElem::body> body{1};
}  // namespace class_elem

// The combining form of an accent character (a spacing mark such as ^, ~ or the arrows, or a
// combining mark itself); nothing for any other character. A symbol called in a formula is an
// accent exactly when its character has a form here.
std::optional<char32_t> accent_combining_form(char32_t c) noexcept;
// The combining form, or the character itself when it is no accent character.
char32_t combining_accent(char32_t c) noexcept;

// An accent mark, held in its combining form; field access reads it as a one-character string.
struct AccentChar {
  char32_t c = 0;
  Value into_value() const;
  void hash_into(HashSink& sink) const { sink.write_u64(c); }
  bool equals(const AccentChar& other, ContentPairs&) const { return c == other.c; }
};

// A string, symbol or text content of exactly one character, in its combining form: "expected
// exactly one character" for other lengths, "expected text" for other content, and the
// type-mismatch error naming string and content for any other value.
StrResult<AccentChar> accent_from_value(Value v);

template <>
struct CastTraits<AccentChar> {
  static bool castable(const Value& v) noexcept {
    return v.is(Tag::Str) || v.is(Tag::Symbol) || v.is(Tag::Content) || v.is(Tag::None);
  }
  static StrResult<AccentChar> convert(Value v) { return accent_from_value(std::move(v)); }
  static InputSpec input() { return InputSpec::of(kStrType) | InputSpec::of(kContentType); }
};

// An accent mark above a base, stretched to the base's width or to `size` relative to it.
struct AccentElem {
  static constexpr ElementKey kKey = element_key("math.accent");
  static const ElementDescriptor kElem;
  Content base;
  AccentChar accent;
  Settable<AutoOr<Rel>> size;
};

namespace accent {
inline constexpr RequiredField<&AccentElem::base> base{0};
inline constexpr RequiredField<&AccentElem::accent> accent{1};
inline constexpr SettableField<&AccentElem::size> size{&AccentElem::kElem, 2, [] { return AutoOr<Rel>(); }};
}  // namespace accent

// An `lr` element around `body`, its size unset.
Content pack_lr(Content body);
// An accent element over `base` with a combining mark; `size` is set only when given.
Content pack_accent(Content base, char32_t accent, std::optional<AutoOr<Rel>> size = std::nullopt);

// A point at which the lines of an equation are aligned.
struct AlignPointElem {
  static constexpr ElementKey kKey = element_key("math.align-point");
  static const ElementDescriptor kElem;
};

// Puts the elements that formula markup makes (with the equation and `op`) and the math
// module's text operators, differentials and spacings in their places of the standard library;
// call once at start-up, before the first library is built.
void install_math_markup_elements() noexcept;

}  // namespace zarvo
