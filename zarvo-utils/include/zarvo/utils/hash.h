#pragma once

// The engine's one content hasher: SipHash with a 128-bit result. Cache keys, digests of
// shared records and document identifiers are all made with it. Both keys are fixed (zero), so
// equal input gives equal hashes in every run. Values are fed in prefix-free, little-endian
// forms: texts end with 0xFF, byte strings and lists start with their length.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <algorithm>
#include <atomic>

namespace zarvo {

struct Hash128 {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;

  bool is_zero() const noexcept { return lo == 0 && hi == 0; }
  friend bool operator==(const Hash128&, const Hash128&) = default;
  friend auto operator<=>(const Hash128&, const Hash128&) = default;
};

struct Hash128Hasher {
  std::size_t operator()(const Hash128& h) const noexcept { return h.lo ^ (h.hi * 0x9E3779B97F4A7C15ull); }
};

// SipHash-c-d in its 128-bit output form. The round counts are parameters so the core can be
// checked against published vectors of other variants.
template <int C, int D>
class SipHasher128 {
 public:
  explicit SipHasher128(std::uint64_t k0 = 0, std::uint64_t k1 = 0) noexcept
      : v0_(k0 ^ 0x736f6d6570736575ull),
        v1_(k1 ^ 0x646f72616e646f6dull ^ 0xee),
        v2_(k0 ^ 0x6c7967656e657261ull),
        v3_(k1 ^ 0x7465646279746573ull) {}

  // Raw bytes, with no framing: the building block of the feeding helpers below. The short
  // writes that dominate (a kind, a length, a few letters) fill the tail word with a few loads
  // rather than a loop over bytes.
  void write(const void* data, std::size_t n) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    len_ += n;
    if (ntail_ != 0) {
      const std::size_t room = 8 - ntail_;
      if (n < room) {
        tail_ |= load_short(p, n) << (8 * ntail_);
        ntail_ += n;
        return;
      }
      compress(tail_ | (load_short(p, room) << (8 * ntail_)));
      p += room;
      n -= room;
      tail_ = 0;
      ntail_ = 0;
    }
    for (; n >= 8; n -= 8, p += 8) compress(load8(p));
    tail_ = load_short(p, n);
    ntail_ = n;
  }

  void write_u8(std::uint8_t v) noexcept { write_le(v); }
  void write_u16(std::uint16_t v) noexcept { write_le(v); }
  void write_u32(std::uint32_t v) noexcept { write_le(v); }
  void write_u64(std::uint64_t v) noexcept { write_le(v); }
  void write_i64(std::int64_t v) noexcept { write_le(static_cast<std::uint64_t>(v)); }
  void write_size(std::size_t v) noexcept { write_le(static_cast<std::uint64_t>(v)); }
  void write_bool(bool v) noexcept { write_u8(v ? 1 : 0); }
  // A float by its bit pattern.
  void write_f64(double v) noexcept { write_le(std::bit_cast<std::uint64_t>(v)); }
  // A hash fed into another: its 16 bytes, low word first.
  void write_u128(Hash128 h) noexcept {
    write_le(h.lo);
    write_le(h.hi);
  }
  // A text: its UTF-8 bytes, then 0xFF (a byte no UTF-8 text contains).
  void write_str(std::string_view s) noexcept {
    write(s.data(), s.size());
    write_u8(0xFF);
  }
  // A byte string: its length, then the bytes.
  void write_bytes(std::string_view bytes) noexcept {
    write_size(bytes.size());
    write(bytes.data(), bytes.size());
  }

  // The published 128-bit result (both words may be zero).
  Hash128 finish_raw() const noexcept {
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    const std::uint64_t b = (static_cast<std::uint64_t>(len_) << 56) | tail_;
    v3 ^= b;
    for (int i = 0; i < C; ++i) round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xee;
    for (int i = 0; i < D; ++i) round(v0, v1, v2, v3);
    Hash128 out;
    out.lo = v0 ^ v1 ^ v2 ^ v3;
    v1 ^= 0xdd;
    for (int i = 0; i < D; ++i) round(v0, v1, v2, v3);
    out.hi = v0 ^ v1 ^ v2 ^ v3;
    return out;
  }

  // The result with neither word zero, so a zero word can mean "not computed" in a HashCell.
  // (A raw word of zero, one chance in 2^64, becomes one.)
  Hash128 finish() const noexcept {
    Hash128 h = finish_raw();
    if (h.lo == 0) h.lo = 1;
    if (h.hi == 0) h.hi = 1;
    return h;
  }

 private:
  // An integer as its little-endian bytes, shifted into the tail word directly.
  template <class U>
  void write_le(U v) noexcept {
    constexpr std::size_t kWidth = sizeof(U);
    const std::uint64_t word = static_cast<std::uint64_t>(v);
    len_ += kWidth;
    if constexpr (kWidth == 8) {
      if (ntail_ == 0) {
        compress(word);
        return;
      }
      compress(tail_ | (word << (8 * ntail_)));
      tail_ = word >> (64 - 8 * ntail_);
    } else {
      tail_ |= word << (8 * ntail_);
      const std::size_t filled = ntail_ + kWidth;
      if (filled < 8) {
        ntail_ = filled;
        return;
      }
      compress(tail_);
      ntail_ = filled - 8;
      tail_ = ntail_ == 0 ? 0 : word >> (8 * (kWidth - ntail_));
    }
  }
  static std::uint64_t load8(const unsigned char* p) noexcept {
    std::uint64_t m;
    std::memcpy(&m, p, 8);
    if constexpr (std::endian::native == std::endian::big) m = std::byteswap(m);
    return m;
  }
  // The first n (< 8) bytes at p as a little-endian word.
  static std::uint64_t load_short(const unsigned char* p, std::size_t n) noexcept {
    std::uint64_t out = 0;
    std::size_t i = 0;
    if (n >= 4) {
      std::uint32_t w;
      std::memcpy(&w, p, 4);
      if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
      out = w;
      i = 4;
    }
    if (n - i >= 2) {
      std::uint16_t w;
      std::memcpy(&w, p + i, 2);
      if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
      out |= std::uint64_t{w} << (8 * i);
      i += 2;
    }
    if (i < n) out |= std::uint64_t{p[i]} << (8 * i);
    return out;
  }
  static std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }
  static void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) noexcept {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void compress(std::uint64_t m) noexcept {
    v3_ ^= m;
    for (int i = 0; i < C; ++i) round(v0_, v1_, v2_, v3_);
    v0_ ^= m;
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  std::size_t ntail_ = 0;
  std::size_t len_ = 0;
};

using Hasher = SipHasher128<1, 3>;

// Hashes one text on its own (convenience for keys made of a single text).
inline Hash128 hash_str(std::string_view s) noexcept {
  Hasher h;
  h.write_str(s);
  return h.finish();
}

// A 128-bit cached digest inside a shared record: two 64-bit atomics (no 128-bit atomics),
// both zero until computed. Hashes from Hasher::finish never have a zero word, so a reader that
// sees two non-zero words sees a complete hash; every writer stores the same value.
class HashCell {
 public:
  HashCell() noexcept = default;
  // A copied record carries the digest of the same content.
  HashCell(const HashCell& other) noexcept { copy_from(other); }
  HashCell& operator=(const HashCell& other) noexcept {
    copy_from(other);
    return *this;
  }

  std::optional<Hash128> get() const noexcept {
    const std::uint64_t lo = lo_.load(std::memory_order_acquire);
    if (lo == 0) return std::nullopt;
    const std::uint64_t hi = hi_.load(std::memory_order_relaxed);
    if (hi == 0) return std::nullopt;
    return Hash128{lo, hi};
  }

  void set(Hash128 h) noexcept {
    if (h.lo == 0 || h.hi == 0) return;  // not a finished hash: keep computing on demand
    hi_.store(h.hi, std::memory_order_relaxed);
    lo_.store(h.lo, std::memory_order_release);
  }

  // Forgets the digest, for the owner of a record that has just changed it.
  void reset() noexcept {
    lo_.store(0, std::memory_order_relaxed);
    hi_.store(0, std::memory_order_relaxed);
  }

  template <class F>
  Hash128 get_or_compute(F&& compute) {
    if (auto h = get()) return *h;
    const Hash128 h = compute();
    set(h);
    return h;
  }

 private:
  void copy_from(const HashCell& other) noexcept {
    if (auto h = other.get()) {
      set(*h);
    } else {
      reset();
    }
  }

  std::atomic<std::uint64_t> lo_{0};
  std::atomic<std::uint64_t> hi_{0};
};

}  // namespace zarvo
