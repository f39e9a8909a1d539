/*
 * Turns language, region and writing script codes into small fixed byte values and back into
 * strings. Each from-value function takes the text of a dynamic value, hands it to the matching
 * parse and returns an error when either step fails; the into-value functions go the other way
 * through as_str. Parsing checks only the length and that the bytes are ASCII, not that a code is
 * registered. It also settles the letter case, so later code can compare bytes directly.
 */
#include "zarvo/text/lang.h"

#include <algorithm>

namespace zarvo {
namespace {

bool all_ascii(std::string_view s) noexcept {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
  // the test.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The text of a string or symbol value, or the type mismatch naming `str`.
StrResult<Str> code_text(const Value& value) { return cast_value<Str>(value); }

}  // namespace

std::optional<Lang> Lang::parse(std::string_view code) noexcept {
  if (code.size() < 2 || code.size() > 3 || !all_ascii(code)) return std::nullopt;
  Lang lang;
  // Spaces fill the slots a short code leaves and `len` tells how many bytes count: "DE" becomes
  // 'd', 'e', ' ' with length 2.
  lang.bytes = {' ', ' ', ' '};
  for (std::size_t i = 0; i < code.size(); ++i) lang.bytes[i] = lower(code[i]);
  lang.len = static_cast<std::uint8_t>(code.size());
  return lang;
}

std::optional<Region> Region::parse(std::string_view code) noexcept {
  if (code.size() != 2 || !all_ascii(code)) return std::nullopt;
  return Region{{upper(code[0]), upper(code[1])}};
}

std::optional<WritingScript> WritingScript::parse(std::string_view code) noexcept {
  if (code.size() < 3 || code.size() > 4 || !all_ascii(code)) return std::nullopt;
  WritingScript script;
  script.bytes = {' ', ' ', ' ', ' '};
  for (std::size_t i = 0; i < code.size(); ++i) script.bytes[i] = lower(code[i]);
  script.len = static_cast<std::uint8_t>(code.size());
  return script;
}

// Packs all four bytes, first one highest, with the first letter raised: "latn" gives 0x4C61746E.
// A three-letter code keeps its padding space as the last byte, so "nko" gives 0x4E6B6F20.
std::uint32_t WritingScript::tag() const noexcept {
  std::uint32_t tag = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = i == 0 ? upper(bytes[i]) : bytes[i];
    tag = (tag << 8) | static_cast<std::uint8_t>(c);
  }
  return tag;
}

StrResult<Lang> lang_from_value(const Value& value) {
  auto text = code_text(value);
  if (!text) return std::unexpected(text.error());
  if (auto lang = Lang::parse(std::string_view(*text))) return *lang;
  return std::unexpected(Str("expected two or three letter language code (ISO 639-1/2/3)"));
}

Value lang_into_value(Lang lang) { return Value::str(Str(lang.as_str())); }

Direction lang_dir(Lang lang) noexcept {
  static constexpr std::string_view kRtl[] = {"ar", "dv", "fa", "he", "ks", "pa", "ps", "sd", "ug", "ur", "yi"};
  // Every code of the list has two letters.
  if (lang.len != 2) return Direction::Ltr;
  // Comparing two bytes is enough only because longer codes have already returned; otherwise "arn"
  // would match "ar".
  for (const std::string_view code : kRtl)
    if (code[0] == lang.bytes[0] && code[1] == lang.bytes[1]) return Direction::Rtl;
  return Direction::Ltr;
}

StrResult<Region> region_from_value(const Value& value) {
  auto text = code_text(value);
  if (!text) return std::unexpected(text.error());
  if (auto region = Region::parse(std::string_view(*text))) return *region;
  return std::unexpected(Str("expected two letter region code (ISO 3166-1 alpha-2)"));
}

Value region_into_value(Region region) { return Value::str(Str(region.as_str())); }

StrResult<WritingScript> script_from_value(const Value& value) {
  auto text = code_text(value);
  if (!text) return std::unexpected(text.error());
  if (auto script = WritingScript::parse(std::string_view(*text))) return *script;
  return std::unexpected(Str("expected three or four letter script code (ISO 15924 or 'math')"));
}

Value script_into_value(WritingScript script) { return Value::str(Str(script.as_str())); }

}  // namespace zarvo
