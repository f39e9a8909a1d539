#pragma once

// The hash index of an insertion-ordered map: open addressing over positions into the map's
// entry list, keyed per map. Small maps skip it and scan.

#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "zarvo/utils/hash.h"

namespace zarvo::detail {

inline constexpr std::size_t kLinearScanMax = 8;

inline std::uint64_t key_hash(std::uint64_t k0, std::uint64_t k1, std::string_view key) noexcept {
  SipHasher128<1, 3> h(k0, k1);
  h.write(key.data(), key.size());
  return h.finish_raw().lo;
}

// `key_of(i)` gives the key of entry i. Slots hold position + 1; 0 is empty.
template <class KeyOf>
std::optional<std::size_t> index_find(const std::vector<std::uint32_t>& index, std::uint64_t k0, std::uint64_t k1,
                                      std::size_t count, std::string_view key, KeyOf&& key_of) {
  if (index.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      if (key_of(i) == key) return i;
    }
    return std::nullopt;
  }
  const std::size_t mask = index.size() - 1;
  for (std::size_t slot = key_hash(k0, k1, key) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t pos = index[slot];
    if (pos == 0) return std::nullopt;
    if (key_of(pos - 1) == key) return pos - 1;
  }
}

template <class KeyOf>
void index_rebuild(std::vector<std::uint32_t>& index, std::uint64_t k0, std::uint64_t k1, std::size_t count,
                   KeyOf&& key_of) {
  if (count <= kLinearScanMax) {
    index.clear();
    return;
  }
  const std::size_t size = std::bit_ceil(count * 2);
  index.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t slot = key_hash(k0, k1, key_of(i)) & mask;
    while (index[slot] != 0) slot = (slot + 1) & mask;
    index[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

// After appending entry count-1: add it to the index, growing it when it is too full.
template <class KeyOf>
void index_add(std::vector<std::uint32_t>& index, std::uint64_t k0, std::uint64_t k1, std::size_t count,
               KeyOf&& key_of) {
  if (index.empty() || count * 2 > index.size()) {
    index_rebuild(index, k0, k1, count, key_of);
    return;
  }
  const std::size_t mask = index.size() - 1;
  std::size_t slot = key_hash(k0, k1, key_of(count - 1)) & mask;
  while (index[slot] != 0) slot = (slot + 1) & mask;
  index[slot] = static_cast<std::uint32_t>(count);
}

// Takes position `pos` out of the index. Linear probing lets the run after the freed slot close
// up, so no tombstone is left behind and only the few slots of that run are hashed again.
template <class KeyOf>
void index_unlink(std::vector<std::uint32_t>& index, std::uint64_t k0, std::uint64_t k1, std::size_t pos,
                  KeyOf&& key_of) {
  if (index.empty()) return;
  const std::size_t mask = index.size() - 1;
  const auto home = [&](std::uint32_t stored) { return key_hash(k0, k1, key_of(stored - 1)) & mask; };
  const auto removed = static_cast<std::uint32_t>(pos + 1);
  std::size_t hole = home(removed);
  while (index[hole] != removed) hole = (hole + 1) & mask;
  for (std::size_t next = (hole + 1) & mask; index[next] != 0; next = (next + 1) & mask) {
    // An entry stays where it is when its home lies cyclically after the hole, up to itself.
    const std::size_t want = home(index[next]);
    const bool stays = hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
    if (stays) continue;
    index[hole] = index[next];
    hole = next;
  }
  index[hole] = 0;
}

// Moves the stored positions in [from, to) by `delta` (+1 or -1), after the entries there moved
// one place in the list. One pass over the slots, with no hashing.
inline void index_shift(std::vector<std::uint32_t>& index, std::size_t from, std::size_t to, int delta) {
  if (from >= to) return;
  const auto lo = static_cast<std::uint32_t>(from + 1);
  const auto span = static_cast<std::uint32_t>(to - from);
  const auto step = static_cast<std::uint32_t>(delta);
  for (std::uint32_t& stored : index) stored += stored - lo < span ? step : 0;
}

}  // namespace zarvo::detail
