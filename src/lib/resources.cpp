/*
 * Joins a relative resource name onto a base folder, judging the name by its text alone without
 * consulting the disk.
 */
#include "lib/resources.h"

#include <cstdlib>

namespace folivra {

std::expected<std::filesystem::path, std::string> resolve_resource(std::string_view relative) {
  const std::filesystem::path rel(relative);
  if (rel.is_absolute() || rel.empty()) return std::unexpected("not a relative resource path: " + std::string(relative));
  // Whole parts are compared: "a/../b" is refused although it stays inside, while "a..b" passes.
  for (const auto& part : rel)
    if (part == "..") return std::unexpected("resource path leaves the resource folder: " + std::string(relative));
  const char* dir = std::getenv("FOLIVRA_RESOURCE_DIR");
  // An empty variable counts as unset.
  std::filesystem::path base = dir && *dir ? std::filesystem::path(dir) : std::filesystem::path(FOLIVRA_RESOURCE_BASE);
  if (base.empty()) return std::unexpected(std::string("the resource folder is unknown"));
  return base / rel;
}

}  // namespace folivra
