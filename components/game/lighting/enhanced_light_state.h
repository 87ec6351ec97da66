#pragma once
// What the enhanced lighting keeps from frame to frame besides its grid: the
// floor's mood, the clock every flicker runs on, the lightning of a stormy
// mood, and two bounded lists of short-lived coloured lights: flashes (a
// bolt's hop) and stains (the glow a spell leaves on the ground). It only
// keeps and ages them; the layer draws them. Qt-free.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "components/game/lighting/light_moods.h"

namespace quill::client {

// A flash and a stain hold the same: where (world pixels), how wide (light
// grid cells), the colour (its alpha unused), how long and how old.
struct LightMark {
  double x = 0;
  double y = 0;
  double radius = 0;
  std::uint32_t argb = 0;
  double life = 0;
  double age = 0;
  bool operator==(const LightMark&) const = default;
};
using LightFlash = LightMark;
using LightStain = LightMark;

class EnhancedLightState {
 public:
  static constexpr std::size_t kMaxStains = 96;
  static constexpr std::size_t kMaxFlashes = 24;

  EnhancedLightState();

  // A new mood forgets the old one's stains, flashes and strike; the same
  // mood again changes nothing.
  void setMood(const BiomeLightMood& mood);
  [[nodiscard]] const BiomeLightMood& mood() const { return *_mood; }
  // Advances the clock and ages the marks; true when a lightning strike
  // begins in this step.
  bool update(double dt);
  // The oldest goes when the list is full. A mark of no life, no width or
  // outside the numbers is not kept.
  void addFlash(const LightFlash& flash);
  void addStain(const LightStain& stain);
  void clearMarks();
  [[nodiscard]] const std::vector<LightFlash>& flashes() const { return _flashes; }
  [[nodiscard]] const std::vector<LightStain>& stains() const { return _stains; }

  [[nodiscard]] double clock() const { return _clock; }
  // The mood's pulse now, 0 when it has none.
  [[nodiscard]] double pulseLevel() const;
  // How much the halos of the lights swell with the pulse.
  [[nodiscard]] double haloSwell() const;
  // The state's own draws, uniform in [0, 1).
  double draw();

  // Tests look inside through these.
  [[nodiscard]] double strikeLevel() const { return _strikeLevel; }
  [[nodiscard]] double strikeCountdown() const { return _strikeCountdown; }

 private:
  const BiomeLightMood* _mood;
  std::vector<LightStain> _stains;
  std::vector<LightFlash> _flashes;
  double _clock = 0;
  double _strikeCountdown = 2;
  double _strikeLevel = 0;
  std::uint64_t _seed = 0x4c49474854ULL;
};

}  // namespace quill::client
