#pragma once
// Shared by the replay tests of the fuzz targets in this folder's subfolders: the seed corpus kept
// in the source tree (tests/fuzz/NAME/corpus, one input a file), and a readable form of an input.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace popsheet::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Every file of tests/fuzz/NAME/corpus with its name, in name order.
inline std::vector<std::pair<std::string, Bytes>> seedCorpus(const std::string& name) {
  std::vector<std::pair<std::string, Bytes>> out;
  const auto folder = std::filesystem::path(POPSHEET_TEST_SOURCE_DIR) / "fuzz" / name / "corpus";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out.emplace_back(entry.path().filename().string(),
                     Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline std::string describe(const Bytes& bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
    if (out.size() > 160) return out + "...";
  }
  return out;
}

}  // namespace popsheet::fuzz
