#include "kit/foundation/Random.h"

#include <algorithm>
#include <cstdlib>

namespace kit {
namespace {
RandomSource& source() {
  static RandomSource s;
  return s;
}
}  // namespace

long random() {
  if (source()) return source()();
  return ::random();
}

void setRandomSource(RandomSource s) { source() = std::move(s); }

ScriptedRandom::ScriptedRandom(std::vector<long> values) : _values(std::move(values)) {
  setRandomSource([this] { return draw(); });
}

ScriptedRandom::~ScriptedRandom() { setRandomSource({}); }

void ScriptedRandom::push(std::vector<long> more) { _values.insert(_values.end(), more.begin(), more.end()); }

long ScriptedRandom::draw() {
  if (_next < _values.size()) return _values[_next++];
  ++_overrun;
  return _values.empty() ? 0 : _values.back();
}

}  // namespace kit
