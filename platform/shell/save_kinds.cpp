/*
 * Turns the filters of a save dialog into the list of file kinds its answer may have, skipping
 * malformed entries instead of refusing the request.
 */
#include "shell/save_kinds.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace folivra::shell {

std::vector<SaveKind> save_kinds_asked(const nlohmann::json& args) {
  const std::vector<SaveKind> every(save_kinds().begin(), save_kinds().end());
  const auto filters = args.find("filters");
  if (filters == args.end() || !filters->is_array() || filters->empty()) return every;
  std::vector<SaveKind> asked;
  for (const nlohmann::json& filter : *filters) {
    const auto extensions = filter.is_object() ? filter.find("extensions") : filter.end();
    if (extensions == filter.end() || !extensions->is_array()) continue;
    for (const nlohmann::json& extension : *extensions) {
      if (!extension.is_string()) continue;
      // One "*" in a filter outweighs the narrower ones, including kinds already collected.
      if (extension.get<std::string>() == "*") return every;
      const SaveKind* kind = save_kind_of_extension(extension.get<std::string>());
      // Unknown extensions give null and are dropped; a kind named by two filters is listed once.
      if (kind && std::ranges::none_of(asked, [&](const SaveKind& k) { return k.extension == kind->extension; }))
        asked.push_back(*kind);
    }
  }
  return asked;
}

}  // namespace folivra::shell
