/*
 * Checks the SipHash core against fixed outputs, then checks that the ways of feeding it agree:
 * split writes, integer writes and short writes must equal one write of the same bytes. Further
 * tests fix how texts, byte strings and hashes are framed. The last ones cover HashCell, which
 * holds a finished hash, relies on such a hash having no zero word, and may be filled by several
 * threads at once.
 */
#include "zarvo/utils/hash.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zarvo {
namespace {

// Prints the hash in output byte order: low word first, and the lowest byte of each word first. A
// low word of 0x0706050403020100 prints as 0001020304050607.
std::string hex_of(Hash128 h) {
  std::string out;
  // Two hex digits and the terminating null.
  char buf[3];
  for (std::uint64_t word : {h.lo, h.hi}) {
    for (int i = 0; i < 8; ++i) {
      std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>((word >> (8 * i)) & 0xFF));
      out += buf;
    }
  }
  return out;
}

// The first byte is 0, so callers must pass size() along with the data and not treat it as a C
// string.
std::string counting_bytes(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(i));
  return s;
}

// The key bytes are read as little-endian words, so byte 00 sits in the lowest bits.
constexpr std::uint64_t kK0 = 0x0706050403020100ull;  // key bytes 00..0f
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ull;

struct Vector {
  int length;
  const char* expected;
};

// Published 128-bit SipHash-2-4 vectors: key 00..0f, message 00 01 02 ... of the given length.
TEST(SipHash, MatchesPublishedSipHash24Vectors) {
  // The lengths sit around the edges of the 8-byte word: 7 leaves a partial word, 8 fills one
  // exactly, and 15 is a full word plus 7 bytes.
  const Vector vectors[] = {
      {0, "A3817F04BA25A8E66DF67214C7550293"},  {1, "DA87C1D86B99AF44347659119B22FC45"},
      {7, "A1F1EBBED8DBC153C0B84AA61FF08239"},  {8, "3B62A9BA6258F5610F83E264F31497B4"},
      {15, "5493E99933B0A8117E08EC0F97CFC3D9"}, {16, "6EE2A4CA67B054BBFD3315BF85230577"},
      {63, "5150D1772F50834A503E069A973FBD7C"},
  };
  for (const auto& v : vectors) {
    SipHasher128<2, 4> h(kK0, kK1);
    const std::string msg = counting_bytes(v.length);
    h.write(msg.data(), msg.size());
    // The raw output is compared because finish() keeps a rule of its own: neither word is zero.
    EXPECT_EQ(hex_of(h.finish_raw()), v.expected) << "length " << v.length;
  }
}

// SipHash-1-3 (the engine's rounds), keyed and with the engine's zero keys.
TEST(SipHash, OneThreeVariant) {
  const struct {
    int length;
    const char* keyed;
    const char* zero_key;
  } vectors[] = {
      {0, "E77EBCB22788A5BEFD62DB6ADD303001", "0DB4D9615D9334210333FB31D05E1CB9"},
      {7, "1084B923F2AAE0C3A62F2EC80848AB77", "9833A8A69ADCA0F3BCE80C0DDC478689"},
      {16, "D0A8D95715518EEBB513B0F83D9E1793", "BEB069D4DEEC35A80BA0BEE51B3A4CC6"},
      {63, "4C5800E34EFE426F079F6B0AA75260AD", "DD800372A10B3DCBDE4A27F9CA52D8D2"},
  };
  for (const auto& v : vectors) {
    const std::string msg = counting_bytes(v.length);
    SipHasher128<1, 3> keyed(kK0, kK1);
    keyed.write(msg.data(), msg.size());
    EXPECT_EQ(hex_of(keyed.finish_raw()), v.keyed) << "length " << v.length;
    // The default Hasher is pinned as well, so a change to its rounds or keys fails here.
    Hasher engine;
    engine.write(msg.data(), msg.size());
    EXPECT_EQ(hex_of(engine.finish_raw()), v.zero_key) << "length " << v.length;
  }
}

TEST(SipHash, SplitWritesEqualOneWrite) {
  const std::string msg = counting_bytes(63);
  Hasher whole;
  whole.write(msg.data(), msg.size());
  // Cuts the message into three parts at a and b. Modulo 8, a runs through 0, 5, 2, 7, 4, 1, 6, 3,
  // so the second part starts at every offset within a word. Empty parts occur too, for example
  // the middle one when b equals a.
  for (std::size_t a = 0; a <= msg.size(); a += 5) {
    for (std::size_t b = a; b <= msg.size(); b += 7) {
      Hasher parts;
      parts.write(msg.data(), a);
      parts.write(msg.data() + a, b - a);
      parts.write(msg.data() + b, msg.size() - b);
      // Calls finish_raw on the same whole hasher each time, which works only because finishing
      // leaves its state unchanged.
      ASSERT_EQ(parts.finish_raw(), whole.finish_raw()) << a << " " << b;
    }
  }
}

// The integer writes shift into the tail word directly and short writes load it in pieces;
// at every tail offset they must feed exactly the bytes a byte-wise write would.
TEST(SipHash, IntegerAndShortWritesAtEveryOffsetEqualBytes) {
  const std::string msg = counting_bytes(40);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    // Widths 1, 2, 4 and 8 go through the integer writes, the others through a plain short write.
    for (int width : {1, 2, 4, 8, 3, 5, 6, 7}) {
      Hasher typed;
      typed.write(msg.data(), offset);
      // Mirrors every byte given to typed, as the reference for the single write at the end.
      std::string fed = msg.substr(0, offset);
      // Repeating moves the tail along: from offset 0, width 3 writes at 0, 3 and 6, and the last
      // one crosses into the next word.
      for (int round = 0; round < 3; ++round) {
        // Each round adds 1 to every byte, with no carries, so the low byte goes 88, 89, 8A and
        // the rounds stay distinguishable.
        const std::uint64_t v = 0xF1E2D3C4B5A69788ull + static_cast<std::uint64_t>(round) * 0x0101010101010101ull;
        switch (width) {
          case 1: typed.write_u8(static_cast<std::uint8_t>(v)); break;
          case 2: typed.write_u16(static_cast<std::uint16_t>(v)); break;
          case 4: typed.write_u32(static_cast<std::uint32_t>(v)); break;
          case 8: typed.write_u64(v); break;
          default: typed.write(msg.data() + 8, static_cast<std::size_t>(width)); break;
        }
        if (width == 1 || width == 2 || width == 4 || width == 8) {
          // Low byte first: for width 2 in round 0 this appends 88, then 97.
          for (int i = 0; i < width; ++i) fed.push_back(static_cast<char>(v >> (8 * i)));
        } else {
          fed.append(msg, 8, static_cast<std::size_t>(width));
        }
      }
      // Longer than a word, so it also checks that a bulk write continues correctly from the tail
      // the short writes left.
      typed.write(msg.data() + 20, 13);
      fed.append(msg, 20, 13);
      Hasher bytes;  // one write of everything: the published vectors pin this path
      bytes.write(fed.data(), fed.size());
      ASSERT_EQ(typed.finish_raw(), bytes.finish_raw()) << "offset " << offset << " width " << width;
    }
  }
}

TEST(SipHash, FeedsAreLittleEndianAndPrefixFree) {
  auto of = [](auto feed) {
    Hasher h;
    feed(h);
    return h.finish();
  };
  // Integers go in as little-endian bytes of their width.
  EXPECT_EQ(of([](Hasher& h) { h.write_u32(0x04030201); }),
            of([](Hasher& h) { h.write("\x01\x02\x03\x04", 4); }));
  EXPECT_EQ(of([](Hasher& h) { h.write_u16(0x0201); }), of([](Hasher& h) { h.write("\x01\x02", 2); }));
  // A text ends with 0xFF, so ("ab","c") and ("a","bc") differ.
  EXPECT_NE(of([](Hasher& h) { h.write_str("ab"); h.write_str("c"); }),
            of([](Hasher& h) { h.write_str("a"); h.write_str("bc"); }));
  // UTF-8 text never contains the byte 0xFF, so the end mark cannot be mistaken for content.
  EXPECT_EQ(of([](Hasher& h) { h.write_str("ab"); }), of([](Hasher& h) { h.write("ab\xff", 3); }));
  // Byte strings carry their length first.
  EXPECT_EQ(of([](Hasher& h) { h.write_bytes("xy"); }),
            of([](Hasher& h) { h.write_u64(2); h.write("xy", 2); }));
  // Both sides contain the single byte "a"; only the lengths, 1 then 0 against 0 then 1, tell them
  // apart.
  EXPECT_NE(of([](Hasher& h) { h.write_bytes("a"); h.write_bytes(""); }),
            of([](Hasher& h) { h.write_bytes(""); h.write_bytes("a"); }));
  // A hash fed into another is its 16 bytes, low word first.
  EXPECT_EQ(of([](Hasher& h) { h.write_u128({1, 2}); }),
            of([](Hasher& h) { h.write_u64(1); h.write_u64(2); }));
}

TEST(SipHash, FinishNeverHasZeroWordAndIsRepeatable) {
  Hasher h;
  h.write_str("chapter");
  const Hash128 a = h.finish();
  // Because no finished hash has a zero word, HashCell can refuse a value such as {0, 5}.
  EXPECT_NE(a.lo, 0u);
  EXPECT_NE(a.hi, 0u);
  EXPECT_EQ(a, h.finish());  // finishing does not consume the state
  EXPECT_EQ(a, hash_str("chapter"));
}

TEST(HashCell, EmptyUntilSetAndComputesOnce) {
  HashCell cell;
  EXPECT_FALSE(cell.get().has_value());
  int calls = 0;
  auto compute = [&] {
    ++calls;
    return hash_str("x");
  };
  const Hash128 first = cell.get_or_compute(compute);
  EXPECT_EQ(cell.get_or_compute(compute), first);
  EXPECT_EQ(calls, 1);
  HashCell copy(cell);
  EXPECT_EQ(copy.get(), first);
  copy.reset();
  EXPECT_FALSE(copy.get().has_value());
  cell.set({0, 5});  // not a finished hash: ignored
  // Still the first hash, so neither the copy's reset nor the refused value reached this cell.
  EXPECT_EQ(cell.get(), first);
}

TEST(HashCellThreads, ConcurrentComputeAgrees) {
  HashCell cell;
  const Hash128 expected = hash_str("shared record");
  std::vector<std::thread> threads;
  std::vector<Hash128> seen(8);
  // Checks that the results agree, not how often the function runs. Each thread writes its own
  // presized slot, and the slots are read only after the joins.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] { seen[t] = cell.get_or_compute([] { return hash_str("shared record"); }); });
  }
  for (auto& th : threads) th.join();
  for (const auto& h : seen) EXPECT_EQ(h, expected);
}

}  // namespace
}  // namespace zarvo
