#pragma once
// Shared by the replay tests of the fuzz targets in this folder: the seed corpus kept in the source
// tree (tests/fuzz/NAME/corpus, one input a file), a readable form of an input, and the replay of
// inputs through a target's checker and its fuzz entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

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

// A target's checker: the rule an input broke, or an empty string.
using Violation = std::string (*)(const std::uint8_t* data, std::size_t size);

// Checks one input with VIOLATION (a broken rule fails the test, the first five with the input) and
// runs one that keeps the rules through the fuzz entry itself as well.
inline void replay(Violation violation, const Bytes& bytes, int& failures) {
  std::string broken = violation(bytes.data(), bytes.size());
  if (!broken.empty() && ++failures <= 5) ADD_FAILURE() << broken << " for input " << describe(bytes);
  if (broken.empty()) LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

// Replays every seed of tests/fuzz/NAME/corpus; returns how many broke a rule.
inline int replaySeedCorpus(const std::string& name, Violation violation) {
  auto corpus = seedCorpus(name);
  EXPECT_FALSE(corpus.empty()) << "no seeds for " << name;
  int failures = 0;
  for (const auto& [file, bytes] : corpus) {
    SCOPED_TRACE(file);
    replay(violation, bytes, failures);
  }
  return failures;
}

}  // namespace popsheet::fuzz
