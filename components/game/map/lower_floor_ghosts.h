#pragma once
// The monsters and the other players of the floors seen below that stand
// under a hole of the shown floor, drawn through it: after the terrain of their depth and
// before the floors above, cut to the hole over them and veiled as their
// floor is. A ghost is kept only while a hole shows some of the tile-sized
// box it stands in, so a floor below full of monsters costs only those in
// view through a hole, and one gliding past a hole's edge shows as far as
// it is over the hole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/game/creatures/creature.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/map/lower_floor_style.h"
#include "components/game/world/spell_playback.h"
#include "engine/components/core/component.h"
#include "sim/appearance/character_piece_appearance.h"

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
  // Another player on a floor, by its actor id, drawn in its own look.
  struct Player {
    std::string actorId;
    CreatureSnapshot snapshot;
    sim::CharacterPieceAppearance appearance;
  };
  using PlayerSource = std::function<std::vector<Player>(std::int64_t floorId)>;

  LowerFloorGhosts(const GameMap& map, MonsterSource monsters, PlayerSource players = nullptr);
  ~LowerFloorGhosts() override;

  // Follows the monsters of every floor seen below: those that stand under
  // a hole of the shown floor are kept (gliding and walking as on their
  // own floor); the rest are let go.
  void update(double dt) override;
  // Draws the ghosts of one depth (1 the nearest floor below).
  void paint(engine::Canvas& canvas, std::size_t depth);
  // The ghosts drawn since the last update, over every depth.
  [[nodiscard]] std::size_t drawn() const { return _drawn; }
  // Whether the world holds a monster as dead: a ghost that goes from the
  // list dead bursts where it fell; one that walked off does not.
  void setDeathSource(std::function<bool(std::int64_t netId)> dead) { _dead = std::move(dead); }
  // Where a ghost's kill burst is put, by its floor (the creature manager's
  // addFx, which hands it back to `floorFx` of that floor while the floor is
  // seen below); none keeps it with the floor's effects at once.
  using FxPlacer = std::function<bool(std::int64_t floorId, std::shared_ptr<engine::Component> effect)>;
  void setFxPlacer(FxPlacer place) { _place = std::move(place); }
  // The figure another player is drawn as on a floor seen below, while a
  // hole shows it there; none otherwise. An effect on it follows it and
  // ends as the ghost is let go.
  [[nodiscard]] std::shared_ptr<Creature> playerFigure(const std::string& actorId, std::int64_t floorId) const;
  // Every effect the floors seen below hold now.
  void collectFloorFx(std::vector<std::shared_ptr<engine::Component>>& out) const;
  void clear() {
    _ghosts.clear();
    _players.clear();
  }
  // The effects of a floor while it is seen below: kept apart, stepped
  // with the world and drawn only through the holes over them. Made on
  // first use and kept for the floor.
  [[nodiscard]] SpellFxLayer& floorFx(std::int64_t floorId);
  // Called with each floor's effects as they are made (the world sets
  // where the fields laid there are put).
  void setFloorFxSetup(std::function<void(std::int64_t floorId, SpellFxLayer& fx)> setup) {
    _setup = std::move(setup);
  }
  // The view changed floor: every effect of the floors seen below ends but
  // the lasting ground fields, which the creature manager moves to their
  // floor's place.
  void clearGhostFx();

  // Tests look inside through these.
  [[nodiscard]] std::size_t ghostCount() const { return _ghosts.size(); }
  [[nodiscard]] std::size_t ghostCountAt(std::size_t depth) const;
  [[nodiscard]] std::size_t playerGhostCount() const { return _players.size(); }

 private:
  struct Ghost {
    std::shared_ptr<Creature> creature;
    CreatureLook look;
    std::size_t depth = 0;
    std::int64_t floorId = 0;
  };
  [[nodiscard]] bool shows(const Ghost& ghost) const;
  void paintGhost(engine::Canvas& canvas, Ghost& ghost, const LowerFloorVisualStyle& style);
  void followPlayers(double dt);
  // The ghost's kill burst, kept with its floor's effects.
  void burst(const Ghost& ghost);
  // One floor's effects cut to the holes of its depth over them, veiled as its floor.
  void paintFloorFx(engine::Canvas& canvas, std::size_t depth, SpellFxLayer& fx, const LowerFloorVisualStyle& style);
  // The fields of the floor at `depth` that lie on the ground, not hosted.
  void paintStrayFields(engine::Canvas& canvas, std::size_t depth, std::int64_t floorId,
                        const LowerFloorVisualStyle& style);

  const GameMap& _map;
  MonsterSource _monsters;
  std::function<bool(std::int64_t netId)> _dead;
  FxPlacer _place;
  std::function<void(std::int64_t floorId, SpellFxLayer& fx)> _setup;
  PlayerSource _playerSource;
  std::unordered_map<std::int64_t, Ghost> _ghosts;
  // Players by actor id: their net ids are the presence layer's, not the world's.
  std::unordered_map<std::string, Ghost> _players;
  std::unordered_map<std::string, sim::CharacterPieceAppearance> _playerLooks;
  std::size_t _drawn = 0;
  std::unordered_map<std::int64_t, std::shared_ptr<SpellFxLayer>> _floorFx;
};

}  // namespace quill::client
