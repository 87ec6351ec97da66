#pragma once
// Everything that lives on the viewed floor, wired into the world root: the
// creature manager with the monsters and NPCs the world holds, the hero, the
// ground loot projection, their sprites on the actor stage, the loot layer
// under the actors and the creature HUD over them. The world root creates one
// and runs it every frame after its own update.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "components/game/creatures/creature_manager.h"
#include "components/game/items/ground_loot_projection.h"

namespace quill::engine {
struct KeyEvent;
class Component;
}  // namespace quill::engine

namespace quill::client {

class Character;
class CreatureHudOverlay;
class GameWorldRoot;
class GroundLootLayer;
class HeroSprite;

// Net ids of the NPCs the client places; the world's entity ids are positive.
inline constexpr std::int64_t kFirstNpcNetId = -1000;

class WorldPopulation {
 public:
  explicit WorldPopulation(GameWorldRoot& root);
  ~WorldPopulation();
  WorldPopulation(const WorldPopulation&) = delete;
  WorldPopulation& operator=(const WorldPopulation&) = delete;

  void update(double dt);
  bool onKey(const engine::KeyEvent& event);

  [[nodiscard]] CreatureManager& creatures() { return _manager; }
  [[nodiscard]] GroundLootProjection& loot() { return _loot; }
  [[nodiscard]] Character& hero() { return *_hero; }
  [[nodiscard]] HeroSprite& heroSprite() { return *_heroSprite; }
  [[nodiscard]] std::int64_t viewedFloor() const { return _floorId; }

 private:
  void wire();
  void syncMonsters();
  void enterFloor(std::int64_t floorId);
  [[nodiscard]] std::vector<CreatureSnapshot> npcSnapshots(std::int64_t floorId) const;

  GameWorldRoot& _root;
  CreatureManager _manager;
  GroundLootProjection _loot;
  std::unique_ptr<Character> _hero;
  std::shared_ptr<HeroSprite> _heroSprite;
  std::shared_ptr<CreatureHudOverlay> _hud;
  std::shared_ptr<GroundLootLayer> _lootLayer;
  std::unordered_map<std::int64_t, std::shared_ptr<engine::Component>> _sprites;
  std::int64_t _floorId = INT64_MIN;
};

}  // namespace quill::client
