#pragma once

#include <cstdio>
#include <cstdlib>

// A fuzz target's check: a broken promise stops the run with the line that
// says which, so that the fuzzer keeps the input as a crash.
#define REQUIRE(condition)                                                         \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)
