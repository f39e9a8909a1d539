#include "zarvo/utils/str.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "zarvo/utils/arc.h"

namespace zarvo {

// The heap form: a count and a capacity, followed by the bytes.
struct Str::Buffer {
  detail::RefCount rc;
  std::uint64_t capacity;
  char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }

  static Buffer* allocate(std::size_t capacity) {
    // Lengths must leave the top byte of the length word clear (the inline flag lives there).
    if (capacity >= (std::uint64_t{1} << 56)) throw std::bad_alloc();
    void* raw = ::operator new(sizeof(Buffer) + capacity);
    Buffer* b = new (raw) Buffer();
    b->capacity = capacity;
    return b;
  }
  static void free(Buffer* b) noexcept {
    b->~Buffer();
    ::operator delete(static_cast<void*>(b));
  }
};

Str::Buffer* Str::buffer() const noexcept {
  return reinterpret_cast<Buffer*>(heap_.data) - 1;
}

std::size_t Str::capacity() const noexcept {
  return is_inline() ? kInlineCapacity : buffer()->capacity;
}

bool Str::is_shared() const noexcept { return !is_inline() && !buffer()->rc.unique(); }

void Str::init_heap(std::string_view text) {
  Buffer* b = Buffer::allocate(text.size());
  std::memcpy(b->bytes(), text.data(), text.size());
  heap_.data = b->bytes();
  heap_.len = text.size();
}

Str::Str(const Str& other) noexcept {
  std::memcpy(static_cast<void*>(this), &other, sizeof(Str));
  if (!is_inline()) buffer()->rc.retain();
}

Str& Str::operator=(const Str& other) noexcept {
  if (this != &other) {
    Str copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void Str::release() noexcept {
  if (!is_inline() && buffer()->rc.release()) Buffer::free(buffer());
  set_inline_len(0);
}

void Str::grow_to(std::size_t needed) {
  const bool shared = is_shared();
  if (!shared && needed <= capacity()) return;
  const std::size_t len = size();
  // A shared text is copied at the size asked for; a growing one doubles, to stay linear.
  const std::size_t cap = shared ? std::max(needed, len)
                                 : std::max<std::size_t>({needed, 2 * capacity(), 32});
  Buffer* b = Buffer::allocate(cap);
  std::memcpy(b->bytes(), data(), len);
  release();
  heap_.data = b->bytes();
  heap_.len = len;
}

Str& Str::append(std::string_view text) {
  if (text.empty()) return *this;
  const std::size_t len = size();
  const std::size_t needed = len + text.size();
  if (needed < len) throw std::bad_alloc();
  if (is_inline() && needed <= kInlineCapacity) {
    std::memmove(inline_ + len, text.data(), text.size());
    set_inline_len(needed);
    return *this;
  }
  const bool must_move = is_inline() || buffer()->rc.count.load(std::memory_order_acquire) != 1 ||
                         needed > buffer()->capacity;
  if (must_move) {
    // `text` may point into our own bytes: copy the old text and the new one before releasing.
    // Growth doubles the length, not the old capacity: a shared text's buffer may be far
    // larger than its text, and appending to copy after copy must not double it each time.
    const std::size_t cap = std::max<std::size_t>({needed, 2 * len, 32});
    Buffer* b = Buffer::allocate(cap);
    std::memcpy(b->bytes(), data(), len);
    std::memcpy(b->bytes() + len, text.data(), text.size());
    release();
    heap_.data = b->bytes();
    heap_.len = needed;
    return *this;
  }
  std::memmove(heap_.data + len, text.data(), text.size());
  heap_.len = needed;
  return *this;
}

void Str::reserve(std::size_t cap) {
  if (cap > capacity() || is_shared()) grow_to(std::max(cap, size()));
}

void Str::clear() noexcept { release(); }

void Str::truncate(std::size_t new_size) noexcept {
  const std::size_t len = size();
  if (new_size >= len) return;
  if (is_inline()) {
    set_inline_len(new_size);
  } else if (buffer()->rc.unique()) {
    heap_.len = new_size;
  } else {
    // Shared: make a private shorter copy; a short one goes back inline.
    Str shorter(std::string_view(heap_.data, new_size));
    *this = std::move(shorter);
  }
}

char* Str::data_mut() {
  if (is_inline()) return inline_;
  if (!buffer()->rc.unique()) grow_to(size());
  return heap_.data;
}

}  // namespace zarvo
