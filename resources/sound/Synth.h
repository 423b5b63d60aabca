// The sound synthesiser's building blocks: signals are mono sample vectors at 44.1 kHz in [-1, 1].
// Everything is deterministic: noise comes from a seeded splitmix64 generator, never from the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace sound {

inline constexpr double kRate = 44100.0;

using Signal = std::vector<double>;
using Curve = std::function<double(double)>;  // a value over time in seconds

std::size_t frames(double seconds);

class Noise {
 public:
  explicit Noise(std::uint64_t seed) : _state(seed) {}
  double white();  // uniform in [-1, 1)

 private:
  std::uint64_t _state;
};

// Exponential decay with time constant `tau`, after an attack of `attack` seconds (raised cosine).
Curve decay(double tau, double attack = 0.0005);
// Exponential glide from `from` to `to` with time constant `tau`.
Curve glide(double from, double to, double tau);

enum class Wave { Sine, Saw };

// An oscillator whose frequency and amplitude follow curves.
Signal tone(double seconds, Wave wave, const Curve& freq, const Curve& amp, double phase = 0);
// White noise shaped by an amplitude curve.
Signal noise(double seconds, Noise& source, const Curve& amp);

// Second-order filter (the usual cookbook biquads); the centre or corner frequency may move over time.
enum class Filter { LowPass, HighPass, BandPass };
Signal filtered(const Signal& in, Filter kind, const Curve& freq, double q);

// Adds `src` into `dst` from `at` seconds on, scaled by `gain`; `dst` grows when needed.
void mix(Signal& dst, const Signal& src, double at = 0, double gain = 1);
// tanh saturation with the given drive, then rescaled so full scale stays full scale.
void saturate(Signal& s, double drive);
// Scales so that the largest magnitude is `peak`.
void normalize(Signal& s, double peak);
// Raised-cosine fades at the ends, so no sound starts or stops with a click.
void fadeEdges(Signal& s, double in, double out);
double peakOf(const Signal& s);

}  // namespace sound
