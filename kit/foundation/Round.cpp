/*
 * Keeps what kit knows about rounds in one shared state object that the setters fill and the round
 * calls read, with no lock. beginRound() settles the seed, seeds the random streams and stores the
 * start; roundMicros() measures from that stored start, so it needs a beginRound() before it.
 * roundFinished() passes a finished round to the archive, then to the observer. folderArchive()
 * builds an archive that writes one file a round and then prunes the folder.
 */
#include "kit/foundation/Round.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <vector>

#include "kit/foundation/Log.h"
#include "kit/foundation/Random.h"

namespace kit::foundation {
namespace {

struct State {
  std::optional<std::uint64_t> handed;
  std::string handedTag;
  // Read only while handed holds a value.
  double handedUntil = 0;
  std::function<std::uint64_t()> seedSource;
  std::function<void(const FinishedRound&)> observer;
  std::function<void(const FinishedRound&)> archive;
  RoundStart current;
  std::string edition = "headless";
};

// Built on first use, so a setter called during static initialization still finds it ready.
State& state() {
  static State s;
  return s;
}

constexpr const char* kRecordPrefix = "round-";
constexpr const char* kRecordSuffix = ".txt";
constexpr const char* kTemporarySuffix = ".tmp-";  // as every file the game writes (the web's storage skips it)

// UTC and fixed-width time fields make the names sort by time, which the pruning in
// folderArchive() relies on. Seed 42 at 5045 ms after the epoch gives
// "round-19700101T000005.045Z-42.txt".
std::string fileNameFor(const FinishedRound& round) {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
  char name[96];
  std::snprintf(name, sizeof name, "%s%s.%03dZ-%llu%s", kRecordPrefix, stamp, static_cast<int>(ms % 1000),
                static_cast<unsigned long long>(round.seed), kRecordSuffix);
  return name;
}

}  // namespace

void handNextRoundSeed(std::uint64_t seed, std::string tag, double goodUntil) {
  state().handed = seed;
  state().handedTag = std::move(tag);
  state().handedUntil = goodUntil;
}

void setRoundObserver(std::function<void(const FinishedRound&)> observer) { state().observer = std::move(observer); }

void setSeedSource(std::function<std::uint64_t()> source) { state().seedSource = std::move(source); }

std::uint64_t systemRandomSeed() {
  std::uint64_t seed = 0;
  if (getentropy(&seed, sizeof seed) == 0) return seed;
  // No entropy call (an old kernel): the library's device, which reads the same source.
  std::random_device device;
  // Each draw gives 32 bits, so two fill the seed.
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

void setRoundEdition(std::string edition) { state().edition = std::move(edition); }

const std::string& roundEdition() { return state().edition; }

RoundStart beginRound() {
  auto& s = state();
  RoundStart start;
  if (s.handed && Clock::wallTime() > s.handedUntil) {  // run out: the service would refuse its record
    s.handed.reset();
    s.handedTag.clear();
  }
  if (s.handed) {
    start.seed = *s.handed;
    start.handed = true;
    start.tag = std::move(s.handedTag);
    s.handed.reset();
    // A moved-from string may still hold text, hence the explicit clear.
    s.handedTag.clear();
  } else {
    start.seed = s.seedSource ? s.seedSource() : systemRandomSeed();
  }
  start.start = Date{Clock::logicalDate(Date::date().secondsSinceEpoch)};
  seedRound(start.seed);
  s.current = start;
  return start;
}

const RoundStart& currentRound() { return state().current; }

std::int64_t roundMicros(Date date) {
  // A date 1.2500004 s after the start gives 1250000.
  return std::llround((date.secondsSinceEpoch - state().current.start.secondsSinceEpoch) * 1e6);
}

void roundFinished(const FinishedRound& round) {
  // Copies: an archive or observer may install another.
  auto archive = state().archive;
  auto observer = state().observer;
  // The archive goes first, so folderArchive() has already tried to write the record when the
  // observer hears of it.
  if (archive) archive(round);
  if (observer) observer(round);
}

void setRoundArchive(std::function<void(const FinishedRound&)> archive) { state().archive = std::move(archive); }

std::function<void(const FinishedRound&)> folderArchive(std::filesystem::path folder, std::size_t count) {
  return [folder = std::move(folder), count](const FinishedRound& round) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string name = fileNameFor(round);
    // This name doesn't end in ".txt", so a leftover temporary is never counted as a record below.
    auto temporary = folder / (name + kTemporarySuffix);
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << round.record;
      // Closing flushes the buffer, so the check after it also catches a write that fails only
      // then, as well as a failed open.
      out.close();
      if (!out) {
        log("Cannot keep the round's record in " + folder.string());
        std::filesystem::remove(temporary, ec);
        return;
      }
    }
    // The record gets its final name only once it is completely written.
    std::filesystem::rename(temporary, folder / name, ec);
    if (ec) {
      log("Cannot keep the round's record in " + folder.string() + ": " + ec.message());
      std::filesystem::remove(temporary, ec);
      return;
    }
    // The newest COUNT stay; names sort by time.
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      auto file = entry.path().filename().string();
      if (file.starts_with(kRecordPrefix) && file.ends_with(kRecordSuffix) && entry.is_regular_file(ec)) {
        kept.push_back(entry.path());
      }
    }
    std::sort(kept.begin(), kept.end());
    // Adding count to i avoids an unsigned underflow when there are fewer files than count: 5
    // files with count 3 lose the first two, 2 files lose none.
    for (std::size_t i = 0; i + count < kept.size(); ++i) std::filesystem::remove(kept[i], ec);
  };
}

}  // namespace kit::foundation
