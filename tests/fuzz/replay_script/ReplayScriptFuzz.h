#pragma once
// The replay script parser's fuzz entry, shared by the libFuzzer target and the replay test that
// runs in every build. An input is the script's text.

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace popsheet::fuzz {

// Parses one script and checks what came out against rules that hold for every command: returns
// what went wrong, or an empty string.
std::string replayScriptViolation(const std::uint8_t* data, std::size_t size);

}  // namespace popsheet::fuzz
