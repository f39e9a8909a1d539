// Saving: the document text the user interface sends. Whatever the encoder accepts must
// load again, and the loaded project must survive another save and load unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive_checks.h"
#include "commands/project_archive.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  const auto archive = folivra::encode_project_archive(document);
  if (!archive) {
    FUZZ_CHECK(!archive.error().empty());
    return 0;
  }
  const auto loaded = folivra::decode_project_archive(*archive);
  FUZZ_CHECK(loaded.has_value());
  folivra::fuzz::check_loaded_project(*loaded);
  return 0;
}
