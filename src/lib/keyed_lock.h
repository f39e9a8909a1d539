#pragma once

#include <mutex>
#include <string_view>

namespace folivra {

// Serialises work on one resource (a project file, a snapshot folder) across the worker
// threads, while work on different resources runs freely.
std::unique_lock<std::mutex> lock_resource(std::string_view key);

}  // namespace folivra
