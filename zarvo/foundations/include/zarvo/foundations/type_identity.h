#pragma once

// A fixed 128-bit identity per C++ type, from the type's qualified name as the compiler spells
// it: the same in every run, different between types. Type-erased values (style property
// boxes) carry it, so a reader can check that it reads the type that was written, and hashes
// start with it, so equal bytes of different types hash apart.

#include <cstdint>
#include <string_view>

#include "zarvo/utils/hash.h"

namespace zarvo {

namespace detail {

template <class T>
consteval std::string_view qualified_type_name() {
  std::string_view p = __PRETTY_FUNCTION__;
  const std::size_t start = p.find("T = ") + 4;
  const std::size_t end = p.find_first_of(";]", start);
  return p.substr(start, end - start);
}

consteval std::uint64_t type_fnv(std::string_view text, std::uint64_t basis) {
  std::uint64_t h = basis;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace detail

template <class T>
inline constexpr std::string_view kTypeName = detail::qualified_type_name<T>();

template <class T>
inline constexpr Hash128 kTypeIdentity = Hash128{
    detail::type_fnv(kTypeName<T>, detail::type_fnv("type ", 0xcbf29ce484222325ull)),
    detail::type_fnv(kTypeName<T>, detail::type_fnv("type ", 0x84222325cbf29ce4ull) ^ 0x9E3779B97F4A7C15ull)};

}  // namespace zarvo
