/*
 * Generates, filters and combines sample vectors. tone and noise evaluate their curves once per
 * sample, and filtered returns a new signal, while mix, saturate, normalize and fadeEdges change
 * theirs in place. A Noise passed by reference keeps advancing, so the order of noise calls
 * decides which samples each one gets.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sound {

namespace {

constexpr double kPi = std::numbers::pi;

// The polyBLEP correction that takes the aliasing edge off a naive sawtooth.
double polyBlep(double t, double dt) {
  // t is the phase in cycles and dt its step per sample. The correction rises from 0 to 1 just
  // before the wrap and from -1 to 0 just after it, so subtracting it pulls both sides of the
  // sawtooth's jump to zero.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

std::size_t frames(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kRate)); }

double Noise::white() {
  std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 53 bits fit a double exactly; scaling maps them to [0, 2) before the shift down by 1.
  return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

Curve decay(double tau, double attack) {
  return [tau, attack](double t) {
    // The exponential already runs during the attack, so the peak stays a little below 1. With an
    // attack of 0 the division is never reached.
    const double a = t < attack ? 0.5 - 0.5 * std::cos(kPi * t / attack) : 1.0;
    return a * std::exp(-t / tau);
  };
}

Curve glide(double from, double to, double tau) {
  return [=](double t) { return to + (from - to) * std::exp(-t / tau); };
}

Signal tone(double seconds, Wave wave, const Curve& freq, const Curve& amp, double phase) {
  Signal out(frames(seconds));
  double ph = phase;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double dt = freq(t) / kRate;
    double v;
    if (wave == Wave::Sine) {
      v = std::sin(2 * kPi * ph);
    } else {
      v = 2.0 * ph - 1.0 - polyBlep(ph, dt);
    }
    out[i] = v * amp(t);
    // Summing the phase step by step lets the frequency change without a jump in the waveform; the
    // wrap keeps it in [0, 1), as polyBlep needs.
    ph += dt;
    ph -= std::floor(ph);
  }
  fadeEdges(out, 0, 0.002);  // whatever is left of the tone at its end must not click
  return out;
}

Signal noise(double seconds, Noise& source, const Curve& amp) {
  Signal out(frames(seconds));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = source.white() * amp(static_cast<double>(i) / kRate);
  fadeEdges(out, 0, 0.002);
  return out;
}

Signal filtered(const Signal& in, Filter kind, const Curve& freq, double q) {
  Signal out(in.size());
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // The upper limit of 19845 Hz stays below half the sample rate, where the filter's formulas
    // stop working. The coefficients are recomputed for each sample, but the four history values
    // carry over.
    const double f = std::clamp(freq(static_cast<double>(i) / kRate), 10.0, kRate * 0.45);
    const double w = 2 * kPi * f / kRate;
    const double alpha = std::sin(w) / (2 * q), c = std::cos(w);
    double b0 = 0, b1 = 0, b2 = 0;
    switch (kind) {
      case Filter::LowPass: b0 = (1 - c) / 2; b1 = 1 - c; b2 = (1 - c) / 2; break;
      case Filter::HighPass: b0 = (1 + c) / 2; b1 = -(1 + c); b2 = (1 + c) / 2; break;
      case Filter::BandPass: b0 = alpha; b1 = 0; b2 = -alpha; break;
    }
    const double a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    const double x = in[i];
    const double y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    out[i] = y;
  }
  return out;
}

void mix(Signal& dst, const Signal& src, double at, double gain) {
  const std::size_t start = frames(at);
  // Growth fills with silence, so an empty dst simply becomes the delayed, scaled src.
  if (dst.size() < start + src.size()) dst.resize(start + src.size(), 0.0);
  for (std::size_t i = 0; i < src.size(); ++i) dst[start + i] += src[i] * gain;
}

void saturate(Signal& s, double drive) {
  // Dividing by tanh(drive) maps 1 back to 1, so drive must not be 0. At drive 2.5, an input of
  // 0.5 comes out near 0.86.
  const double norm = std::tanh(drive);
  for (double& v : s) v = std::tanh(v * drive) / norm;
}

double peakOf(const Signal& s) {
  double p = 0;
  for (double v : s) p = std::max(p, std::abs(v));
  return p;
}

void normalize(Signal& s, double peak) {
  const double p = peakOf(s);
  // A silent or empty signal has no peak to divide by and stays as it is.
  if (p <= 0) return;
  for (double& v : s) v *= peak / p;
}

void fadeEdges(Signal& s, double in, double out) {
  // A fade longer than the signal is shortened to fit; where the two overlap, both gains apply.
  const std::size_t nin = std::min(frames(in), s.size()), nout = std::min(frames(out), s.size());
  for (std::size_t i = 0; i < nin; ++i) s[i] *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / nin);
  for (std::size_t i = 0; i < nout; ++i) {
    s[s.size() - 1 - i] *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / nout);
  }
}

}  // namespace sound
