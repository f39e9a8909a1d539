#pragma once

// Feeding values into the engine hasher. `hash_into(h, value)` writes any hashable value in
// its prefix-free form, and `hash_of(values...)` gives the 128-bit hash of a sequence of them.
// Everything is hashed by content (and by qualified names where a record stands for a static
// descriptor), never by address, so equal input gives equal hashes in every run.
//
// The forms:
//   bool                      one byte, 1 or 0
//   integers, char types      little-endian at their width (1, 2, 4 or 8 bytes)
//   enumerations              the value (the declaration index for plain enums) as 8 bytes
//   double / Scalar           the 64-bit pattern; float its 32-bit pattern
//   texts (anything that converts to std::string_view) and InternedStr
//                             the UTF-8 bytes, then 0xFF
//   RawBytes                  the length as 8 bytes, then the bytes
//   Hash128                   16 bytes, low word first
//   std::optional             presence as 8 bytes (0 or 1), then the value
//   std::expected             8 bytes (0 success, 1 failure), then the value or the error
//   std::variant              the alternative's index as 8 bytes, then the alternative
//   Arc<T>                    the value it points to
//   ranges (vector, CowVec, span, array...)
//                             the length as 8 bytes, then each item
//   std::pair, std::tuple     each member in order
//   records                   a member `void hash_into(Hasher&) const` feeding the fields in
//                             declaration order with hash_fields (inside the member, the
//                             free hash_into is hidden by it)
//   cached records            a member `Hash128 hash128() const`: the record's own hash, fed as
//                             16 bytes (see cached_hash128)
//   other libraries' types    a specialisation of HashFeed<T>
// Raw pointers are refused at compile time: an address is not content.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <ranges>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "zarvo/utils/arc.h"
#include "zarvo/utils/hash.h"
#include "zarvo/utils/interner.h"
#include "zarvo/utils/scalar.h"

namespace zarvo {

// Specialise with `static void feed(Hasher&, const T&)` for a type that cannot carry a member.
template <class T>
struct HashFeed;

// A byte string, hashed with a length prefix (a text of the same bytes hashes differently).
struct RawBytes {
  std::string_view bytes;
};

// The identity word of a record type, for cached and type-erased hashes: a 64-bit FNV-1a of
// the type's qualified name, so it is fixed across runs and differs between types.
consteval std::uint64_t type_word(std::string_view qualified_name) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : qualified_name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

template <class T>
void hash_into(Hasher& h, const T& value);

// Feeds several values in order: the body of a record's member hash_into.
template <class... T>
void hash_fields(Hasher& h, const T&... values) {
  (hash_into(h, values), ...);
}

// The hash of a sequence of values, from a fresh hasher.
template <class... T>
Hash128 hash_of(const T&... values) {
  Hasher h;
  hash_fields(h, values...);
  return h.finish();
}

// The result hash of a call that returns nothing: the hasher finished without input.
inline Hash128 hash_nothing() noexcept { return Hasher().finish(); }

// The cached hash of a large immutable record: computed once from a fresh hasher fed with the
// record type's `kTypeWord`, then the record's fields (its member hash_into), and kept in the
// record's cell. A record that offers `Hash128 hash128() const { return cached_hash128(cell_,
// *this); }` (with `mutable HashCell cell_`) is fed as those 16 bytes wherever it is hashed.
// An owner that changes such a record resets its cell.
template <class T>
  requires requires(const T& r, Hasher& h) {
    { T::kTypeWord } -> std::convertible_to<std::uint64_t>;
    r.hash_into(h);
  }
Hash128 cached_hash128(HashCell& cell, const T& record) {
  return cell.get_or_compute([&] {
    Hasher h;
    h.write_u64(T::kTypeWord);
    record.hash_into(h);
    return h.finish();
  });
}

// A value hashed behind a type-erased reference: its type word first, then the value, so equal
// fields of different types hash apart.
template <class T>
  requires requires { { T::kTypeWord } -> std::convertible_to<std::uint64_t>; }
void hash_typed(Hasher& h, const T& value) {
  h.write_u64(T::kTypeWord);
  hash_into(h, value);
}

namespace detail {

template <class T, template <class...> class Of>
inline constexpr bool kIsInstance = false;
template <template <class...> class Of, class... A>
inline constexpr bool kIsInstance<Of<A...>, Of> = true;

template <class T>
inline constexpr bool kIsExpected = false;
template <class V, class E>
inline constexpr bool kIsExpected<std::expected<V, E>> = true;

template <class T>
inline constexpr bool kIsArc = false;
template <class T>
inline constexpr bool kIsArc<Arc<T>> = true;

template <class T>
concept HasHash128 = requires(const T& v) {
  { v.hash128() } -> std::same_as<Hash128>;
};
template <class T>
concept HasHashInto = requires(const T& v, Hasher& h) { v.hash_into(h); };
template <class T>
concept HasFeed = requires(Hasher& h, const T& v) { HashFeed<T>::feed(h, v); };
template <class T>
concept TextLike = std::is_convertible_v<const T&, std::string_view>;

template <class T>
inline constexpr bool kAlwaysFalse = false;

template <class T>
void write_integer(Hasher& h, T v) {
  using U = std::make_unsigned_t<T>;
  const auto u = static_cast<U>(v);
  if constexpr (sizeof(T) == 1) {
    h.write_u8(static_cast<std::uint8_t>(u));
  } else if constexpr (sizeof(T) == 2) {
    h.write_u16(static_cast<std::uint16_t>(u));
  } else if constexpr (sizeof(T) == 4) {
    h.write_u32(static_cast<std::uint32_t>(u));
  } else if constexpr (sizeof(T) == 8) {
    h.write_u64(static_cast<std::uint64_t>(u));
  } else {
    static_assert(kAlwaysFalse<T>, "no hash form for integers of this width");
  }
}

}  // namespace detail

template <class T>
void hash_into(Hasher& h, const T& value) {
  if constexpr (detail::HasHash128<T>) {
    h.write_u128(value.hash128());
  } else if constexpr (detail::HasHashInto<T>) {
    value.hash_into(h);
  } else if constexpr (detail::HasFeed<T>) {
    HashFeed<T>::feed(h, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    h.write_bool(value);
  } else if constexpr (std::is_same_v<T, Hash128>) {
    h.write_u128(value);
  } else if constexpr (std::is_same_v<T, Scalar>) {
    h.write_f64(value.get());
  } else if constexpr (std::is_same_v<T, InternedStr>) {
    // By its text: ids depend on the order of interning, which differs between runs.
    h.write_str(value.text());
  } else if constexpr (std::is_same_v<T, std::byte>) {
    h.write_u8(static_cast<std::uint8_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    detail::write_integer(h, value);
  } else if constexpr (std::is_enum_v<T>) {
    h.write_u64(static_cast<std::uint64_t>(static_cast<std::int64_t>(std::to_underlying(value))));
  } else if constexpr (std::is_same_v<T, double>) {
    h.write_f64(value);
  } else if constexpr (std::is_same_v<T, float>) {
    h.write_u32(std::bit_cast<std::uint32_t>(value));
  } else if constexpr (std::is_pointer_v<T> && !detail::TextLike<T>) {
    static_assert(detail::kAlwaysFalse<T>, "hash the pointee's content, never an address");
  } else if constexpr (detail::TextLike<T>) {
    h.write_str(std::string_view(value));
  } else if constexpr (std::is_same_v<T, RawBytes>) {
    h.write_bytes(value.bytes);
  } else if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, std::nullopt_t>) {
    // nothing to feed
  } else if constexpr (detail::kIsInstance<T, std::optional>) {
    h.write_u64(value.has_value() ? 1 : 0);
    if (value) hash_into(h, *value);
  } else if constexpr (detail::kIsExpected<T>) {
    h.write_u64(value.has_value() ? 0 : 1);
    if (value) {
      if constexpr (!std::is_void_v<typename T::value_type>) hash_into(h, *value);
    } else {
      hash_into(h, value.error());
    }
  } else if constexpr (detail::kIsInstance<T, std::variant>) {
    h.write_u64(static_cast<std::uint64_t>(value.index()));
    std::visit([&h](const auto& alternative) { hash_into(h, alternative); }, value);
  } else if constexpr (detail::kIsArc<T>) {
    hash_into(h, *value);
  } else if constexpr (std::ranges::sized_range<const T>) {
    h.write_size(static_cast<std::size_t>(std::ranges::size(value)));
    for (const auto& item : value) hash_into(h, item);
  } else if constexpr (detail::kIsInstance<T, std::pair> || detail::kIsInstance<T, std::tuple>) {
    std::apply([&h](const auto&... members) { hash_fields(h, members...); }, value);
  } else {
    static_assert(detail::kAlwaysFalse<T>,
                  "no hash form: give the type a member hash_into or hash128, or specialise HashFeed");
  }
}

}  // namespace zarvo
