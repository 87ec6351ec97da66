#pragma once
// Everything that lives on the viewed floor, wired into the world root: the
// creature manager with the monsters and NPCs the world holds, the hero, the
// ground loot projection, their sprites on the actor stage, the loot layer
// under the actors and the creature HUD over them. The world root creates one
// and runs it every frame after its own update.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "appearance/armor_layers.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/items/ground_loot_projection.h"
#include "sim/appearance/character_piece_appearance.h"

namespace quill::engine {
struct KeyEvent;
class Component;
}  // namespace quill::engine

namespace quill::client {

class Character;
struct HitStatusReport;
class BloodStainLayer;
class CreatureHudOverlay;
class GameWorldRoot;
class GroundLootLayer;
class HeroSprite;
struct LightEffect;
class ProjectileLayer;

// Net ids of the NPCs the client places; the world's entity ids are positive.
inline constexpr std::int64_t kFirstNpcNetId = -1000;
// Net ids of the other players the world holds, counting down from here.
inline constexpr std::int64_t kFirstRemotePlayerNetId = -1'000'000;

class WorldPopulation {
 public:
  // The colour of a body's own light on a dark floor.
  static constexpr std::uint32_t kBodyLightArgb = 0xD0FFFFFF;

  explicit WorldPopulation(GameWorldRoot& root);
  ~WorldPopulation();
  WorldPopulation(const WorldPopulation&) = delete;
  WorldPopulation& operator=(const WorldPopulation&) = delete;

  void update(double dt);
  bool onKey(const engine::KeyEvent& event);

  [[nodiscard]] CreatureManager& creatures() { return _manager; }
  [[nodiscard]] GroundLootProjection& loot() { return _loot; }
  [[nodiscard]] Character& hero() { return *_hero; }
  [[nodiscard]] ProjectileLayer& projectiles() { return *_projectiles; }
  [[nodiscard]] const CreatureHudOverlay& hud() const { return *_hud; }
  // A tap on a speech bubble of the last frame widens or dismisses it.
  bool tapSpeechBubble(engine::Vector2 worldPoint) const;
  // Another player's figure on the viewed floor, by its actor id; none when
  // it is not shown.
  [[nodiscard]] const Creature* remotePlayerFigure(const std::string& actorId);
  // The other players of the viewed floor (a server's or a host's world,
  // and the relay's peers it does not hold), as they stand now; each frame,
  // and at once when a peer leaves, so nothing aims at one who went.
  void syncRemotePlayers();

  // The light that follows the hero.
  [[nodiscard]] const std::shared_ptr<LightEffect>& heroLight() const { return _heroLight; }

  // Tests look inside through these.
  [[nodiscard]] HeroSprite& heroSprite() { return *_heroSprite; }
  [[nodiscard]] const BloodStainLayer& bloodStains() const { return *_stains; }
  [[nodiscard]] std::int64_t viewedFloor() const { return _floorId; }

 private:
  void wire();
  // The aura a hit's status shows on the creature it struck.
  void showStatusAura(std::int64_t netId, const HitStatusReport& report);
  void syncMonsters();
  void stainFallenMonsters();
  // The facing another player's last pose showed, if any.
  [[nodiscard]] std::optional<std::pair<int, int>> facingOf(const std::string& actorId) const;
  [[nodiscard]] sim::GearAuras gearAurasOf(const std::string& actorId) const;
  // Dresses another player's figure in the armour its gear says it wears,
  // when that changed.
  void dressRemote(std::int64_t netId, const sim::GearAuras& gear);
  void enterFloor(std::int64_t floorId);
  // The lights the viewed floor's ground items shed (a wand's glow) are
  // the lighting's while they lie there.
  void syncGroundLights();
  // The hero carries its own light (wider and tinted under a light spell),
  // so the night around it is never the black of the rest of the view.
  void syncHeroLight();
  // Every living creature shown on a dark floor carries a faint light of its
  // own, so a monster, an attacker or another player in the dark shows its
  // body and not only its name.
  void syncBodyLights();
  [[nodiscard]] std::vector<CreatureSnapshot> npcSnapshots(std::int64_t floorId) const;

  GameWorldRoot& _root;
  CreatureManager _manager;
  GroundLootProjection _loot;
  std::unique_ptr<Character> _hero;
  std::shared_ptr<HeroSprite> _heroSprite;
  std::shared_ptr<CreatureHudOverlay> _hud;
  std::shared_ptr<GroundLootLayer> _lootLayer;
  std::shared_ptr<BloodStainLayer> _stains;
  // Monsters whose fall has left its stain, among the floor's creatures.
  std::unordered_set<std::int64_t> _stainedMonsters;
  std::shared_ptr<ProjectileLayer> _projectiles;
  std::unordered_map<std::int64_t, std::shared_ptr<engine::Component>> _sprites;
  // A steady net id per other player while the world holds it, with its look.
  std::unordered_map<std::string, std::int64_t> _remoteNetIds;
  std::unordered_map<std::int64_t, sim::CharacterPieceAppearance> _remoteLooks;
  std::unordered_map<std::int64_t, ArmorLayerSet> _remoteArmor;
  std::int64_t _nextRemoteNetId = kFirstRemotePlayerNetId;
  std::int64_t _floorId = INT64_MIN;
  std::vector<std::shared_ptr<LightEffect>> _groundLights;
  std::shared_ptr<LightEffect> _heroLight;
  std::unordered_map<std::int64_t, std::shared_ptr<LightEffect>> _bodyLights;
};

}  // namespace quill::client
