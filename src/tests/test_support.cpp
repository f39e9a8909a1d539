/*
 * Gives tests a private folder, temporary environment values, a held lock and whole-file reads and
 * writes. The classes work by scope: an object changes outside state while it lives, and its
 * destructor undoes that.
 */
#include "test_support.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace folivra::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device random;
  // The process id separates test processes running at once, the counter separates folders within
  // one process, and the random number avoids leftovers from an earlier process with the same id.
  path_ = std::filesystem::temp_directory_path() /
          ("folivra-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

HeldLock::HeldLock(const std::filesystem::path& path)
    : fd_(std::filesystem::is_directory(path) ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                              : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
  // A flock belongs to the open file description, so a second open of the path conflicts even in
  // this process. LOCK_NB makes a lock already taken throw instead of wait.
  if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("cannot lock " + path.string());
}

HeldLock::~HeldLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path lock_file_of(const std::filesystem::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".lock");
}

ScopedEnv::~ScopedEnv() {
  // Newest first, so repeated names unwind: X unset, then set to "a" and "b", goes back to "a" and
  // then to unset.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
}

void ScopedEnv::set(const char* name, const char* value) {
  const char* old = std::getenv(name);
  saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace folivra::test
