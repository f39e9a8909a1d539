#include "lib/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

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

}  // namespace

std::string system_error_text(int error) {
  char buffer[256];
  // The GNU variant returns a pointer that may or may not be `buffer`.
  return strerror_r(error, buffer, sizeof buffer);
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path, std::uint64_t limit) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(system_error_text(errno));
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(system_error_text(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(system_error_text(EISDIR));
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    return std::unexpected("file is larger than " + std::to_string(limit) + " bytes");
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > limit) {
      return std::unexpected("file is larger than " + std::to_string(limit) + " bytes");
    }
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return out;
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
                                               const std::filesystem::path& temp, std::string_view bytes) {
  const auto fail = [](ReplaceStep step, std::string cause) {
    return std::unexpected(ReplaceError{step, std::move(cause)});
  };
  const auto interrupted = [&](ReplaceStep step) { return fail(step, "interrupted"); };

  if (interrupted_at(ReplaceCheckpoint::CreateTemp)) return interrupted(ReplaceStep::WriteTemp);
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return fail(ReplaceStep::WriteTemp, system_error_text(errno));

  if (interrupted_at(ReplaceCheckpoint::WriteData)) {
    write_all(fd.get(), bytes.substr(0, bytes.size() / 2));
    return interrupted(ReplaceStep::WriteTemp);
  }
  if (const int error = write_all(fd.get(), bytes); error != 0) {
    return fail(ReplaceStep::WriteTemp, system_error_text(error));
  }
  // The data must be on the disk before the name points at it, or a crash right after
  // the rename could leave an empty or partial file under the target's name.
  if (interrupted_at(ReplaceCheckpoint::SyncData)) return interrupted(ReplaceStep::WriteTemp);
  if (::fsync(fd.get()) != 0) return fail(ReplaceStep::WriteTemp, system_error_text(errno));
  if (fd.close() != 0) return fail(ReplaceStep::WriteTemp, system_error_text(errno));

  if (interrupted_at(ReplaceCheckpoint::Rename)) return interrupted(ReplaceStep::Finalize);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return fail(ReplaceStep::Finalize, system_error_text(error));
  }
  if (interrupted_at(ReplaceCheckpoint::SyncFolder)) return {};
  sync_folder(target);
  return {};
}

void set_replace_interruption_for_testing(std::function<bool(ReplaceCheckpoint)> h) {
  std::lock_guard lock(hook_mutex());
  hook() = std::move(h);
}

}  // namespace folivra
