#pragma once

// A copy-on-write vector: one pointer (8 bytes) to a shared heap block holding a count, the
// length, the capacity and the items; an empty vector holds nothing. Copies share the block;
// the first change made through a handle whose block is shared copies the items into a block
// of its own, so no other holder sees the change. A vector that is the sole owner of its block
// changes in place and grows geometrically.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "zarvo/utils/arc.h"

namespace zarvo {

template <class T>
class CowVec {
  struct Header {
    detail::RefCount rc;
    std::size_t len = 0;
    std::size_t cap = 0;
    // A fact about the items that the owner caches (0: none); every change clears it.
    mutable std::atomic<std::uint64_t> facts{0};
  };
  static constexpr std::size_t kAlign = std::max(alignof(Header), alignof(T));
  static constexpr std::size_t kItemsOffset = (sizeof(Header) + alignof(T) - 1) / alignof(T) * alignof(T);

 public:
  using value_type = T;
  using const_iterator = const T*;
  using iterator = const T*;  // reading never copies; use data_mut() / at_mut() to change items

  CowVec() noexcept = default;
  CowVec(std::initializer_list<T> items) { append_range(items.begin(), items.end()); }
  template <std::input_iterator It>
  CowVec(It first, It last) { append_range(first, last); }
  explicit CowVec(std::span<const T> items) { append_range(items.begin(), items.end()); }

  CowVec(const CowVec& other) noexcept : h_(other.h_) {
    if (h_) h_->rc.retain();
  }
  CowVec(CowVec&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  CowVec& operator=(const CowVec& other) noexcept {
    CowVec(other).swap(*this);
    return *this;
  }
  CowVec& operator=(CowVec&& other) noexcept {
    CowVec(std::move(other)).swap(*this);
    return *this;
  }
  ~CowVec() { drop(h_); }

  void swap(CowVec& other) noexcept { std::swap(h_, other.h_); }

  std::size_t size() const noexcept { return h_ ? h_->len : 0; }
  bool empty() const noexcept { return size() == 0; }
  std::size_t capacity() const noexcept { return h_ ? h_->cap : 0; }
  const T* data() const noexcept { return h_ ? items(h_) : nullptr; }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + size(); }
  const T& operator[](std::size_t i) const noexcept { return data()[i]; }
  const T& front() const noexcept { return data()[0]; }
  const T& back() const noexcept { return data()[size() - 1]; }
  std::span<const T> as_span() const noexcept { return {data(), size()}; }

  bool is_unique() const noexcept { return !h_ || h_->rc.unique(); }

  // The cached fact about the items (0 when none is cached or the vector is empty). Copies
  // share it with the storage; a change of the items clears it.
  std::uint64_t cached_facts() const noexcept { return h_ ? h_->facts.load(std::memory_order_relaxed) : 0; }
  void cache_facts(std::uint64_t facts) const noexcept {
    if (h_) h_->facts.store(facts, std::memory_order_relaxed);
  }
  static bool ptr_eq(const CowVec& a, const CowVec& b) noexcept { return a.h_ == b.h_; }

  // Mutable access to the items, after making the storage this vector's own.
  T* data_mut() {
    make_unique(size());
    touched();
    return h_ ? items(h_) : nullptr;
  }
  T& at_mut(std::size_t i) { return data_mut()[i]; }
  std::span<T> as_mut_span() { return {data_mut(), size()}; }

  void reserve(std::size_t n) {
    if (n > capacity() || !is_unique()) make_unique(std::max(n, size()));
  }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    // Build the item first: the arguments may refer to items of this vector.
    T item(std::forward<Args>(args)...);
    grow_for(size() + 1);
    T* slot = items(h_) + h_->len;
    ::new (static_cast<void*>(slot)) T(std::move(item));
    ++h_->len;
    touched();
    return *slot;
  }
  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }

  template <std::input_iterator It>
  void append_range(It first, It last) {
    if constexpr (std::forward_iterator<It>) {
      const auto n = static_cast<std::size_t>(std::distance(first, last));
      if (n == 0) return;
      grow_for(size() + n);
    }
    for (; first != last; ++first) emplace_back(*first);
  }

  void pop_back() {
    make_unique(size());
    std::destroy_at(items(h_) + --h_->len);
    touched();
  }

  // Inserts before position `index` (at most size()).
  void insert(std::size_t index, T item) {
    emplace_back(std::move(item));
    T* first = items(h_);
    std::rotate(first + index, first + h_->len - 1, first + h_->len);
  }

  // Removes the items in [first, last).
  void erase(std::size_t first, std::size_t last) {
    if (first >= last) return;
    make_unique(size());
    T* base = items(h_);
    std::move(base + last, base + h_->len, base + first);
    const std::size_t new_len = h_->len - (last - first);
    std::destroy(base + new_len, base + h_->len);
    h_->len = new_len;
    touched();
  }
  void erase(std::size_t index) { erase(index, index + 1); }

  void truncate(std::size_t n) {
    if (n < size()) erase(n, size());
  }

  void clear() noexcept {
    drop(h_);
    h_ = nullptr;
  }

  friend bool operator==(const CowVec& a, const CowVec& b) {
    return ptr_eq(a, b) || std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  void touched() noexcept {
    if (h_) h_->facts.store(0, std::memory_order_relaxed);
  }

  static T* items(Header* h) noexcept {
    return std::launder(reinterpret_cast<T*>(reinterpret_cast<std::byte*>(h) + kItemsOffset));
  }

  static Header* allocate(std::size_t cap) {
    if (cap > (PTRDIFF_MAX - kItemsOffset) / sizeof(T)) throw std::bad_alloc();
    void* raw = ::operator new(kItemsOffset + cap * sizeof(T), std::align_val_t{kAlign});
    Header* h = ::new (raw) Header();
    h->cap = cap;
    return h;
  }
  static void free_block(Header* h) noexcept {
    std::destroy(items(h), items(h) + h->len);
    h->~Header();
    ::operator delete(static_cast<void*>(h), std::align_val_t{kAlign});
  }
  static void drop(Header* h) noexcept {
    if (h && h->rc.release()) free_block(h);
  }

  // Makes the storage unique with room for at least `cap` items: shared items are copied,
  // uniquely held ones moved.
  void make_unique(std::size_t cap) {
    if (h_ && h_->rc.unique() && cap <= h_->cap) return;
    if (cap == 0 && !h_) return;
    Header* fresh = allocate(std::max(cap, size()));
    if (h_) {
      T* src = items(h_);
      T* dst = items(fresh);
      try {
        if (h_->rc.unique()) {
          std::uninitialized_move(src, src + h_->len, dst);
        } else {
          std::uninitialized_copy(src, src + h_->len, dst);
        }
      } catch (...) {
        free_block(fresh);  // holds no items yet
        throw;
      }
      fresh->len = h_->len;
    }
    drop(h_);
    h_ = fresh;
  }

  void grow_for(std::size_t needed) {
    if (h_ && h_->rc.unique() && needed <= h_->cap) return;
    // Growth doubles what is held, not the old capacity: a vector that is shared on every
    // append (a cache list while a reader holds a copy) must not double its room each time.
    make_unique(std::max<std::size_t>({needed, 2 * size(), 4}));
  }

  Header* h_ = nullptr;
};

}  // namespace zarvo
