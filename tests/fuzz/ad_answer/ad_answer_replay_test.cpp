// Runs the ad server's answer through its fuzz entry: the seed corpus, then a bounded stream of
// pseudo-random answers (fixed seed) made by spoiling the seeds' pictures, links and bodies.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/services/ads/HttpAdSource.h"
#include "tests/fuzz/FuzzCorpus.h"
#include "tests/fuzz/ad_answer/AdAnswerFuzz.h"

namespace {

using popsheet::fuzz::Bytes;
using popsheet::fuzz::replay;

class AdAnswerReplay : public ::testing::Test {
 protected:
  kit::backend::headless::Harness harness;  // the log and the run loop of a game
};

TEST_F(AdAnswerReplay, SeedCorpus) {
  auto corpus = popsheet::fuzz::seedCorpus("ad_answer");
  ASSERT_FALSE(corpus.empty());
  int failures = 0, ads = 0;
  for (const auto& [name, bytes] : corpus) {
    SCOPED_TRACE(name);
    replay(popsheet::fuzz::adAnswerViolation, bytes, failures);
    auto body = popsheet::fuzz::adAnswerBody(bytes.data(), bytes.size());
    ads += std::holds_alternative<kit::services::ads::Ad>(kit::services::ads::HttpAdSource::parseCreative(body));
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(ads, 4) << "the seeds that are good answers";
}

TEST_F(AdAnswerReplay, SpoiledSeeds) {
  auto corpus = popsheet::fuzz::seedCorpus("ad_answer");
  std::mt19937 random(20261218);  // fixed: the same inputs in every run
  const Bytes interesting = {0x00, 0xff, 0x7f, 0x80, 0x01, '"', '\\', '=', '{', '}', '[', ']', '\n'};
  int failures = 0;
  for (int n = 0; n < 3000; ++n) {
    Bytes bytes = corpus[random() % corpus.size()].second;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      std::size_t at = 1 + random() % std::max<std::size_t>(bytes.size() - 1, 1);
      if (at >= bytes.size()) at = bytes.size() - 1;
      switch (random() % 4) {
        case 0: bytes[at] = static_cast<std::uint8_t>(random()); break;
        case 1: bytes[at] = interesting[random() % interesting.size()]; break;
        case 2: bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end()); break;
        default: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), interesting[random() % interesting.size()]);
      }
    }
    replay(popsheet::fuzz::adAnswerViolation, bytes, failures);
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
