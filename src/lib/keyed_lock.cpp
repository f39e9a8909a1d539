#include "lib/keyed_lock.h"

#include <map>
#include <memory>
#include <string>

namespace folivra {

std::unique_lock<std::mutex> lock_resource(std::string_view key) {
  static std::mutex table_mutex;
  // One mutex per key for the life of the process; a session touches few projects.
  static std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> table;
  std::mutex* mutex;
  {
    std::lock_guard guard(table_mutex);
    auto it = table.find(key);
    if (it == table.end()) it = table.emplace(std::string(key), std::make_unique<std::mutex>()).first;
    mutex = it->second.get();
  }
  return std::unique_lock(*mutex);
}

}  // namespace folivra
