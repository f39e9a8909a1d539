/*
 * Keeps one mutex-guarded total of granted bytes: a request blocks until it fits, and the end of
 * its last handle subtracts the bytes and wakes the waiters.
 */
#include "lib/answer_budget.h"

#include <condition_variable>
#include <mutex>

namespace folivra {
namespace {

struct Budget {
  std::mutex mutex;
  std::condition_variable freed;
  std::uint64_t reserved = 0;
  std::size_t waiting = 0;
};

Budget& budget() {
  static Budget b;
  return b;
}

// Releases its bytes when the last handle goes.
struct Reservation {
  explicit Reservation(std::uint64_t b) : bytes(b) {}
  // A copy's destructor would subtract the same bytes twice.
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  std::uint64_t bytes;
  ~Reservation() {
    Budget& b = budget();
    {
      const std::lock_guard lock(b.mutex);
      b.reserved -= bytes;
    }
    // Wakes all waiters because their sizes differ: the freed room may suit one and not another.
    b.freed.notify_all();
  }
};

}  // namespace

AnswerReservation reserve_answer_bytes(std::uint64_t bytes) {
  Budget& b = budget();
  std::unique_lock lock(b.mutex);
  ++b.waiting;
  // With 400 MiB held, 100 MiB passes but 200 MiB waits; 600 MiB passes only once nothing is held.
  b.freed.wait(lock, [&] { return b.reserved == 0 || b.reserved + bytes <= kAnswerBudgetBytes; });
  --b.waiting;
  b.reserved += bytes;
  // The type-erased handle still runs ~Reservation, since shared_ptr remembers how to destroy the
  // original type.
  return std::make_shared<const Reservation>(bytes);
}

std::uint64_t reserved_answer_bytes() {
  Budget& b = budget();
  const std::lock_guard lock(b.mutex);
  return b.reserved;
}

std::size_t waiting_answer_reservations() {
  Budget& b = budget();
  const std::lock_guard lock(b.mutex);
  return b.waiting;
}

}  // namespace folivra
