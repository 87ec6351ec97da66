#pragma once
// What the touch attack button shows of the hero's target: a small portrait
// (a creature's animation, or another player's look) and how much health it
// has left. The button takes a snapshot every 120 ms and redraws only when it
// changes: health counts in fiftieths, so a scratch does not restart the
// portrait.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "sim/appearance/character_piece_appearance.h"

namespace quill::client {

class Creature;

struct CreatureTargetPortrait {
  std::int64_t creatureId = 0;
  bool operator==(const CreatureTargetPortrait&) const = default;
};

struct PlayerTargetPortrait {
  sim::CharacterPieceAppearance appearance;
  std::optional<std::int64_t> weaponItemId;
  bool operator==(const PlayerTargetPortrait&) const = default;
};

using TargetPortraitSpec = std::variant<CreatureTargetPortrait, PlayerTargetPortrait>;

// Another player as its figure on screen shows it.
struct RemotePlayerLook {
  sim::CharacterPieceAppearance appearance;
  std::optional<std::int64_t> weaponItemId;
  std::int64_t hp = 0;
  std::int64_t maxHp = 0;
};

// The look of another player by its peer id; none while the client has no
// figure for it yet.
using RemotePlayerLookLookup = std::function<std::optional<RemotePlayerLook>(const std::string& peerId)>;

struct TargetPortraitSnapshot {
  TargetPortraitSpec spec;
  // Hit points over the maximum, 0 to 1.
  double healthFraction = 0;

  // None for no target, a dead one or one without health. Any failure of the
  // look-up leaves the player's figure with its own health and a plain look.
  [[nodiscard]] static std::optional<TargetPortraitSnapshot> resolve(const Creature* creature,
                                                                     const RemotePlayerLookLookup& lookup);
  // ceil(fraction x 50): what the equality compares.
  [[nodiscard]] int healthFiftieths() const;
  [[nodiscard]] bool operator==(const TargetPortraitSnapshot& other) const;
  [[nodiscard]] std::size_t hash() const;
};

// The health fraction of hit points over a maximum, 0 for no maximum.
[[nodiscard]] double targetHealthFraction(std::int64_t hp, std::int64_t maxHp);

}  // namespace quill::client
