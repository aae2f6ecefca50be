#pragma once
// A fuzz target is written once as FUZZ_TARGET(name) { … data, size … }. Built with clang's libFuzzer
// (ZELVANE_FUZZ) each target is a program of its own; in the test build every target goes into one replay
// program that runs a target over its seed corpus, so the targets keep building and the corpus keeps passing.
#include <cstddef>
#include <cstdint>

namespace fuzz {
using Target = int (*)(const uint8_t *data, size_t size);
// Registers a target of the replay program; answers true so that it can initialise a static.
bool registerTarget(const char *name, Target target);
// A folder of this process for the files a target must write; removed at exit.
const char *scratchFolder();
} // namespace fuzz

#ifdef ZELVANE_LIBFUZZER
#define FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
#else
#define FUZZ_TARGET(name)                                                                                              \
    static int fuzz_##name(const uint8_t *data, size_t size);                                                          \
    [[maybe_unused]] static const bool fuzz_registered_##name = fuzz::registerTarget(#name, fuzz_##name);              \
    static int fuzz_##name(const uint8_t *data, size_t size)
#endif
