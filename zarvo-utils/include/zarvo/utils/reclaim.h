#pragma once

// Taking a large structure apart (the realized document of a layout attempt, the pages of the
// attempt before) costs milliseconds that the caller need not wait for: `drop_later` hands the
// value to one helper thread of the process, which destroys it there. Only for values whose
// destruction touches nothing but what they own and reference counts, which are atomic.

#include <memory>
#include <utility>

namespace zarvo {

namespace reclaim_detail {
struct Held {
  virtual ~Held() = default;
};
template <class T>
struct HeldValue final : Held {
  explicit HeldValue(T v) : value(std::move(v)) {}
  T value;
};
// Queues the value for the helper thread; destroys it at once when the thread cannot start.
void hand_over(std::unique_ptr<Held> held) noexcept;
}  // namespace reclaim_detail

template <class T>
void drop_later(T&& value) {
  reclaim_detail::hand_over(std::make_unique<reclaim_detail::HeldValue<std::decay_t<T>>>(std::forward<T>(value)));
}

// Runs `job` on the helper thread, after the values handed over before it (at once where no
// helper thread can start): for work that only lets memory go, such as emptying a cache, which
// the caller need not wait for.
void let_go_later(void (*job)()) noexcept;

// Waits until everything handed over so far is destroyed (tests, and the end of the process).
void drain_dropped() noexcept;

}  // namespace zarvo
