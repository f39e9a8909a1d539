#pragma once

// A small cache of what a character maps to, a slot per hash of the character: a formula's
// characters are a few dozen, each asked about for every glyph made of it. A slot that another
// character took is made again.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zarvo::math {

template <class T, unsigned kBits = 7>
class CharSlots {
 public:
  template <class Make>
  const T& get(char32_t c, Make&& make) {
    Slot& slot = slots_[(static_cast<std::uint32_t>(c) * 0x9E3779B1u) >> (32 - kBits)];
    if (!slot.known || slot.c != c) slot = Slot{c, true, make(c)};
    return slot.value;
  }
  void clear() { slots_.fill(Slot{}); }

 private:
  struct Slot {
    char32_t c = 0;
    bool known = false;
    T value{};
  };
  std::array<Slot, std::size_t{1} << kBits> slots_{};
};

}  // namespace zarvo::math
