#include <cstdio>

#include "lib/app.h"

namespace folivra {

int run_invoke(int argc, char** argv) {
  if (argc < 1) {
    std::fputs("usage: folivra invoke NAME 'JSON-ARGS'\n", stderr);
    return 2;
  }
  std::fprintf(stderr, "Command %s not found\n", argv[0]);
  return 1;
}

}  // namespace folivra
