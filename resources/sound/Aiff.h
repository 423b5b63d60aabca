// Writes plain AIFF files (not AIFF-C): big-endian 16-bit PCM, the sample rate as an 80-bit extended
// float in the COMM chunk. SDL2_mixer's loader takes exactly this form.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sound {

// The 10 bytes of an IEEE 754 80-bit extended float holding `value` exactly (any rate a file can use).
std::array<std::uint8_t, 10> extended80(std::uint32_t value);

// The whole file for mono samples in [-1, 1] (clamped), as 16-bit PCM at `rate` Hz.
std::vector<std::uint8_t> encodeAiff(const std::vector<double>& samples, std::uint32_t rate);

// Writes the file; returns false (after one line on stderr) when it cannot be written.
bool writeAiff(const std::filesystem::path& path, const std::vector<double>& samples, std::uint32_t rate);

}  // namespace sound
