#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace folivra {

// One answer to a command: the JSON text of the success value, or one message string.
struct CommandAnswer {
  bool ok = false;
  std::string body;  // JSON text when ok, the failure message otherwise
};

using Responder = std::function<void(CommandAnswer)>;

// Handles the back-end commands. For any other name it returns false and never calls
// `respond`; for a back-end command it returns true and `respond` is called exactly once,
// either before returning (immediate commands) or later from a worker thread (tasks).
bool dispatch_command(std::string_view name, std::string_view args_json, Responder respond);

// Runs one command and waits for its answer (`folivra invoke`, tests). A name the back end
// does not handle answers "Command <name> not found". The arguments' text is let go once it
// is read (an export's arguments hold the whole book).
CommandAnswer invoke_command(std::string_view name, std::string args_json);

// Every command with its argument keys, their types and whether each is required, one
// line per argument: the help of `folivra invoke`.
std::string command_help();

// The managed flag read by the window-close handler: set while an update is being installed.
bool update_installing();
void set_update_installing(bool installing);

}  // namespace folivra
