#pragma once
// The one playback policy of every sound effect: whether a cue may sound
// (pause, volume, floor, distance, repeat window, voice caps), how loud,
// from which side and how fast, and the few named loops.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "audio/audio_backends.h"
#include "audio/sfx_library.h"

namespace quill::audio {

// A point on a floor, in tiles.
struct SfxPos {
  std::int64_t floorId = 0;
  double x = 0;
  double y = 0;
  bool operator==(const SfxPos&) const = default;
};

struct SfxCue {
  std::string key;
  std::optional<SfxPos> at;
  double gain = 1.0;
  bool exact = false;
  std::optional<double> pitch;
  bool operator==(const SfxCue&) const = default;
  [[nodiscard]] std::string text() const;
};

class SfxDirector {
 public:
  using Volume = std::function<double()>;
  using Clock = std::function<double()>;  // milliseconds

  static constexpr double kMaxDistanceTiles = 14.0;
  static constexpr double kFadeStartTiles = 3.0;
  static constexpr double kEdgeVolume = 0.15;
  static constexpr double kPanDistanceTiles = 9.0;
  static constexpr double kMaxPan = 0.7;
  static constexpr double kPitchJitter = 0.05;
  static constexpr std::size_t kMaxVoicesPerKey = 3;
  static constexpr std::size_t kMaxVoices = 24;
  static constexpr double kRepeatWindowMs = 45;
  static constexpr double kHurtRepeatWindowMs = 350;
  static constexpr double kMinimumVolume = 0.01;
  static constexpr double kAssumedTakeMs = 1000;
  static constexpr double kLoopStopFadeSeconds = 0.4;
  static constexpr double kPauseFadeSeconds = 0.15;

  explicit SfxDirector(Volume volume, Clock clock = {}, std::shared_ptr<AudioRandom> random = nullptr);

  bool play(const SfxCue& cue);
  bool playUi(std::string_view key);
  void playAll(const std::vector<SfxCue>& cues);
  void setLoop(const std::string& slot, const std::optional<std::string>& key, double gain = 1.0);
  void setPaused(bool paused);
  void useBackend(std::shared_ptr<SfxBackend> backend);
  void catalogLoaded(std::function<void()> done = {});
  void markUnavailable(const AudioEntry& entry);
  void volumeChanged();
  void leaveWorld();

  [[nodiscard]] const std::optional<SfxPos>& listener() const { return _listener; }
  void setListener(std::optional<SfxPos> at) { _listener = at; }
  [[nodiscard]] std::uint64_t playRequests() const { return _playRequests; }
  [[nodiscard]] bool paused() const { return _paused; }
  [[nodiscard]] SfxLibrary& library() { return _library; }
  [[nodiscard]] const std::shared_ptr<SfxBackend>& backend() const { return _backend; }
  // How often each sound has started in this run, by the key it played from
  // (a few hundred keys at most: the catalog's).
  [[nodiscard]] const std::map<std::string, std::uint64_t>& playedCounts() const { return _played; }

  // Tests look inside through these.
  // Whether a slot holds a loop and whether it sounds.
  [[nodiscard]] bool hasLoop(const std::string& slot) const;
  [[nodiscard]] bool loopSounding(const std::string& slot) const;

 private:
  struct Active {
    std::string key;
    double until = 0;
  };
  struct Loop {
    std::string key;
    AudioEntry entry;
    double gain = 1;
    std::optional<SfxVoice> voice;
  };

  [[nodiscard]] double now() const;
  [[nodiscard]] double effectVolume() const;
  [[nodiscard]] double loopVolume(const Loop& loop) const;
  void startLoop(Loop& loop);
  void restartLoops();
  void stopLoopVoice(Loop& loop, double fadeSeconds);

  std::shared_ptr<SfxBackend> _backend;
  Volume _volume;
  Clock _clock;
  std::shared_ptr<AudioRandom> _random;
  SfxLibrary _library;
  bool _paused = false;
  std::optional<SfxPos> _listener;
  std::vector<Active> _active;
  std::unordered_map<std::string, double> _lastStart;
  std::vector<std::pair<std::string, Loop>> _loops;  // in the order the slots were made
  std::uint64_t _playRequests = 0;
  std::map<std::string, std::uint64_t> _played;

  Loop* loopOf(const std::string& slot);
  void eraseLoop(const std::string& slot);
};

}  // namespace quill::audio
