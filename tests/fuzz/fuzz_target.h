#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libFuzzer's entry point, which every target defines: one input, whole, as the program would
// meet it. Findings are crashes, sanitizer reports and failed properties (see require).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// A property every input must keep: the input breaking it is a finding, reported like a crash,
// so both the fuzzer and the replay of the corpus stop on it.
inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "Property broken: %s\n", property);
        std::abort();
    }
}
