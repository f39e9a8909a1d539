#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include <string_view>

#include "lib/app.h"

namespace {

// A book travels as a few long strings (its chapters, its pictures), and every export builds
// buffers of that size anew. Served from fresh mappings, each would be faulted in page by page
// and handed back at once, which costs more than the work on it; kept in the heap, the next
// export reuses the same pages.
void keep_large_buffers_in_the_heap() {
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  keep_large_buffers_in_the_heap();
  if (argc >= 2 && std::string_view(argv[1]) == "invoke") {
    const int code = folivra::run_invoke(argc - 2, argv + 2);
    // The command has written its files and its answer: the process ends without taking apart,
    // one by one, the caches a compile leaves (tens of milliseconds after a book export).
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return folivra::run_app(argc, argv);
}
