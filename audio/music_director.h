#pragma once
// Which track plays: the title's outside the world; in it, an event's
// track, a boss's, or one for where the player is (a place, a hunting
// ground, the floor, any dungeon), alternating with rests, changing
// places through a rest, boss tracks cutting in and out.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_backends.h"
#include "audio/sfx_library.h"

namespace quill::audio {

struct HuntingGroundSpot {
  std::string name;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
};

// The hunting ground the player is in: entered within 22 tiles of its
// centre, left beyond 30, so walking along an edge does not flicker.
class HuntingGroundLocator {
 public:
  static constexpr double kEnterRadius = 22;
  static constexpr double kLeaveRadius = 30;
  const HuntingGroundSpot* update(std::int64_t floorId, const std::vector<HuntingGroundSpot>& grounds, std::int64_t x,
                                  std::int64_t y);
  void reset() {
    _current.reset();
    _currentFloor.reset();
  }

 private:
  std::optional<HuntingGroundSpot> _current;
  std::optional<std::int64_t> _currentFloor;
};

// A random whole number of milliseconds from a to b, both ends included; a
// when b is not past a. Rests, beds and silences all draw their lengths so.
[[nodiscard]] double randomBetweenMs(AudioRandom& random, double a, double b);

// The clock, timers and random source the directors run on.
struct DirectorEnvironment {
  std::function<double()> nowMs;
  // Runs the action after a delay on the interface thread; the returned
  // function cancels it.
  std::function<std::function<void()>(double ms, std::function<void()>)> after;
  std::shared_ptr<AudioRandom> random;
  std::function<std::vector<HuntingGroundSpot>(std::int64_t floorId)> groundsOnFloor;
};

class MusicDirector {
 public:
  static constexpr double kMenuCrossFade = 2.5;
  static constexpr double kWorldCrossFade = 6.0;
  static constexpr double kWorldLevel = 0.5;
  static constexpr double kMenuLevel = 1.0;
  static constexpr double kCombatFadeIn = 1.0;
  static constexpr double kCombatFadeOut = 5.0;
  static constexpr double kCombatEndDelayMs = 3000;
  static constexpr double kRestAfterMinMs = 240000, kRestAfterMaxMs = 420000;
  static constexpr double kRestMinMs = 10000, kRestMaxMs = 40000;
  static constexpr double kRestPostponeMs = 30000;

  MusicDirector(std::function<double()> volume, DirectorEnvironment environment);

  void useBackend(std::shared_ptr<MusicBackend> backend);
  void catalogLoaded();
  void enterWorld();
  void showMenu();
  void updateWorld(std::int64_t floorId, std::int64_t x, std::int64_t y);
  void setCombat(std::optional<std::int64_t> bossId, bool inCombat);
  void setEventTrack(std::optional<std::string> trackId);
  void setPaused(bool paused);
  void volumeChanged();

  [[nodiscard]] bool resting() const { return _resting; }
  [[nodiscard]] std::optional<std::int64_t> bossId() const { return _bossId; }
  [[nodiscard]] const std::optional<std::string>& currentId() const { return _currentId; }
  [[nodiscard]] bool hasVoice() const { return _currentVoice.has_value(); }

  // Tests look inside through these.
  // Whether the music is the world's.
  [[nodiscard]] bool inWorld() const { return _inWorld; }

 private:
  struct Wanted {
    bool keep = false;
    std::optional<AudioEntry> track;
  };

  [[nodiscard]] double now() const { return _env.nowMs(); }
  [[nodiscard]] double between(double a, double b);
  [[nodiscard]] double volumeFor(const AudioEntry& entry) const;
  void schedule();
  void run();
  void applyOnce(std::function<void()> done);
  [[nodiscard]] Wanted resolve();
  [[nodiscard]] std::optional<AudioEntry> pick(const std::vector<const AudioEntry*>& pool);
  void beginRest();
  void endRest();
  void checkRest();
  void planRest();
  void endCombat();
  void clearCombat();
  void fadeCurrent(double seconds);

  std::function<double()> _volume;
  DirectorEnvironment _env;
  std::shared_ptr<MusicBackend> _backend;
  HuntingGroundLocator _locator;
  bool _resting = false;
  std::optional<double> _restUntil;
  std::optional<double> _trackEndsAt;
  bool _worldTrack = false;
  bool _forceRestart = false;
  std::optional<double> _pausedAt;
  std::optional<double> _nextRestAt;
  bool _catalogLoaded = false;
  bool _paused = false;
  bool _inCombat = false;
  std::optional<std::int64_t> _bossId;
  std::optional<std::string> _bossLand;
  std::function<void()> _cancelCombatEnd;
  bool _inWorld = false;
  std::optional<std::int64_t> _floorId;
  std::int64_t _x = 0, _y = 0;
  std::optional<std::string> _lastWorldId;
  std::optional<std::string> _currentId;
  std::optional<AudioEntry> _currentEntry;
  std::optional<MusicVoice> _currentVoice;
  bool _running = false;
  bool _rerun = false;
  std::uint64_t _request = 0;  // counts passes; a start answered after a newer pass is stopped
  std::optional<std::string> _eventTrack;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace quill::audio
