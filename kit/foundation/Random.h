#pragma once
// The game's random numbers: two streams of integers from 0 to 2^31 - 1, made by one small generator
// that gives the same sequence on every edition.
//
// The outcome stream (random()) decides what a round's touches are worth: the pop's sound, the 2X and
// 5X draws, the re-inflation delay. The picture stream (pictureRandom()) only picks pictures (a popped
// bubble's image, the name panel's congratulations banner); outcomes never read it, so however many
// frames a machine draws, the round's numbers stay the same.
//
// Both streams are seeded from a 64-bit round seed at the start of every round (seedRound). Until
// the first round they run as if seeded with seed 0. Tests install a scripted sequence in place of
// either stream.
//
// Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <vector>

namespace kit {

// The additive lagged-Fibonacci generator of degree 31 that the C library's random() uses for its
// default state (the published algorithm, written here, so the WebAssembly build draws what the
// desktop draws):
//   r[0] = s;  r[i] = 16807 x r[i-1] mod (2^31 - 1) for i = 1..30;  r[i] = r[i-31] for i = 31..33;
//   r[i] = r[i-3] + r[i-31] mod 2^32 for i >= 34;  the k-th output is r[k + 344] >> 1.
// With s from 1 to 2^31 - 2 its outputs are those of random() after srandom(s).
class RandomGenerator {
 public:
  // The generator's seed s for a 64-bit round seed: s = 1 + (seed mod 2147483646). So round seed 0
  // gives s = 1, the sequence of a C library generator nobody seeded (1804289383, 846930886, ...).
  static std::uint32_t generatorSeed(std::uint64_t roundSeed);

  explicit RandomGenerator(std::uint64_t roundSeed = 0);
  long next();  // 0 to 2^31 - 1

 private:
  std::array<std::uint32_t, 34> _r{};
  std::size_t _i = 0;  // the index of the next r, modulo 34
};

enum class RandomStream { Outcome, Picture };

// The outcome stream.
long random();
// The picture stream.
long pictureRandom();

// Seeds both streams for a round: the outcome stream with SEED, the picture stream with a value
// derived from it (so a round's pictures are the same on every edition too, and never its outcomes).
void seedRound(std::uint64_t seed);

using RandomSource = std::function<long()>;
// Replaces STREAM's source (an empty function restores the seeded generator).
void setRandomSource(RandomSource source, RandomStream stream = RandomStream::Outcome);

// Installs a fixed sequence in place of STREAM for its lifetime. Past its end it repeats the last
// value (or 0 when empty) and counts the overrun, so a test can tell that the code drew more than it
// expected.
class ScriptedRandom {
 public:
  explicit ScriptedRandom(std::vector<long> values, RandomStream stream = RandomStream::Outcome);
  ~ScriptedRandom();
  ScriptedRandom(const ScriptedRandom&) = delete;
  ScriptedRandom& operator=(const ScriptedRandom&) = delete;

  void push(std::vector<long> more);  // appends to what is left
  std::size_t drawn() const { return _next; }
  std::size_t remaining() const { return _values.size() - std::min(_next, _values.size()); }
  std::size_t overrun() const { return _overrun; }

 private:
  long draw();
  RandomStream _stream;
  std::vector<long> _values;
  std::size_t _next = 0;
  std::size_t _overrun = 0;
};

}  // namespace kit
