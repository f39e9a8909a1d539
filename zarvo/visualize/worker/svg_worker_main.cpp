// zarvo-svg-worker: parses and draws the SVG pictures of the engine's requests, each request in
// a process of its own, so that what a picture costs is bounded from outside: the memory the
// engine gives with the request is that process's limit (the renderer's allocations fail past
// it, and with them the process), and the engine ends the process at the picture's deadline.
// The renderer's libraries are loaded once, here, and each process is a fork of this one, so
// that a request does not pay for loading them. Not meant to be run by hand: the engine starts
// it with its control socket as standard input and output (see svg_worker_protocol.h).

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "svg/svg_libs.h"
#include "svg/svg_worker_protocol.h"
#include "svg_draw.h"

// The process's allocations go through these, so that a message the libraries give when one of
// them failed (the XML parser words it as a syntax error) is known for what it is: the picture
// needs more memory than its limit.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {
std::atomic<bool> g_allocation_failed{false};

void* noted(void* block, std::size_t size) noexcept {
  if (!block && size) g_allocation_failed.store(true, std::memory_order_relaxed);
  return block;
}
}  // namespace

extern "C" {
void* malloc(std::size_t size) noexcept { return noted(__libc_malloc(size), size); }
void* calloc(std::size_t count, std::size_t size) noexcept { return noted(__libc_calloc(count, size), count * size); }
void* realloc(void* block, std::size_t size) noexcept { return noted(__libc_realloc(block, size), size); }
void free(void* block) noexcept { __libc_free(block); }
}

namespace {

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool read_all(int fd, std::string& out) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// The data this process holds (its heap and private mappings: what its memory limit counts),
// in bytes; 0 where it cannot be read.
std::uint64_t data_bytes() {
  char text[4096];
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t size = 0;
  for (ssize_t n; size + 1 < sizeof text && (n = ::read(fd, text + size, sizeof text - 1 - size)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  const std::string_view status(text, size);
  const std::size_t at = status.find("\nVmData:");
  if (at == std::string_view::npos) return 0;
  std::uint64_t kib = 0;
  for (std::size_t i = at + 8; i < status.size() && status[i] != '\n'; ++i)
    if (status[i] >= '0' && status[i] <= '9') kib = kib * 10 + static_cast<std::uint64_t>(status[i] - '0');
  return kib << 10;
}

// One request, in a process made for it, its socket as standard input and output. The memory
// the engine gives is what the request may take beyond what the process holds as it is made
// (the worker's own heap, the same for every request).
[[noreturn]] void serve(const zarvo::svg::SvgLibs* libs, std::string_view libs_error, std::uint64_t memory) {
  const std::uint64_t held = data_bytes();
  const std::uint64_t most = memory > UINT64_MAX - held ? UINT64_MAX : held + memory;
  const rlimit limit{static_cast<rlim_t>(most), static_cast<rlim_t>(most)};
  if (::setrlimit(RLIMIT_DATA, &limit) != 0) std::_Exit(2);
  std::string input;
  if (!read_all(STDIN_FILENO, input)) std::_Exit(2);
  const auto request = zarvo::svg::decode_worker_request(input);
  if (!request) std::_Exit(2);
  input = std::string();
  const auto emit = [](char kind, std::string_view payload) {
    // A failure after an allocation failed is the memory's, whatever the library made of it.
    const bool failure = kind == 'E' || (kind == 'P' && !payload.empty());
    if (failure && g_allocation_failed.load(std::memory_order_relaxed)) payload = zarvo::svg::kWorkerOutOfMemory;
    if (!write_all(STDOUT_FILENO, zarvo::svg::encode_worker_record(kind, payload))) std::_Exit(3);
  };
  if (!libs) {
    emit('E', libs_error);
    std::_Exit(0);
  }
  switch (request->task) {
    case zarvo::svg::WorkerTask::Measure:
      if (request->pictures.size() == 1) zarvo::svg::measure_picture(*libs, request->pictures.front(), emit);
      break;
    case zarvo::svg::WorkerTask::Pdf: zarvo::svg::draw_pdf_pages(*libs, *request, emit); break;
    case zarvo::svg::WorkerTask::Pixels: zarvo::svg::draw_pixels(*libs, *request, emit); break;
  }
  // The parsed trees and fonts are left to the end of the process: tearing them down takes
  // time that nothing needs.
  std::_Exit(0);
}

}  // namespace

int main() {
  // The engine's control socket is standard input: the worker ends when the engine does (its
  // end closes), and its processes with it.
  ::signal(SIGCHLD, SIG_IGN);  // (they are reaped as they end)
  ::signal(SIGPIPE, SIG_IGN);
  auto libs = zarvo::svg::svg_libs();
  const zarvo::svg::SvgLibs* loaded = libs ? *libs : nullptr;
  const std::string libs_error = libs ? std::string() : std::string(libs.error().view());
  for (;;) {
    auto asked = zarvo::svg::receive_with_descriptor(STDIN_FILENO, 8);
    if (!asked) return 0;
    const int socket = asked->second;
    if (socket < 0) continue;
    zarvo::svg::PayloadReader reader(asked->first);
    const std::uint64_t memory = reader.u64().value_or(0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() == 1) std::_Exit(2);
      ::signal(SIGPIPE, SIG_DFL);
      if (::dup2(socket, STDIN_FILENO) < 0 || ::dup2(socket, STDOUT_FILENO) < 0) std::_Exit(2);
      ::close(socket);
      serve(loaded, libs_error, memory);
    }
    ::close(socket);
    const int process = child > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, child, 0)) : -1;
    const std::string answer = zarvo::svg::PayloadWriter().u32(static_cast<std::uint32_t>(child > 0 ? child : 0)).take();
    const bool sent = zarvo::svg::send_with_descriptor(STDOUT_FILENO, answer, process);
    if (process >= 0) ::close(process);
    if (!sent) return 0;
  }
}
