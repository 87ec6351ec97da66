#pragma once
// The audio engine over OpenAL Soft, decoding with libsndfile. OpenAL has
// no fades, scheduled stops, voice stealing or streaming of its own: a
// service pass (on its own thread, or called by a test in step with the
// loopback device) runs them over the voice pool.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_engine.h"

namespace quill::audio {

class OpenAlEngine final : public AudioEngine {
 public:
  struct Options {
    // Render into memory instead of a device (tests): the clock is the
    // count of rendered frames, and nothing runs on its own.
    bool loopback = false;
    int sampleRate = 48000;
    bool serviceThread = true;
    // Keep the libraries' own complaints (OpenAL Soft's log, ALSA's error
    // lines) off standard error: without a sound device every start attempt
    // wrote a screenful. Set for the whole process by the first engine that
    // asks, before any device is opened.
    bool quietLibraries = false;
  };

  OpenAlEngine();
  explicit OpenAlEngine(Options options);
  ~OpenAlEngine() override;
  OpenAlEngine(const OpenAlEngine&) = delete;
  OpenAlEngine& operator=(const OpenAlEngine&) = delete;

  [[nodiscard]] bool initialized() const override;
  [[nodiscard]] std::uint64_t deviceGeneration() const override;
  void initialize() override;
  void setMaxVoices(int count) override;
  [[nodiscard]] std::shared_ptr<AudioSource> loadDecoded(const std::string& path) override;
  [[nodiscard]] std::shared_ptr<AudioSource> loadStreamed(const std::string& path) override;
  [[nodiscard]] VoiceHandle play(const std::shared_ptr<AudioSource>& source, bool loop, double volume,
                                 double pan) override;
  void setSpeed(VoiceHandle voice, double speed) override;
  void protect(VoiceHandle voice) override;
  [[nodiscard]] bool valid(VoiceHandle voice) const override;
  void setVolume(VoiceHandle voice, double volume) override;
  void fadeVolume(VoiceHandle voice, double target, double seconds) override;
  void stopAfter(VoiceHandle voice, double seconds) override;
  void stop(VoiceHandle voice) override;
  void setPaused(VoiceHandle voice, bool paused) override;
  void release(const std::shared_ptr<AudioSource>& source) override;

  // Fades, scheduled stops, stream refills, ended voices: what the service
  // thread runs every few milliseconds.
  void service();
  // Shuts the device down (a lost device does the same by itself); the
  // next initialize starts afresh.
  void shutdown();

  // Tests look inside through these.
  // For tests and the audio bench, on a loopback device only: renders
  // interleaved stereo float frames and moves the clock on by them.
  void renderLoopback(float* out, int frames);
  // The voices sounding now, which the audio bench reads.
  [[nodiscard]] int playingVoices() const;

 private:
  struct Voice;
  struct Impl;

  [[nodiscard]] double now() const;
  [[nodiscard]] Voice* voiceOf(VoiceHandle handle);
  [[nodiscard]] const Voice* voiceOf(VoiceHandle handle) const;
  void reclaim(Voice& voice);
  void refill(Voice& voice);
  void serviceLocked();
  void startThread();
  void stopThread();
  void teardownLocked();

  Options _options;
  std::unique_ptr<Impl> _impl;
  mutable std::mutex _mutex;
  std::vector<Voice> _voices;
  std::atomic<bool> _initialized{false};
  std::uint64_t _playSequence = 0;
  std::chrono::steady_clock::time_point _epoch = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> _renderedFrames{0};
  std::thread _thread;
  std::condition_variable _wake;
  bool _stopThread = false;
};

}  // namespace quill::audio
