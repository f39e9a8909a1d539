#pragma once

// Settings that take one of a few fixed words. Each such type is an enumeration whose
// variants, in order, match a table of choices (the exact string a user writes and its
// documentation). The table is the type's input description, so the same data decides which
// strings are accepted, builds the type-mismatch message and documents the parameter.

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "zarvo/foundations/cast_traits.h"

namespace zarvo {

struct EnumChoice {
  std::string_view name;
  std::string_view docs;
};

// Specialised per fixed-string type: `static std::span<const EnumChoice> choices()`, one
// choice per variant in the enumeration's order.
template <class E>
struct FixedStrings;

template <class E>
concept FixedStringType = std::is_enum_v<E> && requires {
  { FixedStrings<E>::choices() } -> std::same_as<std::span<const EnumChoice>>;
};

// The description of a fixed-string type: one fixed string value per choice, in order.
InputSpec fixed_strings_input(std::span<const EnumChoice> choices);
// The index of the choice whose name is exactly the text (byte for byte), if any.
std::optional<std::size_t> fixed_string_index(std::span<const EnumChoice> choices, std::string_view text) noexcept;

// Only a `str` is matched: a symbol or content with the same text counts as another kind.
template <FixedStringType E>
struct CastTraits<E> {
  static bool castable(const Value& v) noexcept {
    return v.is(Tag::Str) && fixed_string_index(FixedStrings<E>::choices(), v.as_str().view()).has_value();
  }
  static StrResult<E> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return static_cast<E>(*fixed_string_index(FixedStrings<E>::choices(), v.as_str().view()));
  }
  static InputSpec input() { return fixed_strings_input(FixedStrings<E>::choices()); }
};

// The name a user writes for a variant.
template <FixedStringType E>
std::string_view fixed_string_name(E e) noexcept {
  return FixedStrings<E>::choices()[static_cast<std::size_t>(e)].name;
}

#define ZARVO_FIXED_STRINGS(E)                     \
  template <>                                      \
  struct FixedStrings<E> {                         \
    static std::span<const EnumChoice> choices();  \
  }

// The delimiters of matrices and vectors.
enum class Delimiter : std::uint8_t { Paren, Bracket, Brace, Bar, DoubleBar };
ZARVO_FIXED_STRINGS(Delimiter);
char32_t delimiter_open(Delimiter d) noexcept;
char32_t delimiter_close(Delimiter d) noexcept;

// The page a page break leads to.
enum class Parity : std::uint8_t { Even, Odd };
ZARVO_FIXED_STRINGS(Parity);

enum class NumberType : std::uint8_t { Lining, OldStyle };
ZARVO_FIXED_STRINGS(NumberType);

enum class NumberWidth : std::uint8_t { Proportional, Tabular };
ZARVO_FIXED_STRINGS(NumberWidth);

enum class ImageFormat : std::uint8_t { Png, Jpg, Gif, Svg };
ZARVO_FIXED_STRINGS(ImageFormat);
inline bool image_format_is_raster(ImageFormat f) noexcept { return f != ImageFormat::Svg; }

// The box a gradient or pattern is relative to.
enum class RelativeTo : std::uint8_t { Self, Parent };
ZARVO_FIXED_STRINGS(RelativeTo);

enum class CitationForm : std::uint8_t { Normal, Prose, Full, Author, Year };
ZARVO_FIXED_STRINGS(CitationForm);
// The description of the cite element's `form`: the five forms, then none.
InputSpec citation_form_input_spec();

enum class Linebreaks : std::uint8_t { Simple, Optimized };
ZARVO_FIXED_STRINGS(Linebreaks);

enum class LineCap : std::uint8_t { Butt, Round, Square };
ZARVO_FIXED_STRINGS(LineCap);

enum class LineJoin : std::uint8_t { Miter, Round, Bevel };
ZARVO_FIXED_STRINGS(LineJoin);

// The text encoding of a file read (none reads bytes).
enum class Encoding : std::uint8_t { Utf8 };
ZARVO_FIXED_STRINGS(Encoding);

#undef ZARVO_FIXED_STRINGS

}  // namespace zarvo
