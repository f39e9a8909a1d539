#pragma once

// For the programs that write C++ sources at build time.

#include <cstdio>
#include <string>
#include <string_view>

namespace folivra {

// A C++ string literal of the text: quotes and backslashes escaped, bytes outside printable
// ASCII as three-digit octal escapes (which no following digit can extend).
inline std::string cpp_string_literal(std::string_view text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + '"';
}

}  // namespace folivra
