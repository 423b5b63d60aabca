#pragma once
// URL parsing as a fuzz entry, shared by the libFuzzer target and the replay test that runs in
// every build. An input is the text handed to URL::URLWithString.

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace popsheet::fuzz {

// Parses one text and checks the URL or the refusal against rules worked out here: returns what
// went wrong, or an empty string.
std::string urlViolation(const std::uint8_t* data, std::size_t size);

}  // namespace popsheet::fuzz
