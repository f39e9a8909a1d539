#pragma once

// Minimal UTF-8 walking for texts that are valid UTF-8 (engine strings); a broken sequence
// reads as U+FFFD and one byte, so nothing loops or reads past the end.

#include <cstdint>
#include <string>
#include <string_view>

#include "zarvo/utils/utf8.h"

namespace zarvo {

inline char32_t utf8_decode(std::string_view s, std::size_t& len) noexcept {
  const auto b0 = static_cast<unsigned char>(s[0]);
  auto cont = [&](std::size_t i) -> int {
    if (i >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[i]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) {
    len = 1;
    return b0;
  }
  int need = 0;
  char32_t c = 0;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3;
    c = b0 & 0x07;
  } else {
    len = 1;
    return 0xFFFD;
  }
  for (int i = 1; i <= need; ++i) {
    const int b = cont(static_cast<std::size_t>(i));
    if (b < 0) {
      len = 1;
      return 0xFFFD;
    }
    c = (c << 6) | static_cast<char32_t>(b);
  }
  len = static_cast<std::size_t>(need) + 1;
  return c;
}

template <class F>
void utf8_for_each(std::string_view s, F&& f) {
  while (!s.empty()) {
    std::size_t len = 0;
    const char32_t c = utf8_decode(s, len);
    f(c);
    s.remove_prefix(len);
  }
}

inline std::size_t utf8_count(std::string_view s) {
  std::size_t n = 0;
  utf8_for_each(s, [&](char32_t) { ++n; });
  return n;
}


}  // namespace zarvo
