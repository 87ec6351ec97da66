#pragma once
// What the directors play through: short effects (SfxBackend) and long,
// streamed, fading tracks (MusicBackend), each silent until start-up gives
// them the engine. Every engine call is guarded here: an engine fault is
// reported and becomes "no voice", never an exception for a director.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "audio/audio_catalog.h"
#include "audio/audio_engine.h"

namespace quill::audio {

// Where the sound side's work runs: decoding on a worker, results back on
// the interface thread, timers there, and the throttled diagnostic print.
struct AudioTasks {
  std::function<void(std::function<void()>)> background;
  std::function<void(std::function<void()>)> post;
  std::function<void(double seconds, std::function<void()>)> after;
  std::function<void(const std::string&)> report;
};

struct SfxVoice {
  VoiceHandle handle;
  bool operator==(const SfxVoice&) const = default;
};

class SfxBackend {
 public:
  virtual ~SfxBackend() = default;
  [[nodiscard]] virtual std::optional<SfxVoice> play(const AudioEntry& entry, double volume, bool loop = false,
                                                     double pan = 0, double speed = 1) = 0;
  // Done once the warm-up it asks for has finished.
  virtual void preload(const std::vector<AudioEntry>& entries, std::function<void()> done) = 0;
  virtual void setVolume(const SfxVoice& voice, double volume) = 0;
  virtual void stop(const SfxVoice& voice, double fadeSeconds = 0) = 0;
};

class SilentSfxBackend final : public SfxBackend {
 public:
  [[nodiscard]] std::optional<SfxVoice> play(const AudioEntry&, double, bool, double, double) override { return {}; }
  void preload(const std::vector<AudioEntry>&, std::function<void()> done) override {
    if (done) done();
  }
  void setVolume(const SfxVoice&, double) override {}
  void stop(const SfxVoice&, double) override {}
};

struct MusicVoice {
  VoiceHandle handle;
  std::shared_ptr<AudioSource> source;
  bool operator==(const MusicVoice& other) const { return handle == other.handle && source == other.source; }
};

class MusicBackend {
 public:
  using Started = std::function<void(std::optional<MusicVoice>)>;
  virtual ~MusicBackend() = default;
  virtual void start(const AudioEntry& entry, double fadeInSeconds, double volume, Started done) = 0;
  // Done once the voice is gone.
  virtual void stop(const MusicVoice& voice, double fadeOutSeconds, std::function<void()> done = {}) = 0;
  virtual void fadeVolume(const MusicVoice& voice, double seconds, double target) = 0;
  virtual void setVolume(const MusicVoice& voice, double volume) = 0;
  virtual void setPaused(const MusicVoice& voice, bool paused) = 0;
};

class SilentMusicBackend final : public MusicBackend {
 public:
  void start(const AudioEntry&, double, double, Started done) override {
    if (done) done(std::nullopt);
  }
  void stop(const MusicVoice&, double, std::function<void()> done) override {
    if (done) done();
  }
  void fadeVolume(const MusicVoice&, double, double) override {}
  void setVolume(const MusicVoice&, double) override {}
  void setPaused(const MusicVoice&, bool) override {}
};

// Starts the shared engine once; callers that ask while a start runs share
// it, and a failed start is tried again at the next need.
class AudioEngineHost {
 public:
  static void ensureInitialized(AudioEngine& engine, const AudioTasks& tasks, std::function<void(bool)> done);
};

class EngineSfxBackend final : public SfxBackend {
 public:
  using Unavailable = std::function<void(const AudioEntry&)>;
  EngineSfxBackend(std::shared_ptr<AudioEngine> engine, AudioTasks tasks, std::string assetRoot,
                   Unavailable onUnavailable);

  [[nodiscard]] std::optional<SfxVoice> play(const AudioEntry& entry, double volume, bool loop = false, double pan = 0,
                                             double speed = 1) override;
  void preload(const std::vector<AudioEntry>& entries, std::function<void()> done) override;
  void setVolume(const SfxVoice& voice, double volume) override;
  void stop(const SfxVoice& voice, double fadeSeconds = 0) override;
  void warmUp(std::function<void()> done = {});

  [[nodiscard]] bool isLoaded(std::string_view file) const { return _loaded.contains(std::string(file)); }

  // Tests look inside through these.
  // Whether a file failed to load.
  [[nodiscard]] bool hasFailed(std::string_view file) const { return _failed.contains(std::string(file)); }

 private:
  void load(const AudioEntry& entry, std::function<void()> done);
  void loadBatches(std::shared_ptr<std::vector<AudioEntry>> entries, std::size_t from, std::function<void()> done);
  void forgetLostDevice();

  std::shared_ptr<AudioEngine> _engine;
  AudioTasks _tasks;
  std::string _assetRoot;
  Unavailable _onUnavailable;
  std::set<std::string> _failed;
  std::unordered_map<std::string, std::shared_ptr<AudioSource>> _loaded;
  std::set<std::string> _loading;
  std::vector<AudioEntry> _pending;
  std::vector<std::function<void()>> _pendingDone;
  bool _warming = false;
  std::uint64_t _generation = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class EngineMusicBackend final : public MusicBackend {
 public:
  EngineMusicBackend(std::shared_ptr<AudioEngine> engine, AudioTasks tasks, std::string assetRoot);
  ~EngineMusicBackend() override;

  void start(const AudioEntry& entry, double fadeInSeconds, double volume, Started done) override;
  void stop(const MusicVoice& voice, double fadeOutSeconds, std::function<void()> done = {}) override;
  void fadeVolume(const MusicVoice& voice, double seconds, double target) override;
  void setVolume(const MusicVoice& voice, double volume) override;
  void setPaused(const MusicVoice& voice, bool paused) override;

 private:
  std::shared_ptr<AudioEngine> _engine;
  AudioTasks _tasks;
  std::string _assetRoot;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace quill::audio
