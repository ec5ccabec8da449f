#pragma once

#include <cstddef>
#include <cstdint>

// The two entry points of a libFuzzer target; the replay program calls them the same way.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
