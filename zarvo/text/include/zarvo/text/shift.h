#pragma once

// Sub- and superscripts: set with the dedicated Unicode characters when the body is plain text
// that has them all and the font in use draws them, otherwise synthesized from a smaller size
// and a shifted baseline.

#include <optional>
#include <string>

#include "zarvo/foundations/element_fields.h"
#include "zarvo/text/text_elem.h"

namespace zarvo {

struct SubElem {
  static constexpr ElementKey kKey = element_key("sub");
  static const ElementDescriptor kElem;
  Settable<bool> typographic;
  Settable<Length> baseline;
  Settable<Length> size;
  Content body;
};
struct SuperElem {
  static constexpr ElementKey kKey = element_key("super");
  static const ElementDescriptor kElem;
  Settable<bool> typographic;
  Settable<Length> baseline;
  Settable<Length> size;
  Content body;
};

namespace sub {
inline constexpr SettableField<&SubElem::typographic> typographic{&SubElem::kElem, 0, [] { return true; }};
inline constexpr SettableField<&SubElem::baseline> baseline{&SubElem::kElem, 1, [] { return Length::ems(0.2); }};
inline constexpr SettableField<&SubElem::size> size{&SubElem::kElem, 2, [] { return Length::ems(0.6); }};
inline constexpr RequiredField<&SubElem::body> body{3};
}  // namespace sub
namespace super {
inline constexpr SettableField<&SuperElem::typographic> typographic{&SuperElem::kElem, 0, [] { return true; }};
inline constexpr SettableField<&SuperElem::baseline> baseline{&SuperElem::kElem, 1, [] { return Length::ems(-0.5); }};
inline constexpr SettableField<&SuperElem::size> size{&SuperElem::kElem, 2, [] { return Length::ems(0.6); }};
inline constexpr RequiredField<&SuperElem::body> body{3};
}  // namespace super

enum class ScriptKind : std::uint8_t { Sub, Super };

std::optional<char32_t> to_script_char(char32_t c, ScriptKind kind) noexcept;
// The body in script characters: spaces, texts and sequences of them whose every character
// has a form; nothing otherwise.
std::optional<std::string> text_to_script_chars(const Content& body, ScriptKind kind);
// Whether the first of the `font` families that the world's book resolves (with the variant
// in effect) maps every character of the text.
bool text_is_shapable(Engine* engine, std::string_view text, const StyleChain& styles);

// Part of install_text_element.
void install_shift_elements() noexcept;

}  // namespace zarvo
