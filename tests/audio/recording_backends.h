#pragma once
// Backends that play nothing and remember what they were asked, so the
// directors' rules are tested without a device.
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_backends.h"

namespace quill::audio::testing {

struct SfxPlay {
  std::string id;
  double volume = 0;
  bool loop = false;
  double pan = 0;
  double speed = 1;
};

class RecordingSfxBackend final : public SfxBackend {
 public:
  std::optional<SfxVoice> play(const AudioEntry& entry, double volume, bool loop, double pan, double speed) override {
    plays.push_back({entry.id, volume, loop, pan, speed});
    if (refuse) return std::nullopt;
    return SfxVoice{VoiceHandle{.slot = static_cast<std::int32_t>(plays.size()), .generation = 1}};
  }
  void preload(const std::vector<AudioEntry>& entries, std::function<void()> done) override {
    for (const auto& e : entries) preloaded.push_back(e.id);
    if (done) done();
  }
  void setVolume(const SfxVoice& voice, double volume) override { volumes.emplace_back(voice.handle.slot, volume); }
  void stop(const SfxVoice& voice, double fade) override { stops.emplace_back(voice.handle.slot, fade); }

  bool refuse = false;
  std::vector<SfxPlay> plays;
  std::vector<std::string> preloaded;
  std::vector<std::pair<int, double>> volumes;
  std::vector<std::pair<int, double>> stops;
};

}  // namespace quill::audio::testing
