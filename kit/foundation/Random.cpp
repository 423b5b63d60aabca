/*
 * Supplies two separate random streams, both reseeded from one round seed, so draws for the
 * picture do not shift the outcomes. Each is an additive feedback generator over a ring of 32-bit
 * words, the scheme of glibc's random(). A source set on a stream takes the generator's place,
 * which is how ScriptedRandom feeds in fixed values.
 */
#include "kit/foundation/Random.h"

namespace kit {
namespace {

constexpr std::uint64_t kModulus = 2147483647;  // 2^31 - 1
constexpr std::uint64_t kMultiplier = 16807;
constexpr std::size_t kRing = 34;
constexpr std::size_t kDiscarded = 310;  // r[34] to r[343] are never output

struct Stream {
  RandomGenerator generator;
  RandomSource source;
  // While a source is set the generator stands still, and later resumes where it stopped.
  long draw() { return source ? source() : generator.next(); }
};

Stream& stream(RandomStream which) {
  static Stream outcome, picture;
  return which == RandomStream::Outcome ? outcome : picture;
}

// A fixed mix of the round seed for the picture stream (the finaliser of splitmix64): any change of
// the round seed changes it, and it is never the outcome stream's seed.
std::uint64_t pictureSeed(std::uint64_t seed) {
  std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

std::uint32_t RandomGenerator::generatorSeed(std::uint64_t roundSeed) {
  // The result lies in 1 to 2^31 - 2; a zero would make each seeded word zero. Round seeds 0 and
  // 2147483646 both give 1.
  return static_cast<std::uint32_t>(1 + roundSeed % (kModulus - 1));
}

RandomGenerator::RandomGenerator(std::uint64_t roundSeed) {
  std::uint64_t r = generatorSeed(roundSeed);
  _r[0] = static_cast<std::uint32_t>(r);
  for (std::size_t i = 1; i <= 30; ++i) {
    r = kMultiplier * r % kModulus;
    _r[i] = static_cast<std::uint32_t>(r);
  }
  for (std::size_t i = 31; i <= 33; ++i) _r[i] = _r[i - 31];
  // This is slot 0: r[34] overwrites r[0], which is no longer needed.
  _i = 34 % kRing;
  for (std::size_t k = 0; k < kDiscarded; ++k) next();
}

long RandomGenerator::next() {
  // Adding kRing first keeps the unsigned index from wrapping. At slot 0 this reads slots 31 and
  // 3, so r[34] = r[31] + r[3], modulo 2^32.
  std::uint32_t value = _r[(_i + kRing - 3) % kRing] + _r[(_i + kRing - 31) % kRing];
  _r[_i] = value;
  _i = (_i + 1) % kRing;
  return static_cast<long>(value >> 1);
}

long random() { return stream(RandomStream::Outcome).draw(); }

long pictureRandom() { return stream(RandomStream::Picture).draw(); }

void seedRound(std::uint64_t seed) {
  // Only the generators are replaced; a source that is set stays in force.
  stream(RandomStream::Outcome).generator = RandomGenerator(seed);
  stream(RandomStream::Picture).generator = RandomGenerator(pictureSeed(seed));
}

void setRandomSource(RandomSource s, RandomStream which) { stream(which).source = std::move(s); }

ScriptedRandom::ScriptedRandom(std::vector<long> values, RandomStream which)
    : _stream(which), _values(std::move(values)) {
  // The source holds this object's address, so the object must stay in place until its destructor
  // clears it.
  setRandomSource([this] { return draw(); }, _stream);
}

ScriptedRandom::~ScriptedRandom() { setRandomSource({}, _stream); }

void ScriptedRandom::push(std::vector<long> more) { _values.insert(_values.end(), more.begin(), more.end()); }

long ScriptedRandom::draw() {
  if (_next < _values.size()) return _values[_next++];
  // Past the end the last value repeats: 5, 7 gives 5, 7, 7 with one overrun. _next stays put, so
  // values pushed later are drawn next.
  ++_overrun;
  return _values.empty() ? 0 : _values.back();
}

}  // namespace kit
