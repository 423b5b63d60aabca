// Runs the round record's fuzz entry over its seed corpus and over a bounded stream of records
// (fixed seed) made from real ones by the changes a forger or a broken file would make.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzCorpus.h"
#include "tests/fuzz/round_record/RoundRecordFuzz.h"

namespace {

using popsheet::fuzz::replay;

TEST(RoundRecordReplay, SeedCorpus) {
  EXPECT_EQ(popsheet::fuzz::replaySeedCorpus("round_record", popsheet::fuzz::roundRecordViolation), 0);
}

TEST(RoundRecordReplay, MutatedRecords) {
  std::mt19937 random(20261219);  // fixed: the same inputs in every run
  const std::vector<std::string> pieces = {" ", "\n", "-", "0", "9", ".", "b", "m", "e", "c", "-1", "00", "\r", "\t",
                                           "18446744073709551616", "2147483648", "sheet 39", "touches 8192", "\xc3\xa9"};
  int failures = 0;
  for (const auto& [name, seed] : popsheet::fuzz::seedCorpus("round_record")) {
    SCOPED_TRACE(name);
    for (int n = 0; n < 2000; ++n) {
      std::string text(seed.begin(), seed.end());
      for (int edits = 1 + static_cast<int>(random() % 3); edits > 0 && !text.empty(); --edits) {
        std::size_t at = random() % text.size();
        switch (random() % 3) {
          case 0: text.erase(at, 1 + random() % 4); break;
          case 1: text.insert(at, pieces[random() % pieces.size()]); break;
          default: text[at] = static_cast<char>('0' + random() % 10); break;
        }
      }
      replay(popsheet::fuzz::roundRecordViolation, popsheet::fuzz::bytesOf(text), failures);
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
