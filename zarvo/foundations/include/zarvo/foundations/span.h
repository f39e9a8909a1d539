#pragma once

// The span handle through which values point back into the source.
//
// The syntax library owns spans; until it is linked in, this is the same 64-bit layout
// (never 0; 1 is the detached span; file id in the top 16 bits, number in the low 48), kept
// behind this one header so that switching to the syntax library's type is a one-line change.

#include <cstdint>

namespace zarvo {

class Span {
 public:
  static constexpr std::uint64_t kDetached = 1;

  constexpr Span() noexcept = default;
  static constexpr Span detached() noexcept { return Span(); }
  static constexpr Span from_raw(std::uint64_t raw) noexcept { return Span(raw == 0 ? kDetached : raw); }

  constexpr std::uint64_t raw() const noexcept { return raw_; }
  constexpr bool is_detached() const noexcept { return raw_ == kDetached; }

  friend constexpr bool operator==(Span, Span) noexcept = default;

 private:
  constexpr explicit Span(std::uint64_t raw) noexcept : raw_(raw) {}
  std::uint64_t raw_ = kDetached;
};

}  // namespace zarvo
