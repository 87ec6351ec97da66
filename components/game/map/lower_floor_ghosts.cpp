#include "components/game/map/lower_floor_ghosts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "appearance/character_sheets.h"
#include "components/game/ambient/kill_burst.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/effects/body_spark_bursts.h"
#include "components/game/effects/combat_fx_layer.h"
#include "components/game/map/game_map.h"
#include "components/game/map/lower_floor_ghost_render.h"
#include "components/game/map/lower_floor_style.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

// The box a body stands in at a position: a tile's size, so one gliding
// between two tiles is over both.
engine::Rect standingBox(double x, double y) {
  return engine::Rect::fromLTRB(x, y, x + 16, y + 16);
}

std::int32_t tileOf(double pixels) {
  return static_cast<std::int32_t>(std::floor(pixels / 16.0));
}

// What `draw` paints, cut to the hole, under the floor's veil laid over its
// own pixels only, as over the floor's terrain.
template <typename Draw>
void paintThroughHole(engine::Canvas& canvas, const engine::Rect& hole, const LowerFloorVisualStyle& style,
                      Draw&& draw) {
  engine::CanvasSave saved(canvas);
  canvas.clipRect(hole);
  if (!(style.opacity > 0.001)) {
    draw();
    return;
  }
  canvas.saveLayer(hole, engine::Paint{});
  draw();
  engine::Paint veil;
  veil.blendMode = engine::BlendMode::srcATop;
  veil.isAntiAlias = false;
  veil.color = engine::Color::fromArgb32(style.tint).withAlpha(style.opacity);
  canvas.drawRect(hole, veil);
  canvas.restore();
}

}  // namespace

LowerFloorGhosts::LowerFloorGhosts(const GameMap& map, MonsterSource monsters, PlayerSource players)
    : engine::Component(kPriority), _map(map), _monsters(std::move(monsters)), _playerSource(std::move(players)) {}

LowerFloorGhosts::~LowerFloorGhosts() = default;

bool LowerFloorGhosts::shows(const Ghost& ghost) const {
  if (_map.lowerFloorId(ghost.depth) != ghost.floorId) return false;
  const engine::Vector2 p = ghost.creature->position();
  return _map.revealsLowerFloorWithin(ghost.depth, standingBox(p.x, p.y));
}

void LowerFloorGhosts::update(double dt) {
  _drawn = 0;
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  for (auto& [floor, fx] : _floorFx) fx->updateTree(dt);
  std::unordered_set<std::int64_t> listed;
  std::unordered_set<std::int64_t> died;
  for (std::size_t depth = 1; depth <= _map.lowerFloorCount() && _monsters; ++depth) {
    const std::optional<std::int64_t> floor = _map.lowerFloorId(depth);
    if (!floor) continue;
    for (const CreatureSnapshot& s : _monsters(*floor)) {
      if (!s.alive) died.insert(s.netId);
      if (!s.alive || listed.contains(s.netId)) continue;
      listed.insert(s.netId);
      const auto it = _ghosts.find(s.netId);
      if (it != _ghosts.end()) {
        it->second.creature->applySnapshot(s);
        it->second.depth = depth;
        it->second.floorId = *floor;
        continue;
      }
      // Only a monster a hole shows becomes a ghost, and only so many.
      if (_ghosts.size() >= kMaxGhosts || !_map.revealsLowerFloorWithin(depth, standingBox(s.x, s.y))) continue;
      _ghosts.emplace(s.netId, Ghost{.creature = std::make_shared<Creature>(s),
                                     .look = CreatureLook::forCreature(s.creatureId),
                                     .depth = depth,
                                     .floorId = *floor});
    }
  }
  // Iterate over a copy of the ids: letting a ghost go changes the map.
  std::vector<std::int64_t> gone;
  for (auto& [id, ghost] : _ghosts) {
    ghost.creature->update(dt);
    if (!listed.contains(id) || !shows(ghost)) gone.push_back(id);
  }
  for (const std::int64_t id : gone) {
    // A ghost that dies under its hole bursts there, as on the floor shown.
    const Ghost& ghost = _ghosts.at(id);
    if ((died.contains(id) || (_dead && !listed.contains(id) && _dead(id))) && shows(ghost)) burst(ghost);
    _ghosts.erase(id);
  }
  followPlayers(dt);
}

void LowerFloorGhosts::followPlayers(double dt) {
  std::unordered_set<std::string> listed;
  for (std::size_t depth = 1; depth <= _map.lowerFloorCount() && _playerSource; ++depth) {
    const std::optional<std::int64_t> floor = _map.lowerFloorId(depth);
    if (!floor) continue;
    for (Player& p : _playerSource(*floor)) {
      if (!p.snapshot.alive || !listed.insert(p.actorId).second) continue;
      const auto it = _players.find(p.actorId);
      // A look that changed is drawn anew: the sheets are taken when the ghost is made.
      const auto look = _playerLooks.find(p.actorId);
      const bool sameLook = look != _playerLooks.end() && look->second == p.appearance;
      if (it != _players.end() && sameLook) {
        it->second.creature->applySnapshot(p.snapshot);
        it->second.depth = depth;
        it->second.floorId = *floor;
        continue;
      }
      if (it != _players.end()) _players.erase(it);
      _playerLooks.erase(p.actorId);
      // Monsters and players share one bound.
      if (_ghosts.size() + _players.size() >= kMaxGhosts ||
          !_map.revealsLowerFloorWithin(depth, standingBox(p.snapshot.x, p.snapshot.y))) {
        continue;
      }
      p.snapshot.kind = CreatureKind::remotePlayer;
      CreatureLook drawn = CreatureLook::forCreature(0);
      drawn.sheets = CharacterSheets::forAppearance(p.appearance);
      _playerLooks[p.actorId] = p.appearance;
      _players.emplace(p.actorId, Ghost{.creature = std::make_shared<Creature>(p.snapshot),
                                        .look = std::move(drawn),
                                        .depth = depth,
                                        .floorId = *floor});
    }
  }
  std::vector<std::string> gone;
  for (auto& [id, ghost] : _players) {
    ghost.creature->update(dt);
    if (!listed.contains(id) || !shows(ghost)) gone.push_back(id);
  }
  for (const std::string& id : gone) {
    _players.erase(id);
    _playerLooks.erase(id);
  }
}

std::size_t LowerFloorGhosts::ghostCountAt(std::size_t depth) const {
  std::size_t n = 0;
  for (const auto& [id, ghost] : _ghosts) n += ghost.depth == depth ? 1 : 0;
  return n;
}

void LowerFloorGhosts::burst(const Ghost& ghost) {
  const CreatureSprite::BodyPicture body = CreatureSprite::bodyPicture(*ghost.creature, ghost.look);
  const auto* qt = dynamic_cast<const engine::QtImage*>(body.image.get());
  const BurstColours colours =
      KillBurstPalettes::forCreature(ghost.creature->creatureId(), qt != nullptr ? &qt->image() : nullptr, body.source);
  auto burst = std::make_shared<KillBurst>(body.drawn, colours, ghost.creature->position().y + 16 - 3);
  if (_place) {
    (void)_place(ghost.floorId, std::move(burst));
  } else {
    (void)addBoundedEffect(floorFx(ghost.floorId), std::move(burst));
  }
}

std::shared_ptr<Creature> LowerFloorGhosts::playerFigure(const std::string& actorId, std::int64_t floorId) const {
  const auto it = _players.find(actorId);
  if (it == _players.end() || it->second.floorId != floorId) return nullptr;
  return it->second.creature;
}

void LowerFloorGhosts::collectFloorFx(std::vector<std::shared_ptr<engine::Component>>& out) const {
  for (const auto& [floor, fx] : _floorFx) {
    if (const engine::ComponentSet* children = fx != nullptr ? fx->childrenOrNull() : nullptr) {
      for (std::size_t i = 0; i < children->size(); ++i) out.push_back(children->at(i));
    }
  }
}

SpellFxLayer& LowerFloorGhosts::floorFx(std::int64_t floorId) {
  std::shared_ptr<SpellFxLayer>& fx = _floorFx[floorId];
  // No floor of its own to follow: it ends only when the view comes back.
  if (fx == nullptr) {
    fx = std::make_shared<SpellFxLayer>();
    if (_setup) _setup(floorId, *fx);
  }
  return *fx;
}

void LowerFloorGhosts::clearGhostFx() {
  // Only the lasting ground fields stay hosted (the creature manager moves
  // them to their floor's place); bursts and flights of a floor no longer
  // seen below end with the view, or they would show again, stale, when the
  // floor is next seen below.
  for (auto& [floor, fx] : _floorFx) {
    fx->clear();
    const engine::ComponentSet* children = fx->childrenOrNull();
    if (children == nullptr) continue;
    // Over a copy: removing a child changes the set.
    for (const std::shared_ptr<engine::Component>& child : children->toList()) {
      if (dynamic_cast<const PersistentGroundFx*>(child.get()) != nullptr) continue;
      // The flights layer is the host's own, made once: it is emptied, not dropped.
      if (auto* flights = dynamic_cast<ProjectileLayer*>(child.get())) {
        flights->clear();
        continue;
      }
      child->removeFromParent();
    }
  }
}

void LowerFloorGhosts::paintFloorFx(engine::Canvas& canvas, std::size_t depth, SpellFxLayer& fx,
                                    const LowerFloorVisualStyle& style) {
  // Only the tiles of the depth's holes inside the drawn view that the
  // effects reach, a run of open tiles of a row at a time: a few clips for
  // a hole of any shape, none for effects wholly under the floor shown.
  const TileBounds view = _map.bounds();
  double left = std::numeric_limits<double>::max();
  double top = left;
  double right = -left;
  double bottom = -left;
  for (const SpellFxLayer::Effect& e : fx.effects()) {
    const double reach = e.radius + 16;
    left = std::min(left, e.centre.x - reach);
    top = std::min(top, e.centre.y - reach);
    right = std::max(right, e.centre.x + reach);
    bottom = std::max(bottom, e.centre.y + reach);
  }
  // A burst flies far from where its body fell: it may show in any hole in view.
  if (!fx.children().empty()) left = top = -1e9, right = bottom = 1e9;
  if (left > right) return;
  const TileBounds b{.startX = std::max(view.startX, static_cast<std::int32_t>(std::floor(left / 16))),
                     .startY = std::max(view.startY, static_cast<std::int32_t>(std::floor(top / 16))),
                     .endX = std::min(view.endX, static_cast<std::int32_t>(std::ceil(right / 16))),
                     .endY = std::min(view.endY, static_cast<std::int32_t>(std::ceil(bottom / 16)))};
  for (std::int32_t y = b.startY; y < b.endY; ++y) {
    std::optional<std::int32_t> run;
    for (std::int32_t x = b.startX; x <= b.endX; ++x) {
      const bool open = x < b.endX && _map.revealsLowerFloorAt(depth, x, y);
      if (open && !run) run = x;
      if (open || !run) continue;
      const engine::Rect hole = engine::Rect::fromLTRB(*run * 16.0, y * 16.0, x * 16.0, y * 16.0 + 16);
      run.reset();
      // A ground field of this floor draws only while the floors below are.
      paintThroughHole(canvas, hole, style, [&] { LowerFloorGhostRender::run([&] { fx.renderTree(canvas); }); });
    }
  }
}

void LowerFloorGhosts::paintStrayFields(engine::Canvas& canvas, std::size_t depth, std::int64_t floorId,
                                        const LowerFloorVisualStyle& style) {
  // A field of this floor still on the ground beside the layer (its floor
  // came to be seen below without a change of floor): drawn through the
  // holes its square touches, as the hosted ones are.
  const engine::ComponentSet* ground = parent() != nullptr ? parent()->childrenOrNull() : nullptr;
  if (ground == nullptr) return;
  const TileBounds view = _map.bounds();
  for (std::size_t i = 0; i < ground->size(); ++i) {
    const auto* field = dynamic_cast<const PersistentGroundFx*>(ground->at(i).get());
    if (field == nullptr || field->groundFloorId() != floorId) continue;
    const engine::Rect square = field->groundRect();
    const std::int32_t startX = std::max(view.startX, static_cast<std::int32_t>(std::floor(square.left / 16)));
    const std::int32_t endX = std::min(view.endX, static_cast<std::int32_t>(std::ceil(square.right / 16)));
    const std::int32_t startY = std::max(view.startY, static_cast<std::int32_t>(std::floor(square.top / 16)));
    const std::int32_t endY = std::min(view.endY, static_cast<std::int32_t>(std::ceil(square.bottom / 16)));
    for (std::int32_t y = startY; y < endY; ++y) {
      std::optional<std::int32_t> run;
      for (std::int32_t x = startX; x <= endX; ++x) {
        const bool open = x < endX && _map.revealsLowerFloorAt(depth, x, y);
        if (open && !run) run = x;
        if (open || !run) continue;
        const engine::Rect hole = engine::Rect::fromLTRB(*run * 16.0, y * 16.0, x * 16.0, y * 16.0 + 16);
        run.reset();
        paintThroughHole(canvas, hole, style,
                         [&] { LowerFloorGhostRender::run([&] { ground->at(i)->renderTree(canvas); }); });
      }
    }
  }
}

void LowerFloorGhosts::paint(engine::Canvas& canvas, std::size_t depth) {
  const LowerFloorVisualStyle style = _map.lowerFloorStyle(depth);
  if (const std::optional<std::int64_t> floor = _map.lowerFloorId(depth)) {
    const auto it = _floorFx.find(*floor);
    if (it != _floorFx.end() && (!it->second->effects().empty() || !it->second->children().empty())) {
      paintFloorFx(canvas, depth, *it->second, style);
    }
    paintStrayFields(canvas, depth, *floor, style);
  }
  for (auto& [id, ghost] : _ghosts) {
    if (ghost.depth == depth && shows(ghost)) paintGhost(canvas, ghost, style);
  }
  for (auto& [id, ghost] : _players) {
    if (ghost.depth == depth && shows(ghost)) paintGhost(canvas, ghost, style);
  }
}

void LowerFloorGhosts::paintGhost(engine::Canvas& canvas, Ghost& ghost, const LowerFloorVisualStyle& style) {
  const engine::Vector2 p = ghost.creature->position();
  const std::size_t depth = ghost.depth;
  // Cut to the holes the body is over: the open tiles of its box and of the
  // tile's height above it, so a tall body shows as far as a hole reaches.
  // Each run of open tiles of a row is one cut, and a cut goes on down
  // through the rows whose run is the same, so a body over one hole is
  // drawn in one piece.
  std::vector<engine::Rect> cuts;
  const std::int32_t left = tileOf(p.x);
  const std::int32_t right = tileOf(p.x + 16 - 0.000001);
  for (std::int32_t y = tileOf(p.y - 16); y <= tileOf(p.y + 16 - 0.000001); ++y) {
    std::optional<std::int32_t> run;
    for (std::int32_t x = left; x <= right + 1; ++x) {
      const bool open = x <= right && _map.revealsLowerFloorAt(depth, x, y);
      if (open && !run) run = x;
      if (open || !run) continue;
      const engine::Rect cut = engine::Rect::fromLTRB(*run * 16.0, y * 16.0, x * 16.0, y * 16.0 + 16);
      run.reset();
      if (!cuts.empty() && cuts.back().left == cut.left && cuts.back().right == cut.right &&
          cuts.back().bottom == cut.top) {
        cuts.back() = engine::Rect::fromLTRB(cut.left, cuts.back().top, cut.right, cut.bottom);
      } else {
        cuts.push_back(cut);
      }
    }
  }
  for (const engine::Rect& cut : cuts) {
    paintThroughHole(canvas, cut, style, [&] { CreatureSprite::paintCreature(canvas, *ghost.creature, ghost.look); });
  }
  ++_drawn;
}

}  // namespace quill::client
