#include <atomic>

#include "lib/dispatcher.h"

namespace folivra {

// Stands in until the command table is built: no command is handled yet.
namespace {
std::atomic<bool> g_update_installing{false};
}

bool dispatch_command(std::string_view, std::string_view, Responder) { return false; }

CommandAnswer invoke_command(std::string_view name, std::string_view) {
  return {false, "Command " + std::string(name) + " not found"};
}

bool update_installing() { return g_update_installing.load(); }
void set_update_installing(bool installing) { g_update_installing.store(installing); }

}  // namespace folivra
