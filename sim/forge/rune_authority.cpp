/*
 * Turns a request to use a rune into a wall on a tile or into one attack handed to combat. The
 * user, the item and the target or tile are checked first, then one unit leaves the bag, and only
 * then does the effect happen. That order matters because there is no step that puts a rune back.
 * The events end with a snapshot of the bag, taken after the unit was spent.
 */
#include "sim/forge/rune_authority.h"

#include <algorithm>
#include <cstdlib>

#include "imports/item_balance.h"
#include "imports/spell_balance.h"
#include "sim/combat/combat_authority.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/spells/spell_access.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

std::int64_t firstStack(const HeadlessActor& actor, std::int64_t classId) {
  for (std::size_t i = 0; i < actor.inventory.size(); ++i) {
    // Rows with a count of 0 are passed over, so a row found here has a unit to spend.
    if (actor.inventory[i].itemClassId == classId && actor.inventory[i].count > 0) return static_cast<std::int64_t>(i);
  }
  return -1;
}

void consumeOne(HeadlessActor& actor, std::int64_t row) {
  HeadlessInventoryEntry& e = actor.inventory[static_cast<std::size_t>(row)];
  if (e.count <= 1) {
    // Removing the row shifts the later ones down, so row indexes found earlier no longer hold.
    actor.inventory.erase(actor.inventory.begin() + row);
  } else {
    --e.count;
  }
}

bool hasLivingTarget(const HeadlessDungeonState& world, const UseRuneIntent& intent) {
  // A given entity id decides alone: if that monster is missing or dead, the target actor is not
  // tried instead.
  if (intent.entityId) {
    const auto* monster = world.monsters.get(*intent.entityId);
    return monster != nullptr && *monster != nullptr && (*monster)->alive && (*monster)->hp > 0;
  }
  if (intent.targetActorId) {
    const HeadlessActor* target = world.actorState(*intent.targetActorId);
    return target != nullptr && target->hp > 0;
  }
  return false;
}

std::vector<SimEvent> magicWall(const UseRuneIntent& intent, HeadlessDungeonState& world, HeadlessActor& actor) {
  if (!intent.centerTileX || !intent.centerTileY) return {};
  const std::int64_t row = firstStack(actor, intent.itemClassId);
  if (row < 0) return {};
  const SpellBalanceEntry* spell = SpellBalanceData::entryFor(RuneAuthority::kMagicWallSpell);
  // Without a spell entry the wall falls back to a range of 7 tiles here and to 15 seconds below.
  const std::int64_t range = spell != nullptr ? spell->range : 7;
  // The larger of the two axis distances counts, so a diagonal step costs one tile: an offset of 3
  // and -5 is a reach of 5.
  const std::int64_t reach =
      std::max(std::llabs(*intent.centerTileX - actor.tileX()), std::llabs(*intent.centerTileY - actor.tileY()));
  if (reach > range) return {};
  if (!world._isStaticWalkable(actor.floorId, *intent.centerTileX, *intent.centerTileY)) return {};
  consumeOne(actor, row);
  const double seconds = spell != nullptr ? spell->buffDurationSeconds : 15.0;
  world.applyMagicWallOverlay(*intent.centerTileX, *intent.centerTileY, actor.floorId, seconds);
  return {SimEvent(equipmentChangedEventFor(actor.id, actor))};
}

}  // namespace

std::vector<SimEvent> RuneAuthority::applyUseRune(const UseRuneIntent& intent, HeadlessDungeonState& world,
                                                  CombatAuthorityPorts& ports) {
  HeadlessActor* actor = world.actorState(intent.actorId);
  if (actor == nullptr || actor->hp <= 0) return {};
  const ItemBalanceEntry* record = ItemBalanceData::entryFor(intent.itemClassId);
  if (record == nullptr || record->kind != ItemKind::rune) return {};
  // The wall branches off before the element and target checks, as it needs a tile and not a
  // target.
  if (RuneSpells::spellFor(intent.itemClassId) == kMagicWallSpell) return magicWall(intent, world, *actor);
  if (!record->attackElement || record->attackElement->empty() || *record->attackElement == "physical") return {};
  const std::int64_t row = firstStack(*actor, intent.itemClassId);
  if (row < 0 || !hasLivingTarget(world, intent)) return {};
  // A player who may not be attacked is no target: the rune is kept rather
  // than spent on an attack that combat would refuse.
  if (!intent.entityId &&
      !PvpCombatAuthority::pvpAllowed(actor->id, actor->pvpEnabled, *intent.targetActorId, world)) {
    return {};
  }
  // Combat runs on a bag that has already lost the rune, whatever the attack then does.
  consumeOne(*actor, row);
  std::vector<SimEvent> events;
  const AttackOptions options{.fromPaidRune = true};
  if (intent.entityId) {
    AttackEntityIntent attack;
    attack.actorId = actor->id;
    attack.entityId = *intent.entityId;
    attack.attackKind = "rune";
    attack.element = *record->attackElement;
    events = CombatAuthority::applyAttackEntity(attack, ports, &world, options);
  } else {
    AttackActorIntent attack;
    attack.actorId = actor->id;
    attack.targetActorId = *intent.targetActorId;
    attack.attackKind = "rune";
    attack.element = *record->attackElement;
    events = CombatAuthority::applyAttackActor(attack, ports, &world, options);
  }
  // The combat answer first, then the bag the rune left; the actor may have
  // been looked up afresh by combat, so it is read again.
  if (const HeadlessActor* after = world.actorState(intent.actorId)) {
    events.emplace_back(equipmentChangedEventFor(after->id, *after));
  }
  return events;
}

}  // namespace quill::sim
