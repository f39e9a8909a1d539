#include <string_view>

#include "lib/app.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "invoke") {
    return folivra::run_invoke(argc - 2, argv + 2);
  }
  return folivra::run_app(argc, argv);
}
