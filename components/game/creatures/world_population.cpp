#include "components/game/creatures/world_population.h"

#include "components/game/ambient/kill_burst.h"
#include "engine/qt/qpainter_canvas.h"

#include "components/game/effects/body_spark_bursts.h"
#include "components/game/effects/status_auras.h"
#include "components/game/world/spell_playback.h"

#include "components/game/items/item.h"
#include "components/game/lighting/darkness_compositor.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include <nlohmann/json.hpp>
#include "appearance/character_sheets.h"
#include "appearance/layered_character_sheets.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/authoritative_statuses.h"
#include "components/game/creatures/creature_hud_overlay.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/creatures/quest_head_marker.h"
#include "components/game/creatures/worn_armor.h"
#include "components/game/effects/blood_stains.h"
#include "components/game/items/ground_loot_layer.h"
#include "components/game/map/actor_stage.h"
#include "components/game/net_sync/net_presence_layer.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/world/world_root.h"
#include "engine/events/keyboard.h"

#include "imports/creature_catalog.h"
#include "imports/damage_element.h"
#include "imports/quest_content.h"
#include "sim/appearance/character_piece_catalog.h"
#include "sim/items/ground_loot.h"
#include "sim/monsters/monster_presentation.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_quest.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {
namespace {

// The loot layer lies on the map, above the floor's own tiles.
constexpr std::int64_t kLootLayerPriority = 1000;

sim::GroundLootSpawnedEvent spawnedFrom(const sim::GroundLootSnapshot& s) {
  sim::GroundLootSpawnedEvent e;
  e.lootKey = s.lootKey;
  e.floorId = s.floorId;
  e.tileX = s.tileX;
  e.tileY = s.tileY;
  e.itemClassId = s.itemClassId;
  e.gold = s.gold;
  e.currencyAmount = s.currencyAmount;
  e.count = s.count;
  e.isCurrency = s.isCurrency;
  e.reservedFor = s.reservedFor;
  return e;
}

// Another player's body: its chosen look, dressed in the armour it wears as
// the hero's is (a look that cannot be dressed shows undressed).
std::shared_ptr<CharacterSheets> remoteSheets(const sim::CharacterPieceAppearance& appearance,
                                              const ArmorLayerSet& armor) {
  if (!armor.isEmpty()) {
    if (auto dressed = LayeredCharacterSheets::load(appearance, armor)) return dressed;
  }
  return CharacterSheets::forAppearance(appearance);
}

}  // namespace

WorldPopulation::WorldPopulation(GameWorldRoot& root) : _root(root) {
  sim::CharacterPieceCatalog::install();
  _manager.onAdded([this](const CreatureManager::Ptr& c) {
    if (c->kind() == CreatureKind::hero) return;
    CreatureLook look = CreatureLook::forCreature(c->creatureId());
    if (c->kind() == CreatureKind::npc) {
      if (const sim::NpcCatalogEntry* entry = sim::NpcCatalog::byId(c->npcId())) look = CreatureLook::forNpc(*entry);
    }
    if (c->kind() == CreatureKind::remotePlayer) {
      const auto it = _remoteLooks.find(c->netId());
      const auto armor = _remoteArmor.find(c->netId());
      look.sheets = remoteSheets(it != _remoteLooks.end() ? it->second : sim::CharacterPieceAppearance{},
                                 armor != _remoteArmor.end() ? armor->second : ArmorLayerSet{});
    }
    auto sprite = std::make_shared<CreatureSprite>(_manager.handle(c->netId()), std::move(look));
    if (c->kind() == CreatureKind::remotePlayer) {
      sprite->setShownEnhance([this](std::int64_t level) { return _root.visibleEnhanceLevel(level); });
    }
    _sprites[c->netId()] = sprite;
    (void)_root.actorStage().add(sprite);
  });
  // A monster bursts into the colours of its body as it begins to die.
  _manager.onDeathBegun([this](const CreatureManager::Ptr& c) {
    if (c->kind() != CreatureKind::monster) return;
    const auto it = _sprites.find(c->netId());
    const auto* shown = it != _sprites.end() ? dynamic_cast<const CreatureSprite*>(it->second.get()) : nullptr;
    const CreatureLook look = shown != nullptr ? shown->look() : CreatureLook::forCreature(c->creatureId());
    const CreatureSprite::BodyPicture body = CreatureSprite::bodyPicture(*c, look);
    const auto* qt = dynamic_cast<const engine::QtImage*>(body.image.get());
    const BurstColours colours =
        KillBurstPalettes::forCreature(c->creatureId(), qt != nullptr ? &qt->image() : nullptr, body.source);
    // Its pieces land three pixels above the bottom of its tile.
    (void)_manager.addFx(std::make_shared<KillBurst>(body.drawn, colours, c->position().y + kTileSize - 3));
  });
  _manager.onRemoved([this](const CreatureManager::Ptr& c) {
    const auto it = _sprites.find(c->netId());
    if (it == _sprites.end()) return;
    it->second->removeFromParent();
    _sprites.erase(it);
  });
  _hero = std::make_unique<Character>(_root, _manager, _loot);
  const sim::HeadlessActor* a = _root.solo().hero();
  _heroSprite = std::make_shared<HeroSprite>(
      *_hero, CharacterSheets::forAppearance(a != nullptr ? a->appearance : sim::CharacterPieceAppearance{}),
      [this]() -> const sim::CharacterPieceAppearance* {
        const sim::HeadlessActor* hero = _root.solo().hero();
        return hero != nullptr ? &hero->appearance : nullptr;
      });
  _heroSprite->setAppearance(a != nullptr ? a->appearance : sim::CharacterPieceAppearance{});
  (void)_root.actorStage().add(_heroSprite);
  const auto visible = [this] { return _root.camera().visibleWorldRect(); };
  _hud = std::make_shared<CreatureHudOverlay>(_manager, visible, CreatureHudOverlay::kAboveLightingPriority);
  _hud->setQuestGlyphSource(
      [this] {
        QuestGlyphs glyphs;
        if (const sim::HeadlessActor* a = _root.solo().hero()) {
          glyphs.offerNpcIds = questOfferNpcIds(_root.solo().world(), *a, QuestOffers::mainStoryOnly);
          glyphs.forgePending = forgeQuestPending(*a);
        }
        return glyphs;
      },
      [this] { return _root.floorId(); });
  // A panel over the world (a talk, the quest board, a shop) shows its own
  // words; a bubble would float over its scrim and be cut by its frame.
  _hud->setBubblesHiddenWhile([this] { return _root.npcs().panelOpen(); });
  // Over the night and the lights, not under them: a name is never tinted away.
  (void)_root.world().add(_hud);
  _lootLayer = std::make_shared<GroundLootLayer>(
      _loot, [this] { return _root.floorId(); }, visible,
      [this] {
        const sim::HeadlessActor* h = _root.solo().hero();
        return h != nullptr ? std::vector<std::string>{h->id, h->name} : std::vector<std::string>{};
      },
      kLootLayerPriority);
  (void)_root.mapLayer().add(_lootLayer);
  // Stains of the hero's falls lie under the loot.
  _stains = std::make_shared<BloodStainLayer>([this] { return _root.floorId(); }, visible, kLootLayerPriority - 1);
  (void)_root.mapLayer().add(_stains);
  _hero->setBloodStains(_stains);
  // Flights go over the actors and under their names.
  _projectiles = std::make_shared<ProjectileLayer>();
  (void)_root.overlayLayer().add(_projectiles);
  _hero->setProjectiles(_projectiles);
  wire();
  enterFloor(_root.floorId());
}

void WorldPopulation::showStatusAura(std::int64_t netId, const HitStatusReport& report) {
  const Creature* c = _manager.find(netId);
  if (c == nullptr || !c->alive() || !report.kind || !(report.seconds >= kMinStatusSeconds)) return;
  const CreatureHandle on = _manager.handle(netId);
  const std::string& kind = *report.kind;
  // Each aura shows the status the creature holds now, for as long.
  if (kind == "freeze" && c->statuses().isFrozen()) {
    (void)_manager.addFx(std::make_shared<FrostAuraEffect>(on, c->stunSeconds()));
  } else if (kind == "confusion" && c->statuses().isConfused()) {
    (void)_manager.addFx(std::make_shared<ConfusionAuraEffect>(on, c->stunSeconds()));
  } else if (kind == "bleeding" && c->statuses().isBleeding()) {
    (void)_manager.addFx(std::make_shared<BleedingAuraEffect>(on, c->statuses().bleedTimer()));
  }
}

WorldPopulation::~WorldPopulation() {
  if (_hero) _hero->onRemove();
}

void WorldPopulation::wire() {
  GameWorldSimBridge& b = _root.bridge();
  _hero->wire();
  b.on<sim::EntityDamagedEvent>([this](const sim::EntityDamagedEvent& e) {
    Creature* struck = _manager.find(e.entityId);
    // A frozen creature that is hit throws off shards of its ice.
    const bool wasFrozen = struck != nullptr && struck->alive() && struck->statuses().isFrozen();
    _manager.presentDamage(e.entityId, e.damageDealt, e.element, e.crit);
    if (e.damageDealt > 0) {
      _root.impactFeedback().monsterHit(e.sourceActorId && _root.bridge().isLocalActor(*e.sourceActorId), e.crit);
    }
    // A drain of the hero's sends the life it took home as sparkles from
    // the body it struck (the same word comes from a server as from here).
    if (e.damageDealt > 0 && e.sourceActorId) {
      _hero->noteDrainHit(*e.sourceActorId, e.element, e.spellId,
                          struck != nullptr ? std::optional(creatureCentre(*struck)) : std::nullopt);
    }
    if (struck == nullptr) return;
    if (wasFrozen && e.damageDealt > 0) {
      (void)_manager.addFx(std::make_shared<IceShatterBurst>(creatureCentre(*struck)));
    }
    const HitStatusReport report = HitStatusReport::of(e);
    applyCrowdControlFromHit(*struck, report);
    showStatusAura(e.entityId, report);
  });
  // A townsman's step walks its figure a tile, gliding as other creatures do;
  // the bridge moves its claim with it.
  b.on<sim::NpcSnapshotEvent>([this](const sim::NpcSnapshotEvent& e) {
    if (e.floorId != _floorId) return;
    const std::optional<CreatureSnapshot> figure = _root.npcs().followNpc(e, _floorId);
    if (figure && _manager.find(figure->netId) != nullptr) (void)_manager.upsert(*figure);
  });
  b.on<sim::EntityKilledEvent>([this](const sim::EntityKilledEvent& e) { _manager.markKilled(e.entityId); });
  b.on<sim::EntityDespawnedEvent>([this](const sim::EntityDespawnedEvent& e) { _manager.remove(e.entityId); });
  b.on<sim::MonsterHealedEvent>([this](const sim::MonsterHealedEvent& e) {
    if (Creature* c = _manager.find(e.entityId)) {
      // A peer's numbers are held to 0 .. maximum (a maximum of at least
      // 1) before they are floated or drawn as a bar.
      const std::int64_t healed = sim::monsterHealPresentationAmount(e.hp, e.maxHp, c->hp());
      // The heal's burst plays with its number.
      _manager.presentHeal(e.entityId, healed);
      const auto [hp, maxHp] = sim::authoritativeMonsterVitals(e.hp, e.maxHp);
      c->setVitals(hp, maxHp);
    }
  });
  b.on<sim::MonsterRangedCastEvent>([this](const sim::MonsterRangedCastEvent& e) {
    // A floor seen below shows it through its holes.
    if (e.floorId != _floorId && !_manager.shouldPresentFxOnFloor(e.floorId)) return;
    // From where the caster is drawn now, which may be a step behind the
    // world's tile; the world's own point when it is not shown.
    std::optional<engine::Vector2> from;
    if (const Creature* caster = _manager.find(e.entityId);
        e.floorId == _floorId && caster != nullptr && caster->alive()) {
      from = creatureCentre(*caster);
    }
    _root.spellPlayback().playMonsterCast(e, from);
  });
  b.on<sim::GroundLootSpawnedEvent>([this](const sim::GroundLootSpawnedEvent& e) { _loot.spawn(e); });
  b.on<sim::GroundLootRelocatedEvent>([this](const sim::GroundLootRelocatedEvent& e) { _loot.relocate(e); });
  b.on<sim::LootRemovedFromGroundEvent>([this](const sim::LootRemovedFromGroundEvent& e) { _loot.remove(e); });
}

std::vector<CreatureSnapshot> WorldPopulation::npcSnapshots(std::int64_t floorId) const {
  return _root.npcs().syncCityNpcs(floorId);
}

void WorldPopulation::enterFloor(std::int64_t floorId) {
  _floorId = floorId;
  _projectiles->clear();
  _manager.clearKeepHero();
  _manager.syncKind(CreatureKind::npc, npcSnapshots(floorId));
  std::vector<sim::GroundLootSpawnedEvent> snapshot;
  for (const sim::GroundLootSnapshot* s : _root.solo().world().groundLoot.onFloor(floorId)) {
    snapshot.push_back(spawnedFrom(*s));
  }
  _loot.reconcileFloor(floorId, snapshot);
  syncMonsters();
}

void WorldPopulation::syncMonsters() {
  std::vector<CreatureSnapshot> list;
  const sim::HeadlessDungeonState& world = _root.solo().world();
  world.monsters.forEach([&](const std::int64_t&, const std::unique_ptr<sim::HeadlessMonsterSnapshot>& held) {
    const sim::HeadlessMonsterSnapshot* m = held.get();
    if (m->floorId != _floorId) return;
    if (!m->alive) {
      // The world's word that it is dead came without a kill shown here (a
      // snapshot's): it goes from the view unseen dying, and leaves its stain.
      const Creature* c = _manager.find(m->entityId);
      if (c != nullptr && c->kind() == CreatureKind::monster && c->alive() &&
          _stainedMonsters.insert(m->entityId).second) {
        _stains->addAt(c->floorId(), c->position());
      }
      return;
    }
    const auto [hp, maxHp] = sim::authoritativeMonsterVitals(m->hp, m->maxHp);
    list.push_back(CreatureSnapshot{
        .netId = m->entityId,
        .kind = CreatureKind::monster,
        .creatureId = m->creatureId,
        .name = m->name,
        .floorId = m->floorId,
        .x = m->x,
        .y = m->y,
        .hp = hp,
        .maxHp = maxHp,
        .alive = m->alive && m->hp > 0,
        .speed = m->speed,
        .statuses = AuthorityStatuses{.stun = m->stunRemainingSeconds,
                                      .confused = m->confusionLocked,
                                      .freeze = m->freezeRemainingSeconds,
                                      .slow = std::max(m->slowRemainingSeconds, m->shardIceSlowRemainingSeconds),
                                      .slowFactor = m->slowRemainingSeconds > 0 ? m->slowFactor : m->shardIceSlowFactor,
                                      .snare = m->rootRemainingSeconds,
                                      .bleeding = m->bleedingRemainingSeconds,
                                      .burning = m->burningRemainingSeconds}});
  });
  _manager.syncKind(CreatureKind::monster, list);
}

const Creature* WorldPopulation::remotePlayerFigure(const std::string& actorId) {
  const auto it = _remoteNetIds.find(actorId);
  return it != _remoteNetIds.end() ? _manager.find(it->second) : nullptr;
}

sim::GearAuras WorldPopulation::gearAurasOf(const std::string& actorId) const {
  const PeerPose* pose = _root.net() != nullptr ? _root.net()->peerPose(actorId) : nullptr;
  return pose != nullptr ? pose->auras : sim::GearAuras{};
}

std::optional<std::pair<int, int>> WorldPopulation::facingOf(const std::string& actorId) const {
  const PeerPose* pose = _root.net() != nullptr ? _root.net()->peerPose(actorId) : nullptr;
  if (pose == nullptr || (pose->facingX == 0 && pose->facingY == 0)) return std::nullopt;
  return std::pair{pose->facingX, pose->facingY};
}

void WorldPopulation::dressRemote(std::int64_t netId, const sim::GearAuras& gear) {
  ArmorLayerSet armor = wornArmorLayers(gear);
  const auto known = _remoteArmor.find(netId);
  if (known != _remoteArmor.end() && known->second == armor) return;
  // A figure already shown changes its sheets in place, keeping its walk,
  // its marks and whoever aims at it; a new one is made in them.
  if (const auto sprite = _sprites.find(netId); sprite != _sprites.end()) {
    if (auto* shown = dynamic_cast<CreatureSprite*>(sprite->second.get())) {
      const auto look = _remoteLooks.find(netId);
      shown->setSheets(
          remoteSheets(look != _remoteLooks.end() ? look->second : sim::CharacterPieceAppearance{}, armor));
    }
  }
  _remoteArmor.insert_or_assign(netId, std::move(armor));
}

void WorldPopulation::syncRemotePlayers() {
  std::vector<CreatureSnapshot> list;
  std::unordered_map<std::string, std::int64_t> held;
  _root.solo().world().actors.forEach([&](const std::string& id, const std::unique_ptr<sim::HeadlessActor>& a) {
    if (id == kLocalActorId || !a->ready) return;
    const auto known = _remoteNetIds.find(id);
    const std::int64_t netId = known != _remoteNetIds.end() ? known->second : _nextRemoteNetId--;
    held.emplace(id, netId);
    if (a->floorId != _floorId) return;
    // A player whose client went quiet is not drawn nor aimed at until it
    // is heard from again; the world still holds it where it stood.
    if (_root.net() != nullptr && _root.net()->silent(id)) return;
    // A look that changed (the player's join came after its first step) is
    // drawn anew: the sprite takes its sheets when it is made.
    if (const auto look = _remoteLooks.find(netId); look != _remoteLooks.end() && !(look->second == a->appearance)) {
      _manager.remove(netId);
    }
    _remoteLooks[netId] = a->appearance;
    sim::GearAuras gear = gearAurasOf(id);
    dressRemote(netId, gear);
    list.push_back(CreatureSnapshot{.netId = netId,
                                    .kind = CreatureKind::remotePlayer,
                                    .name = a->name,
                                    .floorId = a->floorId,
                                    .x = a->x,
                                    .y = a->y,
                                    .hp = a->hp,
                                    .maxHp = a->maxHp,
                                    .alive = a->hp > 0,
                                    .speed = _root.net() != nullptr ? _root.net()->walkSpeedOf(id) : 0.0,
                                    .peerId = id,
                                    .facing = facingOf(id),
                                    .gearAuras = std::move(gear),
                                    .stalk = a->stalk,
                                    .nightDash = a->nightDashSeconds > 0,
                                    .overhealShield = a->overhealShield});
  });
  // The relay's peers that the world does not hold, where the presence shows them.
  if (const NetPresenceLayer* presence = _root.presence()) {
    for (const NetPresenceProxy& p : presence->proxies()) {
      if (held.contains(p.peerId) || !p.hasPose || !p.onViewedFloor || p.floorId != _floorId) continue;
      const auto known = _remoteNetIds.find(p.peerId);
      const std::int64_t netId = known != _remoteNetIds.end() ? known->second : _nextRemoteNetId--;
      held.emplace(p.peerId, netId);
      const NetPose& pose = p.pose;
      // A pose that left the look out keeps the one the figure has.
      if (!pose.appearanceOmitted) {
        const auto look = _remoteLooks.find(netId);
        if (look != _remoteLooks.end() && !(look->second == pose.appearance)) _manager.remove(netId);
        _remoteLooks[netId] = pose.appearance;
      }
      list.push_back(CreatureSnapshot{.netId = netId,
                                      .kind = CreatureKind::remotePlayer,
                                      .name = p.name,
                                      .floorId = p.floorId,
                                      .x = pose.x,
                                      .y = pose.y,
                                      .hp = pose.hp,
                                      .maxHp = std::max<std::int64_t>(1, pose.maxHp),
                                      .alive = pose.hp > 0,
                                      .peerId = p.peerId,
                                      .facing = pose.facingX == 0 && pose.facingY == 0
                                                    ? std::nullopt
                                                    : std::optional(std::pair{static_cast<int>(pose.facingX),
                                                                              static_cast<int>(pose.facingY)}),
                                      .stalk = pose.stalk,
                                      .nightDash = pose.nightDash});
    }
  }
  // Ids and looks of players the world no longer holds go with them.
  for (const auto& [id, netId] : _remoteNetIds) {
    if (held.contains(id)) continue;
    _remoteLooks.erase(netId);
    _remoteArmor.erase(netId);
  }
  _remoteNetIds = std::move(held);
  _manager.syncKind(CreatureKind::remotePlayer, list);
}

void WorldPopulation::stainFallenMonsters() {
  // A monster's fall leaves one stain where it lay, whether the world's
  // kill, a snapshot that listed it dead, or a record already dead when the
  // floor was entered began it.
  std::unordered_set<std::int64_t> present;
  for (const CreatureManager::Ptr& c : _manager.creatures()) {
    if (c->kind() != CreatureKind::monster) continue;
    present.insert(c->netId());
    if (!c->alive() && _stainedMonsters.insert(c->netId()).second) _stains->addAt(c->floorId(), c->position());
  }
  // Ids of creatures gone are forgotten, so the set stays as small as the floor.
  std::erase_if(_stainedMonsters, [&](std::int64_t id) { return !present.contains(id); });
}

void WorldPopulation::update(double dt) {
  if (_root.floorId() != _floorId) enterFloor(_root.floorId());
  syncMonsters();
  stainFallenMonsters();
  syncRemotePlayers();
  _hero->update(dt);
  _manager.update(dt);
  _projectiles->advance(dt);
  syncGroundLights();
  syncHeroLight();
  syncBodyLights();
}

void WorldPopulation::syncBodyLights() {
  Sfx& sfx = _root.sfx();
  // A lit floor has no darkness to cut: the lights are not kept at all.
  const bool dark = sfx.darkness() > 0;
  std::unordered_set<std::int64_t> shown;
  if (dark) {
    for (const CreatureManager::Ptr& c : _manager.creatures()) {
      if (c == nullptr || !c->alive() || c->floorId() != _floorId || c.get() == &_hero->creature()) continue;
      if (c->kind() != CreatureKind::monster && c->kind() != CreatureKind::remotePlayer &&
          c->kind() != CreatureKind::npc) {
        continue;
      }
      shown.insert(c->netId());
      std::shared_ptr<LightEffect>& light = _bodyLights[c->netId()];
      // A body's own light: one tile, strong enough to show it plainly on
      // a fully dark floor, its tint-free white fading to nothing at the tile's edge.
      if (light == nullptr) light = std::make_shared<LightEffect>(LightEffect{.baseColor = kBodyLightArgb});
      light->position = c->position();
      if (!sfx.holds(light)) sfx.addLight(light);
    }
  }
  for (auto it = _bodyLights.begin(); it != _bodyLights.end();) {
    if (shown.contains(it->first)) {
      ++it;
      continue;
    }
    sfx.removeLightSource(it->second);
    it = _bodyLights.erase(it);
  }
}

void WorldPopulation::syncHeroLight() {
  if (_heroLight == nullptr) _heroLight = std::make_shared<LightEffect>();
  const HeroStatuses& s = _hero->statuses();
  _heroLight->position = _hero->creature().position();
  _heroLight->radius = s.lightRadius();
  _heroLight->baseColor = s.lightColor();
  _heroLight->auraStrength = s.lightGlowLevel();
  // A light wider than the plain one clears about a tile round the hero
  // whole and fades from there to its rim, so a great light reaches far
  // without laying the whole floor bare.
  _heroLight->coreStop = _heroLight->radius > HeroStatuses::kBaseLightRadius ? 1.12 / _heroLight->radius : 0.28;
  _heroLight->intensity = s.lightStrength();
  Sfx& sfx = _root.sfx();
  // A fallen hero carries no light: its body lies in the dark of the floor
  // until it rises.
  if (!_hero->creature().alive()) {
    if (sfx.holds(_heroLight)) sfx.removeLightSource(_heroLight);
    return;
  }
  if (!sfx.holds(_heroLight)) sfx.addLight(_heroLight);
}

void WorldPopulation::syncGroundLights() {
  std::vector<std::shared_ptr<LightEffect>> wanted;
  for (const GroundItemView* v : _loot.onFloor(_floorId)) {
    if (v->item && v->item->light) wanted.push_back(v->item->light);
  }
  if (wanted == _groundLights) return;
  // Lights of loot taken, or of another floor, go out; the new ones are lit.
  Sfx& sfx = _root.sfx();
  for (const auto& light : _groundLights) {
    if (std::find(wanted.begin(), wanted.end(), light) == wanted.end()) sfx.removeLightSource(light);
  }
  for (const auto& light : wanted) {
    if (!sfx.holds(light)) sfx.addLight(light);
  }
  _groundLights = std::move(wanted);
}

bool WorldPopulation::onKey(const engine::KeyEvent& event) {
  return _hero->onKey(event);
}

bool WorldPopulation::tapSpeechBubble(engine::Vector2 worldPoint) const { return _hud->tapBubble(worldPoint); }

}  // namespace quill::client
