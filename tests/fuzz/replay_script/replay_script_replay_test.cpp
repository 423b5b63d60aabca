// Runs the replay script parser's fuzz entry over its seed corpus and a bounded stream of
// pseudo-random scripts (fixed seed), so every build, the sanitizer one included, fuzzes a little.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzCorpus.h"
#include "tests/fuzz/replay_script/ReplayScriptFuzz.h"

namespace {

using popsheet::fuzz::Bytes;
using popsheet::fuzz::replay;

TEST(ReplayScriptReplay, SeedCorpus) { EXPECT_EQ(popsheet::fuzz::replaySeedCorpus("replay_script", popsheet::fuzz::replayScriptViolation), 0); }

TEST(ReplayScriptReplay, PseudoRandomScripts) {
  std::mt19937 random(20261218);  // fixed: the same inputs in every run
  const std::vector<std::string> words = {
      "wait", "tap", "down", "move", "up", "type", "key", "return", "backspace", "screenshot", "quit",
      "0", "1", "-1", "0.5", "1e308", "1e309", "nan", "inf", "-0", "0x10", "1000", "1001", "2.5",
      "../x", ".", "..", "a/b", "shot-1.png", "#", "# c", "\t", " ", "\r", "\xff", std::string(1, '\0')};
  int failures = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string script;
    int lines = static_cast<int>(random() % 6);
    for (int line = 0; line < lines; ++line) {
      int count = static_cast<int>(random() % 5);
      for (int w = 0; w < count; ++w) {
        if (w) script += random() % 5 == 0 ? "\t" : " ";
        script += words[random() % words.size()];
      }
      if (line + 1 < lines || random() % 2) script += random() % 4 == 0 ? "\r\n" : "\n";
    }
    replay(popsheet::fuzz::replayScriptViolation, popsheet::fuzz::bytesOf(script), failures);
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
