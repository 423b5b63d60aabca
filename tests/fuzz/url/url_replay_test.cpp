// Runs URL parsing's fuzz entry over its seed corpus and a bounded stream of pseudo-random texts
// (fixed seed) built from the pieces URLs are made of.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzCorpus.h"
#include "tests/fuzz/url/UrlFuzz.h"

namespace {

using popsheet::fuzz::Bytes;
using popsheet::fuzz::replay;

TEST(UrlReplay, SeedCorpus) { EXPECT_EQ(popsheet::fuzz::replaySeedCorpus("url", popsheet::fuzz::urlViolation), 0); }

TEST(UrlReplay, PseudoRandomTexts) {
  std::mt19937 random(20261218);  // fixed: the same inputs in every run
  const std::vector<std::string> pieces = {
      "http", "https", "HTTP", "file", "javascript", "ftp", ":", "//", "/", "?", "#", "@", "[", "]", "::1",
      "example.org", "127.0.0.1", "localhost", ":80", ":99999", ":-1", "%", "%2F", "%00", "user:pass",
      "a", ".", "..", " ", "\t", "\n", "\x7f", "\xc3\xa9", "\\", "=", "&", "x=1"};
  int failures = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    int count = static_cast<int>(random() % 9);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    replay(popsheet::fuzz::urlViolation, popsheet::fuzz::bytesOf(text), failures);
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
