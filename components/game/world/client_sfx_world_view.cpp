/*
 * Answers the sound side's questions about the shown world by reading the world root afresh at
 * each call: the bridge tells who is local, the population gives the drawn figures, and the solo
 * world gives the hero's state and the floor maps. Positions pass through one conversion from
 * pixels to tiles and carry their floor. The memory of monsters is filled only as a side effect of
 * asking for a name or a position, so a monster nobody asked about while it was shown is unknown
 * once it is gone.
 */
#include "components/game/world/client_sfx_world_view.h"

#include <cmath>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/creature.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/world_population.h"
#include "components/game/party/night_reign_state.h"
#include "components/game/world/world_root.h"
#include "dungeon/tile_matrix.h"
#include "sim/appearance/character_piece_catalog.h"
#include "sim/map/floor_map.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {
namespace {

// Sprite 46 is the female body of the player sheets.
constexpr std::int64_t kFemaleSprite = 46;
// The memory of where monsters stood stays small: a floor's worth.
constexpr std::size_t kMaxSeen = 1024;

// Whole tiles at 16 pixels each, cut toward zero: x = 40 is 2.5 and gives tile 2, and x = -8 gives
// tile 0, not -1.
audio::SfxPos tileOf(std::int64_t floorId, engine::Vector2 position) {
  return audio::SfxPos{floorId, std::trunc(position.x / 16.0), std::trunc(position.y / 16.0)};
}

}  // namespace

std::string ClientSfxWorldView::localActorId() const {
  return _root.bridge().actorIdForLocal();
}

bool ClientSfxWorldView::isLocalActor(const std::string& actorId) const {
  return _root.bridge().isLocalActor(actorId);
}

std::optional<audio::SfxPos> ClientSfxWorldView::listener() const {
  return tileOf(_root.floorId(), _root.heroDrawnPosition());
}

// The local actor gets the listener's own place, so the hero's sounds lie exactly at the ear. A
// figure whose floor is 0 counts as standing on the shown floor.
std::optional<audio::SfxPos> ClientSfxWorldView::actorPos(const std::string& actorId) const {
  if (_root.bridge().isLocalActor(actorId)) return listener();
  const Creature* figure = _root.population().remotePlayerFigure(actorId);
  if (figure == nullptr) return std::nullopt;
  return tileOf(figure->floorId() != 0 ? figure->floorId() : _root.floorId(), figure->position());
}

// What is in view wins and refreshes the memory; otherwise the last sighting answers. The pointer
// leads into `_seen`, which a later call may empty, so read it before asking again.
const ClientSfxWorldView::Seen* ClientSfxWorldView::seen(std::int64_t entityId) const {
  const Creature* c = _root.population().creatures().find(entityId);
  if (c != nullptr && c->kind() == CreatureKind::monster) {
    // Only a new monster beyond the limit empties the memory, and it empties it whole; refreshing
    // a known one never does. Emptying before the insert keeps the entry returned below alive.
    if (_seen.size() >= kMaxSeen && !_seen.contains(entityId)) _seen.clear();
    Seen& s = _seen[entityId];
    s.at = tileOf(c->floorId() != 0 ? c->floorId() : _root.floorId(), c->position());
    s.name = c->name().empty() ? std::nullopt : std::optional(c->name());
    return &s;
  }
  // A creature in view that is not a monster ends here too and gets only what was remembered under
  // its id.
  const auto it = _seen.find(entityId);
  return it == _seen.end() ? nullptr : &it->second;
}

std::optional<std::string> ClientSfxWorldView::entityName(std::int64_t entityId) const {
  const Seen* s = seen(entityId);
  return s != nullptr ? s->name : std::nullopt;
}

std::optional<audio::SfxPos> ClientSfxWorldView::entityPos(std::int64_t entityId) const {
  const Seen* s = seen(entityId);
  return s != nullptr ? std::optional(s->at) : std::nullopt;
}

bool ClientSfxWorldView::isFemale(const std::string& actorId) const {
  // Other players always answer false, whatever body they show.
  if (!_root.bridge().isLocalActor(actorId)) return false;
  const sim::HeadlessActor* me = _root.solo().world().actorState(kLocalActorId);
  return me != nullptr && sim::spriteId(me->appearance) == kFemaleSprite;
}

std::optional<std::pair<std::int32_t, std::int32_t>> ClientSfxWorldView::tileGidsAt(std::int64_t floorId,
                                                                                    std::int64_t x,
                                                                                    std::int64_t y) const {
  // Tiles are known only for the floor on screen; a sound from another floor gets none.
  if (floorId != _root.floorId()) return std::nullopt;
  const sim::CachedFloorMap* map = _root.solo().floorMap(floorId);
  if (map == nullptr) return std::nullopt;
  const std::int32_t ground = sim::gidAt(map->layer("ground"), x, y);
  // Without a ground tile there is no answer at all, while an items gid of 0 is still handed on
  // beside a valid ground.
  if (ground <= 0) return std::nullopt;
  return std::pair{ground, sim::gidAt(map->layer("items"), x, y)};
}

std::optional<std::int64_t> ClientSfxWorldView::shownFloor() const {
  return _root.floorId();
}

audio::HeroAudioState ClientSfxWorldView::hero() const {
  const sim::HeadlessActor* me = _root.solo().world().actorState(kLocalActorId);
  if (me == nullptr) return {};
  audio::HeroAudioState out;
  out.present = true;
  out.level = me->level();
  out.hp = me->hp;
  out.maxHp = me->maxHp;
  // Either sign is enough: the world's hit points at zero, or the drawn hero already marked dead.
  out.dead = me->hp <= 0 || _root.population().hero().dead();
  out.inCombat = me->hasFightStatus() || me->hasCombatStatus() || me->engagedWithMonsters;
  // A target counts only as a living monster with hit points left, so a corpse still targeted
  // names no boss.
  if (const Creature* target = _root.population().hero().target();
      target != nullptr && target->kind() == CreatureKind::monster && target->alive() && target->hp() > 0) {
    out.bossTarget = target->creatureId();
  }
  return out;
}

std::optional<std::string> ClientSfxWorldView::eventTrack() const {
  const std::optional<std::int64_t> floor = shownFloor();
  if (!floor) return std::nullopt;
  return NightReignAudio::musicFor(nightReignState(), *floor);
}

}  // namespace quill::client
