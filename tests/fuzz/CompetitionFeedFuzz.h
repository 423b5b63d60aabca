#pragma once
// The competition file's fuzz entry, shared by the libFuzzer target and the replay test that runs in
// every build. An input is read as: one flags byte (bit 0 set: there is no file), four bytes of the
// final score (little-endian, missing bytes are 0), then the file's text.

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace popsheet::fuzz {

// Checks the parser and the formatting of its message for one input against rules worked out here
// independently; returns what went wrong, or an empty string.
std::string competitionFeedViolation(const std::uint8_t* data, std::size_t size);

}  // namespace popsheet::fuzz
