#pragma once
// The libFuzzer entry of one target program: a broken invariant is reported and aborts, which libFuzzer
// takes as a crash and saves the input.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_targets.h"

#define QUORVEX_LIBFUZZER_ENTRY(name)                                                       \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)       \
    {                                                                                       \
        static const FuzzTarget* const target = FindFuzzTarget(name);                       \
        try {                                                                               \
            target->run(data, size);                                                        \
        } catch (const FuzzFailure& failure) {                                              \
            std::fprintf(stderr, "fuzz target %s: invariant broken: %s\n", name, failure.what()); \
            std::abort();                                                                   \
        }                                                                                   \
        return 0;                                                                           \
    }
