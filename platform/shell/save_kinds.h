#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace folivra::shell {

// The kinds of file the application saves through a dialog, each known by its extension. A
// page's save dialog asks for some of them; its answer must be a file of one of those, so that
// a script in the page cannot have a program, a launcher or a settings file written under a
// name of its own choosing.
struct SaveKind {
  std::string_view extension;  // lower case, without the dot
  std::string_view name;       // "a PDF"
};

// The kinds that the `filters` of a save dialog's arguments ask for, in the order of the
// filters: every kind when the dialog names none or allows any ("*"); none when it names only
// kinds the application never saves.
std::vector<SaveKind> save_kinds_asked(const nlohmann::json& args);

// Why `path` is no answer to a dialog that asks for `kinds`, when it is not one: its name must
// end in one of their extensions (in any letter case).
std::optional<std::string> save_kind_refusal(std::string_view path, const std::vector<SaveKind>& kinds);

}  // namespace folivra::shell
