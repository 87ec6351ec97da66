#pragma once
// The combat effects drawn over the creatures (a heal's sparks, status auras,
// an ice shatter, kill bursts, the hero's own bursts and channels) are the
// children of one plain container that the creature manager puts them in
// (CreatureManager::addFx). It draws nothing itself. Below the screen
// effects' interface pass it is part of the scene: a hit freeze holds its
// effects with the creatures they are drawn on.
#include <cstddef>
#include <cstdint>

#include "engine/components/core/component.h"
#include "engine/math/vector2.h"

namespace quill::client {

class CombatFxLayer final : public engine::Component {
 public:
  static constexpr std::int64_t kPriority = 105;
  // A stream of casts from a peer cannot pile effects up: past this many
  // children a new effect is dropped.
  static constexpr std::size_t kMostEffects = 48;

  CombatFxLayer() : engine::Component(kPriority) {}
};

// An effect drawn on the ground, under the creatures that stand on it.
class UnderCreatureFx {
 public:
  virtual ~UnderCreatureFx() = default;
};

// A ground effect that lasts and belongs to one floor: when the view changes
// floor it follows its floor, under the creatures again on its own floor and
// in the ghost layer where a floor above shows it through a hole.
class PersistentGroundFx : public UnderCreatureFx {
 public:
  [[nodiscard]] virtual std::int64_t groundFloorId() const = 0;
  // The ground it covers, in world pixels: a floor above shows it where a
  // hole lies over this.
  [[nodiscard]] virtual engine::Rect groundRect() const = 0;
};

}  // namespace quill::client
