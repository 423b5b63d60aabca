// Runs the preferences loader's fuzz entry over its seed corpus, a set of nasty files and a bounded
// stream of pseudo-random ones (fixed seed), so every build, the sanitizer one included, fuzzes it a
// little.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/preferences/PreferencesFuzz.h"

namespace {

namespace fs = std::filesystem;

void replay(const std::string& bytes, int& failures) {
  std::string violation =
      popsheet::fuzz::preferencesViolation(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (!violation.empty() && ++failures <= 5) ADD_FAILURE() << violation << " for " << bytes.substr(0, 160);
}

std::vector<std::string> seeds() {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(fs::path(POPSHEET_TEST_SOURCE_DIR) / "fuzz/preferences/corpus")) {
    std::ifstream in(e.path(), std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

TEST(PreferencesReplay, SeedsAndNastyFiles) {
  auto nested = [](int depth) { return "{\"a\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}"; };
  std::vector<std::string> inputs = seeds();
  ASSERT_GE(inputs.size(), 5u);
  inputs.insert(inputs.end(), {
      "",
      "{}",
      " \n{ } \n",
      "\xEF\xBB\xBF{}",  // a byte-order mark
      "null",
      "\"text\"",
      "{\"a\": 1} trailing",
      "{\"a\": 1, \"a\": 2}",
      nested(32),
      nested(33),
      nested(100000),
      "{\"a\": \"" + std::string(3000, '[') + "\"}",
      "{\"a\": \"\\\\\"" + std::string(3000, '{') + "\"}",
      "{\"a\": \"\\ud800\"}",  // a lone surrogate, escaped
      "{\"a\": \"\xC0\xAF\"}",
      "{\"LastTopScorerName\": \"CLEAR\", \"topScores\": []}",
      "{\"totalBubbles\": 9223372036854775807, \"b\": -9223372036854775808, \"c\": 1e400}",
      std::string("{\"a\": \"x\0y\"}", 13),
  });
  int failures = 0;
  for (const auto& bytes : inputs) replay(bytes, failures);
  EXPECT_EQ(failures, 0);
}

TEST(PreferencesReplay, PseudoRandomInputs) {
  std::mt19937 random(20261218);  // fixed: the same inputs in every run
  const std::string alphabet = "{}[]\":,  \\tnulrefas0123456789.-+eE\xC3\xA9\xFF\xED\xA0\x80[[[[{{";
  std::vector<std::string> corpus = seeds();
  int failures = 0;
  for (int n = 0; n < 1500; ++n) {
    std::string text;
    if (n % 2 == 0) {
      // A seed with a few bytes changed, dropped or repeated.
      text = corpus[random() % corpus.size()];
      int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits && !text.empty(); ++e) {
        std::size_t at = random() % text.size();
        switch (random() % 3) {
          case 0: text[at] = alphabet[random() % alphabet.size()]; break;
          case 1: text.erase(at, 1 + random() % 8); break;
          default: text.insert(at, std::string(1 + random() % 40, alphabet[random() % alphabet.size()])); break;
        }
      }
    } else {
      int length = static_cast<int>(random() % 96);
      for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    }
    replay(text, failures);
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
