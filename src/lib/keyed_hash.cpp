/*
 * Seeds every hasher with one random key, drawn on the first call and shared by all threads.
 */
#include "lib/keyed_hash.h"

#include <cstdint>
#include <random>
#include <utility>

namespace folivra {

zarvo::Hasher process_keyed_hasher() {
  static const std::pair<std::uint64_t, std::uint64_t> key = [] {
    std::random_device device;
    // Two 32-bit draws fill one 64-bit word.
    const auto word = [&] { return (std::uint64_t{device()} << 32) ^ device(); };
    const std::uint64_t k0 = word();
    return std::pair{k0, word()};
  }();
  return zarvo::Hasher(key.first, key.second);
}

}  // namespace folivra
