/*
 * Table-driven checks of the text helpers: printf-like formatting, measuring and cutting UTF-8
 * strings in UTF-16 units, repair of ill-formed UTF-8, and the log line. The first three tests
 * walk rows that pair an input with its exact expected bytes, so a new edge case is one more row.
 * Bad input has a defined result throughout, either copied through or replaced, and the rows pin
 * that result.
 */
#include <gtest/gtest.h>

#include <regex>

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/utf16.h"
#include "kit/foundation/utf8.h"

namespace {

// An argument carries its own type, so %d given a string prints the string and %@ given 42 prints
// 42. Inserted text is not scanned again, as "%n%n%s" shows. A conversion that is unknown or has
// no argument stays as written: "%@ %@ %@" with one value gives "one %@ %@".
TEST(Format, WellFormedAndHostileFormats) {
  struct Case {
    const char* format;
    std::vector<kit::FormatArg> args;
    const char* expected;
  };
  // Positions such as %2$@ count from 1, so 0, 9 and a number too large for an integer match no
  // argument here.
  std::vector<Case> cases = {
      {"pop%i", {std::int64_t{2}}, "pop2"},
      {"%dX.png", {std::int64_t{5}}, "5X.png"},
      {"Unknown sound '%@'", {std::string("Gun")}, "Unknown sound 'Gun'"},
      {"I just scored %d pops in #PopsheetFREE ", {std::int64_t{-7}}, "I just scored -7 pops in #PopsheetFREE "},
      {"100%% sure: %s", {std::string("yes")}, "100% sure: yes"},
      {"%ld and %lld", {std::int64_t{1}, std::int64_t{2}}, "1 and 2"},
      {"%2$@ before %1$@", {std::string("a"), std::string("b")}, "b before a"},
      // Hostile: wrong types, missing arguments, conversions we do not do.
      {"score %d", {std::string("%n%n%s")}, "score %n%n%s"},
      {"name %@", {std::int64_t{42}}, "name 42"},
      {"%@ %@ %@", {std::string("one")}, "one %@ %@"},
      {"%d", {}, "%d"},
      {"%n%x%f%p%08d", {std::int64_t{3}}, "%n%x%f%p%08d"},
      {"%9$@", {std::string("a")}, "%9$@"},
      {"%0$@", {std::string("a")}, "%0$@"},
      {"trailing %", {}, "trailing %"},
      {"trailing %l", {}, "trailing %l"},
      {"%99999999999999999999$@", {std::string("a")}, "%99999999999999999999$@"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(kit::formatArgs(c.format, c.args), c.expected) << "format: " << c.format;
  }
  EXPECT_EQ(kit::format("%d of %@", 3, "five"), "3 of five");
}

TEST(Utf16, LengthsAndCutsNeverSplitACharacter) {
  const std::string e = "\xC3\xA9";           // é, 1 unit
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, 2 units
  struct Case {
    std::string text;
    std::size_t length;
    std::size_t cut;
    std::string prefix;
  };
  std::vector<Case> cases = {
      {"", 0, 3, ""},
      {"abcdef", 6, 3, "abc"},
      {e + e + "x", 3, 2, e + e},
      {"a" + clef + "b", 4, 2, "a"},  // the cut would fall inside the pair: keep 1
      {"a" + clef + "b", 4, 3, "a" + clef},
      {std::string(16, 'a') + clef, 18, 17, std::string(16, 'a')},
      {"\xFF\xFE" "a", 3, 2, "\xFF\xFE"},  // invalid bytes count one unit each
      {"\xE2\x82", 2, 1, "\xE2"},           // truncated sequence
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kit::utf16::length(c.text), c.length);
    EXPECT_EQ(kit::utf16::prefix(c.text, c.cut), c.prefix);
  }
  // Location and length are in UTF-16 units: the clef fills units 1 and 2, so it is replaced
  // whole.
  EXPECT_EQ(kit::utf16::replace("a" + clef + "b", 1, 2, "X"), "aXb");
  EXPECT_EQ(kit::utf16::replace("abc", 3, 0, "d"), "abcd");
  // A location past the end is pulled back to it, so 10 in a three-unit text appends; below, a
  // length of 100 stops at the end.
  EXPECT_EQ(kit::utf16::replace("abc", 10, 5, "d"), "abcd");
  EXPECT_EQ(kit::utf16::replace("abc", 1, 100, ""), "a");
}

// A valid start that breaks off gives one replacement, so E2 82 at the end yields one. In E0 80 AF
// the 80 may not follow E0, so the three bytes are replaced one by one.
TEST(Utf8, IllFormedSequencesBecomeOneReplacementEach) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"ASCII", "Ann", "Ann"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x88", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x88"},
      {"a lone byte", "A\xFF" "B", "A" + r + "B"},
      {"a lone continuation byte", "\x80", r},
      {"an overlong slash", "\xC0\xAF", r + r},
      {"an overlong three-byte form", "\xE0\x80\xAF", r + r + r},
      {"a surrogate", "\xED\xA0\x80", r + r + r},
      {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"a truncated sequence at the end", "ab\xE2\x82", "ab" + r},
      {"a truncated sequence before ASCII", "\xF0\x9F\x8E" "x", r + "x"},
      {"Latin-1", "caf\xE9", "caf" + r},
      {"a long ASCII run around a bad byte", std::string(20, 'a') + "\xFF" + std::string(9, 'b'),
       std::string(20, 'a') + r + std::string(9, 'b')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kit::utf8::makeValid(c.in), c.out);
    // A text is valid exactly when the repair leaves it unchanged.
    EXPECT_EQ(kit::utf8::isValid(c.in), c.in == c.out);
    EXPECT_TRUE(kit::utf8::isValid(kit::utf8::makeValid(c.in)));
  }
}

TEST(Log, LineHasDateTimeMillisProcessAndPidAndObserversSeeTheText) {
  std::string prefix = kit::foundation::logLinePrefix(1766048415.123);
  EXPECT_TRUE(std::regex_match(prefix, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.123 \S+\[\d+\])"))) << prefix;
  // The capture has to exist before the call to log(); it receives the bare text, without the
  // prefix checked above.
  kit::foundation::LogCapture capture;
  kit::foundation::log("Try to open URL");
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"Try to open URL"});
}

}  // namespace
