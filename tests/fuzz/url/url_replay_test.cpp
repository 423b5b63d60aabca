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

void replay(const Bytes& bytes, int& failures) {
  std::string violation = popsheet::fuzz::urlViolation(bytes.data(), bytes.size());
  if (!violation.empty() && ++failures <= 5)
    ADD_FAILURE() << violation << " for input " << popsheet::fuzz::describe(bytes);
  if (violation.empty()) LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

TEST(UrlReplay, SeedCorpus) {
  auto corpus = popsheet::fuzz::seedCorpus("url");
  ASSERT_FALSE(corpus.empty());
  int failures = 0;
  for (const auto& [name, bytes] : corpus) {
    SCOPED_TRACE(name);
    replay(bytes, failures);
  }
  EXPECT_EQ(failures, 0);
}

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
    replay(popsheet::fuzz::bytesOf(text), failures);
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
