#pragma once
// Which critter calls sound and how often: each kind's calls have a key, a
// volume, a chance and a cooldown that belongs to the key (two frogs share
// one croak every 2.5 s at most). A failed chance starts no cooldown.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quill::client {

struct CritterSound {
  std::string_view key;
  double volume = 0;
  double chance = 0;
  double cooldown = 0;
};

class CritterSounds {
 public:
  [[nodiscard]] static std::optional<CritterSound> of(std::string_view kind, std::string_view call);
};

class CritterVoice {
 public:
  // Receives a sounding call: the key, where (world pixels) and how loud.
  using Sink = std::function<void(std::string_view key, double x, double y, double volume)>;
  explicit CritterVoice(Sink sink) : _sink(std::move(sink)) {}

  void tick(double dt) {
    if (dt > 0) _clock += dt;
  }
  // Whether the call sounded; roll is uniform in [0, 1).
  bool call(std::string_view kind, std::string_view call, double x, double y, double roll);
  void clear() { _lastPlayed.clear(); }

 private:
  Sink _sink;
  std::unordered_map<std::string, double> _lastPlayed;
  double _clock = 0;
};

}  // namespace quill::client
