#include "lib/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "lib/file_io.h"

extern char** environ;

namespace folivra {

std::expected<void, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Sockets and files of this process are none of the child's business.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::unexpected(system_error_text(error));
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

namespace {

// A pipe whose ends close with it.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() = default;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
  void close_end(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void reap(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// A child's ends of its pipes, in this process: standard input (-1 when it reads /dev/null),
// output and error. Each is closed with this.
struct ChildPipes {
  int fd[3] = {-1, -1, -1};
  ChildPipes() = default;
  ChildPipes(const ChildPipes&) = delete;
  ChildPipes& operator=(const ChildPipes&) = delete;
  ~ChildPipes() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  int take(int i) { return std::exchange(fd[i], -1); }
};

// Starts `program` in a process group of its own, its output and error on pipes, its input on a
// pipe too or /dev/null.
enum class ChildInput { Null, Pipe };
std::expected<pid_t, ProcessError> spawn_piped(const std::string& program, const std::vector<std::string>& arguments, ChildInput input,
                                               ChildPipes& ends) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  Pipe in, out, err;
  if ((input == ChildInput::Pipe && !in.open()) || !out.open() || !err.open())
    return std::unexpected(ProcessError{ProcessFailure::StartFailed, system_error_text(errno)});
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input == ChildInput::Pipe) {
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so that a time-out ends every process the child started as well.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0)
    return std::unexpected(ProcessError{error == ENOENT ? ProcessFailure::NotFound : ProcessFailure::StartFailed, system_error_text(error)});
  if (input == ChildInput::Pipe) {
    ends.fd[0] = std::exchange(in.fd[1], -1);
    // Written as far as the pipe takes, between reads of the child's output.
    ::fcntl(ends.fd[0], F_SETFL, ::fcntl(ends.fd[0], F_GETFL) | O_NONBLOCK);
  }
  ends.fd[1] = std::exchange(out.fd[0], -1);
  ends.fd[2] = std::exchange(err.fd[0], -1);
  return pid;
}

void kill_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  reap(pid, status);
}

// A write to a pipe whose reader has gone raises SIGPIPE, which would end this process: while
// a child's input is written the signal is held back for this thread, and one that the writing
// raised is taken back before it is let through again.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    already_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;
  ~SigpipeHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  void take_back() {
    if (already_) return;
    const timespec now{0, 0};
    while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
    }
  }

 private:
  sigset_t pipe_{}, before_{};
  bool already_ = false;
};

// Feeds `input` to the child (ends.fd[0], when open), collects its output and error until both
// close, and waits for its end, all within `timeout_ms` (0: no limit); the group is killed on a
// time-out or a failure to read.
std::expected<ProcessOutcome, ProcessError> collect(pid_t pid, ChildPipes& ends, std::string_view input, unsigned long timeout_ms) {
  ProcessOutcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::optional<SigpipeHeld> held;
  if (ends.fd[0] >= 0) held.emplace();
  const auto close_input = [&] {
    if (ends.fd[0] >= 0) ::close(ends.take(0));
  };
  if (input.empty()) close_input();
  std::array<pollfd, 3> fds{{{ends.fd[0], POLLOUT, 0}, {ends.fd[1], POLLIN, 0}, {ends.fd[2], POLLIN, 0}}};
  std::string* sinks[3] = {nullptr, &outcome.standard_output, &outcome.standard_error};
  int open_streams = 2;
  char buffer[65536];
  while (open_streams > 0) {
    int wait_ms = -1;
    if (timeout_ms > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        kill_group(pid);
        return std::unexpected(ProcessError{ProcessFailure::TimedOut, {}});
      }
      wait_ms = static_cast<int>(std::min<long long>(left, 1000));
    }
    fds[0].fd = ends.fd[0];
    const int ready = ::poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      kill_group(pid);
      return std::unexpected(ProcessError{ProcessFailure::Io, system_error_text(e)});
    }
    if (fds[0].fd >= 0 && fds[0].revents != 0) {
      const ssize_t n = ::write(fds[0].fd, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      if (n < 0 && errno == EPIPE) held->take_back();
      // All written, or the child no longer reads: what it makes of that, its outcome says.
      if (input.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) close_input();
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  close_input();
  // Both streams are closed; the child may still be ending (or have left descendants that hold
  // no output of ours).
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, timeout_ms > 0 ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return std::unexpected(ProcessError{ProcessFailure::Io, system_error_text(errno)});
    if (done == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill_group(pid);
        return std::unexpected(ProcessError{ProcessFailure::TimedOut, {}});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  outcome.exit_code = exit_code_of(status);
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return outcome;
}

}  // namespace

std::expected<ProcessOutcome, ProcessError> run_captured(const std::string& program, const std::vector<std::string>& arguments,
                                                         unsigned long timeout_ms) {
  ChildPipes ends;
  auto pid = spawn_piped(program, arguments, ChildInput::Null, ends);
  if (!pid) return std::unexpected(pid.error());
  return collect(*pid, ends, {}, timeout_ms);
}

std::expected<StartedProcess, ProcessError> StartedProcess::start(const std::string& program, const std::vector<std::string>& arguments) {
  ChildPipes ends;
  auto pid = spawn_piped(program, arguments, ChildInput::Pipe, ends);
  if (!pid) return std::unexpected(pid.error());
  return StartedProcess(*pid, ends.take(0), ends.take(1), ends.take(2));
}

StartedProcess::StartedProcess(StartedProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      input_(std::exchange(other.input_, -1)),
      output_(std::exchange(other.output_, -1)),
      error_(std::exchange(other.error_, -1)) {}

StartedProcess& StartedProcess::operator=(StartedProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    input_ = std::exchange(other.input_, -1);
    output_ = std::exchange(other.output_, -1);
    error_ = std::exchange(other.error_, -1);
  }
  return *this;
}

StartedProcess::~StartedProcess() { release(); }

void StartedProcess::release() {
  for (int* fd : {&input_, &output_, &error_})
    if (*fd >= 0) ::close(std::exchange(*fd, -1));
  if (pid_ > 0) kill_group(std::exchange(pid_, -1));
}

std::expected<ProcessOutcome, ProcessError> StartedProcess::finish(std::string_view input, unsigned long timeout_ms) {
  if (pid_ <= 0) return std::unexpected(ProcessError{ProcessFailure::Io, "the process was already finished"});
  ChildPipes ends;
  ends.fd[0] = std::exchange(input_, -1);
  ends.fd[1] = std::exchange(output_, -1);
  ends.fd[2] = std::exchange(error_, -1);
  return collect(std::exchange(pid_, -1), ends, input, timeout_ms);
}

}  // namespace folivra
