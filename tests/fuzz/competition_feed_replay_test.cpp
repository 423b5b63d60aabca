// Runs the competition file's fuzz entry over a fixed set of nasty inputs and a bounded stream of
// pseudo-random ones (fixed seed), so every build, the sanitizer one included, fuzzes a little.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/CompetitionFeedFuzz.h"
#include "tests/fuzz/FuzzCorpus.h"

namespace {

using popsheet::fuzz::Bytes;
using popsheet::fuzz::replay;

// Bit 0 of the flags byte decides: clear, the bytes after the score are the file's text; set, the
// checker ignores them.
constexpr std::uint8_t kFile = 0;
constexpr std::uint8_t kNoFile = 1;

// Going through unsigned keeps a negative score's bit pattern. The low byte goes first, as the
// checker reads it: 150 becomes 96 00 00 00.
Bytes input(std::uint8_t flags, std::int32_t score, const std::string& text) {
  Bytes out{flags};
  auto u = static_cast<std::uint32_t>(score);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// Each line gets the ending, the last one too, so a count of 11 gives the eleven line feeds a
// usable file needs. Below 11 the eleventh text is not used.
std::string lines(int count, const std::string& eleventh, const std::string& ending = "\n") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += (i == 11 ? eleventh : "x\ty\tz") + ending;
  return text;
}

TEST(CompetitionFeedReplay, NastyInputs) {
  const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  const std::int32_t highest = std::numeric_limits<std::int32_t>::max();
  // The short inputs rely on missing score bytes reading as 0, so a lone 0x96 is 150. Ten line
  // feeds and two tabs are no usable file; one more line feed makes them one with an empty value,
  // and a third tab calls for an empty panel. The text with NUL bytes states its length, 7, or it
  // would end at the first NUL.
  std::vector<Bytes> corpus = {
      {},
      {kNoFile},
      {kFile},
      {kFile, 0x96},  // a score byte only
      input(kNoFile, 149, ""),
      input(kNoFile, 150, ""),
      input(kNoFile, lowest, ""),
      input(kNoFile, highest, ""),
      input(kFile, 150, ""),
      input(kFile, 0, std::string(11, '\n')),
      input(kFile, 0, std::string(12, '\n')),
      input(kFile, 0, std::string(10, '\n') + "\t\t"),
      input(kFile, 0, std::string(10, '\n') + "\t\t\n"),
      input(kFile, 0, std::string(10, '\n') + "\t\t\t\n"),
      input(kFile, 0, lines(11, "a\tb\tc")),
      input(kFile, 0, lines(11, "a\tb\tc", "\r\n")),
      input(kFile, 0, lines(11, "a\tb\tc", "\r")),
      input(kFile, 0, lines(11, "a\t%@%@%@%n%s%d%1$@%99$@%%%\tc")),
      input(kFile, 0, lines(11, "a\t%\tc")),
      input(kFile, 0, lines(11, std::string("a\t\0b\0\tc", 7))),
      input(kFile, 0, lines(11, "a\t\xff\xfe\xc0\xaf\xed\xa0\x80\tc")),
      input(kFile, 0, lines(11, "a\t" + std::string(100000, 'v') + "\tc")),
      input(kFile, 0, lines(11, std::string(100000, '\t'))),
      input(kFile, 0, std::string(100000, '\n')),
      input(kFile, highest, lines(12, "a\tb\tc")),
      input(kFile, lowest, lines(10, "a\tb\tc")),
  };
  int failures = 0;
  // A broken rule is counted here without running the fuzz entry, which would abort the whole test
  // program.
  for (const Bytes& bytes : corpus) replay(popsheet::fuzz::competitionFeedViolation, bytes, failures);
  EXPECT_EQ(failures, 0);
}

TEST(CompetitionFeedReplay, PseudoRandomInputs) {
  std::mt19937 random(20240601);  // fixed: the same inputs in every run
  // Repeats weight the draw: line feed and tab each fill 3 of the 16 places.
  const std::string alphabet = "\n\n\n\t\t\t\r%@d$1a \x80\xff";
  int failures = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    if (n % 2 == 0) {
      // Near-miss files: 9 to 13 lines of 0 to 5 fields, some with a last line feed.
      int count = 9 + static_cast<int>(random() % 5);
      for (int line = 0; line < count; ++line) {
        // Three fields give the two tabs of a usable line, unless the drawn characters add more.
        int fields = static_cast<int>(random() % 6);
        for (int f = 0; f < fields; ++f) {
          if (f) text += '\t';
          int length = static_cast<int>(random() % 4);
          for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
        }
        // Eleven lines without the last line feed hold only ten separators.
        if (line + 1 < count || random() % 2) text += (random() % 4 == 0) ? "\r\n" : "\n";
      }
    } else {
      int length = static_cast<int>(random() % 64);
      for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    }
    // A quarter of the scores span all 32 bits, negatives included; the others stay within 140 to
    // 159.
    auto score = static_cast<std::int32_t>(random() % 4 == 0 ? random() : 140 + random() % 20);
    replay(popsheet::fuzz::competitionFeedViolation,
           input(static_cast<std::uint8_t>(random() % 8 == 0 ? kNoFile : kFile), score, text), failures);
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
