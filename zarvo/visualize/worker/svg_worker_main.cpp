// zarvo-svg-worker: parses and draws the SVG pictures of one request of the engine, in a
// process of its own, so that what a picture costs is bounded from outside: the memory given on
// the command line is this process's limit (the renderer's allocations fail past it, and with
// them the process), and the engine ends the process at the picture's deadline. Not meant to be
// run by hand: the engine starts it with its socket as standard input and output.
//   zarvo-svg-worker MEMORY-BYTES

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "svg/svg_libs.h"
#include "svg/svg_worker_protocol.h"
#include "svg_draw.h"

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

}  // namespace

int main(int argc, char** argv) {
  // Ends with the engine, whatever way the engine ends.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc != 2 || ::getppid() == 1) return 2;
  char* end = nullptr;
  const unsigned long long memory = std::strtoull(argv[1], &end, 10);
  if (!end || *end != '\0' || memory == 0) return 2;
  const rlimit limit{static_cast<rlim_t>(memory), static_cast<rlim_t>(memory)};
  if (::setrlimit(RLIMIT_DATA, &limit) != 0) return 2;

  std::string input;
  if (!read_all(STDIN_FILENO, input)) return 2;
  const auto request = zarvo::svg::decode_worker_request(input);
  if (!request) return 2;
  input = std::string();
  const auto emit = [](char kind, std::string_view payload) {
    if (!write_all(STDOUT_FILENO, zarvo::svg::encode_worker_record(kind, payload))) std::_Exit(3);
  };
  auto libs = zarvo::svg::svg_libs();
  if (!libs) {
    emit('E', libs.error().view());
    std::_Exit(0);
  }
  switch (request->task) {
    case zarvo::svg::WorkerTask::Measure:
      if (request->pictures.size() == 1) zarvo::svg::measure_picture(**libs, request->pictures.front(), emit);
      break;
    case zarvo::svg::WorkerTask::Pdf: zarvo::svg::draw_pdf_pages(**libs, *request, emit); break;
    case zarvo::svg::WorkerTask::Pixels: zarvo::svg::draw_pixels(**libs, *request, emit); break;
  }
  // The parsed trees and fonts are left to the end of the process: tearing them down takes
  // time that nothing needs.
  std::_Exit(0);
}
