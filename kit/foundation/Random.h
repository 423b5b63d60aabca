#pragma once
// The game's random numbers: the C library's process-wide random() (0 to 2^31 - 1), never seeded by
// the game. Tests install a scripted sequence.

#include <cstddef>
#include <algorithm>
#include <functional>
#include <vector>

namespace kit {

long random();

using RandomSource = std::function<long()>;
// Replaces the source (an empty function restores the C library's).
void setRandomSource(RandomSource source);

// Installs a fixed sequence for its lifetime. Past its end it repeats the last value (or 0 when
// empty) and counts the overrun, so a test can tell that the code drew more than it expected.
class ScriptedRandom {
 public:
  explicit ScriptedRandom(std::vector<long> values);
  ~ScriptedRandom();
  ScriptedRandom(const ScriptedRandom&) = delete;
  ScriptedRandom& operator=(const ScriptedRandom&) = delete;

  void push(std::vector<long> more);  // appends to what is left
  std::size_t drawn() const { return _next; }
  std::size_t remaining() const { return _values.size() - std::min(_next, _values.size()); }
  std::size_t overrun() const { return _overrun; }

 private:
  long draw();
  std::vector<long> _values;
  std::size_t _next = 0;
  std::size_t _overrun = 0;
};

}  // namespace kit
