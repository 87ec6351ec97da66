#include "components/game/world_root.h"

#include <algorithm>
#include <cmath>

#include "components/game/solo_world.h"
#include "dungeon/tile_matrix.h"
#include "engine/rendering/canvas.h"
#include "imports/headless_floors.h"
#include "sim/map/floor_map.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Color;
using engine::Paint;
using engine::Rect;
using engine::Vector2;

constexpr double kTile = 16;

// Tile colours until the tile art is drawn: each gid gets a steady shade of
// its layer's colour, so neighbouring tiles of one kind read as one surface.
Color shade(std::uint32_t base, std::int32_t gid, double spread) {
  const std::uint32_t h = static_cast<std::uint32_t>(gid) * 2654435761u;
  const double k = 1.0 - spread + spread * static_cast<double>(h % 1000u) / 1000.0;
  Color c = Color::fromArgb32(0xFF000000u | base);
  c.r = static_cast<float>(c.r * k);
  c.g = static_cast<float>(c.g * k);
  c.b = static_cast<float>(c.b * k);
  return c;
}

Color groundColour(std::int32_t gid) {
  return sim::FloorMapGids::isGrass(gid) ? shade(0x4E8C3A, gid, 0.18) : shade(0x9C8A6A, gid, 0.22);
}

// Draws the hero's floor: ground, water, obstacles with the doors as the
// world holds them now, stairs and the hero.
class FloorView final : public engine::Component {
 public:
  explicit FloorView(GameWorldRoot& root) : _root(root) {}

  void render(Canvas& canvas) override {
    SoloWorld& solo = _root.solo();
    const std::int64_t f = _root.floorId();
    const sim::CachedFloorMap* map = solo.floorMap(f);
    if (map == nullptr) return;
    const Rect visible = _root.camera().visibleWorldRect();
    const auto x0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(visible.left / kTile)));
    const auto y0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(visible.top / kTile)));
    const auto x1 = std::min<std::int64_t>(map->width - 1, static_cast<std::int64_t>(visible.right / kTile));
    const auto y1 = std::min<std::int64_t>(map->height - 1, static_cast<std::int64_t>(visible.bottom / kTile));
    const sim::TileMatrix* ground = map->layer("ground");
    const sim::TileMatrix* water = map->layer("water");
    const sim::TileMatrix* obstacles = map->layer("obstacles");
    const sim::HeadlessDungeonState& world = solo.world();
    Paint paint;
    paint.isAntiAlias = false;
    for (std::int64_t y = y0; y <= y1; ++y) {
      for (std::int64_t x = x0; x <= x1; ++x) {
        const Rect cell = Rect::fromLTWH(static_cast<double>(x) * kTile, static_cast<double>(y) * kTile, kTile, kTile);
        const std::int32_t g = sim::gidAt(ground, x, y);
        paint.color = g != 0 ? groundColour(g) : Color::fromArgb32(0xFF14110E);
        // A faint checker, so a step over a plain surface can be seen.
        if (((x + y) & 1) != 0) {
          paint.color.r *= 0.96f;
          paint.color.g *= 0.96f;
          paint.color.b *= 0.96f;
        }
        canvas.drawRect(cell, paint);
        if (const std::int32_t w = sim::gidAt(water, x, y); w != 0) {
          paint.color = shade(0x2F6FB0, w, 0.15);
          canvas.drawRect(cell, paint);
        }
        const std::int32_t o = sim::gidAt(obstacles, x, y);
        const std::int32_t door = world.doorGidAt(f, x, y);
        if (door != 0) {
          // The map keeps closed doors among the obstacles; a door the world
          // holds at another gid stands open.
          const bool closed = door == o;
          paint.color = Color::fromArgb32(closed ? 0xFF6B4423 : 0xFFB08A5A);
          canvas.drawRect(closed ? cell : Rect::fromLTWH(cell.left, cell.top, kTile, 3), paint);
        } else if (o != 0) {
          paint.color = shade(0x4A4440, o, 0.3);
          canvas.drawRect(cell, paint);
        }
      }
    }
    if (const sim::HeadlessFloorEntry* entry = solo.floor(f)) {
      paint.color = Color::fromArgb32(0xFFE8C547);
      for (const sim::HeadlessStairLink& s : entry->stairs) {
        canvas.drawRect(Rect::fromLTWH(static_cast<double>(s.x) * kTile + 3, static_cast<double>(s.y) * kTile + 3,
                                       kTile - 6, kTile - 6),
                        paint);
      }
    }
    const Vector2 hero = _root.heroDrawnPosition() + Vector2(kTile / 2, kTile / 2);
    paint.isAntiAlias = true;
    paint.color = Color::fromArgb32(0xFF1B1410);
    canvas.drawCircle(hero, 6.5, paint);
    paint.color = Color::fromArgb32(0xFFE6B450);
    canvas.drawCircle(hero, 5.5, paint);
  }

 private:
  GameWorldRoot& _root;
};

}  // namespace

GameWorldRoot::GameWorldRoot(std::shared_ptr<SoloWorld> world, WorldRootHooks hooks)
    : engine::QuarryGame(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>()),
      _solo(std::move(world)),
      _hooks(std::move(hooks)) {
  this->world().add(std::make_shared<FloorView>(*this));
  camera().viewfinder().setZoom(kZoom);
  snapToHero();
}

void GameWorldRoot::snapToHero() {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr) return;
  _floorId = a->floorId;
  _to = _from = _drawn = Vector2(a->x, a->y);
  _glide = 1;
  camera().viewfinder().setPosition(_drawn + Vector2(kTile / 2, kTile / 2));
}

bool GameWorldRoot::step(int dirX, int dirY) {
  const sim::HeadlessActor* a = _solo->hero();
  if (a == nullptr || (dirX == 0 && dirY == 0)) return false;
  const auto events = _solo->submit(sim::MoveStartIntent{kLocalActorId, a->floorId, a->tileX(), a->tileY(), dirX, dirY,
                                                         0, ++_moveSeq});
  bool started = false;
  for (const sim::SimEvent& e : events) started |= e.is<sim::MoveStartedEvent>();
  applyEvents(events);
  return started;
}

bool GameWorldRoot::takeStairHere() {
  const sim::HeadlessActor* a = _solo->hero();
  const sim::HeadlessFloorEntry* entry = a != nullptr ? _solo->floor(a->floorId) : nullptr;
  const sim::HeadlessStairLink* link = entry != nullptr ? entry->stairAt(a->tileX(), a->tileY()) : nullptr;
  if (link == nullptr) return false;
  const auto events = _solo->submit(sim::TravelIntent{kLocalActorId, link->toFloor, 0, 0});
  bool travelled = false;
  for (const sim::SimEvent& e : events) travelled |= e.is<sim::TravelEvent>();
  applyEvents(events);
  return travelled;
}

void GameWorldRoot::applyEvents(const std::vector<sim::SimEvent>& events) {
  for (const sim::SimEvent& e : events) {
    if (const auto* started = e.as<sim::MoveStartedEvent>(); started != nullptr && started->actorId == kLocalActorId) {
      _from = _drawn;
      _to = Vector2(static_cast<double>(started->toX) * kTile, static_cast<double>(started->toY) * kTile);
      const bool diagonal = started->dirX != 0 && started->dirY != 0;
      const double speed = started->speed > 0 ? started->speed : 64;
      _glideSeconds = diagonal ? std::sqrt(2.0) * kTile / (speed * 0.75) : kTile / speed;
      _glide = 0;
      _stairArmed = true;
    } else if (const auto* rejected = e.as<sim::MoveRejectedEvent>();
               rejected != nullptr && rejected->actorId == kLocalActorId) {
      snapToHero();
    } else if (const auto* travel = e.as<sim::TravelEvent>(); travel != nullptr && travel->actorId == kLocalActorId) {
      const bool changed = travel->floorId != _floorId;
      snapToHero();
      _stairArmed = false;
      if (changed && _hooks.floorChanged) _hooks.floorChanged(_floorId);
    } else if (const auto* sign = e.as<sim::SignReadEvent>(); sign != nullptr && sign->actorId == kLocalActorId) {
      if (_hooks.showMessage) _hooks.showMessage(sign->message);
    }
  }
}

void GameWorldRoot::update(double dt) {
  engine::QuarryGame::update(dt);
  applyEvents(_solo->frame(dt));
  if (_glide < 1) {
    _glide = std::min(1.0, _glide + dt / std::max(0.01, _glideSeconds));
    _drawn = _from + (_to - _from) * _glide;
  }
  // A stair takes the hero once its step onto the stair has ended.
  if (_glide >= 1 && _stairArmed) {
    _stairArmed = false;
    (void)takeStairHere();
  }
  if (_keys != nullptr && _solo->heroReadyToStep()) {
    using engine::LogicalKey;
    const auto held = [&](LogicalKey a, LogicalKey b) { return _keys->count(a) > 0 || _keys->count(b) > 0; };
    const int dx = (held(LogicalKey::arrowRight, LogicalKey::keyD) ? 1 : 0) -
                   (held(LogicalKey::arrowLeft, LogicalKey::keyA) ? 1 : 0);
    const int dy = (held(LogicalKey::arrowDown, LogicalKey::keyS) ? 1 : 0) -
                   (held(LogicalKey::arrowUp, LogicalKey::keyW) ? 1 : 0);
    if (dx != 0 || dy != 0) (void)step(dx, dy);
  }
  camera().viewfinder().setPosition(_drawn + Vector2(kTile / 2, kTile / 2));
}

engine::KeyEventResult GameWorldRoot::onKeyEvent(const engine::KeyEvent& event, const engine::KeySet&) {
  // E reads the sign in front of the hero or beside it.
  if (event.type == engine::KeyEventType::down && event.logicalKey == engine::LogicalKey::keyE) {
    if (const sim::HeadlessActor* a = _solo->hero()) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const auto events =
              _solo->submit(sim::ReadSignIntent{kLocalActorId, a->floorId, a->tileX() + dx, a->tileY() + dy});
          if (!events.empty()) {
            applyEvents(events);
            return engine::KeyEventResult::handled;
          }
        }
      }
    }
  }
  return engine::KeyEventResult::ignored;
}

}  // namespace quill::client
