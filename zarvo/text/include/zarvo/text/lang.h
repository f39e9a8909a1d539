#pragma once

// The language, region and writing script of text: small plain values, copied and hashed by
// their bytes. A language is a two- or three-letter code (en, deu), a region two letters (US),
// a script three or four letters (latn, math).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zarvo/foundations/cast_traits.h"
#include "zarvo/foundations/direction.h"

namespace zarvo {

struct Lang {
  std::array<char, 3> bytes{'e', 'n', ' '};  // lower case, padded with a space
  std::uint8_t len = 2;

  // Two or three ASCII bytes, lower-cased; none otherwise.
  static std::optional<Lang> parse(std::string_view code) noexcept;
  std::string_view as_str() const noexcept { return {bytes.data(), len}; }
  friend bool operator==(const Lang&, const Lang&) = default;
  void hash_into(HashSink& sink) const { sink.write_str(as_str()); }
};

inline constexpr Lang kLangEnglish{};

struct Region {
  std::array<char, 2> bytes{'U', 'S'};  // upper case

  // Exactly two ASCII bytes, upper-cased; none otherwise.
  static std::optional<Region> parse(std::string_view code) noexcept;
  std::string_view as_str() const noexcept { return {bytes.data(), 2}; }
  friend bool operator==(const Region&, const Region&) = default;
  void hash_into(HashSink& sink) const { sink.write_str(as_str()); }
};

struct WritingScript {
  std::array<char, 4> bytes{'l', 'a', 't', 'n'};  // lower case, padded with a space
  std::uint8_t len = 4;

  // Three or four ASCII bytes, lower-cased; none otherwise.
  static std::optional<WritingScript> parse(std::string_view code) noexcept;
  std::string_view as_str() const noexcept { return {bytes.data(), len}; }
  // The OpenType/ISO 15924 tag: first letter upper case, the rest lower case, space-padded.
  std::uint32_t tag() const noexcept;
  friend bool operator==(const WritingScript&, const WritingScript&) = default;
  void hash_into(HashSink& sink) const { sink.write_str(as_str()); }
};

StrResult<Lang> lang_from_value(const Value& value);
Value lang_into_value(Lang lang);
// Right to left for the languages written that way (ar, dv, fa, he, ks, pa, ps, sd, ug, ur, yi).
Direction lang_dir(Lang lang) noexcept;
StrResult<Region> region_from_value(const Value& value);
Value region_into_value(Region region);
StrResult<WritingScript> script_from_value(const Value& value);
Value script_into_value(WritingScript script);

template <>
struct CastTraits<Lang> {
  static bool castable(const Value& v) noexcept { return CastTraits<Str>::castable(v); }
  static StrResult<Lang> convert(Value v) { return lang_from_value(v); }
  static InputSpec input() { return CastTraits<Str>::input(); }
};
template <>
struct CastTraits<Region> {
  static bool castable(const Value& v) noexcept { return CastTraits<Str>::castable(v); }
  static StrResult<Region> convert(Value v) { return region_from_value(v); }
  static InputSpec input() { return CastTraits<Str>::input(); }
};
template <>
struct CastTraits<WritingScript> {
  static bool castable(const Value& v) noexcept { return CastTraits<Str>::castable(v); }
  static StrResult<WritingScript> convert(Value v) { return script_from_value(v); }
  static InputSpec input() { return CastTraits<Str>::input(); }
};

}  // namespace zarvo
