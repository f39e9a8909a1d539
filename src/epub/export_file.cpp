/*
 * Exported bytes go to a temporary file beside the target, are flushed, and only then are renamed
 * over it, so a reader of the target path does not meet a half-written export. The temporary name
 * depends on path and suffix alone, so two exports to one target must not overlap. A failure comes
 * back as text that starts with the step that failed.
 */
#include "epub/export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace folivra::epub {
namespace fs = std::filesystem;

std::string temporary_sibling(const std::string& path, std::string_view suffix) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  // The search covers the whole path, so the dot may belong to a folder. In "a.b/Book" it sits at
  // 1 while the name starts at 4, so the suffix is appended.
  const std::size_t dot = path.find_last_of('.');
  // A dot that begins the file name does not start an extension.
  if (dot == std::string::npos || dot <= name_start)
    return path + "." + std::string(suffix);
  return path.substr(0, dot + 1) + std::string(suffix);
}

namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

// Writes all bytes and flushes them to the disk; gives the failure's description.
std::expected<void, std::string> write_all(const std::string& file, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(errno_text(errno));
  std::size_t done = 0;
  // A write may take fewer bytes than asked, so each round resumes at done. Empty input skips the
  // loop and leaves an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(errno_text(error));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(errno_text(error));
  }
  if (::close(fd) != 0) return std::unexpected(errno_text(errno));
  return {};
}

}  // namespace

std::expected<void, std::string> write_export_file(const std::string& path,
                                                   std::string_view bytes,
                                                   std::string_view suffix) {
  const fs::path target(path);
  const fs::path parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    if (!fs::exists(parent, ec)) {
      fs::create_directories(parent, ec);
      if (ec) return std::unexpected("Could not create directory: " + ec.message());
    }
  }
  const std::string temporary = temporary_sibling(path, suffix);
  if (auto written = write_all(temporary, bytes); !written) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected("Could not write temp file: " + written.error());
  }
  std::error_code ec;
  // Both names lie in one folder, so the rename replaces an existing target in one step.
  fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected("Could not finalize export: " + ec.message());
  }
  return {};
}

}  // namespace folivra::epub
