/*
 * Starts desktop programs from argument lists, without building a shell command line. Opening a
 * URL passes the scope check first and then launches xdg-open without waiting for it. Revealing a
 * file asks the file manager over D-Bus, waits for the outcome and otherwise opens the parent
 * folder. Failures come back as text in the error side of std::expected.
 */
#include "shell/opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "shell/access_control.h"

extern char** environ;

namespace folivra::shell {

namespace {

// Runs a program to its end and gives its exit status (-1 when it could not start).
int run_and_wait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which must outlive the spawn, and the list has to end
  // in a null pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait with EINTR, so it is repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool opener_url_allowed(std::string_view url) {
  // As unsigned char, bytes from 0x80 up stay positive, so UTF-8 text passes while space, tab,
  // newline and DEL are refused.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return AccessControlTable::packaged().url_in_opener_scope(url);
}

std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp() returns the error number instead of setting errno.
  if (const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ); rc != 0) {
    return std::unexpected(std::string(std::strerror(rc)));
  }
  // Reap the child whenever it ends, so that no zombie stays behind.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

std::expected<void, std::string> open_url(std::string_view url) {
  if (!opener_url_allowed(url)) return std::unexpected("URL not allowed: " + std::string(url));
  if (auto started = spawn_detached({"xdg-open", std::string(url)}); !started) {
    return std::unexpected("Could not open URL: " + started.error());
  }
  return {};
}

std::string file_uri(std::string_view absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : absolute_path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high four bits give the first digit, the low four the second: a space, 0x20, becomes
      // %20. Commas are encoded too, which matters because dbus-send splits an array argument at
      // commas.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::expected<void, std::string> reveal_in_file_manager(std::string_view path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return std::unexpected("Could not open folder: " + ec.message());
  // The desktop's file-manager interface selects the item; without it, open the folder.
  const int status = run_and_wait({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                                   "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                                   "array:string:" + file_uri(absolute.string()), "string:"});
  // A dbus-send that could not start gives -1 and also leads to the fallback.
  if (status == 0) return {};
  if (auto started = spawn_detached({"xdg-open", file_uri(absolute.parent_path().string())}); !started) {
    return std::unexpected("Could not open folder: " + started.error());
  }
  return {};
}

}  // namespace folivra::shell
