#pragma once

// A table from short strings (the words of a text) to values, for the per-thread memories of
// shaped and hyphenated words: open addressing with the hashes kept, so that a lookup costs a
// hash of the word and mostly one comparison.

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
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.hash == h && s.key == key) return &s.value;
    }
  }
  // Adds a key that is not in the table; the reference holds until the next insertion.
  V& insert(std::string_view key, V value) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    const std::uint64_t h = hash(key);
    std::size_t i = h & mask();
    while (slots_[i].used) i = (i + 1) & mask();
    Slot& s = slots_[i];
    s.used = true;
    s.hash = h;
    s.key.assign(key);
    s.value = std::move(value);
    ++size_;
    return s.value;
  }
  std::size_t size() const noexcept { return size_; }
  void clear() {
    slots_.clear();
    size_ = 0;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    bool used = false;
    std::string key;
    V value{};
  };
  // FNV-1a, mixed: words are short, and these keys are hashed for nothing else.
  static std::uint64_t hash(std::string_view s) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return h ^ (h >> 29);
  }
  std::size_t mask() const noexcept { return slots_.size() - 1; }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.clear();
    slots_.resize(old.empty() ? 64 : old.size() * 2);
    for (Slot& s : old) {
      if (!s.used) continue;
      std::size_t i = s.hash & mask();
      while (slots_[i].used) i = (i + 1) & mask();
      slots_[i] = std::move(s);
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace zarvo
