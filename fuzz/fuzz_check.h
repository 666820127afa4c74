#pragma once

#include <cstdio>
#include <cstdlib>

// An invariant of the code under test. Unlike assert() it holds in optimised builds too; a
// failure aborts, which libFuzzer reports as a crash and keeps the input as the reproducer.
#define FUZZ_CHECK(condition, ...)                                                      \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n  ", __FILE__, __LINE__, \
                         #condition);                                                   \
            std::fprintf(stderr, __VA_ARGS__);                                          \
            std::fprintf(stderr, "\n");                                                 \
            std::abort();                                                               \
        }                                                                               \
    } while (false)
