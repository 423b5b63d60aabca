#pragma once
// The round record: everything a round's outcome depends on, as a small text file (docs/ROUND_RECORD.md
// has the format). The live game writes one at the end of every round; the verifier
// (verify/RoundVerifier.h) replays it; a server receives it from anyone, so the parser takes nothing
// on trust: it checks every line, every number and the size, and names what is wrong.
//
// The format has one spelling for each record: parsing a text and writing the record again gives the
// same bytes, or the text is refused.
//
// Reentrant: no state of its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace popsheet::verify {

inline constexpr int kFormatVersion = 1;
inline constexpr std::size_t kMaxRecordBytes = 256 * 1024;
inline constexpr std::size_t kMaxTouches = 8192;
inline constexpr std::size_t kMaxBuildLength = 100;

// The rules version of this build: a digest of the sources that decide outcomes, made at build time
// (16 hexadecimal characters).
std::string_view rulesVersion();
// The game's version, for a record's build line.
std::string_view thisBuild();

enum class TouchPhase : char { Begin = 'b', Move = 'm', End = 'e', Cancel = 'c' };

struct RecordedTouch {
  std::int64_t micros = 0;  // since the round's start
  TouchPhase phase = TouchPhase::Begin;
  int finger = 0;           // -1 for the keyboard's press of the focused bubble
  // Play-field points in hundredths (1234 is 12.34): the precision touches are taken at.
  std::int64_t x100 = 0;
  std::int64_t y100 = 0;
  double x() const { return static_cast<double>(x100) / 100; }
  double y() const { return static_cast<double>(y100) / 100; }
  bool operator==(const RecordedTouch&) const = default;
};

struct RoundRecord {
  int formatVersion = kFormatVersion;
  std::string rulesVersion;
  std::string edition;  // "desktop", "web" or "headless"
  std::string build;    // the game's version, printable ASCII
  int layout = 0;       // the sheet's height in points
  std::uint64_t seed = 0;
  // For every bubble of the sheet, in the order they are made: when it last inflated again by its
  // timer before this round, in microseconds since the round's start (0 or less), or none.
  std::vector<std::optional<std::int64_t>> sheet;
  int score = 0;  // what the live round counted
  int pops = 0;
  std::vector<RecordedTouch> touches;  // in time order
  bool operator==(const RoundRecord&) const = default;
};

struct ParseResult {
  std::optional<RoundRecord> record;
  std::string error;  // why there is no record: "line 3: seed: not a decimal number"
  bool ok() const { return record.has_value(); }
};

ParseResult parseRoundRecord(std::string_view bytes);
std::string writeRoundRecord(const RoundRecord& record);

// SHA-256 of the record's bytes, 64 lowercase hexadecimal characters.
std::string recordDigest(std::string_view bytes);

}  // namespace popsheet::verify
