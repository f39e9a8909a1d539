#include "svg/svg_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>

#include "zarvo/utils/immortal.h"
#include "zarvo/utils/work_account.h"
#include "zarvo/visualize/image.h"

extern char** environ;

namespace zarvo::svg {

namespace {

using Clock = std::chrono::steady_clock;

// Outside a compilation (no account) a worker may take a gigabyte.
constexpr std::uint64_t kMemoryWithoutAccount = std::uint64_t{1} << 30;
// Workers at once, whatever the machine: each draws on one core, and each may take a quarter of
// the memory its compilation has left, so that together they take at most half of it.
constexpr unsigned kMostWorkers = 2;

// Where the worker program is: beside the running executable (the engine's programs and the
// tests are built into one folder, and installed together; a symbolic link to an executable
// is followed to it). Nothing when it is not there; `missing` then says where it was looked for.
struct WorkerProgram {
  std::optional<std::string> path;
  std::string missing;
};

WorkerProgram find_worker_program() {
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) folders.push_back(self.parent_path());
  for (const std::filesystem::path& folder : folders) {
    const std::filesystem::path candidate = folder / kWorkerProgram;
    if (::access(candidate.c_str(), X_OK) == 0) return {candidate.string(), {}};
  }
  return {std::nullopt, "SVG pictures are drawn by the program " + std::string(kWorkerProgram) + ", which is not beside " +
                            (folders.empty() ? std::string("this program") : folders.front().string())};
}

const WorkerProgram& worker_program() {
  // (never destroyed: pictures may be drawn on other threads as the process ends)
  static Immortal<WorkerProgram> program;
  static std::once_flag once;
  std::call_once(once, [] { program.value = find_worker_program(); });
  return program.value;
}

// The workers running, bounded.
class WorkerSlots {
 public:
  // Takes a slot, waiting until `until` at most; whether one was taken.
  bool take(const std::optional<Clock::time_point>& until) {
    std::unique_lock lock(mutex_);
    const auto free = [&] { return running_ < most_; };
    if (until) {
      if (!freed_.wait_until(lock, *until, free)) return false;
    } else {
      freed_.wait(lock, free);
    }
    ++running_;
    return true;
  }
  void give_back() {
    {
      const std::lock_guard lock(mutex_);
      --running_;
    }
    freed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  unsigned running_ = 0;
  const unsigned most_ = kMostWorkers;
};

WorkerSlots& worker_slots() {
  static Immortal<WorkerSlots> slots;
  return slots.value;
}

// A descriptor closed with its holder.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

std::string system_error(int error) { return std::strerror(error); }

class Forker;
Forker& forker();

// The worker program, started once and kept: it makes a process for each request (see
// svg_worker_protocol.h). It is started again where it has gone.
class Forker {
 public:
  // A process for one request: the engine's end of its socket, and a descriptor of the process.
  struct Child {
    int socket = -1;
    int process = -1;
    Str error;
  };

  Child fork_child(const std::string& program, std::uint64_t memory) {
    const std::lock_guard lock(mutex_);
    Str error;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (control_ < 0 && !(error = start(program)).view().empty()) break;
      int ends[2] = {-1, -1};
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error = Str("the SVG worker could not be started (" + system_error(errno) + ")");
        break;
      }
      Fd mine(ends[0]), theirs(ends[1]);
      const std::string limit = PayloadWriter().u64(memory).take();
      if (send_with_descriptor(control_, limit, theirs.fd)) {
        ::close(std::exchange(theirs.fd, -1));
        pollfd p{control_, POLLIN, 0};
        // (the worker answers at once: only a worker that has gone wrong keeps it waiting)
        if (::poll(&p, 1, 10'000) == 1) {
          auto answer = receive_with_descriptor(control_, 4);
          if (answer && answer->second >= 0) {
            ::fcntl(mine.fd, F_SETFL, ::fcntl(mine.fd, F_GETFL) | O_NONBLOCK);
            return {std::exchange(mine.fd, -1), answer->second, Str()};
          }
          if (answer) {
            error = Str("the SVG worker could not make a process for the picture");
            break;
          }
        }
      }
      stop();
      error = Str("the SVG worker ended as it started");
    }
    return {-1, -1, error};
  }

  // Ends the worker, unless a request is being made at this moment.
  void end() {
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock()) stop();
  }

 private:
  Str start(const std::string& program) {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      return Str("the SVG worker could not be started (" + system_error(errno) + ")");
    Fd mine(ends[0]), theirs(ends[1]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // The renderer's filters would start a thread for each core: a worker draws on one. The
    // renderer takes and frees a surface for each shape it fills: kept in the heap rather than
    // mapped afresh, they are not faulted in again for every shape.
    std::vector<std::string> env_text{"RAYON_NUM_THREADS=1", "MALLOC_ARENA_MAX=1", "MALLOC_MMAP_THRESHOLD_=67108864",
                                      "MALLOC_TRIM_THRESHOLD_=67108864"};
    const std::size_t own = env_text.size();
    for (char** e = environ; e && *e; ++e) {
      const std::string_view entry(*e);
      if (std::none_of(env_text.begin(), env_text.begin() + static_cast<std::ptrdiff_t>(own), [&](const std::string& set) {
            return entry.starts_with(std::string_view(set).substr(0, set.find('=') + 1));
          }))
        env_text.emplace_back(entry);
    }
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs.fd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return Str("the SVG worker could not be started (" + system_error(error) + ")");
    pid_ = pid;
    control_ = std::exchange(mine.fd, -1);
    // The worker is this process's child: it is ended and reaped as the process ends, not left
    // to whoever adopts it.
    static std::once_flag once;
    std::call_once(once, [] { std::atexit([] { forker().end(); }); });
    return Str();
  }

  void stop() {
    if (control_ >= 0) ::close(std::exchange(control_, -1));
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
  }

  std::mutex mutex_;
  int control_ = -1;  // (closed as the engine ends: the worker then ends too)
  pid_t pid_ = -1;
};

Forker& forker() {
  static Immortal<Forker> one;
  return one.value;
}

void kill_process(int process) { (void)::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0); }

}  // namespace

namespace {

// Three quarters of the time left to the account's deadline, if it has one: the rest is kept for
// the writing that goes on around the picture.
void give_time(PictureShare& share, const WorkAccount* account) {
  share.until.reset();
  share.seconds = std::numeric_limits<double>::infinity();
  if (!account || !account->deadline()) return;
  const Clock::time_point now = Clock::now();
  const Clock::duration given = std::max(*account->deadline() - now, Clock::duration::zero()) * 3 / 4;
  share.until = now + given;
  share.seconds = std::chrono::duration<double>(given).count();
}

}  // namespace

std::optional<PictureShare> picture_share() {
  WorkAccount* account = current_work_account();
  PictureShare share;
  share.memory = kMemoryWithoutAccount;
  give_time(share, account);
  if (!account) return share;
  if (work_must_stop()) return std::nullopt;
  const auto held = static_cast<std::uint64_t>(std::max<std::int64_t>(account->held(), 0));
  share.memory = (held < account->limit() ? account->limit() - held : 0) / (2 * kMostWorkers);
  return share;
}

namespace {
constexpr std::string_view kTimeShare = "it could not be drawn in its share of the compilation's time (";
constexpr std::string_view kMemoryShare = "it needs more memory than its share of the compilation's (";
}  // namespace

Str time_share_message(const PictureShare& share) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", share.seconds);
  return Str(std::string(kTimeShare) + seconds + " s)");
}

Str memory_share_message(const PictureShare& share) {
  return Str(std::string(kMemoryShare) + std::to_string(share.memory >> 20) + " MiB)");
}

Str worker_message(std::string_view payload, const PictureShare& share) {
  return payload == kWorkerOutOfMemory ? memory_share_message(share) : Str(payload);
}

Str unfinished_message(const WorkerRun& run) {
  switch (run.ending) {
    case WorkerEnding::TimedOut: return time_share_message(run.share);
    case WorkerEnding::Died: return memory_share_message(run.share);
    case WorkerEnding::Failed: return run.message;
    case WorkerEnding::Finished: break;
  }
  return Str("the SVG worker gave no answer");
}

WorkerRun run_worker(const WorkerRequest& request, const PictureShare& share, RenewDeadline renew) {
  WorkerRun run;
  run.share = share;
  const WorkerProgram& program = worker_program();
  if (!program.path) {
    run.message = Str(program.missing);
    return run;
  }
  WorkerSlots& slots = worker_slots();
  if (!slots.take(share.until)) {
    run.ending = WorkerEnding::TimedOut;
    return run;
  }
  const WorkAccount* account = current_work_account();
  const Forker::Child child = forker().fork_child(*program.path, share.memory);
  if (child.socket < 0) {
    slots.give_back();
    run.message = child.error;
    return run;
  }
  const Fd socket(child.socket), process(child.process);
  const std::string input = encode_worker_request(request);
  std::size_t sent = 0;
  std::string received;
  bool timed_out = false;
  for (;;) {
    pollfd p{socket.fd, static_cast<short>(POLLIN | (sent < input.size() ? POLLOUT : 0)), 0};
    int wait_ms = -1;
    if (run.share.until) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*run.share.until - Clock::now()).count();
      wait_ms = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
    }
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && run.share.until && Clock::now() >= *run.share.until) {
      timed_out = true;
      break;
    }
    if (ready <= 0) continue;
    if ((p.revents & POLLOUT) && sent < input.size()) {
      const ssize_t n = ::send(socket.fd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) sent = input.size();  // (the worker is gone: its end is read)
      if (sent == input.size()) ::shutdown(socket.fd, SHUT_WR);
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[64 * 1024];
      const ssize_t n = ::read(socket.fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
      for (WorkerRecord& record : take_worker_records(received)) {
        if (record.kind == 'P' && renew == RenewDeadline::EachPage) give_time(run.share, account);
        run.records.push_back(std::move(record));
      }
    }
  }
  // (the process is reaped by the worker; its descriptor names it whatever becomes of its id)
  if (timed_out) kill_process(process.fd);
  slots.give_back();
  if (timed_out) {
    run.ending = WorkerEnding::TimedOut;
  } else if (received.empty() && !run.records.empty() && final_worker_record(run.records.back().kind)) {
    run.ending = WorkerEnding::Finished;
  } else {
    run.ending = WorkerEnding::Died;
  }
  return run;
}

}  // namespace zarvo::svg

namespace zarvo {

bool svg_left_out_for_its_share(std::string_view message) noexcept {
  return message.starts_with(svg::kTimeShare) || message.starts_with(svg::kMemoryShare);
}

}  // namespace zarvo
