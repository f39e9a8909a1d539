#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>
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
  int signal = 0;  // the signal that ended it, 0 when it exited by itself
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

// A child started ahead of the work it is to do, which it is given on its standard input when
// that is ready: until then it can prepare itself. It leads a process group of its own, as a
// child of run_captured does. A child whose outcome is never asked for is killed with its group
// and reaped when this is destroyed.
class StartedProcess {
 public:
  // Starts `program` (a path, not looked up on PATH) with `arguments`, without a shell.
  static std::expected<StartedProcess, ProcessError> start(const std::string& program, const std::vector<std::string>& arguments);
  StartedProcess(StartedProcess&& other) noexcept;
  StartedProcess& operator=(StartedProcess&& other) noexcept;
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;
  ~StartedProcess();

  // Writes `input` to the child's standard input and closes it, collecting its standard output
  // and error meanwhile and until it ends, as run_captured does, within `timeout_ms` from now
  // (0 waits for ever). A child that stops reading its input is no failure: its outcome says why.
  // Once only.
  std::expected<ProcessOutcome, ProcessError> finish(std::string_view input, unsigned long timeout_ms);

 private:
  StartedProcess(pid_t pid, int input, int output, int error) : pid_(pid), input_(input), output_(output), error_(error) {}
  void release();
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1, error_ = -1;
};

}  // namespace folivra
