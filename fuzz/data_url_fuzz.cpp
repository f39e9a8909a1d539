// Data URLs and the mime/extension tables: a parsed URL names a known kind, and writing it
// back out gives a URL that parses to the same picture.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/image_store.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folivra;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto url = parse_data_url(input)) {
    const auto extension = extension_for_mime(url->mime);
    FUZZ_CHECK(extension.has_value());
    FUZZ_CHECK(mime_for_extension(*extension) == url->mime);
    const auto again = parse_data_url(make_data_url(url->mime, url->bytes));
    FUZZ_CHECK(again.has_value() && again->mime == url->mime && again->bytes == url->bytes);
  }
  if (const auto mime = sniff_image_mime(input)) FUZZ_CHECK(extension_for_mime(*mime).has_value());
  if (const auto mime = mime_for_extension(input)) FUZZ_CHECK(extension_for_mime(*mime).has_value());
  (void)extension_for_mime(input);
  return 0;
}
