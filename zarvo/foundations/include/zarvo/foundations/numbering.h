#pragma once

// How a sequence of counter numbers is shown: a pattern text such as "1.a" (parsed into pieces
// of a prefix and a counting symbol, then a suffix), or a function of the numbers. Headings,
// figures, equations, footnotes, enumerations and pages hold one.

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "zarvo/foundations/field_value.h"

namespace zarvo {

// The counting systems, in the order they are stored and compared.
enum class NumberingKind : std::uint8_t {
  Arabic,
  Letter,
  Roman,
  Symbol,
  Hebrew,
  SimplifiedChinese,
  TraditionalChinese,
  HiraganaAiueo,
  HiraganaIroha,
  KatakanaAiueo,
  KatakanaIroha,
  KoreanJamo,
  KoreanSyllable,
};

enum class NumberingCase : std::uint8_t { Lower, Upper };

struct NumberingPiece {
  Str prefix;
  NumberingKind kind = NumberingKind::Arabic;
  NumberingCase letter_case = NumberingCase::Lower;
  friend bool operator==(const NumberingPiece&, const NumberingPiece&) = default;
};

struct NumberingPattern {
  CowVec<NumberingPiece> pieces;  // never empty when parsed
  Str suffix;
  // Leaves out the first prefix and the suffix (references show numbers this way).
  bool trimmed = false;
  friend bool operator==(const NumberingPattern&, const NumberingPattern&) = default;
};

// "invalid numbering pattern" when the text holds no counting symbol.
StrResult<NumberingPattern> numbering_pattern_from_str(std::string_view text);
// The pattern written back: each prefix and its counting symbol, then the suffix.
Str numbering_pattern_to_str(const NumberingPattern& pattern);

// The numbers formatted by the pattern: each number with its piece's prefix and counting
// symbol; numbers beyond the pieces take the last piece (after its prefix, or after the suffix
// when that prefix is empty); pieces beyond the numbers are dropped; then the suffix. A trimmed
// pattern leaves out the first prefix and the final suffix.
Str numbering_pattern_apply(const NumberingPattern& pattern, std::span<const std::uint64_t> numbers);
// One level only (as enumerations show their items): the first prefix, the number in the kind
// of piece k (the last piece when k is beyond them), the suffix.
Str numbering_pattern_apply_kth(const NumberingPattern& pattern, std::size_t k, std::uint64_t number);

// Numbers whose written form would grow with their size (Roman from here on, repeated symbols,
// Hebrew letters) are written in Arabic digits instead, so every text stays short.
inline constexpr std::uint64_t kMaxRomanNumber = 1'999'999;
inline constexpr std::uint64_t kMaxHebrewNumber = 999'999;
inline constexpr std::uint64_t kMaxSymbolRepeats = 64;

// One number in a counting system. Zero and a number beyond the system's bound have fixed
// answers, so this never fails.
Str numbering_kind_apply(NumberingKind kind, std::uint64_t n, NumberingCase letter_case);

// A pattern, or a function that receives the numbers.
struct Numbering {
  std::variant<NumberingPattern, Function> v;

  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const Numbering& other, ContentPairs&) const;
};

// A pattern numbering with the trimmed flag set; a function numbering unchanged.
Numbering numbering_trimmed(Numbering numbering);

// A string or symbol is parsed as a pattern; a function (or a type, for its constructor) is
// kept; anything else is a type mismatch over string and function.
StrResult<Numbering> numbering_from_value(Value v);

template <>
struct CastTraits<Numbering> {
  static bool castable(const Value& v) noexcept { return CastTraits<Str>::castable(v) || CastTraits<Function>::castable(v); }
  static StrResult<Numbering> convert(Value v) { return numbering_from_value(std::move(v)); }
  static InputSpec input() { return CastTraits<Str>::input() | CastTraits<Function>::input(); }
};

}  // namespace zarvo
