#include "zarvo/utils/interner.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace zarvo {

namespace {

class StringInterner {
 public:
  InternedStr intern(std::string_view text) {
    {
      std::shared_lock lock(mutex_);
      if (auto it = ids_.find(text); it != ids_.end()) return {it->second};
    }
    std::unique_lock lock(mutex_);
    // Another thread may have added the same text between the two locks: look again, so a
    // text never gets two ids.
    if (auto it = ids_.find(text); it != ids_.end()) return {it->second};
    if (texts_.size() >= (std::size_t{1} << 32)) fatal("out of string ids");
    const auto id = static_cast<std::uint32_t>(texts_.size());
    // A deque never moves its elements, so views into them stay valid.
    const std::string& stored = texts_.emplace_back(text);
    ids_.emplace(std::string_view(stored), id);
    return {id};
  }

  std::string_view resolve(InternedStr handle) {
    std::shared_lock lock(mutex_);
    if (handle.id >= texts_.size()) fatal("unknown interned string id");
    return texts_[handle.id];
  }

 private:
  [[noreturn]] static void fatal(const char* what) {
    std::fprintf(stderr, "zarvo: %s\n", what);
    std::abort();
  }

  std::shared_mutex mutex_;
  std::unordered_map<std::string_view, std::uint32_t> ids_;
  std::deque<std::string> texts_;
};

StringInterner& interner() {
  static StringInterner instance;  // lives until the process ends
  return instance;
}

}  // namespace

InternedStr pico_str_intern(std::string_view text) { return interner().intern(text); }
std::string_view pico_str_resolve(InternedStr handle) { return interner().resolve(handle); }

std::string_view InternedStr::text() const { return pico_str_resolve(*this); }

std::strong_ordering operator<=>(InternedStr a, InternedStr b) {
  if (a.id == b.id) return std::strong_ordering::equal;
  return a.text().compare(b.text()) <=> 0;
}

}  // namespace zarvo
