/*
 * Turns integers and arrays of integers into version components, joins them into one version and
 * looks up a component by its name.
 */
#include "zarvo/foundations/version_component.h"

#include "zarvo/foundations/cast_list.h"

namespace zarvo {

StrResult<VersionArg> CastTraits<VersionArg>::convert(Value v) {
  // Must come first: past the integer case, the code takes the value to be an array.
  if (!castable(v)) return mismatch(input(), v);
  if (v.is(Tag::Int)) {
    auto one = uint32_from_value(std::move(v));
    if (!one) return std::unexpected(std::move(one.error()));
    return VersionArg(*one);
  }
  // Not the list cast of CowVec<uint32_t>: that type is also `Version`, whose cast takes versions.
  auto list = convert_items<std::uint32_t>(v.take_array(), CastTo<std::uint32_t>{});
  if (!list) return std::unexpected(std::move(list.error()));
  return VersionArg(std::move(*list));
}

Version version_components_flatten(std::vector<VersionArg> args) {
  Version out;
  for (const VersionArg& arg : args) {
    // Argument order is kept, an empty array adds nothing, and no arguments give a version without
    // components.
    if (const auto* one = std::get_if<std::uint32_t>(&arg)) {
      out.push_back(*one);
    } else {
      const auto& many = std::get<CowVec<std::uint32_t>>(arg);
      out.append_range(many.begin(), many.end());
    }
  }
  return out;
}

StrResult<std::int64_t> version_component(const Version& version, std::string_view name) {
  static constexpr std::string_view kNames[] = {"major", "minor", "patch"};
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    // A known name beyond the version's length falls through to the error: "patch" fails for a
    // version with two components.
    if (name == kNames[i] && i < version.size()) return static_cast<std::int64_t>(version[i]);
  }
  return fail("unknown version component");
}

}  // namespace zarvo
