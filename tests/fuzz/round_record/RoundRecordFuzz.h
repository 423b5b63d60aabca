#pragma once
// The round record's parser and verifier as a fuzz entry, shared by the libFuzzer target and the
// replay test that runs in every build. An input is the bytes of a record file.

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace popsheet::fuzz {

// Parses and verifies one input and checks the outcome against rules worked out here: returns what
// went wrong, or an empty string.
std::string roundRecordViolation(const std::uint8_t* data, std::size_t size);

}  // namespace popsheet::fuzz
