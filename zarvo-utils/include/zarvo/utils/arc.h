#pragma once

// Atomically reference-counted shared handles.
//
// `Arc<T>` is one pointer (8 bytes) to a heap block holding the count next to the value, so a
// handle of any T can be made without T knowing about it. Copies share the block; the last
// handle to go frees it. `make_mut` gives mutable access, copying the value first when the
// block is shared (copy-on-write), so holders of a shared value never see each other's changes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace zarvo {

namespace detail {

// Counts beyond this are a leak of handles by a fault; stop rather than wrap around.
inline constexpr std::uint64_t kMaxRefCount = std::uint64_t{1} << 62;

struct RefCount {
  std::atomic<std::uint64_t> count{1};

  void retain() noexcept {
    if (count.fetch_add(1, std::memory_order_relaxed) > kMaxRefCount) std::abort();
  }
  // True when this was the last reference.
  bool release() noexcept {
    // acq_rel rather than release + fence: the same guarantee, and visible to ThreadSanitizer.
    return count.fetch_sub(1, std::memory_order_acq_rel) == 1;
  }
  bool unique() const noexcept { return count.load(std::memory_order_acquire) == 1; }
};

}  // namespace detail

template <class T>
class Arc {
  struct Block {
    detail::RefCount rc;
    T value;
    template <class... Args>
    explicit Block(std::in_place_t, Args&&... args) : value(std::forward<Args>(args)...) {}
  };

 public:
  using element_type = T;

  // A handle always points at a value; use std::optional<Arc<T>> for an absent one.
  template <class... Args>
  static Arc make(Args&&... args) {
    return Arc(std::make_unique<Block>(std::in_place, std::forward<Args>(args)...).release());
  }

  Arc(const Arc& other) noexcept : block_(other.block_) {
    if (block_) block_->rc.retain();
  }
  Arc(Arc&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  Arc& operator=(const Arc& other) noexcept {
    Arc(other).swap(*this);
    return *this;
  }
  Arc& operator=(Arc&& other) noexcept {
    Arc(std::move(other)).swap(*this);
    return *this;
  }
  ~Arc() { drop(); }

  void swap(Arc& other) noexcept { std::swap(block_, other.block_); }

  const T& operator*() const noexcept { return block_->value; }
  const T* operator->() const noexcept { return &block_->value; }
  const T* get() const noexcept { return &block_->value; }

  // Mutable access; copies the value into a block of its own first when it is shared.
  T& make_mut() {
    if (!block_->rc.unique()) {
      Arc copy = make(block_->value);
      swap(copy);
    }
    return block_->value;
  }

  // Mutable access only when this is the sole handle; nullptr otherwise.
  T* get_mut() noexcept { return block_->rc.unique() ? &block_->value : nullptr; }

  bool is_unique() const noexcept { return block_->rc.unique(); }
  std::uint64_t use_count() const noexcept {
    return block_->rc.count.load(std::memory_order_relaxed);
  }
  static bool ptr_eq(const Arc& a, const Arc& b) noexcept { return a.block_ == b.block_; }

  // Type-erased storage (e.g. inside a tagged value): the handle becomes an opaque pointer
  // that owns one reference, and comes back with from_opaque.
  void* into_opaque() && noexcept { return std::exchange(block_, nullptr); }
  static Arc from_opaque(void* p) noexcept { return Arc(static_cast<Block*>(p)); }
  // Borrow an opaque pointer without taking its reference.
  static const T& peek_opaque(const void* p) noexcept { return static_cast<const Block*>(p)->value; }
  static void retain_opaque(void* p) noexcept { static_cast<Block*>(p)->rc.retain(); }

 private:
  explicit Arc(Block* block) noexcept : block_(block) {}
  void drop() noexcept {
    if (block_ && block_->rc.release()) std::unique_ptr<Block>(block_).reset();
    block_ = nullptr;
  }

  Block* block_;
};

template <class T, class... Args>
Arc<T> make_arc(Args&&... args) {
  return Arc<T>::make(std::forward<Args>(args)...);
}

}  // namespace zarvo
