#pragma once
// The 64-bit source position handle. The top 16 bits name the file, the low 48 bits the node
// within it; the value 1 is the detached span, which belongs to no file.
#include <cstdint>
#include <optional>

namespace zarvo::syntax {

using FileId = std::uint16_t;

class Span {
 public:
  static constexpr std::uint64_t kDetached = 1;
  static constexpr std::uint64_t kNumberMin = 2;
  static constexpr std::uint64_t kNumberEnd = std::uint64_t{1} << 48;  // exclusive

  constexpr Span() = default;
  static constexpr Span detached() { return Span(); }
  // A real span; none for numbers outside [2, 2^48).
  static constexpr std::optional<Span> from_number(FileId id, std::uint64_t number) {
    if (number < kNumberMin || number >= kNumberEnd) return std::nullopt;
    return Span((std::uint64_t{id} << 48) | number);
  }
  // Rebuilds a span from its 64-bit value (0 is not a span and gives the detached one).
  static constexpr Span from_raw(std::uint64_t raw) { return Span(raw == 0 ? kDetached : raw); }

  constexpr bool is_detached() const { return raw_ == kDetached; }
  constexpr std::optional<FileId> id() const {
    if (is_detached()) return std::nullopt;
    return static_cast<FileId>(raw_ >> 48);
  }
  constexpr std::uint64_t number() const { return raw_ & (kNumberEnd - 1); }
  constexpr std::uint64_t raw() const { return raw_; }

  friend constexpr bool operator==(Span, Span) = default;

 private:
  constexpr explicit Span(std::uint64_t raw) : raw_(raw) {}
  std::uint64_t raw_ = kDetached;
};

}  // namespace zarvo::syntax
