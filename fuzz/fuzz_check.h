#pragma once

#include <cstdio>
#include <cstdlib>

// A property that must hold for every input; a violation is reported like a crash, so
// libFuzzer keeps the input as an artifact.
#define FUZZ_CHECK(condition)                                                          \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (false)
