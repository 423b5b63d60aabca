// Runs the service's request-body fuzz entry over its seed corpus and a bounded stream of
// pseudo-random bodies (fixed seed) built from the pieces JSON and hostile aliases are made of.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzCorpus.h"
#include "tests/fuzz/request_body/RequestBodyFuzz.h"

namespace {

using popsheet::fuzz::replay;

TEST(RequestBodyReplay, SeedCorpus) {
  EXPECT_EQ(popsheet::fuzz::replaySeedCorpus("request_body", popsheet::fuzz::requestBodyViolation), 0);
}

TEST(RequestBodyReplay, PseudoRandomBodies) {
  std::mt19937 random(20261219);  // fixed: the same inputs in every run
  const std::vector<std::string> pieces = {
      "{", "}", "[", "]", ",", ":", "\"", "\"alias\"", "\"record\"", "\"percent\"", "\"identifier\"", "\"a\"", "1",
      "-0", "1e999", "true", "null", "\\", "\\u0000", "\\ud800", "\\ud83c\\udf88", "\\t", "\xc3", "\xc3\xa9",
      "\xed\xa0\x80", "\xf4\x90\x80\x80", "com.example.pop", " ", "\n", "xxxxxxxxxxxxxxxxxx", "\x7f"};
  int failures = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    int count = static_cast<int>(random() % 14);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    replay(popsheet::fuzz::requestBodyViolation, popsheet::fuzz::bytesOf(text), failures);
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
