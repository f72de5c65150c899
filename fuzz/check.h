#pragma once

#include <cstdio>
#include <cstdlib>

// Stops the fuzz target when a property of the code under test does not hold;
// libFuzzer (or the replay) then reports the input.
#define FUZZ_CHECK(cond)                                                                            \
    do {                                                                                            \
        if (!(cond)) {                                                                              \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                           \
        }                                                                                           \
    } while (false)
