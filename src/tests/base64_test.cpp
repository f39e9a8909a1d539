/*
 * Checks that encoding gives padded base64, that decoding returns the same bytes, and that the
 * decoder accepts one spelling only for each value.
 */
#include "lib/base64.h"

#include <gtest/gtest.h>

namespace folivra {
namespace {

TEST(Base64, EncodesWithCanonicalPadding) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  // The length is given because the last byte is NUL. FF FE 00 splits into the six-bit values 63,
  // 63, 56 and 0, written "//4A".
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // Steps of 37 give lengths with remainders 0, 1 and 2 modulo 3, so each kind of padding occurs.
  for (std::size_t n = 0; n <= bytes.size(); n += 37) {
    const std::string part = bytes.substr(0, n);
    EXPECT_EQ(base64_decode(base64_encode(part)).value(), part);
  }
}

TEST(Base64, RefusesNonCanonicalText) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Length is judged before content: the nine-byte text with a newline fails on its length. In
  // "Zh==" the h is 33, binary 100001, and its low four bits belong to no byte, so they must be
  // zero.
  const Case cases[] = {
      {"Zg", "invalid length 2 (not a multiple of 4)"},
      {"Zg=", "invalid length 3 (not a multiple of 4)"},
      {"Zm9v\nYmFy", "invalid length 9 (not a multiple of 4)"},
      {"Zm9 YmFy", "invalid byte 0x20 at offset 3"},
      {"Zm9\nYmFy", "invalid byte 0x0a at offset 3"},
      {"Zm9-", "invalid byte 0x2d at offset 3"},
      {"Zh==", "non-zero trailing bits"},
      {"Zm9=", "non-zero trailing bits"},
      {"Z===", "invalid padding at offset 1"},
      {"Zg==Zg==", "invalid padding at offset 2"},
      {"====", "invalid padding at offset 0"},
  };
  for (const Case& c : cases) {
    const auto result = base64_decode(c.text);
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace folivra
