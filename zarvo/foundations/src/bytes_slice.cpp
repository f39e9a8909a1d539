#include "zarvo/foundations/bytes_slice.h"

#include <limits>

namespace zarvo {

namespace {

std::unexpected<Str> out_of_bounds(std::int64_t index, std::size_t len) {
  return fail("byte index out of bounds (index: " + std::to_string(index) + ", len: " + std::to_string(len) + ")");
}

// A position between bytes: 0 <= i <= len after counting a negative one from the back.
std::optional<std::size_t> resolve(std::int64_t index, std::size_t len) noexcept {
  const auto n = static_cast<std::int64_t>(len);
  const std::int64_t i = index < 0 ? n + index : index;
  if (i < 0 || i > n) return std::nullopt;
  return static_cast<std::size_t>(i);
}

}  // namespace

StrResult<Bytes> bytes_slice(const Bytes& bytes, std::int64_t start, std::optional<std::int64_t> end,
                             std::optional<std::int64_t> count) {
  const std::size_t len = bytes.size();
  const auto from = resolve(start, len);
  if (!from) return out_of_bounds(start, len);
  std::int64_t chosen = static_cast<std::int64_t>(len);
  if (end) {
    chosen = *end;
  } else if (count) {
    // A sum beyond the integer range is out of bounds either way; report it saturated.
    if (__builtin_add_overflow(start, *count, &chosen)) {
      chosen = *count > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
  }
  const auto to = resolve(chosen, len);
  if (!to) return out_of_bounds(chosen, len);
  if (*to <= *from) return Bytes::copy_of({});
  return Bytes::copy_of(bytes.view().substr(*from, *to - *from));
}

}  // namespace zarvo
