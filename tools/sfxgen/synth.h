#pragma once
// The few building blocks every generated sound is made of: oscillators,
// noise, envelopes, filters and mixing, over plain float buffers. Everything
// draws from one seeded source, so a sound is the same on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace quill::sfxgen {

using Buffer = std::vector<float>;

inline constexpr double kTau = 2 * std::numbers::pi;

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : _engine(seed) {}
  double uniform(double a = 0, double b = 1) { return std::uniform_real_distribution<double>(a, b)(_engine); }
  int integer(int a, int b) { return std::uniform_int_distribution<int>(a, b)(_engine); }
  double noise() { return uniform(-1, 1); }

 private:
  std::mt19937_64 _engine;
};

inline Buffer silence(double seconds, int rate) {
  return Buffer(static_cast<std::size_t>(std::max(0.0, seconds) * rate), 0.0F);
}

// Adds b into a from a given offset, growing a as needed.
inline void mixInto(Buffer& a, const Buffer& b, std::size_t at = 0, double gain = 1) {
  if (a.size() < at + b.size()) a.resize(at + b.size(), 0.0F);
  for (std::size_t i = 0; i < b.size(); ++i) a[at + i] += static_cast<float>(b[i] * gain);
}

inline double rms(const Buffer& b) {
  if (b.empty()) return 0;
  double sum = 0;
  for (float v : b) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(b.size()));
}

// Scales so the loudness (RMS) is the target, keeping the peak under 0.9
// (lossy coding overshoots a little).
inline void level(Buffer& b, double targetRms) {
  const double now = rms(b);
  if (now <= 0) return;
  double k = targetRms / now;
  float top = 0;
  for (float v : b) top = std::max(top, std::fabs(v));
  if (top * k > 0.9) k = 0.9 / top;
  for (float& v : b) v = static_cast<float>(v * k);
}

// Short fades at both ends so no sound starts or stops with a click.
inline void declick(Buffer& b, int rate, double seconds = 0.004) {
  const auto n = std::min(b.size() / 2, static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<float>(static_cast<double>(i) / static_cast<double>(n));
    b[i] *= k;
    b[b.size() - 1 - i] *= k;
  }
}

enum class Wave { sine, square, saw, triangle };

inline double waveAt(Wave w, double phase) {
  const double p = phase - std::floor(phase);
  switch (w) {
    case Wave::sine:
      return std::sin(kTau * p);
    case Wave::square:
      return p < 0.5 ? 1 : -1;
    case Wave::saw:
      return 2 * p - 1;
    case Wave::triangle:
      return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
  }
  return 0;
}

// A tone whose frequency glides from f0 to f1 (exponentially), under an
// attack and an exponential decay.
inline Buffer tone(Wave w, double f0, double f1, double seconds, int rate, double attack = 0.005, double decay = 0) {
  Buffer out(static_cast<std::size_t>(seconds * rate));
  double phase = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double f = f0 * std::pow(f1 / f0, t / seconds);
    phase += f / rate;
    double env = t < attack ? t / attack : 1.0;
    if (decay > 0) env *= std::exp(-(t - std::min(t, attack)) / decay);
    out[i] = static_cast<float>(waveAt(w, phase) * env);
  }
  return out;
}

// Frequency modulation: a carrier under a modulator at a ratio, its index
// falling from i0 to i1 over the sound.
inline Buffer fm(double f, double ratio, double i0, double i1, double seconds, int rate, double decay) {
  Buffer out(static_cast<std::size_t>(seconds * rate));
  double pc = 0, pm = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double index = i0 + (i1 - i0) * t / seconds;
    pm += f * ratio / rate;
    pc += f / rate;
    const double v = std::sin(kTau * pc + index * std::sin(kTau * pm));
    out[i] = static_cast<float>(v * std::exp(-t / decay) * std::min(1.0, t / 0.003));
  }
  return out;
}

inline Buffer noise(double seconds, int rate, Rng& rng, double attack = 0.002, double decay = 0) {
  Buffer out(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    double env = t < attack ? t / attack : 1.0;
    if (decay > 0) env *= std::exp(-t / decay);
    out[i] = static_cast<float>(rng.noise() * env);
  }
  return out;
}

// A state-variable filter whose cutoff glides from c0 to c1; the mode picks
// its low, band or high output.
enum class Pass { low, band, high };

inline void filter(Buffer& b, Pass mode, double c0, double c1, int rate, double q = 0.7) {
  // The trapezoidal state-variable form: stable at every cutoff below
  // half the rate, where the textbook form blows up past a sixth of it.
  const double k = 1.0 / std::max(0.5, q);
  double ic1 = 0, ic2 = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(b.size());
    const double cutoff = std::clamp(c0 * std::pow(c1 / c0, t), 20.0, rate * 0.45);
    const double g = std::tan(std::numbers::pi * cutoff / rate);
    const double a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
    const double v0 = b[i];
    const double v3 = v0 - ic2;
    const double v1 = a1 * ic1 + a2 * v3;
    const double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    const double out = mode == Pass::low ? v2 : mode == Pass::band ? v1 : v0 - k * v1 - v2;
    b[i] = static_cast<float>(out);
  }
}

// An amplitude envelope laid over a buffer: attack, hold, then decay to zero.
inline void shape(Buffer& b, int rate, double attack, double hold, double release) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    double env = 1;
    if (t < attack) {
      env = t / attack;
    } else if (t > attack + hold) {
      env = std::max(0.0, 1 - (t - attack - hold) / release);
    }
    b[i] = static_cast<float>(b[i] * env);
  }
}

// A plucked string (Karplus-Strong): the twang of a bow, a harp's note.
inline Buffer pluck(double f, double seconds, int rate, Rng& rng, double brightness = 0.5) {
  Buffer out(static_cast<std::size_t>(seconds * rate));
  const auto period = std::max<std::size_t>(2, static_cast<std::size_t>(rate / f));
  std::vector<double> line(period);
  for (double& v : line) v = rng.noise();
  std::size_t at = 0;
  for (float& v : out) {
    const std::size_t next = (at + 1) % period;
    const double sample = line[at];
    // Averaging neighbours is the string's damping; brightness keeps more
    // of the sample itself, so the note rings longer and sharper.
    line[at] = (brightness * line[at] + (1 - brightness) * 0.5 * (line[at] + line[next])) * 0.995;
    v = static_cast<float>(sample);
    at = next;
  }
  return out;
}

// A struck metal or glass: inharmonic partials, each decaying at its own pace.
inline Buffer bell(double f, double seconds, int rate, const std::vector<double>& ratios, double decay) {
  Buffer out(static_cast<std::size_t>(seconds * rate));
  for (std::size_t k = 0; k < ratios.size(); ++k) {
    const double fk = f * ratios[k];
    if (fk > rate * 0.45) continue;
    const double dk = decay / (1 + 0.6 * static_cast<double>(k));
    const double ak = 1.0 / (1 + static_cast<double>(k));
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double t = static_cast<double>(i) / rate;
      out[i] += static_cast<float>(ak * std::sin(kTau * fk * t) * std::exp(-t / dk) * std::min(1.0, t / 0.002));
    }
  }
  return out;
}

// A plain feedback echo with damping: rooms, caves, halls.
// A take played faster or slower: the same sound a little higher or lower,
// so that takes of a recipe without noise in it still differ.
inline Buffer repitch(const Buffer& b, double factor) {
  if (b.empty() || factor <= 0) return b;
  const auto frames = static_cast<std::size_t>(static_cast<double>(b.size()) / factor);
  Buffer out(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double at = static_cast<double>(i) * factor;
    const auto lo = static_cast<std::size_t>(at);
    const std::size_t hi = std::min(lo + 1, b.size() - 1);
    const double t = at - static_cast<double>(lo);
    out[i] = static_cast<float>(b[lo] * (1 - t) + b[hi] * t);
  }
  return out;
}

inline void echo(Buffer& b, int rate, double delaySeconds, double feedback, double tailSeconds) {
  const auto delay = static_cast<std::size_t>(delaySeconds * rate);
  if (delay == 0) return;
  b.resize(b.size() + static_cast<std::size_t>(tailSeconds * rate), 0.0F);
  double lp = 0;
  for (std::size_t i = delay; i < b.size(); ++i) {
    lp = 0.6 * lp + 0.4 * b[i - delay];
    b[i] += static_cast<float>(lp * feedback);
  }
}

// A thicker room than one echo: four spaced taps.
inline void room(Buffer& b, int rate, double size, double wet) {
  Buffer dry = b;
  Buffer sum(b.size() + static_cast<std::size_t>(size * 1.6 * rate), 0.0F);
  mixInto(sum, dry);
  for (double tap : {0.29, 0.47, 0.71, 1.0}) {
    Buffer copy = dry;
    echo(copy, rate, size * tap, 0.35, size);
    filter(copy, Pass::low, 4000, 2500, rate);
    mixInto(sum, copy, 0, wet * 0.25);
  }
  b = std::move(sum);
}

}  // namespace quill::sfxgen
