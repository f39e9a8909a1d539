/*
 * Pins the exact stream of writes that each kind of value feeds into the hasher, by comparing
 * hash_of(value) with a hasher fed by hand. It then checks that values whose parts look alike
 * still hash apart. The last tests cover records that keep their digest in a HashCell: the digest
 * starts with a type word, is computed on first use, travels with copies, and goes into an outer
 * hash as one 128-bit value. Such a record must have its cell reset after a field changes.
 */
#include "zarvo/utils/hash_into.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "zarvo/utils/cow_vec.h"
#include "zarvo/utils/str.h"

namespace zarvo {
namespace {

// Runs the feed on a fresh Hasher, so an expectation spells out the writes themselves; an extra,
// missing or reordered write shows up as an unequal hash.
template <class F>
Hash128 fed(F&& feed) {
  Hasher h;
  feed(h);
  return h.finish();
}

enum class Kind { First, Second, Third };

struct Point {
  double x = 0;
  double y = 0;
  void hash_into(Hasher& h) const { hash_fields(h, x, y); }
};

// Each value's hash against the bytes its form prescribes.
TEST(HashInto, FeedsTheDocumentedForms) {
  EXPECT_EQ(hash_of(true), fed([](Hasher& h) { h.write_u8(1); }));
  EXPECT_EQ(hash_of(std::uint8_t{7}), fed([](Hasher& h) { h.write_u8(7); }));
  EXPECT_EQ(hash_of(std::uint16_t{0x1234}), fed([](Hasher& h) { h.write_u16(0x1234); }));
  // Signed values go in as two's complement of their own width: -2 in 32 bits is 0xFFFFFFFE.
  EXPECT_EQ(hash_of(std::int32_t{-2}), fed([](Hasher& h) { h.write_u32(0xFFFFFFFEu); }));
  EXPECT_EQ(hash_of(std::int64_t{-2}), fed([](Hasher& h) { h.write_i64(-2); }));
  EXPECT_EQ(hash_of(std::size_t{9}), fed([](Hasher& h) { h.write_size(9); }));
  // Third has the value 2. An enum is fed as a 64-bit word, although the underlying type here is
  // int.
  EXPECT_EQ(hash_of(Kind::Third), fed([](Hasher& h) { h.write_u64(2); }));
  EXPECT_EQ(hash_of(1.5), fed([](Hasher& h) { h.write_f64(1.5); }));
  EXPECT_EQ(hash_of(Scalar(1.5)), fed([](Hasher& h) { h.write_f64(1.5); }));
  // A float keeps its own 4-byte bit pattern and is not widened to double, so 1.5f and 1.5 feed
  // different bytes.
  EXPECT_EQ(hash_of(1.5f), fed([](Hasher& h) { h.write_u32(std::bit_cast<std::uint32_t>(1.5f)); }));
  EXPECT_EQ(hash_of(Hash128{3, 4}), fed([](Hasher& h) { h.write_u128({3, 4}); }));

  // Every text type below must give this one digest, so a field can change between them without
  // changing hashes. The interned string feeds its text, not its id, which depends on the order of
  // interning.
  const auto text = fed([](Hasher& h) { h.write_str("abc"); });
  EXPECT_EQ(hash_of("abc"), text);
  EXPECT_EQ(hash_of(std::string("abc")), text);
  EXPECT_EQ(hash_of(std::string_view("abc")), text);
  EXPECT_EQ(hash_of(Str("abc")), text);
  EXPECT_EQ(hash_of(pico_str_intern("abc")), text);
  EXPECT_EQ(hash_of(RawBytes{"abc"}), fed([](Hasher& h) { h.write_bytes("abc"); }));

  // An optional feeds a 64-bit 0 or 1 before its value, so an absent value still leaves a mark in
  // the stream.
  EXPECT_EQ(hash_of(std::optional<int>{}), fed([](Hasher& h) { h.write_u64(0); }));
  EXPECT_EQ(hash_of(std::optional<int>{5}), fed([](Hasher& h) {
              h.write_u64(1);
              h.write_u32(5);
            }));
  // The leading word is 0 for a value and 1 for an error.
  EXPECT_EQ(hash_of(std::expected<int, std::string>{5}), fed([](Hasher& h) {
              h.write_u64(0);
              h.write_u32(5);
            }));
  EXPECT_EQ(hash_of(std::expected<int, std::string>{std::unexpect, "no"}), fed([](Hasher& h) {
              h.write_u64(1);
              h.write_str("no");
            }));
  EXPECT_EQ(hash_of(std::expected<void, std::string>{}), fed([](Hasher& h) { h.write_u64(0); }));
  // A variant feeds the index of its active alternative first; the string is alternative 1.
  EXPECT_EQ(hash_of(std::variant<int, std::string>{"x"}), fed([](Hasher& h) {
              h.write_u64(1);
              h.write_str("x");
            }));

  // Lists feed their element count, then each element at its own width. std::array feeds the count
  // too, although its type fixes it, and so matches a vector of the same elements.
  const auto list = fed([](Hasher& h) {
    h.write_size(2);
    h.write_u16(1);
    h.write_u16(2);
  });
  EXPECT_EQ(hash_of(std::vector<std::uint16_t>{1, 2}), list);
  EXPECT_EQ(hash_of(CowVec<std::uint16_t>{1, 2}), list);
  EXPECT_EQ(hash_of(std::array<std::uint16_t, 2>{1, 2}), list);
  // Vectors of std::byte are the exception: they go in as one byte string, not element by element.
  EXPECT_EQ(hash_of(std::vector<std::byte>{std::byte{1}, std::byte{2}}), fed([](Hasher& h) {
              h.write_bytes(std::string_view("\x01\x02", 2));
            }));

  // Pairs feed their parts in order with no count or tag, as the type fixes how many there are.
  EXPECT_EQ(hash_of(std::pair<int, bool>{1, true}), fed([](Hasher& h) {
              h.write_u32(1);
              h.write_bool(true);
            }));
  EXPECT_EQ(hash_of(std::tuple<>{}), hash_nothing());
  // A plain struct adds nothing around its fields, so Point{1, 2} equals two doubles hashed in a
  // row.
  EXPECT_EQ(hash_of(Point{1, 2}), hash_of(1.0, 2.0));
  // A shared pointer hashes what it points to, not its address.
  EXPECT_EQ(hash_of(make_arc<Point>(Point{1, 2})), hash_of(Point{1, 2}));
  EXPECT_EQ(hash_of(std::vector<Point>{{1, 2}}), fed([](Hasher& h) {
              h.write_size(1);
              h.write_f64(1);
              h.write_f64(2);
            }));
}

// Values that must not collide although their parts look alike.
TEST(HashInto, KeepsLookalikesApart) {
  const struct {
    const char* what;
    Hash128 a;
    Hash128 b;
  } cases[] = {
      {"text and byte string with the same bytes", hash_of("ab"), hash_of(RawBytes{"ab"})},
      {"absent list and empty list", hash_of(std::optional<std::vector<int>>{}),
       hash_of(std::optional<std::vector<int>>{std::vector<int>{}})},
      {"texts split differently", hash_of("ab", "c"), hash_of("a", "bc")},
      {"lists split differently", hash_of(std::vector<int>{1}, std::vector<int>{2, 3}),
       hash_of(std::vector<int>{1, 2}, std::vector<int>{3})},
      {"same number in another alternative", hash_of(std::variant<std::int32_t, std::uint32_t>{std::int32_t{1}}),
       hash_of(std::variant<std::int32_t, std::uint32_t>{std::uint32_t{1}})},
      {"success and failure of the same text",
       hash_of(std::expected<std::string, std::string>{"x"}),
       hash_of(std::expected<std::string, std::string>{std::unexpect, "x"})},
      {"integer widths", hash_of(std::uint32_t{1}), hash_of(std::uint64_t{1})},
      {"zero and negative zero", hash_of(0.0), hash_of(-0.0)},
  };
  for (const auto& c : cases) EXPECT_NE(c.a, c.b) << c.what;
}

// A record with a cached digest that also counts how often its fields are hashed. The cell and the
// counter are mutable because hashing is const.
struct Chapter {
  static constexpr std::uint64_t kTypeWord = type_word("zarvo::test::Chapter");
  Chapter(std::string t, std::vector<std::string> p) : title(std::move(t)), paragraphs(std::move(p)) {}
  std::string title;
  std::vector<std::string> paragraphs;
  mutable HashCell cell;
  mutable int computed = 0;

  // The counter is a plain int, so one Chapter must not be hashed from several threads at once;
  // the thread test shares a Section, which has no counter.
  void hash_into(Hasher& h) const {
    ++computed;
    hash_fields(h, title, paragraphs);
  }
  Hash128 hash128() const { return cached_hash128(cell, *this); }
};

struct Section {  // the same fields as Chapter, another type
  static constexpr std::uint64_t kTypeWord = type_word("zarvo::test::Section");
  Section(std::string t, std::vector<std::string> p) : title(std::move(t)), paragraphs(std::move(p)) {}
  std::string title;
  std::vector<std::string> paragraphs;
  mutable HashCell cell;
  void hash_into(Hasher& h) const { hash_fields(h, title, paragraphs); }
  Hash128 hash128() const { return cached_hash128(cell, *this); }
};

TEST(CachedHash, ComputedOnceAndFedAsSixteenBytes) {
  Chapter c{"One", {"a", "b"}};
  // The expected digest, built by hand: type word first, then the fields. It calls hash_fields
  // directly, so the record's counter and cell stay untouched.
  const Hash128 direct = fed([&](Hasher& h) {
    h.write_u64(Chapter::kTypeWord);
    hash_fields(h, c.title, c.paragraphs);
  });
  c.computed = 0;
  EXPECT_EQ(c.hash128(), direct);
  EXPECT_EQ(c.hash128(), direct);
  EXPECT_EQ(c.computed, 1);
  // Inside another hash the record stands as its 16 bytes.
  EXPECT_EQ(hash_of(c), fed([&](Hasher& h) { h.write_u128(direct); }));
  // An empty list feeds just its zero count, so the element type leaves no trace.
  EXPECT_EQ(hash_of(std::vector<Chapter>{}), hash_of(std::vector<int>{}));

  // A copy carries the digest; a fresh record of equal content computes the same one.
  Chapter copy = c;
  // The counter was copied along with the cell; zeroing it shows whether the copy computes
  // anything itself.
  copy.computed = 0;
  EXPECT_EQ(copy.hash128(), direct);
  EXPECT_EQ(copy.computed, 0);
  Chapter fresh{"One", {"a", "b"}};
  EXPECT_EQ(fresh.hash128(), direct);

  // An owner that changes the record resets the cell.
  copy.paragraphs.push_back("c");
  // Without this the cell would keep answering with the digest from before the push_back.
  copy.cell.reset();
  EXPECT_NE(copy.hash128(), direct);

  // The type word keeps equal fields of different records apart.
  Section s{"One", {"a", "b"}};
  EXPECT_NE(s.hash128(), direct);
}

TEST(CachedHash, TypeWordsAreFixedAndDistinct) {
  static_assert(type_word("zarvo::A") != type_word("zarvo::B"));
  static_assert(type_word("zarvo::A") == type_word("zarvo::A"));
  // Fixed by the name alone, so the same in every run.
  static_assert(type_word("") == 0xcbf29ce484222325ull);
  Hasher h;
  // The type word counts twice here: once in front of the digest and once inside it, as the first
  // thing the digest was computed from.
  hash_typed(h, Chapter{"x", {}});
  Hasher expected;
  expected.write_u64(Chapter::kTypeWord);
  expected.write_u128(Chapter{"x", {}}.hash128());
  EXPECT_EQ(h.finish(), expected.finish());
}

TEST(CachedHash, Threads) {
  const Section shared{"Shared", std::vector<std::string>(200, "paragraph")};
  // Computed from a separate object, so the shared record's cell is still empty when the threads
  // start and they race to fill it.
  const Hash128 expected = Section{"Shared", std::vector<std::string>(200, "paragraph")}.hash128();
  // Sized up front: each thread writes its own element and the vector never reallocates, so no
  // lock is needed.
  std::vector<Hash128> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] { seen[i] = hash_of(shared, i); });
  }
  for (auto& t : threads) t.join();
  // Hashing the bare digest matches hashing the record, because a cached record feeds just its 128
  // bits.
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], hash_of(expected, i));
}

}  // namespace
}  // namespace zarvo
