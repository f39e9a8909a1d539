#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace folivra {

// Large answers in flight share one budget of memory, as large request bodies do at the bridge:
// a command about to build an answer of many MiB (a kept draft, say) first reserves what
// building and sending it will hold, and waits while others hold the budget. One reservation
// is granted whatever its size when no other is held, so no answer waits for ever. The
// reservation lasts as long as its handle: the bridge keeps it until the answer is sent.
inline constexpr std::uint64_t kAnswerBudgetBytes = std::uint64_t{512} << 20;
using AnswerReservation = std::shared_ptr<const void>;
AnswerReservation reserve_answer_bytes(std::uint64_t bytes);

// The bytes reserved now, and the reservations waiting for room (for tests).
std::uint64_t reserved_answer_bytes();
std::size_t waiting_answer_reservations();

}  // namespace folivra
