#include "svg/svg_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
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
// its compilation's memory budget, so that together they take at most half of it.
constexpr unsigned kMostWorkers = 2;
// How long the worker may take to make a process for a request: it does so at once, so only a
// worker that has gone wrong (stopped, or not answering) keeps a picture waiting this long.
constexpr std::chrono::seconds kForkAnswer{10};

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
  // A process for one request: the engine's end of its socket, a descriptor of the process and
  // its id. Waits for the worker until `until` at most (none: kForkAnswer); `out_of_time` then.
  struct Child {
    int socket = -1;
    int process = -1;
    pid_t pid = -1;
    Str error;
    bool out_of_time = false;
  };

  Child fork_child(const std::string& program, std::uint64_t memory, const std::optional<Clock::time_point>& until) {
    Child out_of_time;
    out_of_time.out_of_time = true;
    // (the lock is held while the worker answers: a stopped worker keeps the others waiting too)
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!until) {
      lock.lock();
    } else if (!lock.try_lock_until(*until)) {
      return out_of_time;
    }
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
      bool late = false;
      if (send_with_descriptor(control_, limit, theirs.fd)) {
        ::close(std::exchange(theirs.fd, -1));
        const Clock::time_point answer_by = until ? std::min(*until, Clock::now() + kForkAnswer) : Clock::now() + kForkAnswer;
        if (wait_readable(control_, answer_by)) {
          auto answer = receive_with_descriptor(control_, 4);
          if (answer && answer->second >= 0) {
            ::fcntl(mine.fd, F_SETFL, ::fcntl(mine.fd, F_GETFL) | O_NONBLOCK);
            const pid_t pid = static_cast<pid_t>(PayloadReader(answer->first).u32().value_or(0));
            return {std::exchange(mine.fd, -1), answer->second, pid > 0 ? pid : -1, Str(), false};
          }
          if (answer) {
            error = Str("the SVG worker could not make a process for the picture");
            break;
          }
        } else {
          late = true;
        }
      }
      // A worker that does not answer in time is ended: the next request starts another.
      stop();
      if (late && until && Clock::now() >= *until) return out_of_time;
      error = Str(late ? "the SVG worker did not answer" : "the SVG worker ended as it started");
    }
    return {-1, -1, -1, error, false};
  }

  // Ends the worker, unless a request is being made at this moment.
  void end() {
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock()) stop();
  }

 private:
  // Whether `fd` has something to read (or has ended) before `by`.
  static bool wait_readable(int fd, Clock::time_point by) {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(by - Clock::now()).count();
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 60'000)));
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
      if (ready == 0 && Clock::now() >= by) return false;
    }
  }

  Str start(const std::string& program) {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      return Str("the SVG worker could not be started (" + system_error(errno) + ")");
    Fd mine(ends[0]), theirs(ends[1]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // The renderer's filters would start a thread for each core: a worker draws on one. The
    // renderer takes and frees a surface for each shape it fills: kept in the heap rather than
    // mapped afresh, they are not faulted in again for every shape. The renderer tests an SVG's
    // language conditions against the language of its environment, elements that an entity of
    // the document makes included, which the engine does not see to decide them: the worker
    // runs in the one language "en", whatever the engine's.
    std::vector<std::string> env_text{"RAYON_NUM_THREADS=1", "MALLOC_ARENA_MAX=1", "MALLOC_MMAP_THRESHOLD_=67108864",
                                      "MALLOC_TRIM_THRESHOLD_=67108864", "LANGUAGE=en", "LC_ALL=en", "LANG=en"};
    const auto language_setting = [](std::string_view entry) {
      return entry.starts_with("LANG") || entry.starts_with("LC_");
    };
    const std::size_t own = env_text.size();
    for (char** e = environ; e && *e; ++e) {
      const std::string_view entry(*e);
      if (language_setting(entry)) continue;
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

  std::timed_mutex mutex_;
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

// Of the compilation's time limit: what each picture may take of processor time, and what is
// kept at the end for the work around the pictures.
constexpr int kLimitPerShare = 2;
constexpr int kLimitKept = 4;

}  // namespace

std::optional<PictureShare> picture_share() {
  WorkAccount* account = current_work_account();
  PictureShare share;
  share.memory = kMemoryWithoutAccount;
  share.seconds = std::numeric_limits<double>::infinity();
  if (!account) return share;
  if (work_must_stop()) return std::nullopt;
  share.memory = account->limit() / (2 * kMostWorkers);
  if (const std::optional<Clock::duration> limit = account->time_limit()) {
    share.seconds = std::chrono::duration<double>(*limit).count() / kLimitPerShare;
    share.until = *account->deadline() - *limit / kLimitKept;
  }
  return share;
}

namespace {
constexpr std::string_view kTimeShare = "it could not be drawn in its share of the compilation's time (";
constexpr std::string_view kMemoryShare = "it needs more memory than its share of the compilation's (";
constexpr std::string_view kTimeLeft = "it could not be drawn in the time the compilation had left";
}  // namespace

Str time_share_message(const PictureShare& share) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", share.seconds);
  return Str(std::string(kTimeShare) + seconds + " s)");
}

Str memory_share_message(const PictureShare& share) {
  return Str(std::string(kMemoryShare) + std::to_string(share.memory >> 20) + " MiB)");
}

Str time_left_message() { return Str(kTimeLeft); }

Str worker_message(std::string_view payload, const PictureShare& share) {
  return payload == kWorkerOutOfMemory ? memory_share_message(share) : Str(payload);
}

Str unfinished_message(const WorkerRun& run) {
  switch (run.ending) {
    case WorkerEnding::OutOfShare: return time_share_message(run.share);
    case WorkerEnding::OutOfTime: return time_left_message();
    case WorkerEnding::Died: return memory_share_message(run.share);
    case WorkerEnding::Failed: return run.message;
    case WorkerEnding::Finished: break;
  }
  return Str("the SVG worker gave no answer");
}

namespace {

// What a request costs the worker's process whatever its pictures draw, beyond the heap the
// worker had when it made the process (which the worker adds itself): the renderer's set-up;
// the request as read and as decoded; and for text, the font set-up and the fonts as each
// picture and the font library hold them. (Measured: 2 MiB for a picture without text; 27 MiB
// for one with 2.3 MB of fonts, 51 MiB with 8.3 MB; a hundred pictures with text in one
// request, 35 MiB, their trees let go as they are drawn.)
std::uint64_t request_fixed_bytes(const WorkerRequest& request, std::size_t encoded) {
  constexpr std::uint64_t kRendererBytes = std::uint64_t{4} << 20;
  constexpr std::uint64_t kFontSetUpBytes = std::uint64_t{20} << 20;
  std::uint64_t fixed = kRendererBytes + 2 * std::uint64_t{encoded};
  if (std::any_of(request.pictures.begin(), request.pictures.end(), [](const WorkerPicture& p) { return p.has_text; })) {
    fixed += kFontSetUpBytes;
    for (const std::string& face : request.faces) fixed += 2 * std::uint64_t{face.size()};
  }
  return fixed;
}

// The processor time a process has taken, in seconds; nothing once it has ended (its id may
// then name another process), as `process` (a descriptor of it) tells.
std::optional<double> processor_seconds(pid_t pid, int process) {
  clockid_t clock{};
  timespec used{};
  if (pid <= 0 || ::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0) return std::nullopt;
  // (read before the check: the process still there after it was the one read)
  if (::syscall(SYS_pidfd_send_signal, process, 0, nullptr, 0) != 0) return std::nullopt;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

}  // namespace

WorkerRun run_worker(const WorkerRequest& request, const PictureShare& share, RenewShare renew) {
  WorkerRun run;
  run.share = share;
  const WorkerProgram& program = worker_program();
  if (!program.path) {
    run.message = Str(program.missing);
    return run;
  }
  const auto out_of_time = [&] { return share.until && Clock::now() >= *share.until; };
  WorkerSlots& slots = worker_slots();
  if (out_of_time() || !slots.take(share.until)) {
    run.ending = WorkerEnding::OutOfTime;
    return run;
  }
  const std::string input = encode_worker_request(request);
  const std::uint64_t memory = share.memory + request_fixed_bytes(request, input.size());
  const Forker::Child child = forker().fork_child(*program.path, memory, share.until);
  if (child.socket < 0) {
    slots.give_back();
    run.ending = child.out_of_time ? WorkerEnding::OutOfTime : WorkerEnding::Failed;
    run.message = child.error;
    return run;
  }
  const Fd socket(child.socket), process(child.process);
  std::size_t sent = 0;
  std::string received;
  // The processor time at the start of the picture being drawn.
  double picture_start = 0;
  const bool counted = std::isfinite(share.seconds);
  for (;;) {
    pollfd p{socket.fd, static_cast<short>(POLLIN | (sent < input.size() ? POLLOUT : 0)), 0};
    // Until the pictures' time ends, or the picture's share could have been used up: the process
    // takes no more than one second of processor time a second.
    long long wait_ms = 60'000;
    if (share.until) wait_ms = std::chrono::ceil<std::chrono::milliseconds>(*share.until - Clock::now()).count();
    std::optional<double> used;
    if (counted) {
      used = processor_seconds(child.pid, process.fd);
      if (used && *used - picture_start >= share.seconds) {
        run.ending = WorkerEnding::OutOfShare;
        break;
      }
      wait_ms = std::min<long long>(wait_ms, std::llround(((share.seconds - (used.value_or(0) - picture_start)) * 1000) + 1));
    }
    const int ready = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(wait_ms, 0, 60'000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && out_of_time()) {
      run.ending = WorkerEnding::OutOfTime;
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
      if (n <= 0) {
        run.ending = WorkerEnding::Died;
        break;
      }
      received.append(buffer, static_cast<std::size_t>(n));
      for (WorkerRecord& record : take_worker_records(received)) {
        if (record.kind == 'P' && renew == RenewShare::EachPage && counted)
          picture_start = processor_seconds(child.pid, process.fd).value_or(picture_start);
        run.records.push_back(std::move(record));
      }
    }
  }
  // (the process is reaped by the worker; its descriptor names it whatever becomes of its id)
  const bool cut = run.ending == WorkerEnding::OutOfShare || run.ending == WorkerEnding::OutOfTime;
  if (cut) kill_process(process.fd);
  slots.give_back();
  if (!cut && received.empty() && !run.records.empty() && final_worker_record(run.records.back().kind))
    run.ending = WorkerEnding::Finished;
  return run;
}

}  // namespace zarvo::svg

namespace zarvo {

bool svg_left_out_for_its_share(std::string_view message) noexcept {
  return message.starts_with(svg::kTimeShare) || message.starts_with(svg::kMemoryShare) || message == svg::kTimeLeft;
}

}  // namespace zarvo
