/*
 * Converts between raw bytes and Base64 text, three bytes to four characters, by shifting them
 * through a 32-bit integer. Encoding indexes the alphabet directly; decoding goes through a
 * 256-entry reverse table built from the same alphabet at compile time, so the two directions
 * cannot disagree. Decoding stops at the first fault and returns its message, dropping the bytes
 * gathered so far.
 */
#include "lib/base64.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace folivra {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Cannot be mistaken for a decoded value, since those run from 0 to 63.
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    // The cast keeps the index non-negative where char is signed.
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr auto kDecode = make_decode_table();

std::string describe_byte(unsigned char byte, std::size_t offset) {
  char text[64];
  std::snprintf(text, sizeof text, "invalid byte 0x%02x at offset %zu", byte, offset);
  return text;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups, which is the exact output length: 4 bytes give (4 + 2) / 3 * 4 = 8
  // characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // One byte fills two characters, the second padded with four zero bits: "M" (0x4d) gives
    // indexes 19 and 16, so "TQ==".
    const std::uint32_t n = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t n = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    return std::unexpected("invalid length " + std::to_string(text.size()) +
                           " (not a multiple of 4)");
  }
  std::size_t padding = 0;
  // Reading the second-last character is in bounds because a non-empty text has at least four
  // here. At most two "=" are set aside; a further one, as in "A===", reaches the loop and is
  // refused there.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t data_end = text.size() - padding;

  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < data_end; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::uint8_t value = kDecode[byte];
    if (value == kInvalid) {
      if (byte == '=') return std::unexpected("invalid padding at offset " + std::to_string(i));
      return std::unexpected(describe_byte(byte, i));
    }
    // Holds at most 24 bits, as it is cleared after each fourth character.
    bits = (bits << 6) | value;
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xff);
      out += static_cast<char>((bits >> 8) & 0xff);
      out += static_cast<char>(bits & 0xff);
      bits = 0;
      count = 0;
    }
  }
  // count is 4 - padding here: 3 characters carry 2 bytes, 2 characters carry 1 byte.
  if (count == 3) {
    if ((bits & 0x3) != 0) return std::unexpected(std::string("non-zero trailing bits"));
    out += static_cast<char>((bits >> 10) & 0xff);
    out += static_cast<char>((bits >> 2) & 0xff);
  } else if (count == 2) {
    // Two characters carry 12 bits, of which the low four must be zero: "TQ==" gives 0x4d0 and so
    // 0x4d, while "TR==" gives 0x4d1 and is refused. Each byte string thus has one accepted
    // encoding.
    if ((bits & 0xf) != 0) return std::unexpected(std::string("non-zero trailing bits"));
    out += static_cast<char>((bits >> 4) & 0xff);
  }
  return out;
}

}  // namespace folivra
