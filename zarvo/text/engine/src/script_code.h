#pragma once

// The Unicode script of a character, as ICU gives it, with the first 256 characters (nearly
// every character of Latin text) read from a table made once from ICU itself.

#include <unicode/uscript.h>

#include <array>
#include <cstdint>

namespace zarvo {

inline std::int16_t script_code(char32_t c) noexcept {
  const auto lookup = [](char32_t ch) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode s = uscript_getScript(static_cast<UChar32>(ch), &status);
    return static_cast<std::int16_t>(U_FAILURE(status) ? USCRIPT_UNKNOWN : s);
  };
  static const std::array<std::int16_t, 256> kLatin1 = [&] {
    std::array<std::int16_t, 256> t{};
    for (char32_t ch = 0; ch < 256; ++ch) t[ch] = lookup(ch);
    return t;
  }();
  return c < 256 ? kLatin1[c] : lookup(c);
}

}  // namespace zarvo
