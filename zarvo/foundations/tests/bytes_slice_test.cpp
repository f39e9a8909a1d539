// Slices of byte strings and the plugin failure text.

#include "tests/test_util.h"
#include "zarvo/foundations/bytes_slice.h"

namespace zarvo {
namespace {

// Slices the five bytes "01234" and turns a failure into text, so one string comparison covers
// both outcomes.
std::string slice(std::int64_t start, std::optional<std::int64_t> end = {}, std::optional<std::int64_t> count = {}) {
  const auto r = bytes_slice(Bytes::copy_of("01234"), start, end, count);
  return r ? std::string(r->view()) : "error: " + r.error().str();
}

TEST(BytesSlice, StartEndAndCount) {
  EXPECT_EQ(slice(1), "1234");
  // A negative start counts from the end: 5 - 2 = 3, which leaves "34".
  EXPECT_EQ(slice(-2), "34");
  EXPECT_EQ(slice(1, 3), "12");
  EXPECT_EQ(slice(1, {}, 2), "12");
  EXPECT_EQ(slice(-3, {}, 2), "23");
  EXPECT_EQ(slice(1, 3, 1), "12");  // the end wins over the count
  EXPECT_EQ(slice(3, 1), "");
  // A start equal to the length is still in bounds and gives an empty slice; 6 is the first index
  // refused.
  EXPECT_EQ(slice(5), "");
  EXPECT_EQ(slice(6), "error: byte index out of bounds (index: 6, len: 5)");
  EXPECT_EQ(slice(1, -7), "error: byte index out of bounds (index: -7, len: 5)");
  EXPECT_EQ(slice(-6, 9), "error: byte index out of bounds (index: -6, len: 5)");
  // The message names the computed end, 2 + 9 = 11, not the count.
  EXPECT_EQ(slice(2, {}, 9), "error: byte index out of bounds (index: 11, len: 5)");
  // 2 + INT64_MAX does not fit, so the reported end stays at INT64_MAX instead of wrapping to a
  // negative index.
  EXPECT_EQ(slice(2, {}, INT64_MAX), "error: byte index out of bounds (index: 9223372036854775807, len: 5)");
  EXPECT_EQ(slice(INT64_MIN), "error: byte index out of bounds (index: -9223372036854775808, len: 5)");
  EXPECT_EQ(plugin_failure_message("unreachable"), "plugin panicked: unreachable");
}

}  // namespace
}  // namespace zarvo
