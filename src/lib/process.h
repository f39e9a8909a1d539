#pragma once

#include <expected>
#include <string>
#include <vector>

namespace folivra {

// Starts `program` (looked up on PATH) with `arguments`, directly, without a shell, and
// does not wait for it; its exit is collected in the background. Standard input and
// output are /dev/null. Fails only when the program cannot be started.
std::expected<void, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace folivra
