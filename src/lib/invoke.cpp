#include <cstdio>
#include <string_view>

#include "lib/app.h"
#include "lib/dispatcher.h"

namespace folivra {

int run_invoke(int argc, char** argv) {
  if (argc < 1 || argc > 2) {
    std::fputs("usage: folivra invoke NAME ['JSON-ARGS']\n", stderr);
    return 2;
  }
  const std::string_view args = argc == 2 ? std::string_view(argv[1]) : std::string_view("{}");
  const CommandAnswer answer = invoke_command(argv[0], args);
  if (answer.ok) {
    std::fwrite(answer.body.data(), 1, answer.body.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
  }
  std::fwrite(answer.body.data(), 1, answer.body.size(), stderr);
  std::fputc('\n', stderr);
  return 1;
}

}  // namespace folivra
