// One data reader per target (chosen by FUZZ_FORMAT_*): any input is decoded or refused with
// a message, and what decodes is written again without failing (TOML may refuse values its
// format cannot hold). JSON text written from a decoded value must read back to the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "zarvo/loading/loading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarvo;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
#if defined(FUZZ_FORMAT_json)
  if (auto v = json_decode(input)) {
    auto text = json_encode(*v, size % 2 == 0);
    FUZZ_CHECK(text.has_value());
    auto back = json_decode(text->view());
    FUZZ_CHECK(back.has_value());
    // A datetime comes back as the string of its repr, so the texts are compared.
    auto again = json_encode(*back, size % 2 == 0);
    FUZZ_CHECK(again.has_value() && again->view() == text->view());
  }
#elif defined(FUZZ_FORMAT_yaml)
  if (auto v = yaml_decode(input)) FUZZ_CHECK(yaml_encode(*v).has_value());
#elif defined(FUZZ_FORMAT_cbor)
  if (auto v = cbor_decode(input)) FUZZ_CHECK(cbor_encode(*v).has_value());
#elif defined(FUZZ_FORMAT_toml)
  if (auto v = toml_decode(input)) (void)toml_encode(*v, true);
#elif defined(FUZZ_FORMAT_csv)
  (void)csv_decode(input, ',', size % 2 ? CsvRowType::Array : CsvRowType::Dictionary);
#elif defined(FUZZ_FORMAT_xml)
  (void)xml_decode(input);
#endif
  return 0;
}
