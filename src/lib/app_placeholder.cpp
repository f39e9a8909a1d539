/*
 * Reports on stderr that there is no user interface and returns 1, whatever the arguments.
 */
#include <cstdio>

#include "lib/app.h"

namespace folivra {

int run_app(int, char**) {
  std::fputs("folivra: the user interface is not built yet; use `folivra invoke NAME 'JSON'`.\n", stderr);
  return 1;
}

}  // namespace folivra
