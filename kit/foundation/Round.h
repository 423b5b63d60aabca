#pragma once
// A round of the game as kit sees it: its seed, its start on the clock, and its record once it is over.
//
// The game calls beginRound() when a round starts: that takes the round's seed (one handed over by
// game services, else one from the system's random source), seeds the random streams with it
// (kit/foundation/Random.h) and remembers the start. roundMicros() then tells any date of the round
// as whole microseconds since that start: the unit in which the rules count time, so that a replay
// of the record reckons exactly as the live round did. When the round is over the game hands its
// record to roundFinished(), which keeps it (the archive a backend installs) and tells the observer.
//
// The hook for game services (a shared leaderboard that issues a seed per round):
//   handNextRoundSeed(seed, tag, goodUntil)  the next round that starts plays with SEED (once;
//                             later rounds make their own again); TAG (the service's round id, say)
//                             comes back with that round's record; a round that starts after
//                             GOODUNTIL (Clock::wallTime: the service's time runs on while a page
//                             is hidden) makes its own seed, and the handed one is dropped;
//   setRoundObserver(fn)      FN is told of every finished round: its seed, whether that seed was
//                             handed over and with which tag, and the record's text, to upload.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "kit/foundation/Clock.h"

namespace kit::foundation {

struct RoundStart {
  std::uint64_t seed = 0;
  bool handed = false;  // the seed was handed over by handNextRoundSeed
  std::string tag;      // what was handed over with it
  Date start;
};

struct FinishedRound {
  std::uint64_t seed = 0;
  bool handed = false;
  std::string tag;
  int score = 0;
  int pops = 0;
  std::string record;  // the round record's text (docs/ROUND_RECORD.md)
};

// Game services: the seed of the next round to start.
void handNextRoundSeed(std::uint64_t seed, std::string tag = {},
                       double goodUntil = std::numeric_limits<double>::infinity());
// Game services: told of every finished round (an empty function stops it).
void setRoundObserver(std::function<void(const FinishedRound&)> observer);

// Where seeds come from when none is handed over: the system's random source unless a harness
// installs another (the headless backend counts up from a fixed seed, so replays repeat).
void setSeedSource(std::function<std::uint64_t()> source);
// 64 bits from the system's random source (getentropy: the kernel natively, the browser's crypto in
// the web edition).
std::uint64_t systemRandomSeed();

// The edition the rounds are played in, as their records name it: "desktop", "web" or "headless"
// (the default). Set by the backend.
void setRoundEdition(std::string edition);
const std::string& roundEdition();

// The game: a round starts now.
RoundStart beginRound();
// The round that started last (seed 0 at the start of the clock before any).
const RoundStart& currentRound();
// DATE as whole microseconds since the current round's start (negative before it), rounded to the
// nearest.
std::int64_t roundMicros(Date date);

// The game: the round is over; its record is kept and the observer told.
void roundFinished(const FinishedRound& round);

// A backend: where finished rounds are kept (an empty function keeps none).
void setRoundArchive(std::function<void(const FinishedRound&)> archive);
// An archive of files in FOLDER, one a round ("round-<UTC time>-<seed>.txt"), keeping the newest
// COUNT: the desktop's, beside its crash reports. A file that cannot be written is logged and skipped.
std::function<void(const FinishedRound&)> folderArchive(std::filesystem::path folder, std::size_t count);

}  // namespace kit::foundation
