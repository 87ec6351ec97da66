#pragma once
// The two doors through which the client makes sound. GameSfx: effects,
// from the world's events, the hero's steps and swings, and the interface.
// GameMusic: starts the sound side with the program, and feeds the music
// and ambience directors from the hero twice a second. Both are static: one
// sound side per process.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/ambience_director.h"
#include "audio/audio_engine.h"
#include "audio/music_director.h"
#include "audio/sfx_director.h"
#include "audio/sfx_event_mapper.h"
#include "audio/sfx_sounds.h"
#include "imports/weapon_family.h"

namespace quill::client {
class GameUiSettings;
}

namespace quill::audio {

struct HeroAudioState {
  bool present = false;
  bool dead = false;
  std::int64_t level = 0;
  std::int64_t hp = 0;
  std::int64_t maxHp = 0;
  bool inCombat = false;
  // The creature id of the boss the hero fights: a live boss it targets.
  std::optional<std::int64_t> bossTarget;
};

// What the sound side reads of the game world beyond the event mapper's view.
class GameAudioWorld : public SfxWorldView {
 public:
  [[nodiscard]] virtual std::optional<std::int64_t> shownFloor() const = 0;
  [[nodiscard]] virtual HeroAudioState hero() const = 0;
  // The world's boot overlay is up: nothing is sampled.
  [[nodiscard]] virtual bool booting() const { return false; }
  // The track of a world event the hero takes part in (the night reign's on
  // its floor), which plays over the place's own; none: the place's.
  [[nodiscard]] virtual std::optional<std::string> eventTrack() const { return std::nullopt; }
};

// The last level seen: a level-up is a level above it.
class SfxLocalStatus {
 public:
  [[nodiscard]] std::vector<SfxCue> sample(std::int64_t level);
  void reset() { _level.reset(); }

 private:
  std::optional<std::int64_t> _level;
};

class GameSfx {
 public:
  static constexpr double kSampleMs = 200;
  static constexpr double kLowHealthShare = 0.25;
  static constexpr double kLowHealthGain = 1.2;

  [[nodiscard]] static SfxDirector& director();
  // Attaches the engine's effect backend; once per process.
  static void boot(std::shared_ptr<AudioEngine> engine, const AudioTasks& tasks, const std::string& assetRoot);
  static void catalogLoaded(std::function<void()> done = {});
  static void setPaused(bool paused);
  static void unlock();
  static void attachWorld(const GameAudioWorld* world);
  static void enterWorld();
  static void leaveWorld();
  static void onSimEvents(const std::vector<sim::SimEvent>& events);
  static void ui(std::string_view key);
  static void localStep(std::int64_t floorId, std::int64_t x, std::int64_t y);
  static void localAttack(sim::WeaponFamily family);
  static void localWandShot(std::string_view element);
  static void remoteShot(std::string_view kind, std::int64_t floorId, double x, double y);
  // The 200 ms step: level-ups and the low-health heartbeat.
  static void sampleLocalPlayer();
  [[nodiscard]] static bool booted();
  [[nodiscard]] static const GameAudioWorld* world();
  // Sets the volume source of the effects (0 while muted).
  static void setVolumeSource(std::function<double()> volume);
};

// Follows whether the program is out of sight while it lives: hidden by the
// system, or its windows minimised with none left in view. It tells each
// change once, as it happens.
class ProgramVisibility {
 public:
  explicit ProgramVisibility(std::function<void(bool hidden)> changed);
  ~ProgramVisibility();
  ProgramVisibility(const ProgramVisibility&) = delete;
  ProgramVisibility& operator=(const ProgramVisibility&) = delete;
  [[nodiscard]] bool hidden() const;

 private:
  struct Watch;
  std::unique_ptr<Watch> _watch;
};

class GameMusic {
 public:
  static constexpr double kSampleMs = 500;

  [[nodiscard]] static MusicDirector& music();
  [[nodiscard]] static AmbienceDirector& ambience();
  // Starts the sound side: backends over one engine, the settings' volumes,
  // the pause while the program is hidden, the catalog and the hunting
  // grounds; the engine itself starts at the first sound.
  static void boot(client::GameUiSettings& settings, const std::string& dataFolder);
  static void enterWorld();
  static void leaveWorld();
  static void onPointerDown();
  // Music, ambience and effects pause while the program is out of sight and
  // go on when it is back, in that order.
  static void setProgramHidden(bool hidden);
  // The 500 ms step, public for tests.
  static void sampleLocalPlayer();
  [[nodiscard]] static bool isBossCreature(std::int64_t creatureId);
  // The engine the program plays through, for tests that render it.
  [[nodiscard]] static std::shared_ptr<AudioEngine> engine();
};

}  // namespace quill::audio
