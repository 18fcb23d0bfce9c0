#pragma once

#include <cstdio>
#include <cstdlib>

// An invariant the code under fuzzing promises: breaking it ends the run like a crash, so that
// libFuzzer keeps the input that did it.
#define KQ_FUZZ_CHECK(condition)                                                             \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)
