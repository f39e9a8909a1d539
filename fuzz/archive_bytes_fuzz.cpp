// A .bookproject file as it comes from disk: any bytes. Loading either fails with a message
// or gives a project that survives a save and a load unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive_checks.h"
#include "commands/project_archive.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto loaded = folivra::decode_project_archive(bytes);
  if (!loaded) {
    FUZZ_CHECK(!loaded.error().empty());
    return 0;
  }
  folivra::fuzz::check_loaded_project(*loaded);
  folivra::fuzz::check_page_form(bytes, *loaded);
  return 0;
}
