#pragma once

// A compact shared string: 16 bytes, texts of up to 15 bytes stored inline, longer ones in a
// reference-counted heap buffer shared by copies and copied on the first change while shared.
// Appending to a string that is the sole owner of its buffer grows it geometrically, so moving
// a string out of a variable before `+=` keeps repeated appends linear.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace zarvo {

class Str {
 public:
  static constexpr std::size_t kInlineCapacity = 15;

  Str() noexcept { set_inline_len(0); }
  Str(std::string_view text) { init(text); }  // NOLINT: implicit by design
  Str(const char* text) : Str(std::string_view(text)) {}
  Str(const std::string& text) : Str(std::string_view(text)) {}
  Str(const Str& other) noexcept;
  // Moving and dropping run for every token, node and text the engine makes, mostly on inline
  // texts: those steps are inline, and only a heap buffer's count goes out of line.
  Str(Str&& other) noexcept {
    std::memcpy(static_cast<void*>(this), &other, sizeof(Str));
    other.set_inline_len(0);
  }
  Str& operator=(const Str& other) noexcept;
  Str& operator=(Str&& other) noexcept {
    if (this != &other) {
      if (!is_inline()) release();
      std::memcpy(static_cast<void*>(this), &other, sizeof(Str));
      other.set_inline_len(0);
    }
    return *this;
  }
  ~Str() {
    if (!is_inline()) release();
  }

  std::size_t size() const noexcept { return is_inline() ? inline_len() : heap_.len; }
  bool empty() const noexcept { return size() == 0; }
  const char* data() const noexcept { return is_inline() ? inline_ : heap_.data; }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

  bool is_inline() const noexcept { return (tag() & kInlineFlag) != 0; }
  // True when the text lives in a heap buffer that other strings share.
  bool is_shared() const noexcept;

  Str& append(std::string_view text);
  Str& operator+=(std::string_view text) { return append(text); }
  Str& push_back(char c) { return append(std::string_view(&c, 1)); }
  void reserve(std::size_t capacity);
  void clear() noexcept;
  void truncate(std::size_t new_size) noexcept;
  // Writable bytes, after making the buffer this string's own.
  char* data_mut();

  friend bool operator==(const Str& a, const Str& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const Str& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const Str& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const Str& a, const Str& b) noexcept {
    return a.view().compare(b.view()) <=> 0;
  }
  friend Str operator+(Str a, std::string_view b) { return std::move(a.append(b)); }

 private:
  struct Buffer;
  static constexpr unsigned char kInlineFlag = 0x80;

  unsigned char tag() const noexcept { return static_cast<unsigned char>(inline_[15]); }
  std::size_t inline_len() const noexcept { return tag() & 0x0F; }
  void set_inline_len(std::size_t n) noexcept {
    inline_[15] = static_cast<char>(kInlineFlag | static_cast<unsigned char>(n));
  }
  Buffer* buffer() const noexcept;
  std::size_t capacity() const noexcept;
  void init(std::string_view text) {
    if (text.size() <= kInlineCapacity) {
      std::memcpy(inline_, text.data(), text.size());
      set_inline_len(text.size());
      return;
    }
    init_heap(text);
  }
  void init_heap(std::string_view text);
  void release() noexcept;
  // Makes the text unique and able to hold `needed` bytes.
  void grow_to(std::size_t needed);

  union {
    char inline_[16];
    struct {
      char* data;         // points into a Buffer
      std::uint64_t len;  // below 2^56, so the inline flag bit stays clear
    } heap_;
  };
};

static_assert(sizeof(Str) == 16);

}  // namespace zarvo

template <>
struct std::hash<zarvo::Str> {
  std::size_t operator()(const zarvo::Str& s) const noexcept {
    return std::hash<std::string_view>{}(s.view());
  }
};
