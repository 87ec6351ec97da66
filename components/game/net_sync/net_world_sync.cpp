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
#include "components/game/net_sync/remote_world_snapshot.h"
#include "components/game/world/spell_playback.h"
#include "components/game/net_sync/net_presence_layer.h"
#include "components/game/world/world_root.h"
#include "imports/headless_floors.h"
#include "imports/spell_balance.h"
#include "sim/core/numbers.h"
#include "sim/core/text.h"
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

using sim::wire::Json;

std::optional<std::int64_t> syncIntAt(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    // A peer's number outside the integer range saturates rather than wraps.
    const double d = it->get<double>();
    if (!(d == d)) return std::nullopt;
    if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<double> numberAt(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  const double d = it->get<double>();
  return d == d ? std::optional<double>(d) : std::nullopt;
}

std::string syncTextAt(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A pose of a snapshot entry: pixels when given, else its tile.
std::optional<RemotePose> poseOf(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  const auto floor = syncIntAt(j, "floorId");
  if (!floor) return std::nullopt;
  std::optional<double> x = numberAt(j, "x");
  std::optional<double> y = numberAt(j, "y");
  if (!x || !y) {
    const auto tx = syncIntAt(j, "tileX");
    const auto ty = syncIntAt(j, "tileY");
    if (!tx || !ty) return std::nullopt;
    x = static_cast<double>(*tx) * kTilePixels;
    y = static_cast<double>(*ty) * kTilePixels;
  }
  return RemotePose{*floor, *x, *y};
}

// The server's mana of an actor, its pool first so the mana fits in it.
void setMana(sim::HeadlessActor& a, std::optional<std::int64_t> mana, std::optional<std::int64_t> maxMana) {
  if (maxMana && *maxMana > 0) a.maxMana = *maxMana;
  if (mana) a.mana = std::clamp<std::int64_t>(*mana, 0, std::max<std::int64_t>(a.maxMana, 0));
}

// A player's name as a report gives it: one without a name, or with only
// the placeholder a server writes for an unknown one, never replaces a name
// the client knows.
void takeReportedName(sim::HeadlessActor& a, std::string_view reported) {
  constexpr std::string_view kPlaceholder = "Adventurer";
  const std::string_view name = sim::trimAscii(reported);
  if (name.empty()) return;
  const std::string_view known = sim::trimAscii(a.name);
  if (name == kPlaceholder && !known.empty() && known != kPlaceholder) return;
  a.name = std::string(name);
}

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

double tilePixels(std::int64_t tile) {
  return static_cast<double>(tile) * kTilePixels;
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

void NetWorldSync::applySky() {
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
  const sim::HeadlessActor* held = _world->world().actorState(pose->peerId);
  if (held == nullptr) return;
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
  if (fx->floorId != _root->floorId()) return;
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

void NetWorldSync::upsertMonster(const sim::EntitySnapshotEvent& e) {
  if (_world == nullptr) return;
  sim::HeadlessDungeonState& w = _world->world();
  sim::HeadlessMonsterSnapshot* m = w.monster(e.entityId);
  if (m == nullptr) {
    if (!e.alive || e.entityId == 0 || w.monsters.size() >= kMaxMonsters) return;
    sim::HeadlessMonsterSnapshot record;
    record.entityId = e.entityId;
    record.creatureId = e.spriteId;
    record.spriteId = e.spriteId;
    record.floorId = e.floorId;
    record.x = e.worldX;
    record.y = e.worldY;
    record.hp = e.hp;
    record.maxHp = std::max<std::int64_t>(1, e.maxHp);
    record.alive = e.hp > 0;
    record.name = e.name;
    record.speed = e.speed;
    record.disposition = e.disposition;
    (void)w.spawnMonster(std::move(record));
    return;
  }
  m->floorId = e.floorId;
  m->x = e.worldX;
  m->y = e.worldY;
  m->hp = e.hp;
  m->maxHp = std::max<std::int64_t>(1, e.maxHp);
  m->alive = e.alive && e.hp > 0;
  m->name = e.name;
  if (e.speed > 0) m->speed = e.speed;
  m->motionSequence = e.motionSequence;
  w._reconcileMonsterOccupancy(e.entityId);
}

void NetWorldSync::hydrateBag(const RemoteWorldSnapshot& snapshot) {
  const std::string own = actorId();
  if (_bagHydrated || own.empty() || !snapshot.actor.is_object()) return;
  const auto rows = snapshot.actor.find("inventory");
  const auto gear = snapshot.actor.find("equipment");
  if (rows == snapshot.actor.end() || gear == snapshot.actor.end()) return;
  sim::EquipmentChangedEvent bag{.actorId = own};
  try {
    for (const sim::HeadlessInventoryEntry& entry : sim::inventoryEntriesFromSheet(*rows, snapshot.actor)) {
      bag.inventory.push_back(sim::inventoryEntryToSnapshot(entry));
    }
    for (const auto& [slot, entry] : sim::equipmentEntriesFromSheet(*gear, snapshot.actor)) {
      bag.equipment.insert_or_assign(slot, sim::inventoryEntryToSnapshot(entry));
    }
  } catch (const sim::RecordFormatError&) {
    // A damaged row leaves the bag as the character list had it rather
    // than a guess; the next bag event sets it right.
    return;
  }
  _bagHydrated = true;
  if (_root == nullptr) {
    // Before the batches held with it: the snapshot's baseline precedes them.
    _held.emplace_front(std::move(bag));
    return;
  }
  const std::vector<sim::SimEvent> events{sim::SimEvent(std::move(bag))};
  applyGrants(events);
  _root->runtime().reconcile(events);
}

void NetWorldSync::mirrorSnapshot(const RemoteWorldSnapshot& snapshot, bool placeHeroAnyway) {
  if (_world == nullptr) return;
  hydrateBag(snapshot);
  sim::HeadlessDungeonState& w = _world->world();
  if (const auto pose = poseOf(snapshot.actor)) {
    // The hero walks ahead of the server: a snapshot sent for a new floor's
    // interest or the client's readiness, or one a tile behind, would pull
    // it back over ground it has already crossed.
    const sim::HeadlessActor* local = w.actorState(kLocalActorId);
    const sim::TileXY server = authoritativeTileFromWorld(pose->x, pose->y);
    if (placeHeroAnyway || local == nullptr ||
        shouldSnapLocalActorToAuthoritativeTile(pose->floorId, server.x, server.y, local->floorId, local->tileX(),
                                                local->tileY(), snapshot.reason)) {
      placeHero(pose->floorId, pose->x, pose->y);
    }
    if (sim::HeadlessActor* hero = w.actorState(kLocalActorId)) {
      if (const auto hp = syncIntAt(snapshot.actor, "hp")) hero->hp = *hp;
      if (const auto maxHp = syncIntAt(snapshot.actor, "maxHp")) hero->maxHp = std::max<std::int64_t>(1, *maxHp);
      if (const auto maxMana = syncIntAt(snapshot.actor, "maxMana")) hero->maxMana = std::max<std::int64_t>(0, *maxMana);
      if (const auto mana = syncIntAt(snapshot.actor, "mana"))
        hero->mana = std::clamp<std::int64_t>(*mana, 0, hero->maxMana);
      if (const auto gold = syncIntAt(snapshot.actor, "gold")) hero->gold = std::max<std::int64_t>(0, *gold);
      if (const auto xp = syncIntAt(snapshot.actor, "experience")) hero->experience = std::max<std::int64_t>(0, *xp);
      takeCharacterRecords(snapshot.actor, *hero);
      hero->moveReadyAtSeconds = w.elapsedSeconds;
    }
  }
  // The snapshot lists the other players the client holds, each with its
  // look: those it no longer lists have left or are out of view, and the
  // looks kept of players out of view are forgotten, as the server forgets
  // having sent them.
  _looks.clear();
  _keptSheets.clear();
  // A view of some floors only: the relay's players elsewhere leave view too.
  if (!snapshot.scopeFloorIds.empty() && _root != nullptr && _root->presence() != nullptr) {
    _root->presence()->hideRemotesOutsideFloors({snapshot.scopeFloorIds.begin(), snapshot.scopeFloorIds.end()});
  }
  std::unordered_map<std::string, double> listed;
  // A snapshot for a travel, the client's readiness, a new floor of interest
  // or a fresh start puts each figure where the server holds it, rather than
  // walking it there over ground it never crossed.
  const bool snapFigures = snapshotReasonSnapsRemotePlayerProxy(snapshot.reason);
  for (const Json& p : snapshot.players) {
    if (!p.is_object()) continue;
    const std::string id = syncTextAt(p, "actorId");
    const auto pose = poseOf(p);
    if (id.empty() || isHero(id) || !pose) continue;
    if (pinnedElsewhere(id, pose->floorId)) {
      // A row older than the player's last travel: it stays listed, where
      // the travel put it.
      if (const auto known = _remotePlayers.find(id); known != _remotePlayers.end()) listed.emplace(id, known->second);
      continue;
    }
    sim::HeadlessActor* a = place(id, pose->floorId, pose->x, pose->y);
    if (a == nullptr) continue;
    if (snapFigures) snapRemoteFigure(id, a->x, a->y);
    const std::string name = syncTextAt(p, "name");
    takeReportedName(*a, name);
    if (const auto look = p.find("appearance"); look != p.end() && look->is_object()) {
      a->appearance = sim::CharacterPieceAppearance::fromJson(*look);
    }
    if (const auto hp = syncIntAt(p, "hp")) a->hp = *hp;
    if (const auto maxHp = syncIntAt(p, "maxHp")) a->maxHp = std::max<std::int64_t>(1, *maxHp);
    setMana(*a, syncIntAt(p, "mana"), syncIntAt(p, "maxMana"));
    if (const auto xp = syncIntAt(p, "experience"); xp && *xp >= 0) {
      takePeerLevel(id, sim::characterLevelFromExperience(*xp));
    }
    const auto known = _remotePlayers.find(id);
    listed.emplace(id, known != _remotePlayers.end() ? known->second : 0.0);
  }
  // Players placed by an event but not listed have left too.
  std::vector<std::string> gone;
  for (const auto& [id, speed] : _remotePlayers) {
    if (!listed.contains(id)) gone.push_back(id);
  }
  for (const std::string& id : gone) removeRemotePlayer(id);
  _remotePlayers = std::move(listed);
  // A snapshot sent for another reason than the world's view leaves the
  // monsters as the batches have them.
  if (!sim::shouldProjectMonstersFromWorldSnapshot(snapshot.reason)) return;
  // The monsters of the floors in scope, those of the instance the player is
  // in among them, are exactly those listed; without a scope, every monster is.
  std::optional<std::set<std::int64_t>> scope;
  const std::optional<sim::NetInstanceOpen>* instance = _root != nullptr ? &_root->activeInstance() : nullptr;
  if (!snapshot.scopeFloorIds.empty() || (instance != nullptr && *instance && !(*instance)->floorIds.empty())) {
    scope.emplace(snapshot.scopeFloorIds.begin(), snapshot.scopeFloorIds.end());
    if (instance != nullptr && *instance) scope->insert((*instance)->floorIds.begin(), (*instance)->floorIds.end());
  }
  std::unordered_map<std::int64_t, bool> seen;
  for (const Json& entity : snapshot.entities) {
    if (!entity.is_object()) continue;
    const auto id = syncIntAt(entity, "entityId");
    const auto floor = syncIntAt(entity, "floorId");
    const auto x = numberAt(entity, "worldX");
    const auto y = numberAt(entity, "worldY");
    if (!id || !floor || !x || !y || *id == 0) continue;
    sim::EntitySnapshotEvent e;
    e.entityId = *id;
    e.floorId = *floor;
    e.worldX = *x;
    e.worldY = *y;
    e.hp = syncIntAt(entity, "hp").value_or(1);
    e.maxHp = syncIntAt(entity, "maxHp").value_or(1);
    const auto alive = entity.find("alive");
    e.alive = alive == entity.end() || !alive->is_boolean() || alive->get<bool>();
    e.spriteId = syncIntAt(entity, "spriteId").value_or(e.spriteId);
    if (const std::string name = syncTextAt(entity, "name"); !name.empty()) e.name = name;
    upsertMonster(e);
    seen[*id] = true;
  }
  std::vector<std::int64_t> stale;
  w.monsters.forEach([&](const std::int64_t& id, const std::unique_ptr<sim::HeadlessMonsterSnapshot>& m) {
    if (!seen.contains(id) && !sim::shouldRetainOffScopeMonsterPose(m->floorId, scope)) stale.push_back(id);
  });
  for (const std::int64_t id : stale) w.unregisterMonster(id);
}

bool NetWorldSync::setDoor(std::int64_t floorId, std::int64_t x, std::int64_t y, std::int64_t gid) {
  if (_world == nullptr) return false;
  sim::FloorAuthorityMap& doors = _world->world().authority;
  const std::int32_t now = doors.doorGidAt(floorId, x, y);
  if (now == 0 || now == gid) return false;
  // Only the door's other state is taken: a gid of another kind of door
  // would make the copy's door something the map never had.
  const std::optional<std::int32_t> next = doors.toggleDoor(floorId, x, y);
  if (next && *next == gid) return true;
  if (next) (void)doors.toggleDoor(floorId, x, y);
  return false;
}

std::vector<sim::SimEvent> NetWorldSync::mirrorFloorDynamics(const RemoteWorldSnapshot& snapshot) {
  std::vector<sim::SimEvent> changed;
  for (const Json& entry : snapshot.floorDynamics) {
    std::optional<sim::FloorDynamicDelta> delta;
    try {
      delta = sim::FloorDynamicDelta::fromJson(entry);
    } catch (const std::exception&) {
      // A malformed entry is the server's fault; the doors of the others still count.
      continue;
    }
    if (!delta) continue;
    applyToFloorRuntime(*delta, snapshot);
    for (const sim::FloorDoorState& d : delta->doors) {
      if (setDoor(delta->floorId, d.x, d.y, d.gid)) {
        changed.emplace_back(
            sim::DoorToggledEvent{.floorId = delta->floorId, .tileX = d.x, .tileY = d.y, .gid = d.gid});
      }
    }
  }
  return changed;
}

std::vector<sim::SimEvent> NetWorldSync::mirrorGroundLoot(const RemoteWorldSnapshot& snapshot) {
  std::vector<sim::SimEvent> changed;
  if (_world == nullptr || _applier == nullptr) return changed;
  sim::HeadlessDungeonState& w = _world->world();
  // The server lists the piles of the floors in scope, or of the player's
  // own floor when it gives no scope.
  std::vector<std::int64_t> covered = snapshot.scopeFloorIds;
  if (covered.empty()) {
    if (const auto actor = poseOf(snapshot.actor)) covered.push_back(actor->floorId);
  }
  std::vector<sim::GroundLootSpawnedEvent> piles;
  std::unordered_map<std::string, bool> listed;
  for (const Json& entry : snapshot.groundLoot) {
    if (!entry.is_object()) continue;
    sim::GroundLootSpawnedEvent pile;
    try {
      pile = sim::wire::groundLootSpawnedFromJson(entry);
    } catch (const std::exception&) {
      // A malformed entry is the server's fault; the other piles still count.
      continue;
    }
    if (pile.lootKey.empty() || listed.contains(pile.lootKey)) continue;
    listed.emplace(pile.lootKey, true);
    piles.push_back(std::move(pile));
  }
  // The gone first: coins put on a tile merge with a pile lying there, and
  // one that lies there no longer must not take them away with it.
  std::vector<sim::LootRemovedFromGroundEvent> gone;
  for (const std::int64_t floor : covered) {
    for (const sim::GroundLootSnapshot* s : w.groundLoot.onFloor(floor)) {
      if (listed.contains(s->lootKey)) continue;
      gone.push_back({.lootKey = s->lootKey, .floorId = s->floorId, .tileX = s->tileX, .tileY = s->tileY});
    }
  }
  for (sim::LootRemovedFromGroundEvent& e : gone) {
    w.groundLoot.remove(e.lootKey);
    changed.emplace_back(std::move(e));
  }
  for (sim::GroundLootSpawnedEvent& pile : piles) {
    // Never more piles than a stream of spawns could make the copy hold.
    if (w.groundLoot.size() >= kMaxGroundLoot && w.groundLoot.byKey(pile.lootKey) == nullptr) continue;
    sim::SimEvent e(std::move(pile));
    try {
      _applier->apply(e);
    } catch (const std::exception&) {
      continue;
    }
    changed.push_back(std::move(e));
  }
  return changed;
}

void NetWorldSync::applyToFloorRuntime(const sim::FloorDynamicDelta& delta, const RemoteWorldSnapshot& snapshot) {
  GameMap* map = _root != nullptr ? _root->gameMap() : nullptr;
  if (map == nullptr) return;
  ClientFloorRuntime* runtime = map->pool().find(delta.floorId);
  // A floor not built yet takes the doors when it is: its next snapshot is
  // a gap the runtime makes good by taking that state whole.
  if (runtime == nullptr || !runtime->materialized()) return;
  const bool shown = delta.floorId == map->boundFloorId();
  const std::optional<RemotePose> actor = poseOf(snapshot.actor);
  const bool actorOnShown = !actor || actor->floorId == map->boundFloorId();
  // Only the shown floor's tiles reach the map's handler: it renews the
  // shown floor's rows and holes, and a tile of another floor would touch
  // the shown one's at the same place.
  const MapLayer::TileChanged onChanged = shown ? map->obstacleTileChangedHandler() : MapLayer::TileChanged{};
  (void)runtime->applyDynamicState(delta, shown, onChanged, actorOnShown);
}

void NetWorldSync::applyGrants(const std::vector<sim::SimEvent>& events) {
  if (_world == nullptr || _applier == nullptr) return;
  sim::HeadlessDungeonState& w = _world->world();
  const std::string own = actorId();
  _applier->aliasActor(own == kLocalActorId ? std::string() : own, kLocalActorId);
  for (const sim::SimEvent& e : events) {
    // Despawns went with the mirror already.
    if (e.is<sim::EntityDespawnedEvent>()) continue;
    // A stream of piles never makes the copy hold more than a bound.
    std::string pileKey;
    if (const auto* spawned = e.as<sim::GroundLootSpawnedEvent>()) pileKey = spawned->lootKey;
    if (const auto* moved = e.as<sim::GroundLootRelocatedEvent>()) pileKey = moved->lootKey;
    if (!pileKey.empty() && w.groundLoot.size() >= kMaxGroundLoot && w.groundLoot.byKey(pileKey) == nullptr) continue;
    try {
      _applier->apply(e);
    } catch (const std::exception&) {
      // One event the copy cannot take loses that event only: the server's
      // next snapshot or batch sets it right.
    }
  }
}

void NetWorldSync::mirror(const sim::SimEvent& event) {
  if (_world == nullptr) return;
  sim::HeadlessDungeonState& w = _world->world();
  if (const auto* e = event.as<sim::DoorToggledEvent>()) {
    (void)setDoor(e->floorId, e->tileX, e->tileY, e->gid);
    return;
  }
  // The copy runs no weather of its own online: the server's turns are its.
  if (const auto* e = event.as<sim::LandWeatherEvent>()) {
    (void)sim::WeatherAuthority::setRain(w.weather(), e->landId, e->raining, std::nullopt);
    return;
  }
  if (const auto* e = event.as<sim::DayNightClockEvent>()) {
    w.dayNight().setOrigin(e->originMs);
    return;
  }
  if (const auto* e = event.as<sim::ExperienceGrantedEvent>()) {
    // The server's world counted the gain as it said it; the copy counts it
    // here (it was seen only at the next sign-in), before the handlers that
    // read the level it reached.
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId)); a != nullptr && e->gainedExperience > 0) {
      a->experience = std::max<std::int64_t>(0, sim::saturatingAdd(a->experience, e->gainedExperience));
    }
    return;
  }
  if (const auto* e = event.as<sim::HunterClassAssignedEvent>()) {
    // The class the server gave is the copy's at once (the top bar's title,
    // the spells the class opens), not only from the next sign-in's records.
    sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId));
    const auto id = sim::hunterClassCanonicalIdOrNull(e->hunterClassId);
    if (a != nullptr && id && sim::hunterClassFromId(*id) != sim::HunterClass::none) a->hunterClassId = *id;
    return;
  }
  if (const auto* e = event.as<sim::MoveStartedEvent>()) {
    const std::string id = mirrorId(e->actorId);
    (void)place(id, e->floorId, tilePixels(e->toX), tilePixels(e->toY));
    heardFrom(id);
    if (id == kLocalActorId) {
      _heroPose = RemotePose{e->floorId, tilePixels(e->toX), tilePixels(e->toY)};
      // The next step may start once this one has ended at the published speed.
      heroReadyIn(sim::stepDurationSeconds(e->speed > 0 ? e->speed : 64, e->dirX != 0 && e->dirY != 0));
    }
    if (const auto it = _remotePlayers.find(id); it != _remotePlayers.end() && e->speed > 0) it->second = e->speed;
  } else if (const auto* e = event.as<sim::ActorPulledEvent>()) {
    (void)place(mirrorId(e->actorId), e->floorId, tilePixels(e->toX), tilePixels(e->toY));
    heardFrom(mirrorId(e->actorId));
  } else if (const auto* e = event.as<sim::MoveRejectedEvent>()) {
    // The refusal says where the server holds the hero: the client goes back there.
    if (isHero(e->actorId)) {
      placeHero(e->floorId, tilePixels(e->tileX), tilePixels(e->tileY));
      heroReadyIn(0);
    }
  } else if (const auto* e = event.as<sim::TravelEvent>()) {
    const std::string id = mirrorId(e->actorId);
    pinFloor(id, e->floorId);
    sim::HeadlessActor* a = place(id, e->floorId, tilePixels(e->toX), tilePixels(e->toY));
    heardFrom(id);
    if (a != nullptr && e->hp) a->hp = *e->hp;
    if (a != nullptr && e->maxHp) a->maxHp = std::max<std::int64_t>(1, *e->maxHp);
    if (id == kLocalActorId) {
      _heroPose = RemotePose{e->floorId, tilePixels(e->toX), tilePixels(e->toY)};
      heroReadyIn(0);
    }
  } else if (const auto* e = event.as<sim::ActorJoinedEvent>()) {
    if (isHero(e->actorId) || pinnedElsewhere(e->actorId, e->floorId)) return;
    sim::HeadlessActor* a = place(e->actorId, e->floorId, tilePixels(e->toX), tilePixels(e->toY));
    if (a == nullptr) return;
    heardFrom(e->actorId);
    takeReportedName(*a, e->name);
    applyArrivalLook(*e, *a);
    // The server leaves out the sheet of one whose sheet it knows was kept here.
    if (const auto kept = _keptSheets.find(e->actorId); kept != _keptSheets.end() && sheetFor(e->actorId) == nullptr) {
      takeWholeSheet(kept->second);
    }
  } else if (const auto* e = event.as<sim::ActorLeftEvent>()) {
    _pinnedFloors.erase(e->actorId);
    if (!isHero(e->actorId)) removeRemotePlayer(e->actorId);
  } else if (const auto* e = event.as<sim::ArenaMatchStartedEvent>()) {
    // Both fighters stand on the arena floor until their next travel.
    pinFloor(e->actorId, e->floorId);
    pinFloor(e->botActorId, e->floorId);
  } else if (const auto* e = event.as<sim::ActorDamagedEvent>()) {
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId))) {
      a->hp = e->hp;
      a->maxHp = std::max<std::int64_t>(1, e->maxHp);
      setMana(*a, e->mana, e->maxMana);
    }
  } else if (const auto* e = event.as<sim::ActorHealedEvent>()) {
    // The server's regeneration comes as heals, mana with them: the HUD's
    // mana bar stood still online without it.
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId))) {
      a->hp = e->hp;
      a->maxHp = std::max<std::int64_t>(1, e->maxHp);
      setMana(*a, e->mana, e->maxMana);
    }
  } else if (const auto* e = event.as<sim::SpellCastEvent>()) {
    // A cast says what its caster has left.
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId)); a != nullptr && e->accepted && e->maxMana > 0) {
      setMana(*a, e->mana, e->maxMana);
    }
    // Another player's stealth starts and ends with its cast and the word
    // that it ended, so it fades or vanishes here as it does for its peers.
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId));
        a != nullptr && e->accepted && !isHero(e->actorId)) {
      if (e->buffKind == "stalk") a->stalk = e->buffActive;
      if (e->buffKind == "night_dash") a->nightDashSeconds = e->buffActive ? std::max(e->buffSeconds, 1.0) : 0.0;
    }
  } else if (const auto* e = event.as<sim::CombatStateEvent>()) {
    // A new level or gear changes the pool; the sheet says it whole.
    sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId));
    if (a != nullptr && e->maxMana > 0) setMana(*a, e->mana, e->maxMana);
    if (isHero(e->actorId)) return;
    keepSheet(*e);
    takeWholeSheet(*e);
  } else if (const auto* e = event.as<sim::PvpEnabledAckEvent>()) {
    if (!isHero(e->actorId) && _remotePlayers.contains(e->actorId)) {
      _peerPvpEnabled.insert_or_assign(e->actorId, e->pvpEnabled);
      if (const auto kept = _keptSheets.find(e->actorId); kept != _keptSheets.end()) {
        kept->second.pvpEnabled = e->pvpEnabled;
      }
    }
  } else if (const auto* e = event.as<sim::ActorRevivedEvent>()) {
    const std::string id = mirrorId(e->actorId);
    pinFloor(id, e->floorId);
    heardFrom(id);
    if (sim::HeadlessActor* a = place(id, e->floorId, tilePixels(e->tileX), tilePixels(e->tileY))) {
      a->hp = e->hp;
      a->maxHp = std::max<std::int64_t>(1, e->maxHp);
      a->mana = e->mana;
      a->maxMana = e->maxMana;
    }
    if (id == kLocalActorId) _heroPose = RemotePose{e->floorId, tilePixels(e->tileX), tilePixels(e->tileY)};
  } else if (const auto* e = event.as<sim::CapturedSummonUpdatedEvent>()) {
    // The soul the hero took: Conjure Summon opens with it, as it does in a
    // world of the hero's own.
    if (sim::HeadlessActor* a = w.actorState(mirrorId(e->actorId)); a != nullptr && isHero(e->actorId)) {
      a->capturedSummonCreatureId = e->creatureId;
      a->storyFlags.insert_or_assign("consume_soul_first_victim", sim::StoryFlagValue(e->creatureId.has_value()));
    }
  } else if (const auto* e = event.as<sim::EntitySnapshotEvent>()) {
    upsertMonster(*e);
  } else if (const auto* e = event.as<sim::EntityDamagedEvent>()) {
    if (sim::HeadlessMonsterSnapshot* m = w.monster(e->entityId)) {
      m->hp = std::max<std::int64_t>(0, m->hp - std::max<std::int64_t>(0, e->damageDealt));
    }
  } else if (const auto* e = event.as<sim::MonsterHealedEvent>()) {
    if (sim::HeadlessMonsterSnapshot* m = w.monster(e->entityId)) {
      m->hp = e->hp;
      m->maxHp = std::max<std::int64_t>(1, e->maxHp);
    }
  } else if (const auto* e = event.as<sim::EntityKilledEvent>()) {
    if (sim::HeadlessMonsterSnapshot* m = w.monster(e->entityId)) {
      m->hp = 0;
      m->alive = false;
      w._reconcileMonsterOccupancy(e->entityId);
    }
  } else if (const auto* e = event.as<sim::EntityDespawnedEvent>()) {
    if (w.monster(e->entityId) != nullptr) w.unregisterMonster(e->entityId);
  }
}

}  // namespace quill::client
