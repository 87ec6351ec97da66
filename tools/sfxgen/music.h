#pragma once
// The game's music and ambience beds, composed from a seed: a key, a mode,
// a chord progression and a tempo per track; a melody that walks the scale
// and lands on the chord's tones, a bass, a pad and drums, in loops that
// close on themselves. Beds are noise and voices shaped into wind, water,
// crowds, drips and drones.
#include <string>
#include <vector>

#include "tools/sfxgen/synth.h"

namespace quill::sfxgen {

inline constexpr int kMusicRate = 32000;
inline constexpr int kBedRate = 22050;

struct TrackSpec {
  std::string id;
  std::vector<std::string> contexts;
  int root = -9;                 // semitones from A4 (C4 = -9)
  std::vector<int> mode;         // the scale's steps from the root
  std::vector<int> progression;  // a scale degree per bar, repeated
  double bpm = 90;
  int bars = 32;
  Wave lead = Wave::triangle;
  double drums = 0.5;    // 0: none
  double density = 0.6;  // how many of the melody's steps sound
  double brightness = 2200;
  std::uint64_t seed = 1;
};

struct BedSpec {
  std::string id;
  std::vector<std::string> contexts;
  std::string kind;  // wind, waves, crowd, drips, birds, drone, sand, arena
  double seconds = 40;
  std::uint64_t seed = 1;
};

inline const std::vector<int> kMajor = {0, 2, 4, 5, 7, 9, 11};
inline const std::vector<int> kMinor = {0, 2, 3, 5, 7, 8, 10};
inline const std::vector<int> kDorian = {0, 2, 3, 5, 7, 9, 10};
inline const std::vector<int> kPhrygianDominant = {0, 1, 4, 5, 7, 8, 10};
inline const std::vector<int> kHarmonicMinor = {0, 2, 3, 5, 7, 8, 11};

inline std::vector<std::string> floorContexts(std::initializer_list<int> ids) {
  std::vector<std::string> out;
  for (int id : ids) out.push_back("floor:" + std::to_string(id));
  return out;
}

// Every floor below ground, the city's burrows as much as the lands' crypts:
// each takes the depths' music and the cave's drips, so no floor is silent.
inline std::vector<std::string> undergroundContexts() {
  return floorContexts({-1, -2, -3, -4, -5, -101, -102, -103, -201, -202, -203, -301, -302, -303, -304, -305});
}

inline std::vector<TrackSpec> tracks() {
  std::vector<std::string> depths = undergroundContexts();
  depths.push_back("instance:any");
  return {
      {.id = "title",
       .contexts = {"screen:welcome"},
       .root = -9,
       .mode = kMajor,
       .progression = {0, 5, 3, 4, 0, 3, 4, 4},
       .bpm = 72,
       .bars = 24,
       .lead = Wave::triangle,
       .drums = 0.25,
       .density = 0.55,
       .brightness = 2600,
       .seed = 11},
      {.id = "quill_watch",
       .contexts = floorContexts({100, 101, 102, 104}),
       .root = -7,
       .mode = kMajor,
       .progression = {0, 3, 4, 0, 5, 3, 1, 4},
       .bpm = 96,
       .bars = 32,
       .lead = Wave::triangle,
       .drums = 0.45,
       .density = 0.7,
       .brightness = 3000,
       .seed = 21},
      {.id = "quill_watch_evening",
       .contexts = floorContexts({100, 101}),
       .root = -4,
       .mode = kMajor,
       .progression = {0, 5, 1, 4, 0, 5, 3, 4},
       .bpm = 80,
       .bars = 24,
       .lead = Wave::sine,
       .drums = 0.2,
       .density = 0.5,
       .brightness = 2200,
       .seed = 22},
      {.id = "arena",
       .contexts = floorContexts({103}),
       .root = -10,
       .mode = kMinor,
       .progression = {0, 5, 6, 4},
       .bpm = 132,
       .bars = 40,
       .lead = Wave::saw,
       .drums = 0.9,
       .density = 0.8,
       .brightness = 2600,
       .seed = 31},
      {.id = "waset",
       .contexts = floorContexts({200, 201}),
       .root = -5,
       .mode = kPhrygianDominant,
       .progression = {0, 1, 0, 6, 0, 1, 3, 0},
       .bpm = 88,
       .bars = 24,
       .lead = Wave::saw,
       .drums = 0.6,
       .density = 0.65,
       .brightness = 2000,
       .seed = 41},
      {.id = "kaldvik",
       .contexts = floorContexts({300, 302}),
       .root = -12,
       .mode = kDorian,
       .progression = {0, 6, 3, 0, 5, 6, 3, 4},
       .bpm = 76,
       .bars = 24,
       .lead = Wave::triangle,
       .drums = 0.4,
       .density = 0.5,
       .brightness = 1800,
       .seed = 51},
      {.id = "lanternfall",
       .contexts = floorContexts({400, 402, 403, 404, 405}),
       .root = -8,
       .mode = kHarmonicMinor,
       .progression = {0, 5, 3, 4, 0, 3, 4, 4},
       .bpm = 70,
       .bars = 20,
       .lead = Wave::sine,
       .drums = 0.15,
       .density = 0.45,
       .brightness = 1500,
       .seed = 61},
      {.id = "depths",
       .contexts = depths,
       .root = -14,
       .mode = kMinor,
       .progression = {0, 0, 5, 6, 0, 3, 4, 4},
       .bpm = 64,
       .bars = 18,
       .lead = Wave::sine,
       .drums = 0.2,
       .density = 0.35,
       .brightness = 1200,
       .seed = 71},
      {.id = "boss",
       .contexts = {"boss:any"},
       .root = -11,
       .mode = kHarmonicMinor,
       .progression = {0, 0, 5, 4},
       .bpm = 144,
       .bars = 44,
       .lead = Wave::saw,
       .drums = 1.0,
       .density = 0.85,
       .brightness = 2800,
       .seed = 81},
      {.id = "night_reign",
       .contexts = {},
       .root = -13,
       .mode = kPhrygianDominant,
       .progression = {0, 1, 0, 4},
       .bpm = 118,
       .bars = 32,
       .lead = Wave::square,
       .drums = 0.85,
       .density = 0.7,
       .brightness = 1800,
       .seed = 91},
      {.id = "night_reign_final",
       .contexts = {},
       .root = -11,
       .mode = kHarmonicMinor,
       .progression = {0, 5, 1, 4},
       .bpm = 150,
       .bars = 44,
       .lead = Wave::saw,
       .drums = 1.0,
       .density = 0.9,
       .brightness = 3000,
       .seed = 92},
  };
}

inline std::vector<BedSpec> beds() {
  std::vector<std::string> caves = undergroundContexts();
  caves.push_back("instance:any");
  return {
      {.id = "town_birds", .contexts = floorContexts({100, 101, 102}), .kind = "birds", .seconds = 40, .seed = 101},
      {.id = "town_bustle", .contexts = floorContexts({100, 101, 102}), .kind = "crowd", .seconds = 40, .seed = 102},
      {.id = "arena_crowd", .contexts = floorContexts({103}), .kind = "arena", .seconds = 30, .seed = 103},
      {.id = "night_drone", .contexts = floorContexts({104}), .kind = "drone", .seconds = 40, .seed = 104},
      {.id = "desert_wind", .contexts = floorContexts({200, 201}), .kind = "sand", .seconds = 40, .seed = 201},
      {.id = "fjord_wind", .contexts = floorContexts({300, 302}), .kind = "wind", .seconds = 40, .seed = 301},
      {.id = "fjord_waves", .contexts = floorContexts({300}), .kind = "waves", .seconds = 40, .seed = 302},
      {.id = "haunted_woods", .contexts = floorContexts({400, 402, 403, 404, 405}), .kind = "drone", .seconds = 40, .seed = 401},
      {.id = "cave_drips", .contexts = caves, .kind = "drips", .seconds = 40, .seed = 501},
  };
}

namespace detail {

inline double pitch(int semitonesFromA4) {
  return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

inline int degreeToSemitone(const std::vector<int>& mode, int degree) {
  const int n = static_cast<int>(mode.size());
  const int octave = degree >= 0 ? degree / n : -((-degree + n - 1) / n);
  const int inside = degree - octave * n;
  return mode[static_cast<std::size_t>(inside)] + 12 * octave;
}

inline void addNote(Buffer& left, Buffer& right, std::size_t at, const Buffer& sound, double gain, double pan) {
  mixInto(left, sound, at, gain * (1 - std::max(0.0, pan)));
  mixInto(right, sound, at, gain * (1 + std::min(0.0, pan)));
}

inline Buffer kick() {
  return tone(Wave::sine, 110, 40, 0.35, kMusicRate, 0.001, 0.09);
}

inline Buffer snare(Rng& rng) {
  Buffer b = noise(0.22, kMusicRate, rng, 0.001, 0.05);
  filter(b, Pass::band, 2500, 1800, kMusicRate, 0.8);
  mixInto(b, tone(Wave::triangle, 190, 160, 0.12, kMusicRate, 0.001, 0.04), 0, 0.5);
  return b;
}

inline Buffer hat(Rng& rng) {
  Buffer b = noise(0.06, kMusicRate, rng, 0.001, 0.012);
  filter(b, Pass::high, 7000, 7000, kMusicRate);
  return b;
}

}  // namespace detail

// The track as interleaved stereo at kMusicRate.
inline Buffer composeTrack(const TrackSpec& spec) {
  using namespace detail;
  Rng rng(spec.seed);
  const double beat = 60.0 / spec.bpm;
  const double bar = beat * 4;
  const auto total = static_cast<std::size_t>(bar * spec.bars * kMusicRate);
  Buffer left(total, 0.0F), right(total, 0.0F);
  const auto at = [&](double seconds) { return static_cast<std::size_t>(seconds * kMusicRate); };

  // A motif of eight steps per bar, made once and varied: music repeats
  // itself, which is what makes it a tune rather than a walk of notes.
  std::vector<int> motif(8);
  int degree = 0;
  for (int& step : motif) {
    degree += rng.integer(-2, 2);
    degree = std::clamp(degree, -2, 7);
    step = degree;
  }
  std::vector<bool> rhythm(8);
  for (std::size_t i = 0; i < rhythm.size(); ++i) rhythm[i] = i % 4 == 0 || rng.uniform() < spec.density;

  Buffer kickSound = kick(), snareSound = snare(rng), hatSound = hat(rng);
  for (int b = 0; b < spec.bars; ++b) {
    const double start = b * bar;
    const int chord = spec.progression[static_cast<std::size_t>(b) % spec.progression.size()];
    const int section = (b / 8) % 4;  // A A' B A
    // The pad: the chord's three tones, one voice a side, slightly apart.
    for (int tone3 : {0, 2, 4}) {
      const double f = pitch(spec.root - 12 + degreeToSemitone(spec.mode, chord + tone3));
      Buffer pad = tone(Wave::triangle, f, f, bar + 0.3, kMusicRate, 0.25, 0);
      shape(pad, kMusicRate, 0.25, bar - 0.4, 0.45);
      filter(pad, Pass::low, spec.brightness * 0.5, spec.brightness * 0.4, kMusicRate);
      Buffer wide = tone(Wave::triangle, f * 1.004, f * 1.004, bar + 0.3, kMusicRate, 0.25, 0);
      shape(wide, kMusicRate, 0.25, bar - 0.4, 0.45);
      filter(wide, Pass::low, spec.brightness * 0.5, spec.brightness * 0.4, kMusicRate);
      mixInto(left, pad, at(start), 0.05);
      mixInto(right, wide, at(start), 0.05);
    }
    // The bass: the chord's root on the first and third beats.
    for (int k : {0, 2}) {
      const double f = pitch(spec.root - 24 + degreeToSemitone(spec.mode, chord));
      Buffer bass = tone(Wave::saw, f, f, beat * 1.8, kMusicRate, 0.01, beat);
      filter(bass, Pass::low, 500, 300, kMusicRate);
      addNote(left, right, at(start + k * beat), bass, 0.12, 0);
    }
    // The melody: the motif over the chord, its strong steps pulled onto
    // the chord's tones; the B section climbs, the last bar comes home.
    const bool last = b == spec.bars - 1;
    for (std::size_t s = 0; s < motif.size(); ++s) {
      if (!rhythm[s] || (section == 2 && s % 2 == 1 && rng.uniform() < 0.4)) continue;
      int d = motif[s] + chord % 3 + (section == 2 ? 2 : 0) + (section == 1 && s >= 6 ? 1 : 0);
      if (s % 4 == 0) {
        const int rel = ((d - chord) % 7 + 7) % 7;
        if (rel != 0 && rel != 2 && rel != 4) d += rel == 1 || rel == 3 ? -1 : 1;
      }
      if (last && s == 0) d = 7;
      if (last && s > 0) break;
      const double f = pitch(spec.root + 12 + degreeToSemitone(spec.mode, d));
      const double length = last ? bar : beat * 0.5 * (s % 2 == 0 && !rhythm[(s + 1) % 8] ? 2 : 1);
      Buffer n = tone(spec.lead, f, f, length + 0.15, kMusicRate, 0.01, length * 0.8);
      filter(n, Pass::low, spec.brightness, spec.brightness * 0.7, kMusicRate);
      addNote(left, right, at(start + s * beat * 0.5), n, 0.09, -0.25);
      // An answer an octave below, on the off beats, in the second section.
      if (section == 1 && s % 2 == 1) addNote(left, right, at(start + s * beat * 0.5 + beat * 0.25), n, 0.03, 0.4);
    }
    if (spec.drums > 0 && !last) {
      for (int k = 0; k < 4; ++k) {
        if (k % 2 == 0) addNote(left, right, at(start + k * beat), kickSound, 0.22 * spec.drums, 0);
        if (k % 2 == 1 && spec.drums > 0.3)
          addNote(left, right, at(start + k * beat), snareSound, 0.1 * spec.drums, 0.1);
        if (spec.drums > 0.4) {
          for (int h = 0; h < 2; ++h)
            addNote(left, right, at(start + (k + 0.5 * h) * beat), hatSound, 0.04 * spec.drums, 0.3);
        }
      }
    }
  }
  // The loop closes on itself: what rings past the end is folded onto the start.
  left.resize(total);
  right.resize(total);
  Buffer stereo(total * 2);
  for (std::size_t i = 0; i < total; ++i) {
    stereo[2 * i] = left[i];
    stereo[2 * i + 1] = right[i];
  }
  // Music sits under the effects: its volume setting starts high (70 %),
  // the effects' low (5 %), and the catalog lifts the effects by 2.
  level(stereo, 0.06);
  return stereo;
}

inline Buffer makeBed(const BedSpec& spec) {
  Rng rng(spec.seed);
  const auto n = static_cast<std::size_t>(spec.seconds * kBedRate);
  Buffer out(n, 0.0F);
  const auto slow = [&](std::size_t i, double period, double phase) {
    return 0.5 + 0.5 * std::sin(kTau * (static_cast<double>(i) / kBedRate / period + phase));
  };
  if (spec.kind == "wind" || spec.kind == "sand" || spec.kind == "drone") {
    Buffer air = noise(spec.seconds, kBedRate, rng);
    filter(air, Pass::band, spec.kind == "sand" ? 900 : 500, spec.kind == "sand" ? 700 : 400, kBedRate, 0.6);
    // The period divides the bed's length, so the gusts loop without a seam.
    for (std::size_t i = 0; i < n; ++i) air[i] *= static_cast<float>(0.3 + 0.7 * slow(i, spec.seconds / 4, 0.1));
    mixInto(out, air);
    if (spec.kind == "drone") {
      for (double f : {55.0, 82.4, 110.5}) {
        Buffer hum = tone(Wave::sine, f, f, spec.seconds, kBedRate, 2.0, 0);
        for (std::size_t i = 0; i < n; ++i) hum[i] *= static_cast<float>(slow(i, spec.seconds / 2, f));
        mixInto(out, hum, 0, 0.3);
      }
    }
  } else if (spec.kind == "waves") {
    Buffer sea = noise(spec.seconds, kBedRate, rng);
    filter(sea, Pass::low, 700, 700, kBedRate);
    for (std::size_t i = 0; i < n; ++i) sea[i] *= static_cast<float>(std::pow(slow(i, spec.seconds / 6, 0), 2.0));
    mixInto(out, sea);
  } else if (spec.kind == "drips") {
    Buffer room = noise(spec.seconds, kBedRate, rng);
    filter(room, Pass::low, 200, 200, kBedRate);
    mixInto(out, room, 0, 0.3);
    for (double t = 0.5; t < spec.seconds - 1; t += rng.uniform(0.6, 2.4)) {
      Buffer drip = tone(Wave::sine, rng.uniform(900, 1600), rng.uniform(1800, 2600), 0.08, kBedRate, 0.001, 0.03);
      echo(drip, kBedRate, 0.23, 0.45, 0.8);
      mixInto(out, drip, static_cast<std::size_t>(t * kBedRate), 0.5);
    }
  } else if (spec.kind == "birds") {
    Buffer breeze = noise(spec.seconds, kBedRate, rng);
    filter(breeze, Pass::band, 600, 600, kBedRate, 0.5);
    mixInto(out, breeze, 0, 0.25);
    for (double t = 0.3; t < spec.seconds - 1; t += rng.uniform(0.8, 3.0)) {
      const double f = rng.uniform(2600, 4200);
      for (int k = 0; k < rng.integer(2, 5); ++k) {
        Buffer chirp = tone(Wave::sine, f, f * rng.uniform(1.1, 1.4), 0.07, kBedRate, 0.005, 0.03);
        mixInto(out, chirp, static_cast<std::size_t>((t + k * 0.09) * kBedRate), 0.35);
      }
    }
  } else {  // crowd, arena: many far voices as formant blips over a murmur
    Buffer murmur = noise(spec.seconds, kBedRate, rng);
    filter(murmur, Pass::band, 450, 450, kBedRate, 1.2);
    mixInto(out, murmur, 0, spec.kind == "arena" ? 0.6 : 0.4);
    for (double t = 0.1; t < spec.seconds - 1; t += rng.uniform(0.05, spec.kind == "arena" ? 0.15 : 0.4)) {
      const double f = rng.uniform(110, 260);
      Buffer voice = tone(Wave::saw, f, f * rng.uniform(0.8, 1.2), rng.uniform(0.15, 0.4), kBedRate, 0.03, 0.1);
      filter(voice, Pass::band, f * 4, f * 3, kBedRate, 3);
      mixInto(out, voice, static_cast<std::size_t>(t * kBedRate), 0.12);
    }
  }
  out.resize(n);
  // The ends meet: a short crossfade of the end into the start.
  const std::size_t fold = std::min<std::size_t>(n / 4, kBedRate);
  for (std::size_t i = 0; i < fold; ++i) {
    const double k = static_cast<double>(i) / static_cast<double>(fold);
    out[i] = static_cast<float>(out[i] * k + out[n - fold + i] * (1 - k));
  }
  out.resize(n - fold);
  level(out, 0.1);
  return out;
}

}  // namespace quill::sfxgen
