// Flattening of pasted pictures: PNG and WebP decoding (with the decode ceiling), compositing
// and re-encoding. A picture that flattens once is opaque, so flattening it again changes
// nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/image_store.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folivra;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Mostly the kind the bytes claim to be; sometimes a mismatch, as a wrong mime in a
  // data URL would give.
  std::string_view mime = sniff_image_mime(bytes).value_or("image/png");
  if (size > 0 && data[size - 1] == 0x5a) mime = mime == "image/png" ? "image/webp" : "image/png";
  const auto flattened = image_flatten(bytes, mime);
  if (!flattened) {
    FUZZ_CHECK(flattened.error().starts_with("image_flatten: "));
    return 0;
  }
  if (mime == "image/jpeg" || *flattened == bytes) return 0;
  FUZZ_CHECK(sniff_image_mime(*flattened) == mime);
  const auto again = image_flatten(*flattened, mime);
  FUZZ_CHECK(again.has_value() && *again == *flattened);
  return 0;
}
