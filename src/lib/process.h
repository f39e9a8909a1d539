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

namespace folivra {

// What a finished child left: its exit code (or 128 + the signal that ended it) and all it wrote.
struct ProcessOutcome {
  int exit_code = 0;
  std::string standard_output;
  std::string standard_error;
};

enum class ProcessFailure { NotFound, StartFailed, Io, TimedOut };
struct ProcessError {
  ProcessFailure kind;
  std::string cause;  // the system's text
};

// Runs `program` (a path, not looked up on PATH) with `arguments`, without a shell, collecting
// its standard output and error; standard input is /dev/null. The child leads a process group
// of its own: when `timeout_ms` passes first, the whole group is killed and reaped before the
// call returns TimedOut. A timeout of 0 waits for ever.
std::expected<ProcessOutcome, ProcessError> run_captured(const std::string& program, const std::vector<std::string>& arguments,
                                                         unsigned long timeout_ms);

}  // namespace folivra
