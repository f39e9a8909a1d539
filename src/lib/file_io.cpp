#include "lib/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "lib/keyed_lock.h"

namespace folivra {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  // Closes now and reports the result (close can report a delayed write error).
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::mutex& hook_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<bool(ReplaceCheckpoint)>& hook() {
  static std::function<bool(ReplaceCheckpoint)> h;
  return h;
}

bool interrupted_at(ReplaceCheckpoint checkpoint) {
  std::lock_guard lock(hook_mutex());
  return hook() && hook()(checkpoint);
}

// Writes every byte, retrying after interruptions and short writes. Gives 0 or errno.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void sync_folder(const std::filesystem::path& file) {
  auto folder = file.parent_path();
  if (folder.empty()) folder = ".";
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

std::string too_large(std::uint64_t limit) { return "file is larger than " + std::to_string(limit) + " bytes"; }

// `temp` with a random part before its extension: "a/Book.bookproject.tmp" ->
// "a/Book.bookproject.3f0c9a1be24d.tmp".
constexpr std::size_t kFreshPartDigits = 12;

// Where the random part goes in the file name of `temp`.
std::size_t fresh_part_at(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 ? dot : name.size();
}

std::filesystem::path fresh_name(const std::filesystem::path& temp) {
  thread_local std::mt19937_64 random(std::random_device{}() ^
                                      (static_cast<std::uint64_t>(::getpid()) << 32) ^
                                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  char part[16];
  std::snprintf(part, sizeof part, "%012llx", static_cast<unsigned long long>(random() & 0xffffffffffffULL));
  std::string name = temp.filename().string();
  name.insert(fresh_part_at(name), std::string(".") + part);
  return temp.parent_path() / name;
}

// Whether `name` is a fresh name made from the file name `temp_name`.
bool is_fresh_name_of(std::string_view name, const std::string& temp_name) {
  const std::size_t at = fresh_part_at(temp_name);
  const std::string_view head = std::string_view(temp_name).substr(0, at);
  const std::string_view tail = std::string_view(temp_name).substr(at);
  if (name.size() != head.size() + 1 + kFreshPartDigits + tail.size()) return false;
  if (!name.starts_with(head) || !name.ends_with(tail) || name[head.size()] != '.') return false;
  const std::string_view part = name.substr(head.size() + 1, kFreshPartDigits);
  return std::ranges::all_of(part, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The temporary files that writes of this process are filling, by device and inode: whatever
// name they share with another target's temporaries, no leftover cleaning removes them.
class FillingTemporaries {
 public:
  using Identity = std::pair<dev_t, ino_t>;
  static FillingTemporaries& all() {
    static FillingTemporaries filling;
    return filling;
  }
  bool contains(Identity id) {
    const std::lock_guard lock(mutex_);
    return std::find(files_.begin(), files_.end(), id) != files_.end();
  }

  // Counts a file as filling while it lives.
  class Entry {
   public:
    explicit Entry(int fd) {
      struct stat info{};
      if (::fstat(fd, &info) != 0) return;
      id_ = Identity{info.st_dev, info.st_ino};
      FillingTemporaries& filling = all();
      const std::lock_guard lock(filling.mutex_);
      filling.files_.push_back(*id_);
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() {
      if (!id_) return;
      FillingTemporaries& filling = all();
      const std::lock_guard lock(filling.mutex_);
      filling.files_.erase(std::find(filling.files_.begin(), filling.files_.end(), *id_));
    }

   private:
    std::optional<Identity> id_;
  };

 private:
  std::mutex mutex_;
  std::vector<Identity> files_;
};

// Creates a new file for this write only: never an existing file, never through a link.
int create_exclusive(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

}  // namespace

std::string system_error_text(int error) {
  char buffer[256];
  // The GNU variant returns a pointer that may or may not be `buffer`.
  return strerror_r(error, buffer, sizeof buffer);
}

std::expected<std::string, std::string> read_to_end(int fd, std::uint64_t limit) {
  std::string out;
  char chunk[65536];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > limit) return std::unexpected(too_large(limit));
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return out;
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path, std::uint64_t limit) {
  // Without O_NONBLOCK opening a FIFO would wait for a writer.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(system_error_text(errno));
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(system_error_text(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(system_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  if (static_cast<std::uint64_t>(info.st_size) > limit) return std::unexpected(too_large(limit));
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return read_to_end(fd.get(), limit);
}

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return std::unexpected(system_error_text(errno));
  if (const int error = write_all(fd.get(), bytes); error != 0) return std::unexpected(system_error_text(error));
  if (fd.close() != 0) return std::unexpected(system_error_text(errno));
  return {};
}

std::filesystem::path sibling_with_extension(const std::filesystem::path& target, std::string_view extension) {
  std::string name = target.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  name += '.';
  name += extension;
  return target.parent_path() / name;
}

std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target,
                                               const std::filesystem::path& temp, std::string_view bytes,
                                               const TemporaryCreated& created) {
  const auto fail = [](ReplaceStep step, std::string cause) {
    return std::unexpected(ReplaceError{step, std::move(cause)});
  };
  const auto interrupted = [&](ReplaceStep step) { return fail(step, "interrupted"); };

  if (interrupted_at(ReplaceCheckpoint::CreateTemp)) return interrupted(ReplaceStep::WriteTemp);
  std::filesystem::path temp_path = temp;
  int created_fd = create_exclusive(temp_path);
  for (int attempt = 0; created_fd < 0 && (errno == EEXIST || errno == ELOOP) && attempt < 16; ++attempt) {
    temp_path = fresh_name(temp);
    created_fd = create_exclusive(temp_path);
  }
  if (created_fd < 0) return fail(ReplaceStep::WriteTemp, system_error_text(errno));
  Fd fd(created_fd);
  const FillingTemporaries::Entry filling(fd.get());
  if (created) created(temp_path);
  // From here on the temporary file is this write's own: every failure removes it.
  const auto fail_removing = [&](ReplaceStep step, int error) {
    ::unlink(temp_path.c_str());
    return fail(step, system_error_text(error));
  };

  if (interrupted_at(ReplaceCheckpoint::WriteData)) {
    write_all(fd.get(), bytes.substr(0, bytes.size() / 2));
    return interrupted(ReplaceStep::WriteTemp);
  }
  if (const int error = write_all(fd.get(), bytes); error != 0) return fail_removing(ReplaceStep::WriteTemp, error);
  // The data must be on the disk before the name points at it, or a crash right after
  // the rename could leave an empty or partial file under the target's name.
  if (interrupted_at(ReplaceCheckpoint::SyncData)) return interrupted(ReplaceStep::WriteTemp);
  if (::fsync(fd.get()) != 0) return fail_removing(ReplaceStep::WriteTemp, errno);
  if (fd.close() != 0) return fail_removing(ReplaceStep::WriteTemp, errno);

  if (interrupted_at(ReplaceCheckpoint::Rename)) return interrupted(ReplaceStep::Finalize);
  if (::rename(temp_path.c_str(), target.c_str()) != 0) return fail_removing(ReplaceStep::Finalize, errno);
  if (interrupted_at(ReplaceCheckpoint::SyncFolder)) return {};
  sync_folder(target);
  return {};
}

void remove_leftover(const std::filesystem::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return;
  if (S_ISREG(info.st_mode) && FillingTemporaries::all().contains({info.st_dev, info.st_ino})) return;
  ::unlink(path.c_str());
}

void remove_leftover_temporaries(const std::filesystem::path& temp) {
  remove_leftover(temp);
  const std::string temp_name = temp.filename().string();
  std::filesystem::path folder = temp.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (is_fresh_name_of(it->path().filename().string(), temp_name)) remove_leftover(it->path());
  }
}

bool is_temporary_of(const std::filesystem::path& path, const std::filesystem::path& temp) {
  if (path.parent_path() != temp.parent_path()) return false;
  const std::string temp_name = temp.filename().string();
  return path.filename() == temp.filename() || is_fresh_name_of(path.filename().string(), temp_name);
}

std::expected<void, ReplaceError> replace_file_locked(const std::filesystem::path& target,
                                                      const std::filesystem::path& temp, std::string_view bytes) {
  auto lock = lock_for_writing(target);
  if (!lock) return std::unexpected(ReplaceError{ReplaceStep::WriteTemp, lock.error()});
  remove_leftover_temporaries(temp);
  return replace_file(target, temp, bytes);
}

FileLock::FileLock(FileLock&& other) noexcept
    : local_(std::move(other.local_)),
      fd_(std::exchange(other.fd_, -1)),
      remove_on_release_(std::move(other.remove_on_release_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    local_ = std::move(other.local_);
    fd_ = std::exchange(other.fd_, -1);
    remove_on_release_ = std::move(other.remove_on_release_);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
  if (fd_ >= 0) {
    // Removed while still locked: a writer that opened this file meanwhile finds, once it
    // has the lock, that the name no longer leads to it, and starts again.
    if (!remove_on_release_.empty()) ::unlink(remove_on_release_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
  remove_on_release_.clear();
  if (local_.owns_lock()) local_.unlock();
}

std::expected<FileLock, std::string> lock_for_writing(const std::filesystem::path& target) {
  FileLock lock;
  // flock excludes other open files, this process's own included; threads of this process
  // queue here instead of failing.
  lock.local_ = lock_resource("write:" + target.string());
  const std::filesystem::path lock_path = target.parent_path() / ("." + target.filename().string() + ".lock");
  for (int attempt = 0; attempt < 8; ++attempt) {
    Fd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (fd.get() < 0) return lock;  // no lock file possible here: the write itself will tell
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return std::unexpected(std::string("another save of this file is in progress"));
      return lock;  // a file system without locks
    }
    struct stat held{}, named{};
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) return lock;
    if (::lstat(lock_path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      lock.fd_ = fd.release();
      lock.remove_on_release_ = lock_path;
      return lock;
    }
    // The holder removed the file between our open and our lock: take the new one.
  }
  return lock;
}

std::expected<FileLock, std::string> lock_folder(const std::filesystem::path& folder, std::chrono::milliseconds wait) {
  FileLock lock;
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(system_error_text(errno));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return lock;  // a file system without locks
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected("another process is using " + folder.string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  lock.fd_ = fd.release();
  return lock;
}

void set_replace_interruption_for_testing(std::function<bool(ReplaceCheckpoint)> h) {
  std::lock_guard lock(hook_mutex());
  hook() = std::move(h);
}

}  // namespace folivra
