#pragma once

// The four directions of text and stacks, held by a shared dynamic value of the `direction`
// type. The constants live in the type's scope and in the global scope.

#include <cstdint>
#include <optional>

#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/cast_traits.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {

extern const TypeDescriptor kDirectionType;

enum class Direction : std::uint8_t { Ltr = 0, Rtl = 1, Ttb = 2, Btt = 3 };

struct DirectionRecord : Record {
  static const RecordOps kOps;
  static const TypeDescriptor& type() noexcept { return kDirectionType; }
  explicit DirectionRecord(Direction d) noexcept : Record(&kOps), direction(d) {}

  Direction direction;
};

// The fixed identity of the type, fed first by every direction hash.
inline constexpr std::uint64_t kDirectionTypeId = record_type_id("direction");

Value direction_into_value(Direction d);
std::optional<Direction> direction_of(const Value& v) noexcept;

std::string_view direction_name(Direction d) noexcept;  // "ltr", ...
bool direction_is_horizontal(Direction d) noexcept;
// Where the direction starts and ends: ltr starts left and ends right, ttb starts at the top.
Alignment direction_start(Direction d) noexcept;
Alignment direction_end(Direction d) noexcept;
Direction direction_inv(Direction d) noexcept;

Scope direction_scope_init();

template <>
struct CastTraits<Direction> {
  static bool castable(const Value& v) noexcept { return direction_of(v).has_value(); }
  static StrResult<Direction> convert(Value v) {
    auto direction = direction_of(v);
    if (!direction) return mismatch(input(), v);
    return *direction;
  }
  static InputSpec input() { return InputSpec::of(kDirectionType); }
};

}  // namespace zarvo
