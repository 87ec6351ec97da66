#pragma once
// The game sound director: which sound the game plays for what happens: a cue key, how loud and from
// which side, given where the hero listens. The mapping is the game's; the
// voice that plays a cue is the player handed in (none: silent, as on a
// machine without a sound device), so the choice of cues is tested without
// audio hardware.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::client {

struct SoundCue {
  std::string key;
  double volume = 1;  // 0 .. 1
  double pan = 0;     // -1 left .. 1 right
  bool operator==(const SoundCue&) const = default;
};

// Where the hero hears from: its floor and tile.
struct SoundListener {
  std::int64_t floorId = 0;
  double tileX = 0;
  double tileY = 0;
};

// The cue of a spell-effect kind as peers send it ("wand_fire", "chain", ...).
[[nodiscard]] std::string_view remoteShotCue(std::string_view kind);
// The cue of an accepted cast of a spell by id.
[[nodiscard]] std::string_view spellCastCue(std::int64_t spellId);

class GameSoundDirector {
 public:
  using Player = std::function<void(const SoundCue&)>;
  // A sound farther than this from the hero is not heard; nearer ones fade
  // with the distance and sit to the side they came from.
  static constexpr double kHearingTiles = 14;
  // A batch of many hits plays each cue once, and only a few cues at all,
  // so a crowd's fight never stacks into noise.
  static constexpr std::size_t kMaxCuesPerBatch = 6;

  void setPlayer(Player player) { _player = std::move(player); }
  void setListener(std::function<std::optional<SoundListener>()> listener) { _listener = std::move(listener); }
  // Tells whether an actor id is this client's player.
  void setLocalActorTest(std::function<bool(const std::string&)> isLocal) { _isLocal = std::move(isLocal); }

  // An interface sound: full volume, centred.
  void ui(std::string_view key);
  // Another player's shot or spell effect at a tile of a floor.
  void remoteShot(std::string_view kind, std::int64_t floorId, double tileX, double tileY);
  // A cue heard from a tile of a floor: none when on another floor or out of hearing.
  void playAt(std::string_view key, std::int64_t floorId, double tileX, double tileY);
  // The sounds of a batch of the world's events: the hero's hits, kills,
  // pickups and refusals, in the batch's order, each cue at most once.
  void onSimEvents(const std::vector<sim::SimEvent>& events);

  // The cue heard at a tile, or none (for callers that only ask).
  [[nodiscard]] std::optional<SoundCue> cueAt(std::string_view key, std::int64_t floorId, double tileX,
                                              double tileY) const;

 private:
  void play(SoundCue cue);
  [[nodiscard]] bool isLocal(const std::string& actorId) const;

  Player _player;
  std::function<std::optional<SoundListener>()> _listener;
  std::function<bool(const std::string&)> _isLocal;
};

}  // namespace quill::client
