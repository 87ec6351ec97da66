#include "components/game/net_sync/net_world_sync.h"

#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/creatures/world_population.h"
#include "components/game/map/client_dynamic_collision_index.h"
#include "components/game/map/game_map.h"
#include "components/game/net_sync/net_world_sync_internal.h"
#include "components/game/net_sync/remote_world_snapshot.h"
#include "components/game/world/spell_playback.h"
#include "components/game/net_sync/net_presence_layer.h"
#include "components/game/world/world_root.h"
#include "imports/headless_floors.h"
#include "imports/spell_balance.h"
#include "sim/core/numbers.h"
#include "sim/core/text.h"
#include "sim/combat/actor_status.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/map/floor_dynamic_delta.h"
#include "sim/map/floor_features.h"
#include "sim/map/move_rules.h"
#include "sim/monsters/monster_presentation.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_status.h"
#include "sim/protocol/replication_delta.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/headless_event_applier.h"
#include "sim/world/headless_inventory_sync.h"
#include "sim/world/record_json.h"
#include "sim/world/weather.h"

namespace quill::client {
namespace {

// A peer's sheet from the combat state the world published of it.
sim::CombatSheetSnapshot peerSheetOf(const sim::CombatStateEvent& e) {
  sim::CombatSheetSnapshot sheet;
  sheet.actorId = e.actorId;
  sheet.level = std::max<std::int64_t>(1, e.level);
  sheet.totalDamage = std::max<std::int64_t>(0, e.totalDamage);
  sheet.physicalDamageRating = e.physicalDamageRating;
  sheet.rankDamageBoostPercent = e.rankDamageBoostPercent;
  sheet.elementProficiency = e.elementProficiency;
  sheet.proficiencyProgress = e.proficiencyProgress;
  sheet.armorPenetration = e.armorPenetration;
  sheet.expMultiplier = std::max<std::int64_t>(1, e.expMultiplier);
  sheet.walkSpeedPxPerSec = std::isfinite(e.walkSpeedPxPerSec) ? std::max(0.0, e.walkSpeedPxPerSec) : 0.0;
  sheet.regenHpPercentPerTick = e.regenHpPercentPerTick;
  sheet.regenManaPercentPerTick = e.regenManaPercentPerTick;
  sheet.regenHpPerTick = e.regenHpPerTick;
  sheet.regenManaPerTick = e.regenManaPerTick;
  return sheet;
}

}  // namespace

NetWorldSync::NetWorldSync(RemoteSimLink link) : _link(std::move(link)) {}

NetWorldSync::~NetWorldSync() = default;

double NetWorldSync::walkSpeedOf(const std::string& actorId) const {
  const auto it = _remotePlayers.find(actorId);
  if (it == _remotePlayers.end()) return 0.0;
  if (it->second > 0) return it->second;
  const sim::CombatSheetSnapshot* sheet = sheetFor(actorId);
  return sheet != nullptr && sheet->walkSpeedPxPerSec > 0 ? sheet->walkSpeedPxPerSec : 0.0;
}

std::optional<bool> NetWorldSync::pvpEnabledOf(const std::string& actorId) const {
  const auto it = _peerPvpEnabled.find(actorId);
  return it != _peerPvpEnabled.end() ? std::optional<bool>(it->second) : std::nullopt;
}

const sim::CombatSheetSnapshot* NetWorldSync::sheetFor(const std::string& actorId) const {
  const auto it = _peerSheets.find(actorId);
  return it != _peerSheets.end() ? &it->second : nullptr;
}

void NetWorldSync::takePeerSheet(sim::CombatSheetSnapshot sheet) {
  if (sheet.actorId.empty() || isHero(sheet.actorId) || !_remotePlayers.contains(sheet.actorId)) return;
  if (_world != nullptr) _world->world().combatSheets.insert_or_assign(sheet.actorId, sheet);
  _peerSheets.insert_or_assign(sheet.actorId, std::move(sheet));
}

void NetWorldSync::keepSheet(const sim::CombatStateEvent& sheet) {
  // The server's rule exactly: it leaves a sheet out only while it knows it kept here.
  if (_keptSheets.size() >= sim::kActorLookMemory && !_keptSheets.contains(sheet.actorId)) _keptSheets.clear();
  _keptSheets.insert_or_assign(sheet.actorId, sheet);
}

void NetWorldSync::takeWholeSheet(const sim::CombatStateEvent& sheet) {
  takePeerSheet(peerSheetOf(sheet));
  if (_remotePlayers.contains(sheet.actorId)) _peerPvpEnabled.insert_or_assign(sheet.actorId, sheet.pvpEnabled);
}

void NetWorldSync::takePeerLevel(const std::string& actorId, std::int64_t level) {
  // A level past any the curve reaches is no level the world gave.
  if (level < 1 || level > sim::ProgressCurves::kMaxLevel) return;
  const sim::CombatSheetSnapshot* known = sheetFor(actorId);
  if (known != nullptr && known->level == level) return;
  if (known == nullptr) {
    takePeerSheet(sim::CombatSheetSnapshot::fromLevel(actorId, level));
    return;
  }
  sim::CombatSheetSnapshot sheet = *known;
  // A sheet from the level alone follows the level; a whole one keeps its
  // figures, which the world's next sheet brings up to date.
  const bool levelOnly = sheet == sim::CombatSheetSnapshot::fromLevel(actorId, sheet.level);
  sheet = levelOnly ? sim::CombatSheetSnapshot::fromLevel(actorId, level) : sheet;
  sheet.level = level;
  takePeerSheet(std::move(sheet));
}

std::string NetWorldSync::mirrorId(const std::string& actorId) const {
  return isHero(actorId) ? std::string(kLocalActorId) : actorId;
}

bool NetWorldSync::isHero(const std::string& actorId) const {
  if (actorId == kLocalActorId) return true;
  const std::string own = this->actorId();
  return !own.empty() && actorId == own;
}

void NetWorldSync::applyEvents(const std::vector<sim::SimEvent>& events) {
  if (events.empty()) return;
  if (_root == nullptr) {
    for (const sim::SimEvent& e : events) _held.push_back(e);
    while (_held.size() > kMaxHeldEvents) {
      _held.pop_front();
      _droppedHeld = true;
    }
    return;
  }
  // The copy first: the handlers of the batch read where the server put
  // everyone and what the hero now carries. Each event stands alone: one
  // the copy cannot take is skipped, and the rest of its batch still applies.
  for (const sim::SimEvent& e : events) {
    try {
      mirror(e);
    } catch (const std::exception& error) {
      noteFailedEvent(e, error);
    }
  }
  try {
    applyGrants(events);
  } catch (const std::exception& error) {
    noteFailedEvent(events.front(), error);
  }
  const std::vector<std::int64_t> held = holdConfirmedShotHits(events);
  publishOwnFlights(events);
  // The handlers guard themselves, one event at a time.
  _root->runtime().reconcile(events);
  showConfirmedShots(events, held);
}

void NetWorldSync::noteFailedEvent(const sim::SimEvent& event, const std::exception& error) {
  ++_failedEvents;
  qWarning().noquote() << "event not applied:" << QString::fromStdString(std::string(event.tag())) << error.what();
}

void NetWorldSync::applySnapshot(const RemoteWorldSnapshot& snapshot) {
  if (const auto pose = poseOf(snapshot.actor)) _heroPose = pose;
  // A recovery follows batches that were lost: the gold, bag and gear they
  // changed are only right again as this snapshot has them.
  if (snapshot.reason && *snapshot.reason == "recovery") _bagHydrated = false;
  if (_world == nullptr) {
    _heldSnapshot = std::make_unique<RemoteWorldSnapshot>(snapshot);
    _heldInstance = std::make_unique<Json>(snapshot.instance);
    return;
  }
  mirrorSnapshot(snapshot);
  const std::vector<sim::SimEvent> doors = mirrorFloorDynamics(snapshot);
  const std::vector<sim::SimEvent> piles = mirrorGroundLoot(snapshot);
  if (_root != nullptr) {
    // The doors that changed while the client was away reach the view and
    // its search grid as the toggles they were, and the piles dropped or
    // taken meanwhile as their spawns and removals.
    if (!doors.empty()) _root->runtime().reconcile(doors);
    if (!piles.empty()) _root->runtime().reconcile(piles);
    followHero();
    nlohmann::json players = nlohmann::json::array();
    for (const Json& p : snapshot.players) {
      if (!p.is_object()) continue;
      nlohmann::json entry = nlohmann::json::object();
      entry["actorId"] = syncTextAt(p, "actorId");
      if (const auto pose = poseOf(p)) {
        entry["floorId"] = pose->floorId;
        entry["worldX"] = pose->x;
        entry["worldY"] = pose->y;
      }
      if (const auto hp = syncIntAt(p, "hp")) entry["hp"] = *hp;
      players.push_back(std::move(entry));
    }
    _root->bridge().indexSnapshotPlayerOccupancy(players, {_root->floorId()});
  }
  applyInstance(snapshot.instance);
}

void NetWorldSync::takeCharacterRecords(const Json& actor, sim::HeadlessActor& hero) {
  // A class is only ever given, never taken back: one the hero has stands.
  if (sim::hunterClassFromId(hero.hunterClassId) == sim::HunterClass::none) {
    if (const std::string named = syncTextAt(actor, "hunterClassId"); !named.empty()) {
      if (const auto id = sim::hunterClassCanonicalIdOrNull(named);
          id && sim::hunterClassFromId(*id) != sim::HunterClass::none) {
        hero.hunterClassId = *id;
      }
    }
  }
  const auto stones = actor.find("discoveredTeleportStoneIds");
  if (stones == actor.end() || !stones->is_array()) return;
  // The world's list replaces the copy's; only stones the client knows can
  // be drawn or warped to, so nothing else is kept, and each once.
  std::vector<std::string> woken;
  for (const Json& id : *stones) {
    if (!id.is_string()) continue;
    const std::string text = id.get<std::string>();
    if (sim::TeleportStoneCatalog::byId(text) == nullptr) continue;
    if (std::find(woken.begin(), woken.end(), text) == woken.end()) woken.push_back(text);
  }
  hero.discoveredTeleportStoneIds = std::move(woken);
}

void NetWorldSync::applyInstance(const Json& instance) {
  if (_root == nullptr) {
    _heldInstance = std::make_unique<Json>(instance);
    return;
  }
  _heldInstance.reset();
  const std::optional<sim::NetInstanceOpen>& active = _root->activeInstance();
  if (!instance.is_object()) {
    // The world holds the player in no instance: the one the client still
    // shows is over (it closed while the client was away).
    if (!active) return;
    const std::vector<sim::SimEvent> closed{sim::SimEvent(sim::InstanceClosedEvent{
        .instanceId = active->instanceId.value_or(std::string()), .floorIds = active->floorIds})};
    _root->runtime().reconcile(closed);
    return;
  }
  sim::InstanceOpenedEvent opened;
  opened.instanceId = syncTextAt(instance, "instanceId");
  if (const auto floors = instance.find("floorIds"); floors != instance.end() && floors->is_array()) {
    for (const Json& f : *floors) {
      // An instance has at most sixteen levels.
      if (f.is_number_integer() && opened.floorIds.size() < 16) opened.floorIds.push_back(f.get<std::int64_t>());
    }
  }
  opened.classId = syncTextAt(instance, "classId");
  opened.seed = syncIntAt(instance, "seed").value_or(0);
  opened.cityFloorId = syncIntAt(instance, "cityFloorId").value_or(sim::kDefaultInstanceCityFloorId);
  opened.cityX = syncIntAt(instance, "cityX").value_or(sim::kDefaultInstanceCityX);
  opened.cityY = syncIntAt(instance, "cityY").value_or(sim::kDefaultInstanceCityY);
  opened.levelCount = syncIntAt(instance, "levelCount").value_or(sim::kDefaultInstanceLevelCount);
  opened.playersInside = syncIntAt(instance, "playersInside").value_or(0);
  opened.maxCapacity = syncIntAt(instance, "maxCapacity").value_or(sim::kDefaultInstanceMaxCapacity);
  const std::string own = actorId();
  opened.actorId = own.empty() ? std::string(kLocalActorId) : own;
  // The instance the client shows already is left as it is: opening it
  // again would build its floors anew under the hero's feet.
  if (active && active->instanceId == opened.instanceId && active->classId == opened.classId &&
      active->seed == opened.seed) {
    return;
  }
  const std::vector<sim::SimEvent> events{sim::SimEvent(std::move(opened))};
  _root->runtime().reconcile(events);
}

void NetWorldSync::useWorldSky(std::int64_t dayNightOriginMs, const std::vector<std::string>& rainingLands) {
  _sky = Sky{dayNightOriginMs, rainingLands};
  applySky();
}

void NetWorldSync::useWorldRates(const sim::WorldRates& rates) {
  _rates = rates;
  if (_world != nullptr) _world->world().setWorldRates(*_rates);
}

void NetWorldSync::applySky() {
  if (_world != nullptr && _rates) _world->world().setWorldRates(*_rates);
  if (_world == nullptr || !_sky) return;
  sim::HeadlessDungeonState& w = _world->world();
  w.dayNight().setOrigin(_sky->dayNightOriginMs);
  // Each rain land is set, not only those raining: a land the welcome does
  // not name is dry, whatever the copy drew for itself.
  for (const std::string_view land : sim::kRainLands) {
    const bool raining =
        std::find(_sky->rainingLands.begin(), _sky->rainingLands.end(), land) != _sky->rainingLands.end();
    (void)sim::WeatherAuthority::setRain(w.weather(), land, raining, std::nullopt);
  }
}

void NetWorldSync::bindWorld(std::shared_ptr<SoloWorld> world) {
  _world = std::move(world);
  _applier.reset();
  if (_world == nullptr) return;
  applySky();
  _applier = std::make_unique<sim::HeadlessEventApplier>(_world->world());
  // The copy's own spawns are not the server's monsters: they go, and the
  // server's arrive with the snapshots and events.
  sim::HeadlessDungeonState& w = _world->world();
  std::vector<std::int64_t> ids;
  w.monsters.forEach(
      [&](const std::int64_t& id, const std::unique_ptr<sim::HeadlessMonsterSnapshot>&) { ids.push_back(id); });
  for (const std::int64_t id : ids) w.unregisterMonster(id);
  if (_heldSnapshot != nullptr) {
    mirrorSnapshot(*_heldSnapshot, true);
    // No view yet: the floor it first shows takes its piles from the copy.
    (void)mirrorGroundLoot(*_heldSnapshot);
    _heldSnapshot.reset();
  } else if (_heroPose) {
    placeHero(_heroPose->floorId, _heroPose->x, _heroPose->y);
  }
}

void NetWorldSync::attach(GameWorldRoot& root) {
  _root = &root;
  std::vector<sim::SimEvent> held(_held.begin(), _held.end());
  _held.clear();
  applyEvents(held);
  followHero();
  // The floor's world comes fresh: what was dropped while waiting, and what
  // happened since the login snapshot, is in it.
  onLocalFloorChanged(root.floorId());
  if (_heldInstance != nullptr) applyInstance(Json(*_heldInstance));
  _droppedHeld = false;
  if (_link.gameplayReady) _link.gameplayReady();
}

void NetWorldSync::serverRestarted() {
  if (_root != nullptr) _root->worldForgotSession();
}

void NetWorldSync::detach(const GameWorldRoot& root) {
  if (_root == &root) _root = nullptr;
}

void NetWorldSync::update(double dt) {
  if (_world == nullptr || !(dt > 0) || dt != dt) return;
  _world->world().elapsedSeconds += std::min(dt, 1.0);
  _fxClock += std::min(dt, 1.0);
  // Silence is counted only while this client hears the world at all.
  if (connected() && hidesSilentPlayers()) {
    for (auto& [id, seconds] : _silence) seconds = std::min(seconds + std::min(dt, 1.0), kSilenceHideSeconds);
  }
  // The crowd control the server's hits left in the copy runs out as it does there.
  // So do the bleeding and burning it told of: the copy runs none of their ticks.
  _world->world().actors.forEach([dt](const std::string&, std::unique_ptr<sim::HeadlessActor>& a) {
    const double step = std::min(dt, 1.0);
    sim::ActorStatus::tickCrowdControl(*a, step);
    a->bleedingSeconds = std::max(a->bleedingSeconds - step, 0.0);
    a->burningSeconds = std::max(a->burningSeconds - step, 0.0);
  });
  for (PendingShot& shot : _pendingShots) shot.age += dt;
  while (!_pendingShots.empty() && _pendingShots.front().age > kShotAnswerSeconds) _pendingShots.pop_front();
  publishPvpIfChanged();
  publishHeroPose(dt);
}

void NetWorldSync::publishPvpIfChanged() {
  if (!connected() || !_link.setPvpEnabled || !_link.pvpEnabled || actorId().empty()) return;
  const std::pair<bool, std::int64_t> now{_link.pvpEnabled(), _link.welcomeCount ? _link.welcomeCount() : 0};
  if (_lastPvpPublication == now) return;
  _lastPvpPublication = now;
  _link.setPvpEnabled(now.first);
}

void NetWorldSync::publishHeroPose(double dt) {
  if (_root == nullptr || !_link.publishPose) return;
  if (!connected()) {
    // A new connection's first pose goes out whatever the last one held,
    // with the look.
    _posePublisher.reset();
    _lastPublishedAppearance.reset();
    return;
  }
  const sim::HeadlessActor* hero = _world->hero();
  if (hero == nullptr) return;
  const Creature& figure = _root->population().hero().creature();
  const engine::Vector2 at = _root->heroDrawnPosition();
  PeerPose pose{.name = hero->name,
                .floorId = hero->floorId,
                .x = at.x,
                .y = at.y,
                .hp = hero->hp,
                .maxHp = std::max<std::int64_t>(1, hero->maxHp),
                .facingX = figure.directionX(),
                .facingY = figure.directionY(),
                .moving = figure.moving(),
                .level = hero->level(),
                .nightDash = hero->nightDashSeconds > 0,
                .stalk = hero->stalk,
                .auras = sim::gearAurasOf(*hero)};
  const bool newLook = _lastPublishedAppearance != hero->appearance;
  if (newLook) _posePublisher.resend();
  const auto due = _posePublisher.offer(pose, dt, hidesSilentPlayers());
  if (!due) return;
  sim::wire::Json published = peerPoseJson(*due, newLook ? std::optional(hero->appearance) : std::nullopt);
  if (_link.publishRelayPose && _link.actorId) {
    // The world stamps its poses with the sender; the room does not, so
    // this one names its hero itself.
    if (const std::string me = _link.actorId(); !me.empty()) {
      sim::wire::Json relayed = published;
      relayed["peerId"] = me;
      _link.publishRelayPose(relayed);
    }
  }
  _link.publishPose(published);
  if (newLook) _lastPublishedAppearance = hero->appearance;
  if (_link.requestCombatState) _link.requestCombatState();
}

void NetWorldSync::intentSent(const sim::SimIntent& intent) {
  const auto* attack = intent.as<sim::AttackEntityIntent>();
  if (attack == nullptr) return;
  const std::string& kind = attack->attackKind;
  if (kind.empty() || kind == "melee" || kind == Character::kFirstHandKind || kind == Character::kSecondHandKind) {
    return;
  }
  _pendingShots.push_back(PendingShot{attack->entityId, kind, 0});
  while (_pendingShots.size() > kMaxPendingShots) _pendingShots.pop_front();
}

std::vector<std::int64_t> NetWorldSync::holdConfirmedShotHits(const std::vector<sim::SimEvent>& events) {
  std::vector<std::int64_t> held;
  if (_pendingShots.empty() || _root == nullptr || _world == nullptr) return held;
  for (const sim::SimEvent& event : events) {
    const auto* hit = event.as<sim::EntityDamagedEvent>();
    if (hit == nullptr || !hit->sourceActorId || !isHero(*hit->sourceActorId)) continue;
    const bool pending = std::any_of(_pendingShots.begin(), _pendingShots.end(),
                                     [&](const PendingShot& p) { return p.entityId == hit->entityId; });
    if (!pending || std::find(held.begin(), held.end(), hit->entityId) != held.end()) continue;
    _root->population().creatures().holdHits(hit->entityId);
    held.push_back(hit->entityId);
  }
  return held;
}

void NetWorldSync::showConfirmedShots(const std::vector<sim::SimEvent>& events, const std::vector<std::int64_t>& held) {
  if (_root == nullptr) return;
  CreatureManager& creatures = _root->population().creatures();
  // Whatever no shot carries shows now.
  const auto showLeft = [&] {
    for (const std::int64_t id : held) {
      for (const CreatureManager::HeldHit& h : creatures.takeHeldHits(id)) {
        creatures.presentDamage(id, h.amount, h.element, h.crit);
      }
    }
  };
  if (_pendingShots.empty() || _world == nullptr) {
    showLeft();
    return;
  }
  const std::string own = actorId();
  for (const sim::SimEvent& event : events) {
    const auto* hit = event.as<sim::EntityDamagedEvent>();
    if (hit == nullptr || !hit->sourceActorId || !isHero(*hit->sourceActorId)) continue;
    const auto shot = std::find_if(_pendingShots.begin(), _pendingShots.end(),
                                   [&](const PendingShot& p) { return p.entityId == hit->entityId; });
    if (shot == _pendingShots.end()) continue;
    const bool wand = shot->kind == "wand";
    _pendingShots.erase(shot);
    const sim::HeadlessActor* hero = _world->hero();
    const Creature& figure = _root->population().hero().creature();
    const engine::Vector2 from = creatureCentre(figure);
    CreatureHandle aim = creatures.handle(hit->entityId);
    const auto body = aim.lock();
    const engine::Vector2 to = body ? creatureCentre(*body) : from;
    const DamageElement element = damageElementFromName(hit->element);
    const std::int64_t entityId = hit->entityId;
    // The hits held for it land with the shot; a second shot at it carries none.
    auto land = [manager = &creatures, entityId, hits = creatures.takeHeldHits(entityId)](engine::Vector2, double) {
      for (const CreatureManager::HeldHit& h : hits) manager->presentDamage(entityId, h.amount, h.element, h.crit);
    };
    _root->population().projectiles().flyHit(wand ? ProjectileKind::magicMissile : ProjectileKind::arrow, from, to,
                                              wand ? ProjectileLayer::wandArgb(element) : 0xFFD8D8D0, std::move(land),
                                              std::move(aim));
    if (!_link.publishSpellFx || hero == nullptr) continue;
    PeerSpellFx fx{.kind = wand ? "wand_" + hit->element : std::string("arrow"),
                   .floorId = hero->floorId,
                   .fromX = from.x,
                   .fromY = from.y,
                   .toX = to.x,
                   .toY = to.y};
    if (!own.empty()) fx.peerId = own;
    _link.publishSpellFx(peerSpellFxJson(fx));
  }
  showLeft();
}

void NetWorldSync::publishOwnFlights(const std::vector<sim::SimEvent>& events) {
  if (!_link.publishSpellFx || _world == nullptr) return;
  const std::string own = actorId();
  const sim::HeadlessActor* hero = _world->hero();
  if (own.empty() || hero == nullptr) return;
  const Character& character = _root->population().hero();
  // Read before the batch lifts the hero: a slam while its hop is in the air
  // changes nothing, so it tells the others nothing either.
  bool hopping = character.inFlight() && character.flight().isHop();
  for (const sim::SimEvent& event : events) {
    const auto* cast = event.as<sim::SpellCastEvent>();
    if (cast == nullptr || !cast->accepted || !isHero(cast->actorId)) continue;
    const engine::Vector2 centre = creatureCentre(character.creature());
    PeerSpellFx fx{.floorId = _root->floorId(), .fromX = centre.x, .fromY = centre.y, .peerId = own};
    if (cast->spellId == kGroundSlamSpellId) {
      if (hopping) continue;
      hopping = true;
      const sim::SpellBalanceEntry* slam = sim::SpellBalanceData::entryFor(kGroundSlamSpellId);
      fx.kind = "ground_slam";
      fx.toX = centre.x;
      fx.toY = centre.y;
      fx.radius = static_cast<double>(std::clamp<std::int64_t>(slam != nullptr ? slam->areaRadius : 1, 1, 12)) * kTileSize;
    } else if (cast->spellId == kLeapSpellId && cast->toTileX && cast->toTileY) {
      fx.kind = "leap";
      fx.toX = (static_cast<double>(*cast->toTileX) + 0.5) * kTileSize;
      fx.toY = (static_cast<double>(*cast->toTileY) + 0.5) * kTileSize;
    } else {
      continue;
    }
    _link.publishSpellFx(peerSpellFxJson(fx));
  }
}

void NetWorldSync::applyPeerPose(const Json& json) {
  const std::optional<PeerPose> pose = readPeerPose(json);
  if (!pose || pose->peerId.empty() || isHero(pose->peerId) || _world == nullptr) return;
  if (!_remotePlayers.contains(pose->peerId)) return;
  // Any pose says its client lives, one dropped for where it stands too;
  // its level is the world's, written over whatever the sender claimed.
  heardFrom(pose->peerId);
  takePeerLevel(pose->peerId, pose->level);
  sim::HeadlessActor* held = _world->world().actorState(pose->peerId);
  if (held == nullptr) return;
  // Its stealth is the world's word the server stamped on the pose, so it
  // holds wherever the pose is drawn: one who came near after the cast
  // heard nothing else of it.
  if (pose->stealthGiven) {
    held->stalk = pose->stalk;
    held->nightDashSeconds = pose->nightDash ? std::max(held->nightDashSeconds, 1.0) : 0.0;
  }
  const sim::SnapshotPoseVisualKind kind = peerPoseKind(*pose, held->floorId, held->x, held->y);
  if (kind == sim::SnapshotPoseVisualKind::snap || kind == sim::SnapshotPoseVisualKind::longSlide) return;
  _peerPoses[pose->peerId] = *pose;
}

std::optional<std::int64_t> NetWorldSync::heldPlayerFloor(const std::string& actorId) const {
  if (_world == nullptr || !_remotePlayers.contains(actorId)) return std::nullopt;
  const sim::HeadlessActor* held = _world->world().actorState(actorId);
  return held != nullptr ? std::optional(held->floorId) : std::nullopt;
}

void NetWorldSync::heardFrom(const std::string& actorId) {
  if (_remotePlayers.contains(actorId)) _silence.insert_or_assign(actorId, 0.0);
}

bool NetWorldSync::silent(const std::string& actorId) const {
  if (!hidesSilentPlayers()) return false;
  const auto it = _silence.find(actorId);
  return it != _silence.end() && it->second >= kSilenceHideSeconds;
}

const PeerPose* NetWorldSync::peerPose(const std::string& actorId) const {
  const auto it = _peerPoses.find(actorId);
  return it != _peerPoses.end() ? &it->second : nullptr;
}

void NetWorldSync::applyPeerSpellFx(const Json& json) {
  if (!connected() || _root == nullptr) return;
  const std::optional<PeerSpellFx> fx = readPeerSpellFx(json);
  // This client's own effect comes back from the server: it was shown already.
  if (!fx || (fx->peerId && isHero(*fx->peerId))) return;
  // Of the shown floor, or of a floor seen below through its holes.
  if (fx->floorId != _root->floorId() && !_root->population().creatures().shouldPresentFxOnFloor(fx->floorId)) return;
  if (!_fxGate.admit(fx->peerId.value_or(std::string()), _fxClock)) return;
  _root->spellPlayback().playPeerFx(*fx);
}

void NetWorldSync::heroReadyIn(double seconds) {
  if (_world == nullptr) return;
  if (sim::HeadlessActor* hero = _world->world().actorState(kLocalActorId)) {
    hero->moveReadyAtSeconds = _world->world().elapsedSeconds + std::max(0.0, seconds);
  }
}

void NetWorldSync::stepSent() {
  heroReadyIn(kStepAnswerSeconds);
}

void NetWorldSync::onLocalFloorChanged(std::int64_t floorId) {
  if (!connected() || !_link.requestFloorInterest) return;
  const sim::HeadlessFloorEntry* entry = _world != nullptr ? _world->floor(floorId) : nullptr;
  _link.requestFloorInterest(floorId, entry != nullptr ? entry->map : std::string());
}

void NetWorldSync::refreshFloorInterestWindow(std::int64_t floorId, const std::vector<std::int64_t>& otherFloorIds) {
  _interestFloorIds.assign(1, floorId);
  for (const std::int64_t f : otherFloorIds) {
    if (std::find(_interestFloorIds.begin(), _interestFloorIds.end(), f) == _interestFloorIds.end()) {
      _interestFloorIds.push_back(f);
    }
  }
  if (_world == nullptr) return;
  sim::HeadlessDungeonState& w = _world->world();
  const auto inWindow = [this](std::int64_t f) {
    return std::find(_interestFloorIds.begin(), _interestFloorIds.end(), f) != _interestFloorIds.end();
  };
  std::vector<std::int64_t> monsters;
  w.monsters.forEach([&](const std::int64_t& id, const std::unique_ptr<sim::HeadlessMonsterSnapshot>& m) {
    if (!inWindow(m->floorId)) monsters.push_back(id);
  });
  for (const std::int64_t id : monsters) w.unregisterMonster(id);
  std::vector<std::string> piles;
  w.groundLoot.forEach([&](const sim::GroundLootSnapshot& pile) {
    if (!inWindow(pile.floorId)) piles.push_back(pile.lootKey);
  });
  for (const std::string& key : piles) (void)w.groundLoot.remove(key);
}

sim::HeadlessActor* NetWorldSync::place(const std::string& actorId, std::int64_t floorId, double x, double y) {
  if (_world == nullptr || actorId.empty()) return nullptr;
  sim::HeadlessDungeonState& w = _world->world();
  if (actorId != kLocalActorId && w.actorState(actorId) == nullptr) {
    if (_remotePlayers.size() >= kMaxRemotePlayers) return nullptr;
    _remotePlayers.emplace(actorId, 0.0);
    _silence.insert_or_assign(actorId, 0.0);
    // A player come into view has heard none of the hero's poses: it is
    // told how the hero stands, what it holds and how it looks.
    _posePublisher.resend();
    _lastPublishedAppearance.reset();
  }
  w.upsertActorPose(actorId, floorId, x, y);
  return w.actorState(actorId);
}

void NetWorldSync::snapRemoteFigure(const std::string& actorId, double x, double y) {
  if (_root == nullptr) return;
  const Creature* shown = _root->population().remotePlayerFigure(actorId);
  Creature* figure = shown != nullptr ? _root->population().creatures().find(shown->netId()) : nullptr;
  if (figure == nullptr) return;
  figure->clearMovementState();
  figure->snapTo(engine::Vector2(x, y));
}

void NetWorldSync::placeHero(std::int64_t floorId, double x, double y) {
  _heroPose = RemotePose{floorId, x, y};
  (void)place(kLocalActorId, floorId, x, y);
}

void NetWorldSync::pinFloor(const std::string& actorId, std::int64_t floorId) {
  if (actorId.empty() || actorId == kLocalActorId || isHero(actorId)) return;
  if (_pinnedFloors.size() >= kMaxRemotePlayers && !_pinnedFloors.contains(actorId)) {
    // Pins of players the copy no longer holds go first; they only matter
    // for a player who is still reported.
    std::erase_if(_pinnedFloors, [this](const auto& pin) { return !_remotePlayers.contains(pin.first); });
    if (_pinnedFloors.size() >= kMaxRemotePlayers) return;
  }
  _pinnedFloors.insert_or_assign(actorId, floorId);
}

bool NetWorldSync::pinnedElsewhere(const std::string& actorId, std::int64_t floorId) const {
  const auto pin = _pinnedFloors.find(actorId);
  return pin != _pinnedFloors.end() && pin->second != floorId;
}

void NetWorldSync::removeRemotePlayer(const std::string& actorId) {
  _remotePlayers.erase(actorId);
  _silence.erase(actorId);
  _peerSheets.erase(actorId);
  _peerPvpEnabled.erase(actorId);
  if (_world != nullptr) (void)_world->world().combatSheets.erase(actorId);
  _peerPoses.erase(actorId);
  if (_world != nullptr && _world->world().actorState(actorId) != nullptr) _world->world().removeActor(actorId);
  // Its tile is free again wherever it stood: a snapshot only rebuilds the
  // claims of the floors it covers, so one left on another floor would
  // block the hero there with no one to see.
  if (_root != nullptr) _root->bridge().removeActorOccupancy(actorId);
}

void NetWorldSync::applyArrivalLook(const sim::ActorJoinedEvent& e, sim::HeadlessActor& a) {
  if (!e.appearance) {
    if (const auto kept = _looks.find(e.actorId); kept != _looks.end()) a.appearance = kept->second;
    return;
  }
  // The server's rule exactly: it leaves a look out only while it knows it kept here.
  if (_looks.size() >= sim::kActorLookMemory && !_looks.contains(e.actorId)) _looks.clear();
  _looks.insert_or_assign(e.actorId, *e.appearance);
  a.appearance = *e.appearance;
}

void NetWorldSync::followHero() {
  if (_root != nullptr) _root->followAuthoritativeHero();
}

}  // namespace quill::client
