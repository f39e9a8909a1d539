#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace folivra {

// One answer to a command: the JSON text of the success value, or one message string.
struct CommandAnswer {
  CommandAnswer() = default;
  CommandAnswer(bool answered_ok, std::string answer_body, std::shared_ptr<const void> keep = {})
      : ok(answered_ok), body(std::move(answer_body)), hold(std::move(keep)) {}
  bool ok = false;
  std::string body;  // JSON text when ok, the failure message otherwise
  // Kept alive as long as the answer is (a share of the budget of large answers, say): whoever
  // sends the answer keeps it until the body is sent.
  std::shared_ptr<const void> hold;
};

using Responder = std::function<void(CommandAnswer)>;

// Handles the back-end commands. For any other name it returns false and never calls
// `respond`; for a back-end command it returns true and `respond` is called exactly once,
// either before returning (immediate commands) or later from a worker thread (tasks).
// Who asks. The page (the bridge's caller) may name only the files the author chose or the
// application owns (lib/path_scope.h); a local caller (`folivra invoke`, tests) any file.
enum class CallerTrust { Page, Local };

bool dispatch_command(std::string_view name, std::string_view args_json, Responder respond,
                      CallerTrust trust = CallerTrust::Page);

// How large a request body the bridge reads for a command: what the command carries at most.
// A project save, an export or a written DOCX holds a whole book with its pictures, up to the
// largest project a load accepts; a text export or an assistant request the book's text; every
// other command (and every name the back end does not know) a few small values.
inline constexpr std::size_t kSmallBodyBytes = std::size_t{4} << 20;
inline constexpr std::size_t kTextFileBodyBytes = std::size_t{64} << 20;
inline constexpr std::size_t kProjectBodyBytes = std::size_t{384} << 20;
std::size_t command_body_limit(std::string_view name);

// The key of the argument that names a file the page must have been given ("" for a command
// without one). The bridge looks at it as a large body arrives, to refuse the body unread.
std::string_view command_scoped_path_key(std::string_view name);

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
