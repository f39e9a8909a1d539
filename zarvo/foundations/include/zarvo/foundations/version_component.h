#pragma once

// The components of a version: the arguments of the `version` constructor flattened into one
// list, and the named components `major`, `minor` and `patch`.

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "zarvo/foundations/cast_traits.h"

namespace zarvo {

// One constructor argument: a single component, or the components of an array of integers.
using VersionArg = std::variant<std::uint32_t, CowVec<std::uint32_t>>;

// An integer (0 to 2^32 - 1) or an array of them; described as integer, array.
template <>
struct CastTraits<VersionArg> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Int) || v.is(Tag::Array); }
  static StrResult<VersionArg> convert(Value v);
  static InputSpec input() { return InputSpec::of(kIntType) | InputSpec::of(kArrayType); }
};

// The components of the arguments in order; nothing is dropped or checked again.
Version version_components_flatten(std::vector<VersionArg> args);
// "major", "minor" or "patch" when the version has that component, else
// "unknown version component".
StrResult<std::int64_t> version_component(const Version& version, std::string_view name);

}  // namespace zarvo
