/*
 * Turns the bytes of a round record into a RoundRecord and back, and refuses any text that the
 * writer would not have produced itself. parseRoundRecord hands the bytes to a Parser, which takes
 * the lines strictly in order: line() cuts off the next one, keyed() checks its first word, and
 * the small number readers judge the rest. The first failure ends the parse with a reason, and no
 * partly filled record comes out. writeRoundRecord puts out the same lines in the same order, so a
 * change to the format has to be made on both sides.
 */
#include "verify/RoundRecord.h"

#include <charconv>
#include <limits>

#include "kit/foundation/Sha256.h"
#include "verify/RulesVersion.h"

namespace popsheet::verify {
namespace {

constexpr const char* kMagic = "popsheet-round";
constexpr int kMinLayout = 100;
constexpr int kMaxLayout = 4000;
constexpr std::size_t kMaxBubbles = 1000;
// Below 2147483647, so a value that passes can be narrowed to the record's 32-bit int fields.
constexpr std::int64_t kMaxCount = 1000000000;             // score, pops
constexpr std::int64_t kMaxMicros = 10000000000;            // touch times: a few hours at most
// Far enough inside the signed 64-bit range (about 9.22e18) that the verifier can subtract such a
// time from a touch's time without overflow.
constexpr std::int64_t kMaxCarried = 1000000000000000000;   // how long ago a bubble last inflated
constexpr std::int64_t kMaxCoordinate100 = 10000000;        // 100000.00 points
constexpr std::int64_t kMaxFinger = std::numeric_limits<int>::max();

// The text after one splitting space, or none.
struct Cursor {
  std::string_view rest;
  // Cuts the next word off the front: "2 - -" gives "2" and leaves "- -". A single space at the
  // very end leaves the rest empty just as no space does, so that case passes here and is refused
  // by Parser::line().
  std::optional<std::string_view> word() {
    if (rest.empty()) return std::nullopt;
    auto space = rest.find(' ');
    auto w = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    if (w.empty()) return std::nullopt;  // two spaces, or one at an end
    return w;
  }
};

// A decimal integer in its one spelling: "0", or digits not starting with 0, after "-" when allowed.
std::optional<std::int64_t> integer(std::string_view w, std::int64_t lowest, std::int64_t highest) {
  bool negative = !w.empty() && w[0] == '-';
  auto digits = negative ? w.substr(1) : w;
  // Nineteen digits always fit an unsigned 64-bit number but can exceed the signed maximum, which
  // is checked below before the cast.
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  if (negative && digits == "0") return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  auto value = static_cast<std::int64_t>(magnitude);
  if (negative) value = -value;
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> unsigned64(std::string_view w) {
  // Twenty digits can still be too many: 18446744073709551615 passes, while for
  // 18446744073709551616 from_chars reports an error.
  if (w.empty() || w.size() > 20 || (w.size() > 1 && w[0] == '0')) return std::nullopt;
  for (char c : w) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
  if (ec != std::errc() || end != w.data() + w.size()) return std::nullopt;
  return value;
}

// "-12.34" as -1234: an integer part in its one spelling, a point and exactly two decimals.
std::optional<std::int64_t> hundredths(std::string_view w) {
  auto point = w.find('.');
  if (point == std::string_view::npos || w.size() - point != 3) return std::nullopt;
  auto fraction = w.substr(point + 1);
  if (fraction[0] < '0' || fraction[0] > '9' || fraction[1] < '0' || fraction[1] > '9') return std::nullopt;
  auto whole = w.substr(0, point);
  // The sign is taken off here and put back at the end, because the whole part of "-0.50" is "-0",
  // which integer() refuses. This way it gives 0, then 50, then -50. A second minus fails, since
  // "--1.50" leaves "-1", below the lowest of 0.
  bool negative = !whole.empty() && whole[0] == '-';
  auto magnitude = integer(negative ? whole.substr(1) : whole, 0, kMaxCoordinate100 / 100);
  if (!magnitude) return std::nullopt;
  std::int64_t value = *magnitude * 100 + (fraction[0] - '0') * 10 + (fraction[1] - '0');
  if (negative && value == 0) return std::nullopt;  // "-0.00"
  // The whole part may be 100000 itself, so "100000.01" gets this far as 10000001 and is refused
  // here.
  if (value > kMaxCoordinate100) return std::nullopt;
  return negative ? -value : value;
}

// The inverse of hundredths(): -5 becomes "-0.05". The sign is written first, as text, because 5 /
// 100 is 0 and could not carry it.
std::string coordinate(std::int64_t v100) {
  std::string out = v100 < 0 ? "-" : "";
  std::uint64_t m = v100 < 0 ? static_cast<std::uint64_t>(-v100) : static_cast<std::uint64_t>(v100);
  out += std::to_string(m / 100);
  out += '.';
  out += static_cast<char>('0' + m / 10 % 10);
  out += static_cast<char>('0' + m % 10);
  return out;
}

bool isEdition(std::string_view e) { return e == "desktop" || e == "web" || e == "headless"; }

bool isPrintable(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// Uppercase digits are refused, or one version could be spelled in several ways.
bool isHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Good for one run, which uses up _rest. The views point into the caller's bytes, so those must
// outlive the run; the record itself gets copies.
class Parser {
 public:
  explicit Parser(std::string_view bytes) : _rest(bytes) {}

  ParseResult run() {
    ParseResult result;
    if (_rest.size() > kMaxRecordBytes) {
      result.error = "larger than " + std::to_string(kMaxRecordBytes) + " bytes";
      return result;
    }
    if (_rest.empty()) return fail("empty");
    // line() relies on this. Without a final line feed its search would give npos, npos + 1 wraps
    // round to 0, and the rest would never get shorter.
    if (_rest.back() != '\n') return fail("the last line does not end with a line feed");
    RoundRecord r;

    if (!line()) return fail("no first line");
    {
      auto magic = _cursor.word();
      auto version = _cursor.word();
      if (!magic || *magic != kMagic || !version || !_cursor.rest.empty())
        return fail("not a round record (the first line is not \"popsheet-round VERSION\")");
      auto v = integer(*version, 0, 1000);
      if (!v) return fail("the format version is not a number");
      if (*v != kFormatVersion) return fail("format version " + std::string(*version) + " is not one this build reads");
      r.formatVersion = static_cast<int>(*v);
    }
    if (!keyed("rules")) return fail(_error);
    {
      auto w = lastWord();
      if (!w || w->size() > 64 || !isHex(*w)) return fail("rules: not a version (hexadecimal digits)");
      r.rulesVersion = std::string(*w);
    }
    if (!keyed("edition")) return fail(_error);
    {
      auto w = lastWord();
      if (!w || !isEdition(*w)) return fail("edition: not desktop, web or headless");
      r.edition = std::string(*w);
    }
    if (!keyed("build")) return fail(_error);
    {
      // The build text may contain single spaces, so the whole remainder of the line is taken, not
      // one word.
      auto text = _cursor.rest;
      if (text.empty() || text.size() > kMaxBuildLength || !isPrintable(text) || text.front() == ' ' ||
          text.back() == ' ')
        return fail("build: not a printable text of 1 to " + std::to_string(kMaxBuildLength) + " characters");
      r.build = std::string(text);
    }
    if (!keyed("layout")) return fail(_error);
    {
      auto w = lastWord();
      auto v = w ? integer(*w, kMinLayout, kMaxLayout) : std::nullopt;
      if (!v) return fail("layout: not a sheet height from " + std::to_string(kMinLayout) + " to " + std::to_string(kMaxLayout));
      r.layout = static_cast<int>(*v);
    }
    if (!keyed("seed")) return fail(_error);
    {
      auto w = lastWord();
      auto v = w ? unsigned64(*w) : std::nullopt;
      if (!v) return fail("seed: not an unsigned 64-bit decimal number");
      r.seed = *v;
    }
    if (!keyed("sheet")) return fail(_error);
    {
      auto w = _cursor.word();
      auto n = w ? integer(*w, 0, kMaxBubbles) : std::nullopt;
      if (!n) return fail("sheet: not a count of bubbles");
      // "sheet 3 - -1500000 -" gives three entries: none, 1.5 seconds before the start, and none.
      // The lone "-" has to be tested before integer(), which refuses a minus without digits.
      for (std::int64_t i = 0; i < *n; ++i) {
        auto b = _cursor.word();
        if (!b) return fail("sheet: fewer bubbles than its count");
        if (*b == "-") {
          r.sheet.emplace_back();
          continue;
        }
        auto v = integer(*b, -kMaxCarried, 0);
        if (!v) return fail("sheet: bubble " + std::to_string(i + 1) + " is neither - nor microseconds up to 0");
        r.sheet.emplace_back(*v);
      }
      if (!_cursor.rest.empty()) return fail("sheet: more bubbles than its count");
    }
    if (!keyed("score")) return fail(_error);
    {
      auto w = lastWord();
      auto v = w ? integer(*w, 0, kMaxCount) : std::nullopt;
      if (!v) return fail("score: not a number from 0 to " + std::to_string(kMaxCount));
      r.score = static_cast<int>(*v);
    }
    if (!keyed("pops")) return fail(_error);
    {
      auto w = lastWord();
      auto v = w ? integer(*w, 0, kMaxCount) : std::nullopt;
      if (!v) return fail("pops: not a number from 0 to " + std::to_string(kMaxCount));
      r.pops = static_cast<int>(*v);
    }
    if (!keyed("touches")) return fail(_error);
    std::int64_t count = 0;
    {
      auto w = lastWord();
      auto v = w ? integer(*w, 0, kMaxTouches) : std::nullopt;
      if (!v) return fail("touches: not a count from 0 to " + std::to_string(kMaxTouches));
      count = *v;
    }
    // The count is already limited to kMaxTouches, so a false one can reserve room for no more
    // than 8192 touches.
    r.touches.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
      if (!line()) return fail("fewer touches than the count says (" + std::to_string(count) + ")");
      RecordedTouch t;
      auto time = _cursor.word();
      auto phase = _cursor.word();
      auto finger = _cursor.word();
      auto x = _cursor.word();
      auto y = _cursor.word();
      // A fifth word proves that the four before it are there too, because line() has refused the
      // doubled spaces that could leave a gap. The dereferences below depend on this.
      if (!y || !_cursor.rest.empty()) return fail("a touch is \"MICROSECONDS PHASE FINGER X Y\"");
      auto micros = integer(*time, 0, kMaxMicros);
      if (!micros) return fail("the touch's time is not microseconds from 0 to " + std::to_string(kMaxMicros));
      // Equal times are allowed. verifyRound needs the order: it works off due re-inflations touch
      // by touch and stops at the first touch at or past the round's end.
      if (!r.touches.empty() && *micros < r.touches.back().micros) return fail("touches out of time order");
      t.micros = *micros;
      if (phase->size() != 1 || std::string_view("bmec").find((*phase)[0]) == std::string_view::npos)
        return fail("the touch's phase is not b, m, e or c");
      // The enumerators are the letters themselves, so the cast is enough once the letter is known
      // to be one of the four.
      t.phase = static_cast<TouchPhase>((*phase)[0]);
      auto f = integer(*finger, -1, kMaxFinger);
      if (!f) return fail("the touch's finger is not a number from -1 up");
      t.finger = static_cast<int>(*f);
      auto px = hundredths(*x);
      auto py = hundredths(*y);
      if (!px || !py) return fail("the touch's point is not two numbers with two decimals each");
      t.x100 = *px;
      t.y100 = *py;
      r.touches.push_back(t);
    }
    if (!_rest.empty()) {
      // Counts the first surplus line, so that the message names that line and not the last touch.
      ++_line;
      return fail("more lines than the touch count says");
    }
    result.record = std::move(r);
    return result;
  }

 private:
  ParseResult fail(const std::string& why) {
    ParseResult result;
    // While _line is 0 no line has been read, as with an empty text, and the reason stands without
    // a number.
    result.error = _line > 0 ? "line " + std::to_string(_line) + ": " + why : why;
    return result;
  }

  // The next line into the cursor (the text ends with a line feed, so every line has one).
  bool line() {
    if (_rest.empty()) return false;
    auto end = _rest.find('\n');
    _cursor.rest = _rest.substr(0, end);
    _rest = _rest.substr(end + 1);
    ++_line;
    // One spelling: words apart by single spaces, none at either end, no control characters.
    auto text = _cursor.rest;
    bool bad = !text.empty() && (text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string_view::npos);
    // Tabs and carriage returns fail here, so a file with CR LF line ends is refused. Without the
    // cast, bytes from 0x80 up would be negative where char is signed and count as control
    // characters; they are left to the checks of each field.
    for (char c : text) bad = bad || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    if (bad) {
      // The first line and the touches are read without a look at _bad; with an empty cursor they
      // fail for want of words. keyed() does test _bad and gives the more exact reason.
      _cursor.rest = {};
      _bad = true;
    }
    return true;
  }

  // The next line, which must start with KEY and a space.
  bool keyed(const char* key) {
    if (!line()) {
      // line() counts only lines it finds, so this steps on to the number the missing line would
      // have had.
      ++_line;
      _error = std::string("missing the ") + key + " line";
      return false;
    }
    if (_bad) {
      _error = "a control character, or spaces other than one between words";
      return false;
    }
    auto w = _cursor.word();
    if (!w || *w != key) {
      _error = std::string("expected the ") + key + " line";
      return false;
    }
    return true;
  }

  // The one word left on the line, or none when there is none or more than one.
  std::optional<std::string_view> lastWord() {
    auto w = _cursor.word();
    if (!w || !_cursor.rest.empty()) return std::nullopt;
    return w;
  }

  std::string_view _rest;
  Cursor _cursor;
  int _line = 0;
  bool _bad = false;
  std::string _error;
};

}  // namespace

std::string_view rulesVersion() { return kRulesVersion; }

std::string_view thisBuild() { return POPSHEET_BUILD; }

ParseResult parseRoundRecord(std::string_view bytes) { return Parser(bytes).run(); }

// Writes the fields as they are, without checks: only values within the parser's limits give a
// text that parseRoundRecord takes back.
std::string writeRoundRecord(const RoundRecord& r) {
  std::string out;
  // An estimate to save reallocations; the text may grow past it.
  out.reserve(256 + r.sheet.size() * 12 + r.touches.size() * 28);
  out += std::string(kMagic) + " " + std::to_string(r.formatVersion) + "\n";
  out += "rules " + r.rulesVersion + "\n";
  out += "edition " + r.edition + "\n";
  out += "build " + r.build + "\n";
  out += "layout " + std::to_string(r.layout) + "\n";
  out += "seed " + std::to_string(r.seed) + "\n";
  out += "sheet " + std::to_string(r.sheet.size());
  for (const auto& b : r.sheet) out += b ? " " + std::to_string(*b) : std::string(" -");
  out += "\n";
  out += "score " + std::to_string(r.score) + "\n";
  out += "pops " + std::to_string(r.pops) + "\n";
  out += "touches " + std::to_string(r.touches.size()) + "\n";
  for (const auto& t : r.touches) {
    out += std::to_string(t.micros);
    out += ' ';
    out += static_cast<char>(t.phase);
    out += ' ';
    out += std::to_string(t.finger);
    out += ' ';
    out += coordinate(t.x100);
    out += ' ';
    out += coordinate(t.y100);
    out += '\n';
  }
  return out;
}

// Taken over the bytes as given, without parsing them. As a record has one spelling, equal records
// have equal digests.
std::string recordDigest(std::string_view bytes) { return kit::foundation::sha256Hex(bytes); }

}  // namespace popsheet::verify
