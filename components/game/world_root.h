#pragma once
// The game of solo play on the engine: the floor drawn from its tile layers,
// the hero gliding along the steps the local world accepted, and the held
// keys turned into move intents at the world's own pace.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/game/quarry_game.h"
#include "sim/protocol/sim_message.h"

namespace quill::client {

class SoloWorld;

// What the view shows besides the world: boot texts, sign messages.
struct WorldRootHooks {
  std::function<void(const std::string&)> showMessage;
  std::function<void(std::int64_t floorId)> floorChanged;
};

class GameWorldRoot final : public engine::QuarryGame {
 public:
  static constexpr double kZoom = 3.0;

  GameWorldRoot(std::shared_ptr<SoloWorld> world, WorldRootHooks hooks);

  // The keys the host holds down, read once a frame.
  void setHeldKeys(const engine::KeySet* keys) { _keys = keys; }
  void update(double dt) override;
  engine::KeyEventResult onKeyEvent(const engine::KeyEvent& event, const engine::KeySet& keysPressed) override;

  // Applies the events of the local world to what the client shows.
  void applyEvents(const std::vector<sim::SimEvent>& events);
  // Asks for one step in a direction; false when the world refused it.
  bool step(int dirX, int dirY);
  // Takes the stair the hero stands on; false when there is none.
  bool takeStairHere();

  [[nodiscard]] std::int64_t floorId() const { return _floorId; }
  [[nodiscard]] engine::Vector2 heroDrawnPosition() const { return _drawn; }
  [[nodiscard]] SoloWorld& solo() const { return *_solo; }

 private:
  void snapToHero();

  std::shared_ptr<SoloWorld> _solo;
  WorldRootHooks _hooks;
  const engine::KeySet* _keys = nullptr;
  std::int64_t _floorId = 0;
  std::int64_t _moveSeq = 0;
  // The hero is drawn gliding from the start of its step to its end.
  engine::Vector2 _from;
  engine::Vector2 _to;
  engine::Vector2 _drawn;
  double _glide = 1;
  double _glideSeconds = 0.25;
  bool _stairArmed = false;
};

}  // namespace quill::client
