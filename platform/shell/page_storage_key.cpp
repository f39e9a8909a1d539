#include "shell/page_storage_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "lib/file_io.h"

namespace folivra::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKeyBytes = 32;

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// The key the file holds, when it is one this user alone can read; none otherwise.
std::optional<std::string> read_key(const fs::path& file) {
  const Fd in(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.fd < 0) return std::nullopt;
  struct stat info{};
  if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & (S_IRWXG | S_IRWXO)) != 0 || info.st_size != static_cast<off_t>(kKeyBytes)) {
    return std::nullopt;
  }
  auto bytes = read_to_end(in.fd, kKeyBytes);
  if (!bytes || bytes->size() != kKeyBytes) return std::nullopt;
  return std::move(*bytes);
}

// The key as the caller holds it; the copy on the stack is wiped.
std::string take(std::array<unsigned char, kKeyBytes>& key) {
  std::string kept(reinterpret_cast<const char*>(key.data()), key.size());
  sodium_memzero(key.data(), key.size());
  return kept;
}

std::string error_text(const std::string& what) { return what + ": " + system_error_text(errno); }

}  // namespace

std::expected<std::string, std::string> page_storage_key(const fs::path& data_dir) {
  if (data_dir.empty()) return std::unexpected(std::string("App data dir unavailable"));
  const fs::path file = data_dir / kPageStorageKeyFile;
  if (auto key = read_key(file)) return std::move(*key);

  std::error_code error;
  fs::create_directories(data_dir, error);
  if (error) return std::unexpected("Could not create the data folder: " + error.message());
  if (sodium_init() < 0) return std::unexpected(std::string("No source of randomness"));
  std::array<unsigned char, kKeyBytes> key{};
  randombytes_buf(key.data(), key.size());
  std::array<unsigned char, 8> name{};
  randombytes_buf(name.data(), name.size());
  char hex[name.size() * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, name.data(), name.size());
  const fs::path temp = data_dir / (std::string(kPageStorageKeyFile) + "." + hex + ".tmp");

  // Made private from the start, whatever the umask, and whole before it takes the key's name.
  {
    const Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) return std::unexpected(error_text("Could not write the page storage key"));
    const bool written = ::fchmod(out.fd, 0600) == 0 && ::write(out.fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                         ::fsync(out.fd) == 0;
    if (!written) {
      const std::string why = error_text("Could not write the page storage key");
      ::unlink(temp.c_str());
      return std::unexpected(why);
    }
  }
  // Two runs starting at once: the first key to take the name is the one both use.
  if (::link(temp.c_str(), file.c_str()) != 0) {
    const int cause = errno;
    if (cause == EEXIST) {
      if (auto kept = read_key(file)) {
        ::unlink(temp.c_str());
        return std::move(*kept);
      }
      // What holds the name is no key of this user's: the new key replaces it.
      if (::rename(temp.c_str(), file.c_str()) == 0) return take(key);
    }
    errno = cause;
    const std::string why = error_text("Could not keep the page storage key");
    ::unlink(temp.c_str());
    return std::unexpected(why);
  }
  ::unlink(temp.c_str());
  const Fd folder(::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd >= 0) ::fsync(folder.fd);
  return take(key);
}

}  // namespace folivra::shell
