#include "archive_checks.h"

#include <nlohmann/json.hpp>

#include "commands/project_archive.h"
#include "fuzz_check.h"

namespace folivra::fuzz {

void check_loaded_project(std::string_view text) {
  using Json = nlohmann::json;
  const Json loaded = Json::parse(text, nullptr, false);
  FUZZ_CHECK(!loaded.is_discarded());
  FUZZ_CHECK(loaded.dump() == text);  // compact, members sorted
  if (!loaded.is_object()) return;
  FUZZ_CHECK(loaded.contains("chapters") && loaded["chapters"].is_array());
  const auto archive = encode_project_archive(text);
  if (!archive) return;  // ids that cannot name entries and the like are refused on save
  const auto again = decode_project_archive(*archive);
  FUZZ_CHECK(again.has_value());
  Json expected = loaded;
  expected["appVersion"] = "1.0.0";
  FUZZ_CHECK(Json::parse(*again) == expected);
}

}  // namespace folivra::fuzz
