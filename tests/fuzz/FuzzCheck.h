#pragma once

// A property a fuzz target checks: when it does not hold the input is a finding, so the process
// stops the way a crash would (the fuzzer saves the input; the corpus replay fails).

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
