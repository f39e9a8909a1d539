#pragma once

// The process-wide string interner: a text becomes a 32-bit handle and back. Equal texts get
// equal ids, so comparing handles for equality compares texts; ordering compares the texts.
// Texts are never removed and a resolved text stays valid until the process ends.

#include <compare>
#include <cstdint>
#include <string_view>

namespace zarvo {

struct InternedStr {
  std::uint32_t id = 0;

  std::string_view text() const;
  friend bool operator==(InternedStr a, InternedStr b) noexcept { return a.id == b.id; }
  friend std::strong_ordering operator<=>(InternedStr a, InternedStr b);
};

InternedStr pico_str_intern(std::string_view text);
std::string_view pico_str_resolve(InternedStr handle);

}  // namespace zarvo
