#pragma once
// The audio engine the backends play through: a pool of voices with volume,
// pan, speed, fades and scheduled stops, sounds decoded into memory or
// streamed from a file. The backends know only this interface; the engine of
// the program is OpenAL Soft with libsndfile (openal_engine.h).
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace quill::audio {

struct AudioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One playing sound. A slot is reused once its sound ends; the generation
// tells an old handle from the new sound in the same slot.
struct VoiceHandle {
  std::int32_t slot = -1;
  std::uint32_t generation = 0;
  [[nodiscard]] bool empty() const { return slot < 0; }
  bool operator==(const VoiceHandle&) const = default;
};

// A loaded sound: fully decoded (playable by many voices at once) or a
// stream (one long track, one voice).
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  [[nodiscard]] virtual bool streamed() const = 0;
  [[nodiscard]] virtual double seconds() const = 0;
};

class AudioEngine {
 public:
  static constexpr int kVoiceLimit = 48;

  virtual ~AudioEngine() = default;
  [[nodiscard]] virtual bool initialized() const = 0;
  // Counts device starts: sounds loaded under an older one are gone.
  [[nodiscard]] virtual std::uint64_t deviceGeneration() const = 0;
  // Throws AudioError when the device cannot start.
  virtual void initialize() = 0;
  virtual void setMaxVoices(int count) = 0;
  // Both may run on a worker thread; they throw AudioError for a file that
  // cannot be read or decoded.
  [[nodiscard]] virtual std::shared_ptr<AudioSource> loadDecoded(const std::string& path) = 0;
  [[nodiscard]] virtual std::shared_ptr<AudioSource> loadStreamed(const std::string& path) = 0;
  // An empty handle when no voice can be had (all protected or no device).
  [[nodiscard]] virtual VoiceHandle play(const std::shared_ptr<AudioSource>& source, bool loop, double volume,
                                         double pan) = 0;
  virtual void setSpeed(VoiceHandle voice, double speed) = 0;
  // A protected voice is never taken for a new sound when the pool is full.
  virtual void protect(VoiceHandle voice) = 0;
  [[nodiscard]] virtual bool valid(VoiceHandle voice) const = 0;
  virtual void setVolume(VoiceHandle voice, double volume) = 0;
  virtual void fadeVolume(VoiceHandle voice, double target, double seconds) = 0;
  virtual void stopAfter(VoiceHandle voice, double seconds) = 0;
  virtual void stop(VoiceHandle voice) = 0;
  virtual void setPaused(VoiceHandle voice, bool paused) = 0;
  virtual void release(const std::shared_ptr<AudioSource>& source) = 0;
};

}  // namespace quill::audio
