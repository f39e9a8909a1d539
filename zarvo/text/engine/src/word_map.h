#pragma once

// A table from short strings (the words of a text) to values, for the per-thread memories of
// shaped and hyphenated words: the entries in one array, found through open addressing by
// their kept hashes, so that a lookup costs a hash of the word and mostly one comparison.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo {

template <class V>
class WordMap {
 public:
  const V* find(std::string_view key) const noexcept {
    if (slots_.empty()) return nullptr;
    const std::uint64_t h = hash(key);
    for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) return nullptr;
      const Entry& e = entries_[slot - 1];
      if (e.hash == h && e.key == key) return &e.value;
    }
  }
  // Adds a key that is not in the table; the reference holds until the next insertion.
  V& insert(std::string_view key, V value) {
    if ((entries_.size() + 1) * 4 > slots_.size() * 3) grow();
    const std::uint64_t h = hash(key);
    entries_.push_back(Entry{h, std::string(key), std::move(value)});
    place(h, static_cast<std::uint32_t>(entries_.size()));
    return entries_.back().value;
  }
  std::size_t size() const noexcept { return entries_.size(); }
  void clear() {
    slots_.clear();
    entries_.clear();
  }

 private:
  struct Entry {
    std::uint64_t hash;
    std::string key;
    V value;
  };
  // FNV-1a, mixed: words are short, and these keys are hashed for nothing else.
  static std::uint64_t hash(std::string_view s) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return h ^ (h >> 29);
  }
  std::size_t mask() const noexcept { return slots_.size() - 1; }
  void place(std::uint64_t h, std::uint32_t slot) {
    std::size_t i = h & mask();
    while (slots_[i] != 0) i = (i + 1) & mask();
    slots_[i] = slot;
  }
  void grow() {
    slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
    for (std::size_t k = 0; k < entries_.size(); ++k) place(entries_[k].hash, static_cast<std::uint32_t>(k + 1));
  }

  std::vector<std::uint32_t> slots_;  // 0: empty, else the entry's index + 1
  std::vector<Entry> entries_;
};

}  // namespace zarvo
