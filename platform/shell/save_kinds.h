#pragma once

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lib/save_rules.h"

namespace folivra::shell {

// A page's save dialog asks for some of the kinds of file the application saves
// (lib/save_rules.h); its answer must be a file of one of those.
using folivra::SaveKind;
using folivra::save_kind_refusal;

// The kinds that the `filters` of a save dialog's arguments ask for, in the order of the
// filters: every kind when the dialog names none or allows any ("*"); none when it names only
// kinds the application never saves.
std::vector<SaveKind> save_kinds_asked(const nlohmann::json& args);

}  // namespace folivra::shell
