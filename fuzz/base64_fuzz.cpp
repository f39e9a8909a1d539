// Strict Base64: whatever decodes is the canonical encoding of what it decodes to, and
// every byte string survives encoding and decoding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "lib/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto decoded = folivra::base64_decode(input)) {
    FUZZ_CHECK(decoded->size() == input.size() / 4 * 3 - (input.ends_with("==") ? 2 : input.ends_with("=") ? 1 : 0));
    FUZZ_CHECK(folivra::base64_encode(*decoded) == input);
  } else {
    FUZZ_CHECK(!decoded.error().empty());
  }
  const auto again = folivra::base64_decode(folivra::base64_encode(input));
  FUZZ_CHECK(again.has_value() && *again == input);
  return 0;
}
