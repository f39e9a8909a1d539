#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace folivra {

// The path of a shipped resource such as "resources/pdfx/default_cmyk.icc", inside the
// application's resource folder: `FOLIVRA_RESOURCE_DIR` when set, else the folder the program
// was built from. The path is not checked for existence.
std::expected<std::filesystem::path, std::string> resolve_resource(std::string_view relative);

}  // namespace folivra
