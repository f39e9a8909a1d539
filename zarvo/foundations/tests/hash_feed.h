#pragma once

// A hasher that records what it is fed, and a builder of expected feeds, to pin hash forms
// byte for byte.

#include <cstdint>
#include <string>
#include <string_view>

#include "zarvo/foundations/record.h"

namespace zarvo::test {

class RecordingSink final : public HashSink {
 public:
  void write(const void* data, std::size_t n) override { bytes.append(static_cast<const char*>(data), n); }
  std::string bytes;
};

// The expected bytes, in the sink's little-endian forms.
class Feed {
 public:
  Feed& u8(std::uint8_t v) {
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  Feed& u32(std::uint32_t v) { return le(v, 4); }
  Feed& u64(std::uint64_t v) { return le(v, 8); }
  Feed& u128(Hash128 h) { return u64(h.lo).u64(h.hi); }
  Feed& f64(double v) { return u64(std::bit_cast<std::uint64_t>(v)); }
  Feed& str(std::string_view s) {
    bytes.append(s);
    return u8(0xFF);
  }
  Feed& raw(std::string_view s) {
    bytes.append(s);
    return *this;
  }
  std::string bytes;

 private:
  Feed& le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
};

}  // namespace zarvo::test
