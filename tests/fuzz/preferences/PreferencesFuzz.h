#pragma once
// The preferences loader's fuzz entry, shared by the libFuzzer target and the replay test that runs
// in every build. An input is the whole preferences file as found at launch.

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace popsheet::fuzz {

// Loads INPUT as the preferences file, writes a value back and loads the result again, checking each
// step against rules worked out here independently; returns what went wrong, or an empty string.
std::string preferencesViolation(const std::uint8_t* data, std::size_t size);

}  // namespace popsheet::fuzz
