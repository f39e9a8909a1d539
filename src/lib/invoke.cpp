#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "lib/app.h"
#include "lib/dispatcher.h"
#include "lib/file_io.h"
#include "zarvo/pdf/pdf.h"

namespace folivra {
namespace {

// Arguments on standard input may be as large as the largest payload, a book with its
// pictures, which no command line can carry.
constexpr std::uint64_t kMaxStdinBytes = 2ull << 30;

constexpr std::string_view kUsage =
    "usage: folivra invoke NAME ['JSON-ARGS' | -]\n"
    "Runs one back-end command and prints its JSON result (exit 0) or its error message (exit 1).\n"
    "JSON-ARGS is a JSON object of the command's arguments (default {}); - reads it from standard input.\n\n";

void print(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

}  // namespace

int run_invoke(int argc, char** argv) {
  if (argc >= 1 && (std::string_view(argv[0]) == "--help" || std::string_view(argv[0]) == "-h")) {
    print(stdout, kUsage);
    print(stdout, command_help());
    return 0;
  }
  if (argc < 1 || argc > 2) {
    print(stderr, kUsage);
    print(stderr, command_help());
    return 2;
  }
  std::string args = argc == 2 ? std::string(argv[1]) : std::string("{}");
  if (args == "-") {
    auto read = read_to_end(STDIN_FILENO, kMaxStdinBytes);
    if (!read) {
      print(stderr, "Could not read the arguments from standard input: " + read.error() + "\n");
      return 2;
    }
    args = std::move(*read);
  }
  // One command, then the process ends: nothing is kept for a next export.
  zarvo::pdf_keep_for_next_export(false);
  const CommandAnswer answer = invoke_command(argv[0], std::move(args));
  print(answer.ok ? stdout : stderr, answer.body);
  std::fputc('\n', answer.ok ? stdout : stderr);
  return answer.ok ? 0 : 1;
}

}  // namespace folivra
