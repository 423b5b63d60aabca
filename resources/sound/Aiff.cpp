/*
 * Builds a complete AIFF file in memory, then writes it to disk in one call. encodeAiff works out
 * the chunk sizes first, because each size precedes its data, and appends the header, COMM and
 * SSND through helpers that emit the high byte first.
 */
#include "Aiff.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace sound {

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putId(std::vector<std::uint8_t>& out, const char (&id)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(id[i]));
}

}  // namespace

std::array<std::uint8_t, 10> extended80(std::uint32_t value) {
  std::array<std::uint8_t, 10> b{};
  // Zero has no leading one to normalise, and the shift below would be by 64 bits, which is
  // undefined.
  if (value == 0) return b;
  const int bits = std::bit_width(value);  // the leading one becomes the explicit integer bit
  // For 44100 (0xAC44) bits is 16, so the exponent is 16398 (0x400E) and the bytes are 40 0E AC 44
  // and six zeros.
  const std::uint16_t exponent = static_cast<std::uint16_t>(16383 + bits - 1);
  const std::uint64_t mantissa = static_cast<std::uint64_t>(value) << (64 - bits);
  b[0] = static_cast<std::uint8_t>(exponent >> 8);
  b[1] = static_cast<std::uint8_t>(exponent);
  for (int i = 0; i < 8; ++i) b[2 + i] = static_cast<std::uint8_t>(mantissa >> (56 - 8 * i));
  return b;
}

std::vector<std::uint8_t> encodeAiff(const std::vector<double>& samples, std::uint32_t rate) {
  const std::uint32_t frames = static_cast<std::uint32_t>(samples.size());
  const std::uint32_t commSize = 18;
  const std::uint32_t ssndSize = 8 + 2 * frames;
  std::vector<std::uint8_t> out;
  out.reserve(12 + 8 + commSize + 8 + ssndSize);
  putId(out, "FORM");
  // The FORM size leaves out its own 8-byte header: 100 frames give 4 + 26 + 216 = 246 in a file
  // of 254 bytes.
  put32(out, 4 + (8 + commSize) + (8 + ssndSize));
  putId(out, "AIFF");

  putId(out, "COMM");
  put32(out, commSize);
  put16(out, 1);      // channels
  put32(out, frames);  // sample frames
  put16(out, 16);     // bits per sample
  const auto rate80 = extended80(rate);
  out.insert(out.end(), rate80.begin(), rate80.end());

  putId(out, "SSND");
  put32(out, ssndSize);
  put32(out, 0);  // offset
  put32(out, 0);  // block size
  for (double s : samples) {
    // One factor for both signs keeps the range symmetric: -1 becomes -32767, and 0.5 becomes
    // 16384 because lround rounds halves away from zero.
    const long v = std::lround(std::clamp(s, -1.0, 1.0) * 32767.0);
    put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  }
  return out;
}

bool writeAiff(const std::filesystem::path& path, const std::vector<double>& samples, std::uint32_t rate) {
  const std::vector<std::uint8_t> bytes = encodeAiff(samples, rate);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test below also catches an error in the last bytes.
  f.close();
  if (!f) {
    std::fprintf(stderr, "popsheet_sounds: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace sound
