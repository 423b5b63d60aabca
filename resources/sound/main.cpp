// popsheet_sounds OUTDIR
// Synthesises the game's nine sound effects and writes them to OUTDIR as NAME.aif (plain AIFF, 16-bit,
// 44.1 kHz, mono). Each recipe below is the whole sound: change the numbers and rebuild to hear it.
#include "Aiff.h"
#include "Synth.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace sound;

// One bubble of the sheet giving way: a sharp crack of air, the film's short ring and a soft thump.
struct PopVoice {
  std::uint64_t seed;
  double body;      // centre of the film's ring, Hz
  double ring;      // a narrower, brighter resonance, Hz
  double thump;     // the low knock of the sheet, Hz
  double crackle;   // seconds after the first crack for a second, smaller one (0 = none)
  double length;
};

Signal pop(const PopVoice& v) {
  Noise n(v.seed);
  Signal s;
  // The crack: a very short burst of bright noise.
  mix(s, filtered(noise(v.length, n, decay(0.0009, 0.0002)), Filter::HighPass, [](double) { return 900.0; }, 0.7),
      0, 1.0);
  // The film ringing: band-limited noise that dies away quickly, and a pitched mode inside it.
  mix(s, filtered(noise(v.length, n, decay(0.010)), Filter::BandPass, [&](double t) { return v.body * (1 - 0.4 * t); },
                  2.2),
      0, 2.4);
  mix(s, tone(v.length, Wave::Sine, glide(v.ring * 1.08, v.ring, 0.004), decay(0.007, 0.0003)), 0, 0.22);
  // The thump of the sheet under the finger.
  mix(s, tone(v.length, Wave::Sine, glide(v.thump * 1.6, v.thump, 0.008), decay(0.018, 0.001)), 0, 0.35);
  if (v.crackle > 0) {
    mix(s, filtered(noise(0.03, n, decay(0.0007, 0.0002)), Filter::HighPass, [](double) { return 1500.0; }, 0.7),
        v.crackle, 0.45);
  }
  s.resize(frames(v.length));
  saturate(s, 1.6);
  fadeEdges(s, 0.0002, 0.01);
  normalize(s, 0.89);
  return s;
}

Signal pop1() { return pop({0x51, 1900, 2650, 170, 0, 0.14}); }
Signal pop2() { return pop({0x52, 2600, 3400, 210, 0, 0.12}); }
Signal pop3() { return pop({0x53, 1250, 1750, 135, 0.011, 0.16}); }

// The 5-point pop: a pop, a cartoon "bwoop" rising in pitch, and a high plink.
Signal sillyPop() {
  Signal s = pop({0x55, 1600, 2200, 150, 0, 0.10});
  for (double& v : s) v *= 0.7;
  auto rise = [](double t) { return 240.0 * std::pow(4.5, std::min(t / 0.2, 1.0)) * (1 + 0.03 * std::sin(2 * 3.14159 * 22 * t)); };
  auto env = [](double t) {
    const double a = std::min(t / 0.015, 1.0);
    return a * (t < 0.2 ? 1.0 : std::exp(-(t - 0.2) / 0.03));
  };
  mix(s, tone(0.32, Wave::Sine, rise, env), 0.02, 0.55);
  mix(s, tone(0.32, Wave::Sine, [&](double t) { return 2 * rise(t); }, env), 0.02, 0.12);
  mix(s, tone(0.12, Wave::Sine, [](double) { return 1568.0; }, decay(0.035, 0.001)), 0.24, 0.35);
  mix(s, tone(0.12, Wave::Sine, [](double) { return 3136.0; }, decay(0.02, 0.001)), 0.24, 0.1);
  fadeEdges(s, 0.0002, 0.02);
  normalize(s, 0.7);  // the sustained bwoop sounds loud beside the pops at the same peak
  return s;
}

// A bubble filling up again: a breath of air rising in pitch, with a faint squeak of plastic.
Signal inflate() {
  Noise n(0x1f);
  const double len = 0.36;
  auto swell = [len](double t) {
    const double x = t / len;
    return std::sin(3.14159 * std::pow(x, 0.7)) * (x < 0.85 ? 1.0 : (1 - x) / 0.15);
  };
  Signal s = filtered(noise(len, n, swell), Filter::BandPass, [len](double t) { return 450 * std::pow(6.0, t / len); }, 3.0);
  mix(s, tone(len, Wave::Sine, [len](double t) { return 320 * std::pow(2.2, t / len); },
              [&](double t) { return 0.06 * swell(t); }));
  fadeEdges(s, 0.005, 0.02);
  normalize(s, 0.5);
  return s;
}

// The end of the round: a stadium air horn, two brassy notes a major third apart.
Signal horn() {
  const double len = 1.3;
  auto env = [len](double t) {
    const double a = std::min(t / 0.04, 1.0);
    const double r = t > len - 0.18 ? (len - t) / 0.18 : 1.0;
    return a * r * (1 - 0.12 * std::min(t / len, 1.0));
  };
  Signal s;
  for (double f : {349.2, 440.0, 351.0, 437.5}) {
    auto freq = [f](double t) {
      const double scoop = 1 - 0.06 * std::exp(-t / 0.05);  // the horn's pitch settles as it starts
      return f * scoop * (1 + 0.004 * std::sin(2 * 3.14159 * 5.5 * t));
    };
    mix(s, tone(len, Wave::Saw, freq, env), 0, 0.25);
  }
  s = filtered(s, Filter::LowPass, [](double t) { return 1800 + 1400 * std::exp(-t / 0.15); }, 1.4);
  Noise n(0x40);
  mix(s, filtered(noise(len, n, env), Filter::BandPass, [](double) { return 1200.0; }, 1.0), 0, 0.05);
  saturate(s, 2.2);
  fadeEdges(s, 0.002, 0.03);
  normalize(s, 0.85);
  return s;
}

// A 2-point pop: a bright two-note chime.
Signal bonus() {
  Signal s;
  auto bell = [](double f, double tau) {
    Signal b = tone(0.42, Wave::Sine, [f](double) { return f; }, decay(tau, 0.002));
    mix(b, tone(0.42, Wave::Sine, [f](double) { return 2.0 * f; }, decay(tau * 0.5, 0.002)), 0, 0.35);
    mix(b, tone(0.42, Wave::Sine, [f](double) { return 3.01 * f; }, decay(tau * 0.25, 0.002)), 0, 0.15);
    return b;
  };
  mix(s, bell(1318.5, 0.12), 0, 0.8);
  mix(s, bell(1975.5, 0.16), 0.07, 0.9);
  // Sparkle on top.
  mix(s, tone(0.1, Wave::Sine, [](double) { return 5274.0; }, decay(0.02, 0.001)), 0.1, 0.08);
  mix(s, tone(0.1, Wave::Sine, [](double) { return 6272.0; }, decay(0.015, 0.001)), 0.15, 0.06);
  s.resize(frames(0.48));
  fadeEdges(s, 0.0005, 0.03);
  normalize(s, 0.85);
  return s;
}

// The start of a round: a starter pistol's crack with a short echo.
Signal gunshot() {
  Noise n(0x99);
  const double len = 0.65;
  Signal s = noise(len, n, decay(0.006, 0.0002));
  mix(s, filtered(noise(len, n, decay(0.05, 0.001)), Filter::LowPass, [](double) { return 900.0; }, 0.8), 0, 1.6);
  mix(s, tone(len, Wave::Sine, glide(120, 58, 0.03), decay(0.07, 0.001)), 0, 0.7);
  // The echo off the stands: a softer, darker tail.
  Signal tail = filtered(noise(len, n, [](double t) { return std::exp(-t / 0.12); }), Filter::LowPass,
                         [](double t) { return 2200 * std::exp(-t / 0.3) + 300; }, 0.7);
  mix(s, tail, 0.03, 0.35);
  s.resize(frames(len));
  saturate(s, 2.5);
  fadeEdges(s, 0.0002, 0.08);
  normalize(s, 0.94);
  return s;
}

// Each of the last five seconds: the tick of a clock.
Signal tick() {
  Noise n(0x7c);
  const double len = 0.085;
  Signal s = filtered(noise(len, n, decay(0.0006, 0.0001)), Filter::HighPass, [](double) { return 2000.0; }, 0.7);
  mix(s, tone(len, Wave::Sine, [](double) { return 3150.0; }, decay(0.006, 0.0002)), 0, 0.5);
  mix(s, tone(len, Wave::Sine, [](double) { return 5050.0; }, decay(0.004, 0.0002)), 0, 0.3);
  mix(s, tone(len, Wave::Sine, glide(1100, 880, 0.004), decay(0.013, 0.0004)), 0, 0.45);
  s.resize(frames(len));
  fadeEdges(s, 0.0001, 0.01);
  normalize(s, 0.7);
  return s;
}

struct Recipe {
  const char* name;  // file stem, as the game's sound table names the file
  std::function<Signal()> make;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "popsheet_sounds: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  const std::vector<Recipe> recipes{
      {"Inflate", inflate}, {"SillyPop_1", sillyPop}, {"pop1", pop1},       {"pop2", pop2},     {"pop3", pop3},
      {"horn", horn},       {"bonus2", bonus},        {"gunshot", gunshot}, {"tickin2", tick},
  };
  bool ok = true;
  for (const Recipe& r : recipes) {
    ok = writeAiff(out / (std::string(r.name) + ".aif"), r.make(), static_cast<std::uint32_t>(kRate)) && ok;
  }
  return ok ? 0 : 1;
}
