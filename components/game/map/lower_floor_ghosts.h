#pragma once
// The monsters of the floors seen below that stand under a hole of the
// shown floor, drawn through it: after the terrain of their depth and
// before the floors above, cut to the hole over them and veiled as their
// floor is. A ghost is kept only while its tile shows, so a floor below
// full of monsters costs only those in view through a hole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "components/game/creatures/creature.h"
#include "components/game/creatures/creature_sprite.h"
#include "engine/components/core/component.h"

namespace quill::engine {
class Canvas;
}

namespace quill::client {

class GameMap;

// A component of the map layer, after the map (whose holes it reads); it
// draws nothing itself: the map calls `paint` in its lower-floor pass.
class LowerFloorGhosts final : public engine::Component {
 public:
  static constexpr std::int64_t kPriority = -5;
  static constexpr std::size_t kMaxGhosts = 256;
  // What the world holds of a floor's monsters now.
  using MonsterSource = std::function<std::vector<CreatureSnapshot>(std::int64_t floorId)>;

  LowerFloorGhosts(const GameMap& map, MonsterSource monsters);
  ~LowerFloorGhosts() override;

  // Follows the monsters of every floor seen below: those that stand under
  // a hole of the shown floor are kept (gliding and walking as on their
  // own floor); the rest are let go.
  void update(double dt) override;
  // Draws the ghosts of one depth (1 the nearest floor below).
  void paint(engine::Canvas& canvas, std::size_t depth);
  [[nodiscard]] std::size_t ghostCount() const { return _ghosts.size(); }
  [[nodiscard]] std::size_t ghostCountAt(std::size_t depth) const;
  // The ghosts drawn since the last update, over every depth.
  [[nodiscard]] std::size_t drawn() const { return _drawn; }
  void clear() { _ghosts.clear(); }

 private:
  struct Ghost {
    std::shared_ptr<Creature> creature;
    CreatureLook look;
    std::size_t depth = 0;
    std::int64_t floorId = 0;
  };
  [[nodiscard]] bool shows(const Ghost& ghost) const;

  const GameMap& _map;
  MonsterSource _monsters;
  std::unordered_map<std::int64_t, Ghost> _ghosts;
  std::size_t _drawn = 0;
};

}  // namespace quill::client
