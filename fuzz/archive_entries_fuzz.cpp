// The .bookproject loader past the ZIP layer: the input names the entries and their
// contents (see split_entries), and the harness stores them in a well-formed archive, so
// mutations reach project.json, the chapters and the pictures instead of failing the
// archive's checksums.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive_checks.h"
#include "commands/project_archive.h"
#include "fuzz_check.h"
#include "stored_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto entries = folivra::fuzz::split_entries(std::string_view(reinterpret_cast<const char*>(data), size));
  if (entries.size() > 64) return -1;  // not worth keeping in the corpus
  const std::string archive = folivra::fuzz::stored_zip(entries);
  const auto loaded = folivra::decode_project_archive(archive);
  if (!loaded) {
    FUZZ_CHECK(!loaded.error().empty());
    return 0;
  }
  folivra::fuzz::check_loaded_project(*loaded);
  folivra::fuzz::check_page_form(archive, *loaded);
  return 0;
}
