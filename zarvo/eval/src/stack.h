#pragma once

// Deep recursion of the evaluator (nested expressions, nested calls) runs on fresh stack
// segments when the current one runs low, so no source can overflow the thread's stack.

#include <cstddef>
#include <optional>
#include <utility>

#include "zarvo/eval/eval.h"

namespace zarvo::eval_detail {

inline constexpr std::size_t kStackRedZone = std::size_t{32} << 10;
inline constexpr std::size_t kStackSegment = std::size_t{2} << 20;

// Whether less than the red zone remains on the current thread's stack.
bool stack_is_low() noexcept;

template <class F>
auto with_stack(F&& f) -> decltype(f()) {
  if (!stack_is_low()) return f();
  std::optional<decltype(f())> out;
  auto thunk = [&] { out.emplace(f()); };
  run_with_large_stack([](void* p) { (*static_cast<decltype(thunk)*>(p))(); }, &thunk, kStackSegment);
  return std::move(*out);
}

}  // namespace zarvo::eval_detail
