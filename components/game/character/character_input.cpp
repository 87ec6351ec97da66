// The hero's input and interaction: keys and taps on the world, potions,
// loot, NPCs and objects it reaches, and what waits for its steps to end.
#include "components/game/character/character.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>
#include <utility>

#include "appearance/layered_character_sheets.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/refusal_banners.h"
#include "components/game/creatures/authoritative_statuses.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/creatures/world_population.h"
#include "components/game/items/ground_loot_projection.h"
#include "components/game/map/minimap_queries.h"
#include "components/game/panels/npc_dialogue.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/world/world_root.h"
#include "engine/events/keyboard.h"
#include "imports/quest_content.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/healing_authority.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/combat/swing_gate.h"
#include "sim/items/item_stacking.h"
#include "sim/map/floor_ids.h"
#include "sim/map/map_signs.h"
#include "sim/npc/npc_catalog.h"
#include "sim/party/arena_authority.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/world_ports.h"

namespace quill::client {

using engine::Vector2;

namespace {

// The first line an NPC says, from its dialogue's opening node.
// The line an NPC greets with: the text of the first entry whose conditions
// hold for the hero, as its dialogue opens (a new hero hears no thanks for a
// quest it never did).
std::string greetingOf(const std::string& npcId, const sim::HeadlessActor* hero) {
  const auto& dialogues = sim::QuestContent::dialogues();
  const nlohmann::ordered_json* d = dialogues.get(npcId);
  if (d == nullptr || !d->is_object()) return {};
  const auto entries = d->find("entries");
  const auto nodes = d->find("nodes");
  if (entries == d->end() || nodes == d->end() || !entries->is_array() || !nodes->is_object()) return {};
  const sim::ChronicleContext context =
      hero == nullptr ? sim::ChronicleContext{}
                      : sim::ChronicleContext{.flag = [hero](std::string_view f) { return hero->storyFlag(f); },
                                              .questLog = &hero->questLog,
                                              .level = hero->level()};
  for (const auto& entry : *entries) {
    if (!entry.is_object() || !entry.contains("node") || !entry["node"].is_string()) continue;
    const auto when = entry.find("when");
    if (when != entry.end() && !storyConditionsHold(*when, context)) continue;
    const auto node = nodes->find(entry["node"].get<std::string>());
    if (node == nodes->end() || !node->is_object() || !node->contains("text") || !(*node)["text"].is_string()) continue;
    // The greeting over the NPC's head names the hero as the dialogue does.
    return withPlayerName((*node)["text"].get<std::string>(), hero != nullptr ? hero->name : std::string());
  }
  return {};
}

}  // namespace

bool Character::figureContains(Vector2 worldPoint) const {
  if (_creature == nullptr || !_creature->alive()) return false;
  // The figure stands a tile wide and two tall, its feet on its tile.
  const Vector2 p = _creature->position();
  const double top = _creature->feetY() - 2 * kTilePixels;
  return worldPoint.x >= p.x && worldPoint.x < p.x + kTilePixels && worldPoint.y >= top &&
         worldPoint.y < _creature->feetY();
}

bool Character::onTapOwnSprite(Vector2 worldPoint) {
  if (!isPointTargetLaunch(_pendingLaunch) || !figureContains(worldPoint)) return false;
  return tryGroundCast(worldPoint);
}

bool Character::arenaBlocksPotions() const {
  if (_root.solo().hero() == nullptr) return false;
  return inArenaMatch() || shownFloorId() == sim::WorldPorts::kArenaFloorId;
}

bool Character::activatePotion(sim::PotionCarryKind kind) {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr || dead()) return false;
  const std::optional<std::int64_t> potion = effectivePotionClassId(*a, kind);
  if (!potion) return false;
  if (arenaBlocksPotions()) {
    showBanner(kNoPotionsInTheArenaBanner);
    return false;
  }
  if (_potionCooldown.running()) return false;
  const auto events = _root.bridge().submitAndApply(sim::UseHealingItemIntent{kLocalActorId, *potion});
  return std::any_of(events.begin(), events.end(),
                     [](const sim::SimEvent& e) { return e.is<sim::ActorHealedEvent>(); });
}

bool Character::lootNearby() {
  if (dead()) return false;
  return !_root.bridge().submitAndApply(sim::PickupNearbyLootIntent{kLocalActorId}).empty();
}

bool Character::lootPull() {
  if (dead()) return false;
  return !_root.bridge().submitAndApply(sim::PullLootIntent{kLocalActorId}).empty();
}

bool Character::respawn() {
  if (!dead()) return false;
  const auto events = _root.bridge().submitAndApply(sim::RespawnIntent{kLocalActorId});
  return std::any_of(events.begin(), events.end(),
                     [](const sim::SimEvent& e) { return e.is<sim::ActorRevivedEvent>(); });
}

bool Character::talkToNearbyNpc() {
  if (dead()) return false;
  Creature* best = nullptr;
  std::int64_t bestDistance = INT64_MAX;
  for (const auto& c : _manager.creatures()) {
    if (c->kind() != CreatureKind::npc || !c->alive()) continue;
    const std::int64_t d = chebyshevTiles(c->tileX(), c->tileY(), _creature->tileX(), _creature->tileY());
    if (npcWithinTalkRange(_creature->tileX(), _creature->tileY(), c->tileX(), c->tileY()) && d < bestDistance) {
      best = c.get();
      bestDistance = d;
    }
  }
  if (best == nullptr) return false;
  // A talk begun by hand ends a walk that was to start one on arrival: its
  // answer would close the counter the player opens meanwhile.
  _pendingNpc.clear();
  talkToNpc(*best);
  return true;
}

void Character::talkToNpc(Creature& npc) {
  std::string line = greetingOf(npc.npcId(), _root.solo().hero());
  npc.say(line.empty() ? "Well met." : std::move(line));
  // The world decides whether the NPC talks; its acceptance opens the dialogue.
  (void)_root.npcs().talkTo(npc.npcId());
}

namespace {

// The tile the world stands the NPC on, else where its figure is drawn.
std::pair<std::int64_t, std::int64_t> npcTile(const sim::HeadlessDungeonState& world, const Creature& npc) {
  if (const sim::HeadlessNpcSnapshot* held = world.npcs.get(npc.npcId())) return {held->tileX, held->tileY};
  return {npc.tileX(), npc.tileY()};
}

}  // namespace

bool Character::tapNpc(engine::Vector2 worldPoint) {
  if (dead() || inFlight() || !std::isfinite(worldPoint.x) || !std::isfinite(worldPoint.y)) return false;
  const auto tx = static_cast<std::int64_t>(std::floor(worldPoint.x / kTilePixels));
  const auto ty = static_cast<std::int64_t>(std::floor(worldPoint.y / kTilePixels));
  Creature* picked = nullptr;
  bool pickedByTile = false;
  double best = std::numeric_limits<double>::infinity();
  for (const auto& c : _manager.creatures()) {
    if (c->kind() != CreatureKind::npc || !c->alive()) continue;
    // The tile the world stands it on (the one a step heads for) is its own;
    // the rest is where its figure is drawn: standing up out of its tile
    // over the tile above, and gliding between two tiles on a step. The
    // head over the tile a step heads for is no press on it until the
    // figure gets there: that ground next to it still walks.
    const auto [wx, wy] = npcTile(_root.solo().world(), *c);
    const bool onTile = (tx == wx && ty == wy) || (tx == c->tileX() && ty == c->tileY());
    const engine::Vector2 p = c->position();
    const bool onFigure = worldPoint.x >= p.x && worldPoint.x < p.x + kTilePixels &&
                          worldPoint.y >= p.y - kTilePixels && worldPoint.y < p.y + kTilePixels;
    if (!onTile && !onFigure) continue;
    // Its own tile before another's figure over it, then the nearest figure.
    const double d = creatureCentre(*c).distanceTo(worldPoint);
    if (picked != nullptr && ((pickedByTile && !onTile) || (pickedByTile == onTile && d >= best))) continue;
    picked = c.get();
    pickedByTile = onTile;
    best = d;
  }
  if (picked == nullptr) return false;
  _pending.reset();
  _pendingNpc.clear();
  const auto [nx, ny] = npcTile(_root.solo().world(), *picked);
  if (npcWithinTalkRange(_creature->tileX(), _creature->tileY(), nx, ny)) {
    talkToNpc(*picked);
    return true;
  }
  _pendingNpc = picked->npcId();
  _pendingNpcFloor = _root.floorId();
  _npcFollowsLeft = 2;
  // Its approach tile is kept free of its own steps; without a way there
  // the hero goes as near the NPC as it can.
  const sim::NpcCatalogEntry* entry = sim::NpcCatalog::byId(picked->npcId());
  if (entry != nullptr && _root.walkTo(entry->approachTileX(), entry->approachTileY(), true)) return true;
  if (!_root.walkTo(nx, ny, false)) _pendingNpc.clear();
  return true;
}

void Character::runPendingNpcTalk() {
  const std::string id = std::move(_pendingNpc);
  _pendingNpc.clear();
  if (_pendingNpcFloor != _root.floorId()) return;
  Creature* npc = nullptr;
  for (const auto& c : _manager.creatures()) {
    if (c->kind() == CreatureKind::npc && c->npcId() == id && c->alive()) npc = c.get();
  }
  if (npc == nullptr) return;
  const auto [nx, ny] = npcTile(_root.solo().world(), *npc);
  if (npcWithinTalkRange(_creature->tileX(), _creature->tileY(), nx, ny)) {
    talkToNpc(*npc);
    return;
  }
  // It stepped off while the hero walked: the walk follows it to its tile now.
  if (_npcFollowsLeft-- > 0 && _root.walkTo(nx, ny, false)) _pendingNpc = id;
}

bool Character::onKey(const engine::KeyEvent& event) {
  using engine::KeyEventType;
  using engine::LogicalKey;
  const LogicalKey key = event.logicalKey;
  if (event.type == KeyEventType::down) _heldKeys.insert(key);
  if (event.type == KeyEventType::up) _heldKeys.erase(key);
  if (_root.textFieldFocused()) {
    // What the player types is the field's: held slots and the Q hold end
    // rather than fire on keys meant as text.
    _heldKeys.clear();
    _autoCast.endAll();
    _pullLootHold.cancel();
    return false;
  }
  // Rising again is the one thing a fallen hero can ask for.
  if (key == LogicalKey::enter && event.type == KeyEventType::down) return respawn();
  if (dead()) {
    _heldKeys.clear();
    _autoCast.endAll();
    _pullLootHold.cancel();
    return false;
  }
  if (const auto kind = potionKindForKey(key)) {
    if (event.type != KeyEventType::down) return true;
    // E talks to an NPC in range, else reads a sign beside the hero, else
    // looks into a chest beside it, else goes round to a sign at its corner,
    // before it reaches for a mana potion.
    if (key == LogicalKey::keyE &&
        (talkToNearbyNpc() || _root.readSignBeside() || _root.openChestBeside() || readSignAtCorner())) {
      return true;
    }
    (void)activatePotion(*kind);
    return true;
  }
  if (const auto slot = hotbarSlotForKey(key)) {
    if (event.type == KeyEventType::down) {
      _autoCast.pressKey(*slot,
                         [this, key] { return !dead() && !_root.textFieldFocused() && _heldKeys.contains(key); });
    } else if (event.type == KeyEventType::up) {
      _autoCast.end(*slot);
    }
    return true;
  }
  if (isPullLootKey(key)) {
    // Pulled on release, so that holding the key can open the filter instead.
    if (event.type == KeyEventType::down) _pullLootHold.onPressDown();
    if (event.type == KeyEventType::repeat) _pullLootHold.onPressHeld();
    if (event.type == KeyEventType::up) _pullLootHold.onPressUp();
    return true;
  }
  if (event.type != KeyEventType::down) return false;
  if (key == LogicalKey::keyI && _openInventory) {
    _openInventory();
    return true;
  }
  if (key == LogicalKey::escape && _target.get() != nullptr) {
    // Escape first lets the target go; only an Escape with nothing to drop
    // reaches the view and opens the settings.
    letTargetGo();
    return true;
  }
  if (key == LogicalKey::space) {
    // Beside the holy forge space opens it; elsewhere it cycles the target.
    if (!tryOpenHolyForgeIfNear()) (void)cycleTarget();
    return true;
  }
  if (isLootNearbyKey(key)) {
    (void)lootNearby();
    return true;
  }
  if (key == LogicalKey::keyF) {
    toggleFollowNearestPeer();
    return true;
  }
  return false;
}

bool Character::pickupGroundLoot(const GroundItemView& item) {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr || dead()) return false;
  if (chebyshevTiles(item.tileX, item.tileY, _creature->tileX(), _creature->tileY()) > 1) {
    showBanner(kTooFarAwayBanner);
    return false;
  }
  if (item.reservedFor && !item.reservedFor->empty() && *item.reservedFor != a->id && *item.reservedFor != a->name) {
    showBanner(kDroppedForAnotherBanner);
    return false;
  }
  if (!item.isCurrency && !isCoinItemClass(item.itemClassId)) {
    const bool full = static_cast<std::int64_t>(a->inventory.size()) >= _root.solo().world().bagCapacity(*a);
    const bool merges =
        sim::headlessStackableItem(item.itemClassId) &&
        std::any_of(a->inventory.begin(), a->inventory.end(),
                    [&](const sim::HeadlessInventoryEntry& row) { return row.itemClassId == item.itemClassId; });
    if (full && !merges) {
      showBanner(kInventoryFullBanner);
      return false;
    }
  }
  (void)_root.bridge().submitAndApply(sim::PickupLootIntent{kLocalActorId, item.tileX, item.tileY, item.lootKey});
  ++_pickupsSent;
  return true;
}

void Character::pickUpAt(std::int64_t x, std::int64_t y) {
  // Copy the items: a pickup's events change the projection.
  std::vector<GroundItemView> items;
  for (const GroundItemView* item : _loot.at(_root.floorId(), x, y)) {
    if (items.size() < kMaxPickupsPerStep) items.push_back(*item);
  }
  for (const GroundItemView& item : items) (void)pickupGroundLoot(item);
}

void Character::pickUpWhereStepsEnded() {
  if (_steps.empty()) return;
  // Every step but the newest has ended; the newest once the hero stands.
  const std::size_t ended = _creature->moving() ? _steps.size() - 1 : _steps.size();
  if (ended == 0) return;
  const std::vector<std::pair<std::int64_t, std::int64_t>> done(_steps.begin(),
                                                                _steps.begin() + static_cast<std::ptrdiff_t>(ended));
  _steps.erase(_steps.begin(), _steps.begin() + static_cast<std::ptrdiff_t>(ended));
  for (const auto& [x, y] : done) {
    if (!dead()) pickUpAt(x, y);
  }
}

bool Character::readSignAtCorner() {
  if (dead() || inFlight()) return false;
  const std::vector<sim::MapSign>* signs = _root.solo().world().signsByFloor.get(_root.floorId());
  if (signs == nullptr) return false;
  // The world reads a sign only to a player at one of its sides, so from a
  // corner the hero goes round to the tile the sign faces first.
  for (const sim::MapSign& sign : *signs) {
    if (std::abs(sign.x - _creature->tileX()) != 1 || std::abs(sign.y - _creature->tileY()) != 1) continue;
    if (sign.text().empty()) continue;
    if (resolveTapTarget(_root.solo().world(), _root.floorId(), sign.x, sign.y).kind != TapTargetKind::sign) continue;
    return tapObject(sign.x, sign.y);
  }
  return false;
}

bool Character::tapObject(std::int64_t tileX, std::int64_t tileY) {
  if (dead() || inFlight()) return false;
  const std::int64_t floor = _root.floorId();
  const TapTarget tapped = resolveTapTarget(_root.solo().world(), floor, tileX, tileY);
  switch (tapped.kind) {
    case TapTargetKind::ground:
      return false;
    case TapTargetKind::door:
      // The walk opens the door on its way; nothing is left to do there.
      _pending.reset();
      if (!_root.walkTo(tapped.x, tapped.y, true)) (void)_root.walkTo(tapped.x, tapped.y, false);
      return true;
    case TapTargetKind::sign:
      break;
    case TapTargetKind::stash:
    case TapTargetKind::offerAltar:
    case TapTargetKind::summonAltar:
    case TapTargetKind::holyForge:
      _pending = tapped;
      _pendingFloor = floor;
      // A chest, an altar or the forge is used from beside it; walking
      // does nothing when the hero stands there already.
      (void)_root.walkTo(tapped.x, tapped.y, false);
      return true;
  }
  const std::vector<sim::MapSign>* signs = _root.solo().world().signsByFloor.get(floor);
  const auto sign = std::find_if(signs->begin(), signs->end(),
                                 [&](const sim::MapSign& s) { return s.x == tapped.x && s.y == tapped.y; });
  _pending = tapped;
  _pendingFloor = floor;
  if (sim::SignFacingRules::isPlayerAdjacent(_creature->tileX(), _creature->tileY(), tileX, tileY)) {
    runPendingInteraction();
    return true;
  }
  // Signs are read from the tile they face.
  std::int64_t frontX = tileX, frontY = tileY;
  switch (sign->facing) {
    case sim::SignFacing::north:
      --frontY;
      break;
    case sim::SignFacing::south:
      ++frontY;
      break;
    case sim::SignFacing::east:
      ++frontX;
      break;
    case sim::SignFacing::west:
      --frontX;
      break;
  }
  // With no way there the sign is still asked for; the world refuses it
  // from too far and says so.
  if (!_root.walkTo(frontX, frontY)) runPendingInteraction();
  return true;
}

void Character::runPendingInteraction() {
  if (!_pending) return;
  const TapTarget used = *_pending;
  const std::int64_t floor = _pendingFloor;
  _pending.reset();
  // The floor changed on the way: what was tapped is not here.
  if (floor != _root.floorId()) return;
  const sim::HeadlessDungeonState& world = _root.solo().world();
  switch (used.kind) {
    case TapTargetKind::sign:
      (void)_root.bridge().submitAndApply(sim::ReadSignIntent{kLocalActorId, floor, used.x, used.y});
      return;
    case TapTargetKind::stash: {
      sim::OpenStashIntent open;
      open.actorId = kLocalActorId;
      open.floorId = floor;
      open.tileX = used.x;
      open.tileY = used.y;
      (void)_root.bridge().submitAndApply(open);
      if (_panels.openStash) _panels.openStash(floor, used.x, used.y);
      return;
    }
    case TapTargetKind::offerAltar: {
      const sim::OfferAltair* altar = offerAltarAt(world, floor, used.x, used.y);
      if (altar == nullptr) return;
      // The panel asks a key-only altar at once itself, and shows its answer.
      if (_panels.openOfferAltar) {
        _panels.openOfferAltar(*altar);
        return;
      }
      // An altar that only asks to see a key takes nothing: it is asked at once.
      if (altar->isKeyOnly()) {
        (void)_root.bridge().submitAndApply(sim::OfferAltairIntent{kLocalActorId, used.x, used.y, {}});
        return;
      }
      if (const auto rows = bagRowsOffering(bagView(), altar->itemIds)) {
        // Without a panel to choose from, the bag's first rows of what the
        // altar asks are offered; the world checks the keys it also asks.
        (void)_root.bridge().submitAndApply(sim::OfferAltairIntent{kLocalActorId, used.x, used.y, *rows});
      } else {
        showBanner("Offer " + altarItemNames(altar->itemIds, altar->keyItemIds));
      }
      return;
    }
    case TapTargetKind::summonAltar: {
      const sim::SummonAltair* altar = summonAltarAt(world, floor, used.x, used.y);
      if (altar == nullptr) return;
      if (_panels.openSummonAltar) {
        _panels.openSummonAltar(*altar);
      } else if (const auto rows = bagRowsOffering(bagView(), altar->itemIds)) {
        sim::SummonAltairIntent summon;
        summon.actorId = kLocalActorId;
        summon.tileX = used.x;
        summon.tileY = used.y;
        summon.inventoryIndices = *rows;
        (void)_root.bridge().submitAndApply(summon);
      } else {
        showBanner("Offer " + altarItemNames(altar->itemIds, {}));
      }
      return;
    }
    case TapTargetKind::holyForge:
      if (!tryOpenHolyForgeIfNear() && nearHolyForge(floor, _creature->tileX(), _creature->tileY())) {
        showBanner("The Holy Forge");
      }
      return;
    case TapTargetKind::door:
    case TapTargetKind::ground:
      return;
  }
}

std::vector<HeadlessInventoryEntryView> Character::bagView() const {
  std::vector<HeadlessInventoryEntryView> bag;
  if (const sim::HeadlessActor* a = _root.solo().hero()) {
    for (const sim::HeadlessInventoryEntry& e : a->inventory) bag.push_back({e.itemClassId, e.count});
  }
  return bag;
}

bool Character::tryOpenHolyForgeIfNear() {
  if (!_panels.openHolyForge || dead()) return false;
  if (!nearHolyForge(_root.floorId(), _creature->tileX(), _creature->tileY())) return false;
  _panels.openHolyForge();
  return true;
}

void Character::setJoystickDirection(int dx, int dy) {
  if (dead() || inFlight()) {
    _root.setJoystickDirection(0, 0);
    return;
  }
  if (dx != 0 || dy != 0) walkedByHand();
  _root.setJoystickDirection(dx, dy);
}

void Character::stopHeldWalk() {
  _root.setJoystickDirection(0, 0);
}

}  // namespace quill::client
