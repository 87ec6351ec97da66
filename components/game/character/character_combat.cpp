// The hero's combat: its target and who it may strike, the weapon in its hand
// and what that makes of a blow, and the attack loop that swings it.
#include "components/game/character/character.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "appearance/character_sheets.h"
#include "appearance/layered_character_sheets.h"
#include "audio/game_audio.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character_internal.h"
#include "components/game/character/held_weapon.h"
#include "components/game/character/refusal_banners.h"
#include "components/game/creatures/authoritative_statuses.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/creatures/world_population.h"
#include "components/game/lighting/glow_fx.h"
#include "components/game/map/minimap_queries.h"
#include "components/game/map/path_finder.h"
#include "components/game/panels/npc_dialogue.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/spells/spell_target_picks.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/world_root.h"
#include "imports/item_balance.h"
#include "imports/item_catalog.h"
#include "imports/item_kind.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/combat_authority.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/healing_authority.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/combat/swing_gate.h"
#include "sim/combat/target_authority.h"
#include "sim/items/inventory_grant.h"
#include "sim/map/floor_ids.h"
#include "sim/party/arena_authority.h"
#include "sim/party/reputation.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/weapon_upgrade_glow.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_market.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/weighted_weapon_pick.h"
#include "sim/world/world_ports.h"

namespace quill::client {

using engine::Vector2;

bool Character::onCamera(const Creature& c) const {
  const engine::Rect view = _root.camera().visibleWorldRect();
  // An empty view (no window yet) hides nothing.
  if (!(view.width() > 0 && view.height() > 0)) return true;
  const Vector2 p = c.position();
  return p.x < view.right && p.x + kTileSize > view.left && p.y < view.bottom && p.y + kTileSize > view.top;
}

bool Character::inArenaMatch() const {
  const sim::HeadlessActor* a = _root.solo().hero();
  return a != nullptr && _root.solo().world().ports().inArenaMatch(_root.solo().world(), a->id);
}

std::int64_t Character::shownFloorId() const {
  return _root.floorId();
}

bool Character::retainsTarget(const Creature& target) const {
  // A fallen target, or one on another floor than the one shown, is let go
  // whatever its distance: the hero could neither see nor strike it.
  if (!target.alive() || target.hp() < 1) return false;
  if (target.floorId() != shownFloorId()) return false;
  // A player in night dash is hidden from every eye: no one holds it as a
  // target, and a swing already on it is let go.
  if (target.kind() == CreatureKind::remotePlayer && target.unseen()) return false;
  double reach = kRetainRangeTiles;
  if (target.kind() == CreatureKind::remotePlayer) {
    reach = std::max(static_cast<double>(attackReachTiles()) + 4.0, kRetainRangeTiles);
  }
  // Measured like every combat range: the larger axis, so the ring of tiles
  // around the hero is all one distance.
  const Vector2 a = _creature->position();
  const Vector2 b = target.position();
  return sim::chebyshevTiles(a.x, a.y, b.x, b.y) <= reach;
}

bool Character::canStrikeFromHere(const Creature& target) const {
  if (target.floorId() != _creature->floorId()) return false;
  const std::int64_t distance = chebyshevTiles(target.tileX(), target.tileY(), _creature->tileX(), _creature->tileY());
  if (distance > attackReachTiles()) return false;
  return _root.solo().world().projectileLineClear(_creature->floorId(), _creature->tileX(), _creature->tileY(),
                                                  target.tileX(), target.tileY());
}

std::optional<std::pair<int, int>> Character::firstStepToward(const Creature& target) {
  const PathFindResult way = _root.pathFinder().findPathResult(
      _creature->tileX(), _creature->tileY(), target.tileX(), target.tileY(), nullptr, 2, 3,
      {.maxExpansions = kTargetWayExpansions, .opensDoors = true, .pathLimit = kTargetWaySteps});
  if (way.status != sim::PathStatus::found || way.path.empty()) return std::nullopt;
  const int dx = static_cast<int>(way.path.front().x - _creature->tileX());
  const int dy = static_cast<int>(way.path.front().y - _creature->tileY());
  if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx == 0 && dy == 0)) return std::nullopt;
  return std::pair{dx, dy};
}

bool Character::cycleTarget() {
  if (dead()) return false;
  // In range and in view, and struck from here or walked to round the
  // walls: a creature behind a wall with no way round would hold the hero
  // at the wall, neither shooting nor walking. The cycle orders them nearest
  // first, ties in the manager's order.
  std::vector<Creature*> candidates;
  bool walledOff = false;
  for (Creature* c :
       _manager.getCreaturesNear(_creature->position(), static_cast<double>(kTargetRangeTiles) * kTileSize)) {
    if (!c->alive() || c->hp() <= 0) continue;
    if (c->kind() != CreatureKind::monster && !(c->kind() == CreatureKind::remotePlayer && mayTargetPlayer(*c))) {
      continue;
    }
    if (!retainsTarget(*c) || !onCamera(*c)) continue;
    if (!canStrikeFromHere(*c) && !firstStepToward(*c)) {
      walledOff = true;
      continue;
    }
    candidates.push_back(c);
  }
  if (candidates.empty() && walledOff) showBanner(kNoWayText);
  const auto report = [this](const Creature* picked) {
    sim::SetCombatTargetIntent intent;
    intent.actorId = kLocalActorId;
    // A player is named by its actor id, a monster by its entity id.
    if (picked != nullptr && picked->kind() == CreatureKind::remotePlayer) {
      intent.targetActorId = picked->peerId();
    } else if (picked != nullptr) {
      intent.entityId = picked->netId();
    }
    (void)_root.bridge().submitAndApply(intent);
  };
  std::vector<std::int64_t> ids;
  ids.reserve(candidates.size());
  for (const Creature* c : candidates) ids.push_back(c->netId());
  const Vector2 from = _creature->position();
  const std::optional<std::int64_t> current =
      _target.get() != nullptr ? std::optional<std::int64_t>(_target.netId()) : std::nullopt;
  const std::optional<std::int64_t> next = _cycle.next(ids, current, [&](const std::int64_t& id) {
    const Creature* c =
        *std::find_if(candidates.begin(), candidates.end(), [id](const Creature* k) { return k->netId() == id; });
    return from.distanceTo(c->position());
  });
  if (!next) {
    _target = {};
    report(nullptr);
    return false;
  }
  Creature* pick =
      *std::find_if(candidates.begin(), candidates.end(), [&](const Creature* k) { return k->netId() == *next; });
  setTarget(_manager.handle(pick->netId()));
  _swingWait = std::min(_swingWait, 0.0);
  _retryingSwing = false;
  report(pick);
  return true;
}

bool Character::blowRefusedForSafeGround(const Creature& target) const {
  // Told only where this client's world is the authority: a server's copy
  // of the floor on this client is not the ground the server judges by.
  if (!_root.bridge().isSimAuthority()) return false;
  const sim::HeadlessDungeonState& world = _root.solo().world();
  const sim::HeadlessActor* self = _root.solo().hero();
  if (self == nullptr) return false;
  if (target.kind() == CreatureKind::remotePlayer) {
    return sim::NonPvpAuthority::safeGroundForbidsBlowAtPlayer(world, self->id, target.peerId());
  }
  return sim::NonPvpAuthority::safeGroundForbidsBlowAtMonster(world, self->id, target.netId());
}

bool Character::missForbiddenBySafeGround(const sim::AttackMissedEvent& miss) const {
  const sim::HeadlessDungeonState& world = _root.solo().world();
  const sim::HeadlessActor* self = _root.solo().hero();
  if (self == nullptr) return false;
  if (miss.entityId) return sim::NonPvpAuthority::safeGroundForbidsBlowAtMonster(world, self->id, *miss.entityId);
  if (miss.targetActorId)
    return sim::NonPvpAuthority::safeGroundForbidsBlowAtPlayer(world, self->id, *miss.targetActorId);
  return false;
}

bool Character::missMetPeacefulStanding(const sim::AttackMissedEvent& miss) const {
  if (!miss.targetActorId) return false;
  const sim::HeadlessDungeonState& world = _root.solo().world();
  const sim::HeadlessActor* self = _root.solo().hero();
  // The arena's matches and bots are the server's to know: there a miss stays a miss.
  if (self == nullptr || self->floorId == sim::ArenaConstants::kArenaFloorId) return false;
  // The server tells each client the standing of every player who is not
  // peaceful, so a player without stamps here is peaceful there too.
  return world.actorState(*miss.targetActorId) != nullptr &&
         sim::ReputationAuthority::protectsFromOpenWorldPvp(world, *miss.targetActorId);
}

bool Character::mayTargetPlayer(const Creature& player) const {
  const sim::HeadlessActor* self = _root.solo().hero();
  if (self == nullptr || !self->pvpEnabled || player.peerId().empty()) return false;
  // Party members are never fought.
  const sim::HeadlessDungeonState& world = _root.solo().world();
  const std::vector<std::string> party = world.ports().partyMemberIdsFor(world, self->id);
  return std::find(party.begin(), party.end(), player.peerId()) == party.end();
}

Creature* Character::otherPlayerAt(Vector2 worldPoint) {
  if (!std::isfinite(worldPoint.x) || !std::isfinite(worldPoint.y)) return nullptr;
  Creature* picked = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (Creature* c : creaturesNearestTo(worldPoint, 2 * kTilePixels)) {
    if (c->kind() != CreatureKind::remotePlayer || c->peerId().empty()) continue;
    // A player's figure stands up out of its tile, most of it over the tile
    // above: a press on its head or shoulders is a press on the player.
    const Vector2 p = c->position();
    const bool onFigure = worldPoint.x >= p.x && worldPoint.x <= p.x + kTilePixels &&
                          worldPoint.y >= p.y - kTilePixels && worldPoint.y <= p.y + kTilePixels;
    if (!onFigure) continue;
    const double d = creatureCentre(*c).distanceTo(worldPoint);
    if (d < best) {
      best = d;
      picked = c;
    }
  }
  return picked;
}

void Character::pressOtherPlayer(const CreatureHandle& player) {
  Creature* c = player.get();
  if (c == nullptr) return;
  if (_target.get() == c) {
    letTargetGo();
    return;
  }
  (void)attackPlayer(player);
}

Creature* Character::monsterAt(Vector2 worldPoint) {
  if (!std::isfinite(worldPoint.x) || !std::isfinite(worldPoint.y)) return nullptr;
  const auto tx = static_cast<std::int64_t>(std::floor(worldPoint.x / kTilePixels));
  const auto ty = static_cast<std::int64_t>(std::floor(worldPoint.y / kTilePixels));
  const sim::HeadlessDungeonState& world = _root.solo().world();
  const sim::HeadlessActor* self = _root.solo().hero();
  Creature* picked = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (Creature* c : creaturesNearestTo(worldPoint, 2 * kTilePixels)) {
    if (c->kind() != CreatureKind::monster || !c->alive() || c->hp() <= 0 || c->floorId() != shownFloorId()) continue;
    // Its tile, and the figure where it is drawn while it glides off it.
    const Vector2 p = c->position();
    const bool onTile = tx == c->tileX() && ty == c->tileY();
    const bool onFigure = worldPoint.x >= p.x && worldPoint.x < p.x + kTilePixels && worldPoint.y >= p.y &&
                          worldPoint.y < p.y + kTilePixels;
    if (!onTile && !onFigure) continue;
    // The hero's own summon is no foe: a press on it is a press on the ground.
    if (_activeSummonEntityId && c->netId() == *_activeSummonEntityId) continue;
    if (const sim::HeadlessMonsterSnapshot* m = world.monster(c->netId());
        m != nullptr && self != nullptr && m->isFriendly() &&
        !sim::TargetAuthority::_hostileMonsterTargetAllowed(world, self->id, m)) {
      continue;
    }
    const double d = creatureCentre(*c).distanceTo(worldPoint);
    if (d < best) {
      best = d;
      picked = c;
    }
  }
  return picked;
}

bool Character::pressMonster(Vector2 worldPoint) {
  if (dead()) return false;
  Creature* monster = monsterAt(worldPoint);
  if (monster == nullptr) return false;
  // The press replaces what the hero was doing on its own and the walk it
  // was on; a fight chosen by a press leaves auto-follow as it was.
  stopAutoActions();
  _pendingNpc.clear();
  _pressedMonster = {};
  _root.dropRoute();
  if (_target.get() == monster) {
    letTargetGo();
    return true;
  }
  if (retainsTarget(*monster)) {
    targetPressedMonster(*monster);
    return true;
  }
  // Too far to hold as a target: the hero walks toward it (the walk ends
  // beside the tile it holds) and takes it once near.
  _closingIn = false;
  if (_root.walkTo(monster->tileX(), monster->tileY())) _pressedMonster = _manager.handle(monster->netId());
  return true;
}

void Character::takePressedMonsterWhenNear() {
  if (_pressedMonster.netId() == 0) return;
  Creature* monster = _pressedMonster.get();
  if (monster == nullptr || !monster->alive() || monster->floorId() != shownFloorId()) {
    _pressedMonster = {};
    return;
  }
  if (retainsTarget(*monster)) {
    _pressedMonster = {};
    // The chase takes over from the walk: the monster may have moved since.
    _root.dropRoute();
    targetPressedMonster(*monster);
    return;
  }
  if (!_root.walkingRoute() && !_creature->moving()) _pressedMonster = {};
}

void Character::targetPressedMonster(Creature& monster) {
  const bool changed = _target.get() != &monster;
  setTarget(_manager.handle(monster.netId()));
  _cycle.reset();
  if (changed) audio::GameSfx::ui("ui/target");
  // The world hears of it too, so a summon copying the target fights it.
  sim::SetCombatTargetIntent intent;
  intent.actorId = kLocalActorId;
  intent.entityId = monster.netId();
  (void)_root.bridge().submitAndApply(intent);
}

void Character::letTargetGo() {
  _target = {};
  _cycle.reset();
  sim::SetCombatTargetIntent none;
  none.actorId = kLocalActorId;
  (void)_root.bridge().submitAndApply(none);
}

bool Character::attackPlayer(const CreatureHandle& player) {
  Creature* c = player.get();
  if (c == nullptr || dead() || !c->alive() || c->kind() != CreatureKind::remotePlayer || !mayTargetPlayer(*c) ||
      c->unseen()) {
    return false;
  }
  setTarget(player);
  _cycle.reset();
  // The world hears of the target too, so a summon copying it fights the same player.
  sim::SetCombatTargetIntent intent;
  intent.actorId = kLocalActorId;
  intent.targetActorId = c->peerId();
  (void)_root.bridge().submitAndApply(intent);
  return true;
}

Creature* Character::playerFigureAt(Vector2 worldPoint, bool withHero) const {
  if (!std::isfinite(worldPoint.x) || !std::isfinite(worldPoint.y)) return nullptr;
  Creature* picked = nullptr;
  double best = std::numeric_limits<double>::infinity();
  const auto consider = [&](Creature* c) {
    if (c == nullptr || !SpellTargetPicks::overlaps(*c, worldPoint)) return;
    const double d = creatureCentre(*c).distanceTo(worldPoint);
    if (d < best) {
      best = d;
      picked = c;
    }
  };
  if (withHero) consider(_creature.get());
  for (Creature* c : creaturesNearestTo(worldPoint, 2 * kTilePixels)) {
    if (c->kind() == CreatureKind::remotePlayer && !c->peerId().empty() && c->floorId() == shownFloorId()) consider(c);
  }
  return picked;
}

std::optional<std::string> Character::remotePlayerAt(Vector2 worldPoint) const {
  const Creature* figure = playerFigureAt(worldPoint, false);
  if (figure == nullptr) return std::nullopt;
  return figure->peerId();
}

std::optional<std::int64_t> Character::heldItem(std::int64_t slot) const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return std::nullopt;
  const auto it = a->equipment.find(slot);
  if (it == a->equipment.end() || it->second.itemClassId <= 0) return std::nullopt;
  return it->second.itemClassId;
}

bool Character::uniqueInSlot(std::int64_t slot) const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return false;
  const auto it = a->equipment.find(slot);
  if (it == a->equipment.end() || it->second.itemClassId <= 0) return false;
  const sim::ItemBalanceEntry* def = sim::ItemBalanceData::entryFor(it->second.itemClassId);
  return def != nullptr && sim::EquippedDefense::isUniqueGear(def->unique, it->second.craft);
}

bool Character::wearsUniqueArmor() const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return false;
  for (const auto& [slot, entry] : a->equipment) {
    const sim::ItemBalanceEntry* def = sim::ItemBalanceData::entryFor(entry.itemClassId);
    if (def != nullptr && sim::isBodyKind(def->kind) && sim::EquippedDefense::isUniqueGear(def->unique, entry.craft)) {
      return true;
    }
  }
  return false;
}

Character::AxeRage Character::axeRage() const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr || !a->hunterClassId) return {};
  const auto loadout = sim::loadoutFor(*a);
  return {.maximum = loadout->axeRageMaxBonusPercent(),
          .current = loadout->axeRageBonusPercent(static_cast<double>(a->hp), static_cast<double>(a->maxHp))};
}

ArmorLayerSet Character::armorLayers() const {
  const sim::HeadlessActor* a = _root.solo().hero();
  return a == nullptr ? ArmorLayerSet{} : EquipmentArmorLayers::of(a->equipment);
}

void Character::chase(const Creature& target) {
  // A click route the player set is the walk until it ends.
  if (!_root.solo().heroReadyToStep() || _creature->moving() || _root.walkingRoute()) return;
  // Round a wall or water by the way the map allows; straight at it when no
  // way is found (someone may stand in it).
  if (const auto step = firstStepToward(target); step && _root.step(step->first, step->second)) return;
  const int dx = signOf(target.tileX() - _creature->tileX());
  const int dy = signOf(target.tileY() - _creature->tileY());
  // Straight at it first, then along either axis when that step is refused.
  if (_root.step(dx, dy)) return;
  if (dx != 0 && dy != 0 && (_root.step(dx, 0) || _root.step(0, dy))) return;
}

std::optional<std::int64_t> Character::primaryWeapon() const {
  for (const std::int64_t slot : {kMainHandSlot, kSecondHandSlot}) {
    const std::optional<std::int64_t> item = heldItem(slot);
    if (item && sim::ItemBalanceData::kindFor(*item) == sim::ItemKind::weapon) return item;
  }
  return std::nullopt;
}

std::string Character::attackKind() const {
  const std::optional<std::int64_t> weapon = primaryWeapon();
  const sim::ItemBalanceEntry* e = weapon ? sim::ItemBalanceData::entryFor(*weapon) : nullptr;
  if (e == nullptr) return "melee";
  // A wand's element is rolled on the item or given by its class.
  if (e->manaPerShot > 0 && (e->attackElement || heldElement(*weapon))) return "wand";
  if (e->usesAmmo) {
    // A bow without arrows strikes as a club would.
    const sim::HeadlessActor* a = _root.solo().hero();
    if (a == nullptr) return "melee";
    const auto ammo = a->equipment.find(sim::kAmmoSlot);
    if (ammo != a->equipment.end() && ammo->second.itemClassId > 0 && ammo->second.count >= 1) return "ranged";
  }
  return "melee";
}

std::int64_t Character::attackReachTiles() const {
  const std::string kind = attackKind();
  const std::optional<std::int64_t> weapon = primaryWeapon();
  const sim::ItemData* def = weapon ? sim::ItemImport::byId(*weapon) : nullptr;
  // A bow swung for want of arrows strikes as a club would.
  if (def == nullptr || (kind != "ranged" && def->usesAmmo)) return sim::AttackRules::weaponReachTiles("melee");
  const std::int64_t range = sim::AttackRules::weaponStrikeRangeTiles(def->range, kind == "wand");
  return std::min(range, sim::AttackRules::authoritativeReachTiles(kind));
}

std::optional<std::string> Character::heldElement(std::int64_t itemClassId) const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return std::nullopt;
  for (const std::int64_t slot : {kMainHandSlot, kSecondHandSlot}) {
    const auto it = a->equipment.find(slot);
    if (it != a->equipment.end() && it->second.itemClassId == itemClassId && it->second.attackElement) {
      return it->second.attackElement;
    }
  }
  return std::nullopt;
}

std::int64_t Character::enhanceLevel(std::int64_t slot) const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return 0;
  const auto it = a->equipment.find(slot);
  return it == a->equipment.end() || it->second.itemClassId <= 0 ? 0
                                                                 : std::max<std::int64_t>(0, it->second.enhanceLevel);
}

std::int64_t Character::fullSetEnhanceLevel() const {
  // Legs, chest, boots and helmet.
  std::int64_t lowest = INT64_MAX;
  for (const std::int64_t slot : {9, 2, 10, 8}) {
    if (!heldItem(slot)) return 0;
    lowest = std::min(lowest, enhanceLevel(slot));
  }
  return lowest;
}

std::optional<DamageElement> Character::wandInfusion(std::int64_t slot) const {
  const std::optional<std::int64_t> item = heldItem(slot);
  const sim::ItemBalanceEntry* e = item ? sim::ItemBalanceData::entryFor(*item) : nullptr;
  if (e == nullptr || e->manaPerShot <= 0) return std::nullopt;
  // The element rolled on the wand in that hand wins over its class's.
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a != nullptr) {
    const auto it = a->equipment.find(slot);
    if (it != a->equipment.end() && it->second.attackElement) return damageElementFromName(*it->second.attackElement);
  }
  if (e->attackElement) return damageElementFromName(*e->attackElement);
  return std::nullopt;
}

void Character::playSwingSound(const std::string& kind) const {
  const std::optional<std::int64_t> weapon = primaryWeapon();
  if (kind == "wand") {
    // The rolled element of the wand in hand wins over its class's.
    std::optional<std::string> element = weapon ? heldElement(*weapon) : std::nullopt;
    if (!element && weapon) {
      if (const sim::ItemBalanceEntry* e = sim::ItemBalanceData::entryFor(*weapon)) element = e->attackElement;
    }
    if (element) audio::GameSfx::localWandShot(*element);
    return;
  }
  if (kind == "ranged") {
    audio::GameSfx::localAttack(sim::WeaponFamily::distance);
    return;
  }
  const auto family = weapon ? sim::weaponFamilyOfItem(*weapon) : std::nullopt;
  // A bow swung for want of arrows strikes as a club would.
  const sim::WeaponFamily swung = family.value_or(sim::WeaponFamily::bareHanded);
  audio::GameSfx::localAttack(swung == sim::WeaponFamily::distance ? sim::WeaponFamily::club : swung);
}

DamageElement Character::wandElement() const {
  const std::optional<std::int64_t> weapon = primaryWeapon();
  if (!weapon) return DamageElement::physical;
  // The rolled element of the wand in hand wins over its class's.
  if (const auto rolled = heldElement(*weapon)) return damageElementFromName(*rolled);
  const sim::ItemBalanceEntry* e = sim::ItemBalanceData::entryFor(*weapon);
  return e != nullptr && e->attackElement ? damageElementFromName(*e->attackElement) : DamageElement::physical;
}

void Character::attackLoop(double dt) {
  _swingWait -= dt;
  if (_swingSeconds > 0 && dt > 0) _swingSeconds = std::max(0.0, _swingSeconds - dt);
  if (_secondBurst) {
    _secondBurst->update(dt);
    if (_secondBurst && _secondBurst->done()) _secondBurst.reset();
  }
  Creature* target = _target.get();
  if (target == nullptr) {
    _target = {};
    _retryingSwing = false;
    return;
  }
  // While a spell waits for its place the hero holds its swing; while it
  // consumes a soul too, as the world ends the channel at any blow.
  if (_pendingLaunch || consumingSoul()) return;
  const std::int64_t distance =
      chebyshevTiles(target->tileX(), target->tileY(), _creature->tileX(), _creature->tileY());
  // A player stays the target only while the hero may fight it: PvP turned
  // off, a party joined or the player gone to another floor lets it go.
  const bool lostPlayer = target->kind() == CreatureKind::remotePlayer &&
                          (!mayTargetPlayer(*target) || !target->alive() || target->floorId() != _creature->floorId());
  if (!retainsTarget(*target) || lostPlayer) {
    // The world is told too, or a summon copying the hero's target would
    // keep fighting what the hero has given up.
    _target = {};
    _cycle.reset();
    sim::SetCombatTargetIntent none;
    none.actorId = kLocalActorId;
    (void)_root.bridge().submitAndApply(none);
    return;
  }
  const std::string kind = attackKind();
  // A shooter attacks from where it stands; a fighter closes in on what it
  // was set on, and keeps after a target that steps away only when the
  // player asked it to follow.
  if (distance > attackReachTiles()) {
    if (_closingIn || autoFollowOnAttack()) chase(*target);
    return;
  }
  // In reach with a wall between: every blow would be refused, so the hero
  // walks round to where it can strike, shooter or not.
  if (target->kind() == CreatureKind::monster && !canStrikeFromHere(*target)) {
    chase(*target);
    return;
  }
  _closingIn = false;
  if (_swingWait > 0) return;
  // Peaceful ground: the world would answer nothing, so the hero says why
  // instead of swinging at the air.
  if (blowRefusedForSafeGround(*target)) {
    showBanner(kSafeGroundBanner);
    _retryingSwing = false;
    _swingWait = kSafeGroundRetrySeconds;
    return;
  }
  const sim::HeadlessActor* a = _root.solo().hero();
  // Two one-handed blades strike a burst each: the first hand now, the
  // other a moment later, inside the window the world keeps open for it.
  const bool bursts = kind == "melee" && a != nullptr && sim::SwingGate::dualWields(*a);
  const std::int64_t targetId = target->netId();
  const Vector2 aimedAt = target->position();
  const std::vector<sim::SimEvent> events = sendAttack(*target, bursts ? std::string(kFirstHandKind) : kind);
  // Only a world this client runs answers at once; a server's answer comes
  // with a later batch, so its silence says nothing about the swing.
  const bool answersAtOnce = _root.bridge().isSimAuthority();
  const bool refused = answersAtOnce && events.empty();
  if (!_retryingSwing) {
    // Each swing the hero makes shows, landed or not; the quick retries of
    // a refused one do not lunge again.
    _swingSeconds = kSwingSeconds;
    _swingToward = aimedAt - _creature->position();
    // The hero turns to what it strikes or shoots at, south and north too;
    // a hero on the move keeps facing the way it walks.
    if (!_creature->moving()) {
      _creature->faceTowards(signOf(target->tileX() - _creature->tileX()),
                             signOf(target->tileY() - _creature->tileY()));
    }
    playSwingSound(kind);
    // The swing came at its time and touched nothing (the target slipped
    // out of reach, the hero was held): the player sees it missed. A
    // server says so in a later batch (wired in wireRefusals).
    if (refused) showMissOver(targetId);
  }
  _retryingSwing = refused;
  if (bursts && !refused) {
    // Frames of 1/60 s add up to a hair under 0.2 s; waiting one frame more
    // would eat into the short window the world keeps for the other hand.
    _secondBurst.emplace([this, aim = _target] { strikeSecondBurst(aim); }, kSecondBurstDelaySeconds - 1e-6);
  }
  // A swing the world refused (still recovering) is tried again shortly;
  // one that went out waits the hero's whole swing interval, so a server is
  // never asked faster than the hero can swing.
  _swingWait =
      refused || a == nullptr ? kRefusedSwingRetrySeconds : sim::CombatAuthority::_meleeSwingIntervalSeconds(*a);
}

std::vector<sim::SimEvent> Character::sendAttack(const Creature& target, const std::string& kind) {
  // An attack ends the hero's stealth.
  _statuses.breakNightDashOnAttack(dead());
  _statuses.breakStalkOnAttack(dead());
  const std::int64_t targetId = target.netId();
  const Vector2 from = creatureCentre(*_creature);
  std::vector<sim::SimEvent> events;
  const bool player = target.kind() == CreatureKind::remotePlayer;
  const bool shot = kind != "melee" && kind != kFirstHandKind && kind != kSecondHandKind;
  // A shot's hit shows on the monster when the shot gets there.
  if (shot && !player) _manager.holdHits(targetId);
  if (player) {
    sim::AttackActorIntent hit;
    hit.actorId = kLocalActorId;
    hit.targetActorId = target.peerId();
    hit.attackKind = kind;
    events = _root.bridge().submitAndApply(hit);
  } else {
    sim::AttackEntityIntent hit;
    hit.actorId = kLocalActorId;
    hit.entityId = target.netId();
    hit.attackKind = kind;
    events = _root.bridge().submitAndApply(hit);
  }
  ++_attacksSent;
  _sentAttackKinds.push_back(kind);
  if (_sentAttackKinds.size() > kSentKindsKept) _sentAttackKinds.erase(_sentAttackKinds.begin());
  const std::string peer = target.peerId();
  const bool landed = std::any_of(events.begin(), events.end(), [&](const sim::SimEvent& e) {
    if (player) {
      const auto* d = e.as<sim::ActorDamagedEvent>();
      return d != nullptr && d->actorId == peer;
    }
    const auto* d = e.as<sim::EntityDamagedEvent>();
    return d != nullptr && d->entityId == targetId;
  });
  std::vector<CreatureManager::HeldHit> held =
      shot && !player ? _manager.takeHeldHits(targetId) : std::vector<CreatureManager::HeldHit>{};
  // The shot flies to the target, alive or not: the world has already struck
  // it, and its number and blood show where the shot lands.
  if (landed && shot) {
    if (const auto layer = _projectiles.lock()) {
      CreatureHandle aim = _manager.handle(targetId);
      const auto body = aim.lock();
      const Vector2 to = body ? creatureCentre(*body) : from;
      auto show = [manager = &_manager, targetId, hits = std::move(held)](Vector2, double) {
        for (const CreatureManager::HeldHit& h : hits) manager->presentDamage(targetId, h.amount, h.element, h.crit);
      };
      held.clear();
      if (kind == "wand") {
        layer->flyHit(ProjectileKind::magicMissile, from, to, ProjectileLayer::wandArgb(wandElement()), std::move(show),
                      aim);
      } else {
        layer->flyHit(ProjectileKind::arrow, from, to, 0xFFD8D8D0, std::move(show), aim);
      }
    }
  }
  // With no flight to carry it, a hit shows at once.
  for (const CreatureManager::HeldHit& h : held) _manager.presentDamage(targetId, h.amount, h.element, h.crit);
  return events;
}

engine::Vector2 Character::swingOffset() const {
  if (!(_swingSeconds > 0)) return Vector2(0, 0);
  const double length = _swingToward.length();
  if (!(length > 0)) return Vector2(0, 0);
  // Out and back: furthest halfway through the swing.
  const double t = 1 - _swingSeconds / kSwingSeconds;
  const double reach = kSwingLungePixels * std::sin(t * std::numbers::pi);
  return Vector2(_swingToward.x / length * reach, _swingToward.y / length * reach);
}

void Character::strikeSecondBurst(const CreatureHandle& aim) {
  // The first burst's target only: one gone, dead or out of reach since
  // gets nothing, and a hero that fell meanwhile strikes nothing.
  Creature* target = aim.get();
  if (target == nullptr || !target->alive() || dead()) return;
  const std::int64_t distance =
      chebyshevTiles(target->tileX(), target->tileY(), _creature->tileX(), _creature->tileY());
  if (distance > sim::AttackRules::weaponReachTiles("melee")) return;
  (void)sendAttack(*target, std::string(kSecondHandKind));
}

}  // namespace quill::client
