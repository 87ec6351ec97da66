#pragma once
// The world's background beds (wind, water, crowds): one looping bed at a
// time for where the player is, played a while, faded, followed by a
// silence, then another bed of the same zone. It ducks in combat and fills
// the music's rests.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/music_director.h"

namespace quill::audio {

class AmbienceDirector {
 public:
  static constexpr double kLevel = 0.6;
  static constexpr double kCombatFactor = 0.5;
  static constexpr double kBedMinMs = 45000, kBedMaxMs = 90000;
  static constexpr double kSilenceMinMs = 20000, kSilenceMaxMs = 50000;
  static constexpr double kNewZoneDelayMs = 2000;
  static constexpr double kFadeIn = 5.0;
  static constexpr double kBedFadeOut = 6.0;
  static constexpr double kZoneFadeOut = 3.0;
  static constexpr double kCombatFade = 1.5;

  AmbienceDirector(std::function<double()> volume, DirectorEnvironment environment);

  void useBackend(std::shared_ptr<MusicBackend> backend);
  void catalogLoaded();
  void enterWorld();
  void leaveWorld();
  void updateWorld(std::int64_t floorId, std::int64_t x, std::int64_t y);
  void setCombat(bool inCombat);
  void setMusicResting(bool resting);
  void setPaused(bool paused);
  void volumeChanged();
  void tick();

  [[nodiscard]] bool playing() const { return _playing; }
  [[nodiscard]] const std::optional<AudioEntry>& bed() const { return _bed; }
  // Tests look inside through these.
  // The zone whose bed plays.
  [[nodiscard]] std::optional<std::string> zoneKey() const { return _zone ? std::optional(_zone->key) : std::nullopt; }

 private:
  [[nodiscard]] double now() const { return _env.nowMs(); }
  [[nodiscard]] double between(double a, double b);
  [[nodiscard]] double volumeFor(const AudioEntry& bed) const;
  void stopBed(double fadeSeconds);
  void startBed();
  void restartPhase();

  std::function<double()> _volume;
  DirectorEnvironment _env;
  std::shared_ptr<MusicBackend> _backend;
  HuntingGroundLocator _locator;
  bool _catalogLoaded = false;
  bool _paused = false;
  bool _inCombat = false;
  bool _musicResting = false;
  bool _inWorld = false;
  std::optional<std::int64_t> _floorId;
  std::int64_t _x = 0, _y = 0;
  std::optional<AmbienceZone> _zone;
  std::optional<AudioEntry> _bed;
  std::optional<MusicVoice> _voice;
  std::optional<std::string> _lastBedId;
  bool _playing = false;
  std::optional<double> _phaseEndsAt;
  std::uint64_t _generation = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace quill::audio
