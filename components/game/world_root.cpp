/*
 * Links player input to the solo world and shows the hero's answer on screen. Held keys and key
 * presses become intents submitted through the bridge, and handlers registered on that bridge turn
 * the resulting events into glide, floor and message changes. The handlers and update share the
 * glide state: a started move sets the end points, and update then carries the drawn position
 * between them with the camera behind it. Snapping drops the glide and takes the position straight
 * from the hero's actor.
 */
#include "components/game/world_root.h"

#include <algorithm>
#include <cmath>

#include "components/game/actor_stage.h"
#include "components/game/character/hero_marker.h"
#include "components/game/game_world_sim_bridge.h"
#include "components/game/map/floor_layer.h"
#include "components/game/solo_world.h"
#include "imports/headless_floors.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {

using engine::Vector2;

// The bridge is built from _solo, not from the parameter, which has been moved from by then; _solo
// must therefore stay declared before _bridge.
GameWorldRoot::GameWorldRoot(std::shared_ptr<SoloWorld> world, WorldRootHooks hooks)
    : engine::QuarryGame(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>()),
      _solo(std::move(world)),
      _hooks(std::move(hooks)),
      _bridge(std::make_unique<GameWorldSimBridge>(_solo)),
      _mapLayer(std::make_shared<engine::Component>(kMapPriority)),
      _actorStage(std::make_shared<ActorStage>(kActorPriority)),
      _overlayLayer(std::make_shared<engine::Component>(kOverlayPriority)),
      _hud(std::make_shared<engine::Component>()) {
  this->world().add(_mapLayer);
  this->world().add(_actorStage);
  this->world().add(_overlayLayer);
  camera().viewport().add(_hud);
  _mapLayer->add(std::make_shared<FloorLayer>(*this));
  _actorStage->add(std::make_shared<HeroMarker>(*this));
  camera().viewfinder().setZoom(kZoom);
  wireHandlers();
  snapToHero();
}

// Defined here, where GameWorldSimBridge is a complete type, which a unique_ptr needs to delete
// it.
GameWorldRoot::~GameWorldRoot() = default;

engine::Component& GameWorldRoot::hud() const {
  return *_hud;
}

void GameWorldRoot::wireHandlers() {
  GameWorldSimBridge& b = *_bridge;
  b.on<sim::MoveStartedEvent>([this](const sim::MoveStartedEvent& started) {
    if (!_bridge->isLocalActor(started.actorId)) return;
    // Starting from the drawn position, not from the tile, keeps the hero from jumping when a step
    // starts before the last glide has ended.
    _from = _drawn;
    _to = Vector2(static_cast<double>(started.toX) * kTilePixels, static_cast<double>(started.toY) * kTilePixels);
    const bool diagonal = started.dirX != 0 && started.dirY != 0;
    const double speed = started.speed > 0 ? started.speed : 64;
    // A diagonal covers √2 times the distance at three quarters of the speed, so it lasts about
    // 1.89 times as long as a straight step. The fallback speed above keeps the divisor from being
    // zero.
    _glideSeconds = diagonal ? std::sqrt(2.0) * kTilePixels / (speed * 0.75) : kTilePixels / speed;
    _glide = 0;
    _stairArmed = true;
  });
  b.on<sim::MoveRejectedEvent>([this](const sim::MoveRejectedEvent& rejected) {
    if (_bridge->isLocalActor(rejected.actorId)) snapToHero();
  });
  b.on<sim::TravelEvent>([this](const sim::TravelEvent& travel) {
    if (!_bridge->isLocalActor(travel.actorId)) return;
    // Compared before snapToHero, which overwrites _floorId.
    const bool changed = travel.floorId != _floorId;
    snapToHero();
    // Arriving on a stair must not trigger it; the next started move arms it again.
    _stairArmed = false;
    if (changed && _hooks.floorChanged) _hooks.floorChanged(_floorId);
  });
  b.on<sim::SignReadEvent>([this](const sim::SignReadEvent& sign) {
    if (_bridge->isLocalActor(sign.actorId) && _hooks.showMessage) _hooks.showMessage(sign.message);
  });
}

void GameWorldRoot::snapToHero() {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr) return;
  _floorId = a->floorId;
  _to = _from = _drawn = Vector2(a->x, a->y);
  // A glide of 1 means finished, so update leaves the drawn position alone.
  _glide = 1;
  camera().viewfinder().setPosition(_drawn + Vector2(kTilePixels / 2, kTilePixels / 2));
}

bool GameWorldRoot::step(int dirX, int dirY) {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr || (dirX == 0 && dirY == 0)) return false;
  const auto events = _bridge->submitAndApply(
      sim::MoveStartIntent{kLocalActorId, a->floorId, a->tileX(), a->tileY(), dirX, dirY, 0, ++_moveSeq});
  return std::any_of(events.begin(), events.end(),
                     [](const sim::SimEvent& e) { return e.is<sim::MoveStartedEvent>(); });
}

bool GameWorldRoot::takeStairHere() {
  const sim::HeadlessActor* a = _solo->hero();
  const sim::HeadlessFloorEntry* entry = a != nullptr ? _solo->floor(a->floorId) : nullptr;
  const sim::HeadlessStairLink* link = entry != nullptr ? entry->stairAt(a->tileX(), a->tileY()) : nullptr;
  if (link == nullptr) return false;
  const auto events = _bridge->submitAndApply(sim::TravelIntent{kLocalActorId, link->toFloor, 0, 0});
  return std::any_of(events.begin(), events.end(), [](const sim::SimEvent& e) { return e.is<sim::TravelEvent>(); });
}

void GameWorldRoot::update(double dt) {
  engine::QuarryGame::update(dt);
  _bridge->tick(dt);
  if (_glide < 1) {
    // With 0.25 seconds to glide, a frame of 0.05 adds 0.2. The cap at 1 stops a long frame from
    // overshooting the target.
    _glide = std::min(1.0, _glide + dt / std::max(0.01, _glideSeconds));
    _drawn = _from + (_to - _from) * _glide;
  }
  // A stair takes the hero once its step onto the stair has ended.
  if (_glide >= 1 && _stairArmed) {
    // Disarmed before the attempt, so each started move gives at most one try and a hero standing
    // still doesn't repeat it.
    _stairArmed = false;
    (void)takeStairHere();
  }
  if (_keys != nullptr && _solo->heroReadyToStep()) {
    using engine::LogicalKey;
    const auto held = [&](LogicalKey a, LogicalKey b) { return _keys->count(a) > 0 || _keys->count(b) > 0; };
    // Opposite keys cancel out to 0; right and up together give (1, -1), a diagonal step.
    const int dx = (held(LogicalKey::arrowRight, LogicalKey::keyD) ? 1 : 0) -
                   (held(LogicalKey::arrowLeft, LogicalKey::keyA) ? 1 : 0);
    const int dy =
        (held(LogicalKey::arrowDown, LogicalKey::keyS) ? 1 : 0) - (held(LogicalKey::arrowUp, LogicalKey::keyW) ? 1 : 0);
    if (dx != 0 || dy != 0) (void)step(dx, dy);
  }
  camera().viewfinder().setPosition(_drawn + Vector2(kTilePixels / 2, kTilePixels / 2));
}

engine::KeyEventResult GameWorldRoot::onKeyEvent(const engine::KeyEvent& event, const engine::KeySet&) {
  // E reads the sign in front of the hero or beside it.
  if (event.type == engine::KeyEventType::down && event.logicalKey == engine::LogicalKey::keyE) {
    // Tries the nine tiles around and under the hero row by row, from (-1, -1), and stops at the
    // first intent that yields an event.
    if (const sim::HeadlessActor* a = _solo->hero()) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const auto events =
              _bridge->submitAndApply(sim::ReadSignIntent{kLocalActorId, a->floorId, a->tileX() + dx, a->tileY() + dy});
          if (!events.empty()) return engine::KeyEventResult::handled;
        }
      }
    }
  }
  return engine::KeyEventResult::ignored;
}

}  // namespace quill::client
