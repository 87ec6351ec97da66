#include "sim/server/mutable_world_sim.h"

#include <algorithm>

#include "imports/creature_balance.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/actor_ticks.h"
#include "sim/combat/combat_authority.h"
#include "sim/combat/combat_ports.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/healing_authority.h"
#include "sim/combat/kill_experience.h"
#include "sim/combat/target_authority.h"
#include "sim/combat/unique_procs.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/economy/marketplace_authority.h"
#include "sim/economy/npc_trade.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/enhance_authority.h"
#include "sim/forge/forge_crafting_authority.h"
#include "sim/forge/holy_forge_rite_authority.h"
#include "sim/forge/rune_authority.h"
#include "sim/forge/salvage_authority.h"
#include "sim/forge/shard_forge_authority.h"
#include "sim/items/altar_authority.h"
#include "sim/items/boss_chest_authority.h"
#include "sim/items/equip_authority.h"
#include "sim/items/hotbar_authority.h"
#include "sim/items/loot_authority.h"
#include "sim/items/map_chest_authority.h"
#include "sim/items/monster_death_loot.h"
#include "sim/map/move_rules.h"
#include "sim/monsters/combat_backed_monster_ports.h"
#include "sim/monsters/monster_authority.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/npc/npc_authority.h"
#include "sim/party/arena_authority.h"
#include "sim/party/party_authority.h"
#include "sim/progression/outfit_achievement_authority.h"
#include "sim/progression/skill_tree_authority.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_status.h"
#include "sim/quests/activity_party_summon.h"
#include "sim/quests/dialogue_catalog.h"
#include "sim/quests/doll_tutorial.h"
#include "sim/quests/heartborn_authority.h"
#include "sim/quests/lore_catalog.h"
#include "sim/quests/quest_authority.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_master_utility_authority.h"
#include "sim/quests/story_authority.h"
#include "sim/server/instance_travel_routes.h"
#include "sim/server/party_arena_routes.h"
#include "sim/server/world_rule_ports.h"
#include "sim/spells/dot_authority.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_ticks.h"
#include "sim/spells/virtual_player_spell_check.h"

namespace quill::sim {
namespace {

// A heartborn's chart for each player credited with its kill: into each one's
// share of the boss chest when the kill leaves one, else on the ground where
// it fell, reserved for the player.
KillLootExtras heartbornChartsOf(HeadlessDungeonState& w, const EntityKilledEvent& kill,
                                 const std::map<std::int64_t, std::vector<std::string>>& credit) {
  const auto found = credit.find(kill.entityId);
  const HeadlessMonsterSnapshot* dead = w.monster(kill.entityId);
  if (found == credit.end() || dead == nullptr) return {};
  const std::optional<std::string> className = CreatureBalanceData::classNameFor(kill.spriteId);
  if (!className || HeartbornCatalog::byClass(*className) == nullptr) return {};
  KillLootExtras extras;
  const std::int64_t floorId = dead->floorId;
  const std::int64_t tileX = dead->tileX();
  const std::int64_t tileY = dead->tileY();
  extras.intoChest = [&w, className, floorId, tileX, tileY](const std::vector<std::string>& sharers,
                                                             const BossChestAuthority::AddToShare& add) {
    return HeartbornAuthority::rollTraceDrops(*className, floorId, tileX, tileY, sharers, w,
                                              [&add](const HeadlessActor& a, std::int64_t chart) { add(a.id, chart); });
  };
  extras.onGround = [&w, className, floorId, tileX, tileY, credited = found->second] {
    return HeartbornAuthority::rollTraceDrops(*className, floorId, tileX, tileY, credited, w);
  };
  return extras;
}

void appendAll(std::vector<SimEvent>& into, std::vector<SimEvent> from) {
  if (into.empty()) {
    into = std::move(from);
    return;
  }
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

std::vector<SimEvent> beginCombatTick(MutableWorldSim& sim, double) {
  sim.world().beginCombatTick();
  return {};
}

std::vector<SimEvent> spellOverlays(MutableWorldSim& sim, double dt) {
  sim.world().tickSpellOverlays(dt);
  return {};
}

// A fresh path budget for the step; the bots decide with it first and their
// intents go through the ordinary entry, attacks and casts before steps. The
// bots ask the cast gate through the same ports their casts will meet.
std::vector<SimEvent> botDecisions(MutableWorldSim& sim, double) {
  sim.pathBudget().remaining = MonsterAuthority::kServerPathBudget;
  std::vector<SimEvent> events;
  if (sim.world().virtualPlayerIds.empty()) return events;
  SpellGateVirtualPlayerCheck spells(sim.spellPorts());
  for (const SimIntent& intent : VirtualPlayerAuthority::decideAll(sim.world(), sim.pathBudget(), &spells)) {
    appendAll(events, sim.submitIntent(intent));
  }
  return events;
}

// Every monster's turn with what the bots left of the budget. The actors'
// step windows run out here too. The monsters' damage over time on players
// ticked already with the other effects over time, in the spell buff step.
std::vector<SimEvent> monsters(MutableWorldSim& sim, double dt) {
  return MonsterAuthority::tick(sim.world(), sim.monsterCombatPorts(), sim.pathBudget(), dt);
}

std::vector<SimEvent> spawnNodes(MutableWorldSim& sim, double dt) {
  return sim.world().tickSpawnNodes(dt);
}

std::vector<SimEvent> spawnVirtualPlayer(MutableWorldSim& sim, const SimIntent& intent) {
  return VirtualPlayerAuthority::applySpawn(*intent.as<SpawnVirtualPlayerIntent>(), sim.world());
}

std::vector<SimEvent> despawnVirtualPlayer(MutableWorldSim& sim, const SimIntent& intent) {
  return VirtualPlayerAuthority::applyDespawn(*intent.as<DespawnVirtualPlayerIntent>(), sim.world());
}

// The dead whose revival countdown runs out are respawned through the
// respawn route, as if they had asked for it.
std::vector<SimEvent> deathRevival(MutableWorldSim& sim, double dt) {
  std::vector<SimEvent> events;
  for (const std::string& actorId : ActorTicks::tickDeathRevival(sim.world(), dt)) {
    appendAll(events, sim.routeIntent(SimIntent(RespawnIntent{actorId})));
  }
  return events;
}

std::vector<SimEvent> spellBuffs(MutableWorldSim& sim, double dt) {
  return tickSpellBuffs(SpellContext{sim.world(), sim.spellPorts()}, dt);
}

// Delayed spell impacts resolve first in the step, before overlays and buffs.
std::vector<SimEvent> groundSlams(MutableWorldSim& sim, double dt) {
  return GroundSlamAuthority::tick(SpellContext{sim.world(), sim.spellPorts()}, dt);
}

// Every cast but the consume soul itself ends a running consume soul first.
// A consume soul named at no victim while one runs is the player letting the
// soul go: a spell pressed during the channel, which casts nothing. It is
// answered as a cast not made, "released", so every client drops the bond.
std::vector<SimEvent> castSpell(MutableWorldSim& sim, const SimIntent& intent) {
  const auto& cast = *intent.as<CastSpellIntent>();
  if (cast.spellId == 9060 && !cast.entityId && !cast.targetActorId) {
    HeadlessActor* caster = sim.world().actorState(cast.actorId);
    if (caster != nullptr && caster->consumeSoulTargetEntityId) {
      caster->stopConsumeSoul();
      return SpellAuthority::_rejected(SpellContext{sim.world(), sim.spellPorts()}, cast, "released", caster);
    }
  }
  if (cast.spellId != 9060) sim.world().stopConsumeSoul(cast.actorId);
  return SpellAuthority::applyCastSpell(SpellContext{sim.world(), sim.spellPorts()}, cast);
}

std::vector<SimEvent> combatStatus(MutableWorldSim& sim, double dt) {
  std::vector<SimEvent> events = ActorStatus::tickCombatStatus(sim.world(), dt);
  TargetAuthority::tick(sim.world(), dt);
  appendAll(events, UniqueProcs::tick(sim.world(), dt));
  return events;
}

std::vector<SimEvent> attackEntity(MutableWorldSim& sim, const SimIntent& intent) {
  const auto& attack = *intent.as<AttackEntityIntent>();
  sim.world().stopConsumeSoul(attack.actorId);
  WorldCombatPorts ports(sim.world());
  return CombatAuthority::applyAttackEntity(attack, ports, &sim.world());
}

std::vector<SimEvent> attackActor(MutableWorldSim& sim, const SimIntent& intent) {
  const auto& attack = *intent.as<AttackActorIntent>();
  sim.world().stopConsumeSoul(attack.actorId);
  const HeadlessActor* attacker = sim.world().actorState(attack.actorId);
  WorldCombatPorts ports(sim.world());
  return PvpCombatAuthority::applyAttack(attacker == nullptr || attacker->pvpEnabled, attack, ports, &sim.world());
}

std::vector<SimEvent> useHealingItem(MutableWorldSim& sim, const SimIntent& intent) {
  const auto& use = *intent.as<UseHealingItemIntent>();
  sim.world().stopConsumeSoul(use.actorId);
  return HealingAuthority::applyUseHealingItem(use, sim.world());
}

std::vector<SimEvent> requestCombatState(MutableWorldSim& sim, const SimIntent& intent) {
  HeadlessActor* a = sim.world().actorState(intent.as<RequestCombatStateIntent>()->actorId);
  if (a == nullptr) return {};
  CombatSheetAuthority::applyToActor(sim.world(), *a);
  // A client that asks afresh (entering the world, opening its panel) learns
  // all that follows from the sheet: the tree, the state, its class and the
  // passages its story already opened.
  std::vector<SimEvent> events{SimEvent(SkillTreeAuthority::syncEvent(*a)),
                               SimEvent(CombatSheetAuthority::combatStateEventFor(sim.world(), *a))};
  const std::string actorId = a->id;
  appendAll(events, sim.world().syncHunterIdentity(actorId));
  appendAll(events, sim.world().syncPassageFlags(actorId));
  // The moment to start the doll tutorial of one that never trained.
  appendAll(events, DollTutorial::syncStart(sim.world(), actorId));
  return events;
}

// The world keeps its own sheets: a sheet sent in is not taken, only the
// actor's own is built afresh, and one who reached level 3 without a class
// gets it now.
std::vector<SimEvent> syncCombatSheet(MutableWorldSim& sim, const SimIntent& intent) {
  HeadlessActor* a = sim.world().actorState(intent.as<CombatSheetIntent>()->actorId);
  if (a == nullptr) return {};
  CombatSheetAuthority::applyToActor(sim.world(), *a);
  if (sim.world().levelOf(*a) < 3) return {};
  return sim.world().maybeUnlockHunterIdentity(a->id);
}

std::vector<SimEvent> setCombatTarget(MutableWorldSim& sim, const SimIntent& intent) {
  const auto& target = *intent.as<SetCombatTargetIntent>();
  TargetAuthority::setSelectedMonsterTarget(sim.world(), target.actorId, target.entityId, target.targetActorId);
  return {};
}

std::vector<SimEvent> elapsed(MutableWorldSim& sim, double dt) {
  sim.world().elapsedSeconds += dt;
  return {};
}

std::vector<SimEvent> weather(MutableWorldSim& sim, double dt) {
  std::vector<SimEvent> events;
  for (LandWeatherEvent& e : WeatherAuthority::tick(sim.world().weather(), dt)) events.emplace_back(std::move(e));
  return events;
}

std::vector<SimEvent> groundLootExpiry(MutableWorldSim& sim, double dt) {
  return sim.world().tickGroundLootExpiry(dt);
}

std::vector<SimEvent> bossChests(MutableWorldSim& sim, double) {
  return BossChestAuthority::tick(sim.world());
}

// A rule of the form rule(world, intent) as the route of its intent kind.
template <class I, std::vector<SimEvent> (*Rule)(HeadlessDungeonState&, const I&)>
std::vector<SimEvent> worldRule(MutableWorldSim& sim, const SimIntent& intent) {
  return Rule(sim.world(), *intent.as<I>());
}

template <class I>
void route(MutableWorldSim& sim, IntentRoute r) {
  sim.setRoute(IntentTraits<I>::kind, r);
}

std::vector<SimEvent> dropItem(HeadlessDungeonState& w, const DropItemIntent& i) {
  return w.applyDropItem(i);
}
std::vector<SimEvent> dropEquipped(HeadlessDungeonState& w, const DropEquippedItemIntent& i) {
  return w.applyDropEquippedItem(i);
}

std::vector<SimEvent> setHotbar(HeadlessDungeonState& w, const SetHotbarIntent& i) {
  HeadlessActor* a = w.actorState(i.actorId);
  if (a == nullptr) return {};
  HotbarUpdatedEvent e{a->id, HotbarAuthority::sanitize(i.slots), a->hotbarHealthPotionItemId,
                       a->hotbarManaPotionItemId};
  if (i.setsPotionBinds) {
    e.healthPotionItemId = HotbarAuthority::sanitizeHealthPotionBind(i.healthPotionItemId);
    e.manaPotionItemId = HotbarAuthority::sanitizeManaPotionBind(i.manaPotionItemId);
  }
  // The world's own actor keeps the bar, so the sheet saved from it carries
  // the bar the player set rather than losing it at every sign-out.
  a->hotbarItemIds = e.slots;
  a->hotbarHealthPotionItemId = e.healthPotionItemId;
  a->hotbarManaPotionItemId = e.manaPotionItemId;
  return {SimEvent(std::move(e))};
}

void installItemRoutes(MutableWorldSim& sim) {
  route<PickupLootIntent>(sim, &worldRule<PickupLootIntent, &LootAuthority::applyPickupLoot>);
  route<PickupNearbyLootIntent>(sim, &worldRule<PickupNearbyLootIntent, &LootAuthority::applyPickupNearby>);
  route<PullLootIntent>(sim, &worldRule<PullLootIntent, &LootAuthority::applyPullLoot>);
  route<SetLootFilterIntent>(sim, &worldRule<SetLootFilterIntent, &LootAuthority::applySetLootFilter>);
  route<DropItemIntent>(sim, &worldRule<DropItemIntent, &dropItem>);
  route<DropEquippedItemIntent>(sim, &worldRule<DropEquippedItemIntent, &dropEquipped>);
  route<EquipItemIntent>(sim, &worldRule<EquipItemIntent, &EquipAuthority::applyEquipItem>);
  route<UnequipItemIntent>(sim, &worldRule<UnequipItemIntent, &EquipAuthority::applyUnequipItem>);
  route<MoveEquipmentIntent>(sim, &worldRule<MoveEquipmentIntent, &EquipAuthority::applyMoveEquipment>);
  route<ReorderInventoryIntent>(sim, &worldRule<ReorderInventoryIntent, &EquipAuthority::applyReorderInventory>);
  route<SetHotbarIntent>(sim, &worldRule<SetHotbarIntent, &setHotbar>);
  route<SetAppearanceIntent>(sim, &worldRule<SetAppearanceIntent, &OutfitAchievementAuthority::applySetAppearance>);
  route<OpenBossChestIntent>(sim, &worldRule<OpenBossChestIntent, &BossChestAuthority::applyOpen>);
  route<OpenMapChestIntent>(sim, &worldRule<OpenMapChestIntent, &MapChestAuthority::applyOpen>);
  route<LookIntoMapChestIntent>(sim, &worldRule<LookIntoMapChestIntent, &MapChestAuthority::applyLook>);
  route<TakeFromMapChestIntent>(sim, &worldRule<TakeFromMapChestIntent, &MapChestAuthority::applyTake>);
  route<StoreInMapChestIntent>(sim, &worldRule<StoreInMapChestIntent, &MapChestAuthority::applyStore>);
  route<SummonAltairIntent>(sim, &worldRule<SummonAltairIntent, &applySummonAltair>);
  route<OfferAltairIntent>(sim, &worldRule<OfferAltairIntent, &applyOfferAltair>);
}

// The six market intents of local play: no account, the actor owns its offers.
std::vector<SimEvent> localMarketplace(MutableWorldSim& sim, const SimIntent& intent) {
  const std::optional<MarketplaceRequest> request = marketplaceRequestOf(intent);
  if (!request) return {};
  return sim.localMarketplace().apply(*request, sim.world());
}

void installMarketplaceRoutes(MutableWorldSim& sim) {
#define QUILL_LOCAL_MARKET_ROUTE_(T, tag) route<T>(sim, &localMarketplace);
  QUILL_MARKETPLACE_INTENTS(QUILL_LOCAL_MARKET_ROUTE_)
#undef QUILL_LOCAL_MARKET_ROUTE_
}

std::vector<SimEvent> allocateSkillPoint(MutableWorldSim& sim, const SimIntent& intent) {
  return SkillTreeAuthority::allocate(*intent.as<AllocateSkillPointIntent>(), sim.world());
}

std::vector<SimEvent> resetSkillTree(MutableWorldSim& sim, const SimIntent& intent) {
  // Perseverance that stays on is switched on again through the spell rules,
  // so a stone form the emptied tree no longer grants ends with its event.
  SkillTreeAuthorityOptions options;
  options.reapplyPerseverance = [&sim](HeadlessDungeonState& world, HeadlessActor& actor) {
    return SpellAuthority::setPerseverance(SpellContext{world, sim.spellPorts()}, actor, true);
  };
  return SkillTreeAuthority::reset(*intent.as<ResetSkillTreeIntent>(), sim.world(), options);
}

std::vector<SimEvent> npcsAndTargets(MutableWorldSim& sim, double dt) {
  return NpcAuthority::tick(sim.world(), dt);
}

std::vector<SimEvent> acceptQuest(HeadlessDungeonState& w, const AcceptQuestIntent& i) {
  return QuestAuthority::applyAcceptQuest(w, i);
}
std::vector<SimEvent> interactNpc(HeadlessDungeonState& w, const InteractNpcIntent& i) {
  return NpcAuthority::applyInteract(i, w);
}
std::vector<SimEvent> questMasterUtility(HeadlessDungeonState& w, const QuestMasterUtilityIntent& i) {
  return QuestMasterUtilityAuthority::apply(i, w);
}

std::vector<SimEvent> readChart(HeadlessDungeonState& w, const ReadChartIntent& i) {
  return HeartbornAuthority::applyReadChart(i, w);
}

std::vector<SimEvent> dollTutorialDone(HeadlessDungeonState& w, const DollTutorialDoneIntent& i) {
  return DollTutorial::applyDone(i, w);
}

// The quests and NPCs of the content the world was built from: the catalogs
// follow the last content load, the world's own neutral ports give way to the
// rules, and every catalog NPC takes its tile.
void installQuestsAndNpcs(MutableWorldSim& sim) {
  QuestCatalog::syncFromContent();
  DialogueCatalog::syncFromContent();
  NpcExchange::installIntoStory();
  LoreCatalog::syncFromContent();
  NpcPlacements::syncFromContent();
  OutfitAchievementAuthority::installQuestTaskGiver(&QuestAuthority::taskBoardMainGiver);
  (void)sim.world().replaceOwnPorts(std::make_unique<WorldRulePorts>());
  NpcAuthority::ensureCatalogRegistered(sim.world());
  route<InteractNpcIntent>(sim, &worldRule<InteractNpcIntent, &interactNpc>);
  route<AcceptQuestIntent>(sim, &worldRule<AcceptQuestIntent, &acceptQuest>);
  route<CancelQuestIntent>(sim, &worldRule<CancelQuestIntent, &QuestAuthority::applyCancelQuest>);
  route<TurnInQuestIntent>(sim, &worldRule<TurnInQuestIntent, &QuestAuthority::applyTurnInQuest>);
  route<QuestMasterUtilityIntent>(sim, &worldRule<QuestMasterUtilityIntent, &questMasterUtility>);
  route<DollTutorialDoneIntent>(sim, &worldRule<DollTutorialDoneIntent, &dollTutorialDone>);
  route<StoryChoiceIntent>(sim, &worldRule<StoryChoiceIntent, &StoryAuthority::applyChoice>);
  route<ReadChartIntent>(sim, &worldRule<ReadChartIntent, &readChart>);
  sim.setTickStep(TickStage::npcsAndTargets, &npcsAndTargets);
}

// Every successful forging counts for the forger's craft quests.
void appendCraftCredit(HeadlessDungeonState& w, std::vector<SimEvent>& events) {
  const std::size_t n = events.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto* result = events[i].as<ForgeCraftResultEvent>();
    if (result == nullptr || !result->success || result->action != "craft") continue;
    const ForgeCraftResultEvent copy = *result;
    appendAll(events, QuestAuthority::noteCraft(w, copy.actorId, copy.recipeItemId));
  }
}

std::vector<SimEvent> forgeLearn(HeadlessDungeonState& w, const ForgeLearnRecipeIntent& i) {
  return ForgeCraftingAuthority::learn(i, w);
}

std::vector<SimEvent> forgeCraft(HeadlessDungeonState& w, const ForgeCraftIntent& i) {
  std::vector<SimEvent> events = ForgeCraftingAuthority::craft(i, w);
  appendCraftCredit(w, events);
  return events;
}

// A new rite changes what the item does in a fight: the sheet follows at once
// (the bag's change event has the facade rebuild it).
std::vector<SimEvent> forgeInfuse(HeadlessDungeonState& w, const ForgeInfuseIntent& i) {
  return ForgeCraftingAuthority::infuse(i, w);
}

std::vector<SimEvent> holyForgeCook(MutableWorldSim& sim, const SimIntent& intent) {
  std::vector<SimEvent> events =
      HolyForgeCookAuthority::apply(*intent.as<HolyForgeCookIntent>(), sim.world(), sim.forgings());
  appendCraftCredit(sim.world(), events);
  return events;
}

std::vector<SimEvent> forgings(MutableWorldSim& sim, double dt) {
  std::vector<SimEvent> events = ForgeCraftingAuthority::tickForgings(sim.world(), sim.forgings(), dt);
  appendCraftCredit(sim.world(), events);
  return events;
}

std::vector<SimEvent> lifeRings(HeadlessDungeonState& w, const HolyForgeLifeRingIntent& i) {
  return HolyForgeRecipeAuthority::applyLifeRings(i, w);
}

std::vector<SimEvent> applyShard(HeadlessDungeonState& w, const ApplyShardIntent& i) {
  return ShardForgeAuthority::applyShard(i, w);
}

std::vector<SimEvent> enhanceItem(HeadlessDungeonState& w, const EnhanceItemIntent& i) {
  return EnhanceAuthority::applyEnhanceItem(i, w);
}

std::vector<SimEvent> salvageItem(MutableWorldSim& sim, const SimIntent& intent) {
  return SalvageAuthority::applySalvageItem(*intent.as<SalvageItemIntent>(), sim.world(), sim.serverLog());
}

// Using a rune ends a soul channel as any attack does.
std::vector<SimEvent> useRune(MutableWorldSim& sim, const SimIntent& intent) {
  const auto& use = *intent.as<UseRuneIntent>();
  sim.world().stopConsumeSoul(use.actorId);
  WorldCombatPorts ports(sim.world());
  return RuneAuthority::applyUseRune(use, sim.world(), ports);
}

std::optional<std::vector<SimEvent>> readRecipe(HeadlessDungeonState& w, const std::string& actorId,
                                                std::int64_t itemClassId, const std::optional<std::string>& owner) {
  HeadlessActor* a = w.actorState(actorId);
  if (a == nullptr) return std::nullopt;
  return ForgeCraftingAuthority::learnFromLoot(*a, itemClassId, owner);
}

void installForgeRoutes(MutableWorldSim& sim) {
  ForgeCrafting::installRiteResolver();
  LootAuthority::installRecipeReader(&readRecipe);
  route<ForgeLearnRecipeIntent>(sim, &worldRule<ForgeLearnRecipeIntent, &forgeLearn>);
  route<ForgeCraftIntent>(sim, &worldRule<ForgeCraftIntent, &forgeCraft>);
  route<ForgeInfuseIntent>(sim, &worldRule<ForgeInfuseIntent, &forgeInfuse>);
  sim.setRoute(IntentKind::HolyForgeCookIntent, &holyForgeCook);
  sim.setTickStep(TickStage::forgings, &forgings);
  // The Holy Forge's own stations, the gems, the salvager and runes.
  route<HolyForgeLifeRingIntent>(sim, &worldRule<HolyForgeLifeRingIntent, &lifeRings>);
  route<ApplyShardIntent>(sim, &worldRule<ApplyShardIntent, &applyShard>);
  route<EnhanceItemIntent>(sim, &worldRule<EnhanceItemIntent, &enhanceItem>);
  route<SalvageItemIntent>(sim, &salvageItem);
  sim.setRoute(IntentKind::UseRuneIntent, &useRune);
}

}  // namespace

MutableWorldSim::MutableWorldSim(HeadlessDungeonState& world)
    : _world(&world),
      _summons(std::make_unique<ActivityPartySummonAuthority>(world.clock())),
      _forgings(std::make_unique<ForgeForgings>()) {
  // One party authority per world: a second facade on the same world shares it.
  if (auto known = std::dynamic_pointer_cast<const PartyAuthority>(world.partyMembership)) {
    _party = std::const_pointer_cast<PartyAuthority>(known);
  } else {
    _party = std::make_shared<PartyAuthority>();
    world.partyMembership = _party;
  }
  installItemRoutes(*this);
  installMarketplaceRoutes(*this);
  world.clearCorpseStatus = &DotAuthority::clearActorCorpseStatus;
  setTickStep(TickStage::groundLootExpiry, &groundLootExpiry);
  setTickStep(TickStage::bossChests, &bossChests);
  setTickStep(TickStage::beginCombatTick, &beginCombatTick);
  setTickStep(TickStage::groundSlams, &groundSlams);
  setRoute(IntentKind::CastSpellIntent, &castSpell);
  setTickStep(TickStage::spellOverlays, &spellOverlays);
  setTickStep(TickStage::deathRevival, &deathRevival);
  setTickStep(TickStage::spellBuffs, &spellBuffs);
  setTickStep(TickStage::combatStatus, &combatStatus);
  setRoute(IntentKind::AttackEntityIntent, &attackEntity);
  setRoute(IntentKind::AttackActorIntent, &attackActor);
  setRoute(IntentKind::UseHealingItemIntent, &useHealingItem);
  setRoute(IntentKind::SetCombatTargetIntent, &setCombatTarget);
  setRoute(IntentKind::RequestCombatStateIntent, &requestCombatState);
  setRoute(IntentKind::CombatSheetIntent, &syncCombatSheet);
  setTickStep(TickStage::botDecisions, &botDecisions);
  setTickStep(TickStage::monsters, &monsters);
  setTickStep(TickStage::spawnNodes, &spawnNodes);
  setRoute(IntentKind::SpawnVirtualPlayerIntent, &spawnVirtualPlayer);
  setRoute(IntentKind::DespawnVirtualPlayerIntent, &despawnVirtualPlayer);
  setTickStep(TickStage::elapsedSeconds, &elapsed);
  setTickStep(TickStage::weather, &weather);
  setRoute(IntentKind::AllocateSkillPointIntent, &allocateSkillPoint);
  setRoute(IntentKind::ResetSkillTreeIntent, &resetSkillTree);
  installInstanceAndTravelRoutes(*this);
  installPartyAndArenaRoutes(*this);
  installQuestsAndNpcs(*this);
  installForgeRoutes(*this);
}

std::vector<SimEvent> MutableWorldSim::detachActorFromParty(const std::string& actorId) {
  _summons->detachActor(actorId);
  return _party->detachActor(actorId, *_world);
}

MonsterCombatPorts& MutableWorldSim::monsterCombatPorts() {
  if (!_monsterPorts) _monsterPorts = makeCombatBackedMonsterPorts(*_world);
  return *_monsterPorts;
}

SpellRulePorts& MutableWorldSim::spellPorts() noexcept {
  return _spellPorts != nullptr ? *_spellPorts : SpellRulePorts::defaults();
}

std::vector<SimEvent> MutableWorldSim::routeMoveStart(const MoveStartIntent& intent) {
  HeadlessActor* a = _world->actorState(intent.actorId);
  if (a == nullptr) return {};
  a->stopConsumeSoul();
  // A request not newer than the last one served is a reordered or replayed
  // packet; sequence 1 starts a new run (a reconnected client counts afresh).
  if (intent.moveSeq > 1 && intent.moveSeq <= a->lastMoveSeq) {
    return {SimEvent(
        MoveRejectedEvent{a->id, a->floorId, a->tileX(), a->tileY(), MoveReasons::kOutOfOrder, intent.moveSeq})};
  }
  if (intent.moveSeq > 0) a->lastMoveSeq = intent.moveSeq;
  return stampMoveRejections(_world->applyMoveStart(intent), intent);
}

MutableWorldSim::~MutableWorldSim() = default;

MarketplaceAuthority& MutableWorldSim::localMarketplace() {
  if (!_market) {
    _marketState = std::make_unique<MarketplaceState>();
    const Clock* clock = &_world->clock();
    _market = std::make_unique<MarketplaceAuthority>(*_marketState, [clock] { return clock->now(); });
  }
  return *_market;
}

std::vector<SimEvent> MutableWorldSim::submitIntent(const SimIntent& intent) {
  return takeEvents(routeIntent(intent));
}

std::vector<SimEvent> MutableWorldSim::routeIntent(const SimIntent& intent) {
  std::vector<SimEvent> events;
  if (const IntentRoute route = _routes[static_cast<std::size_t>(intent.kind())]) {
    events = route(*this, intent);
  } else if (const auto* move = intent.as<MoveStartIntent>()) {
    events = routeMoveStart(*move);
  } else if (const auto* travel = intent.as<TravelIntent>()) {
    _world->stopConsumeSoul(travel->actorId);
    events = _world->applyTravel(*travel);
  } else if (const auto* toggle = intent.as<ToggleDoorIntent>()) {
    events = _world->applyToggleDoor(*toggle);
  } else if (const auto* read = intent.as<ReadSignIntent>()) {
    events = _world->applyReadSign(*read);
  } else if (const auto* beat = intent.as<HeartbeatIntent>()) {
    events.emplace_back(HeartbeatAckEvent{beat->actorId});
  }
  return events;
}

std::vector<SimEvent> MutableWorldSim::tick(double dt) {
  ++_world->tickCount;
  std::vector<SimEvent> events;
  for (const TickStep step : _steps) {
    if (step != nullptr) appendAll(events, step(*this, dt));
  }
  return takeEvents(std::move(events));
}

void MutableWorldSim::appendKillLoot(std::vector<SimEvent>& events,
                                     const std::map<std::int64_t, std::vector<std::string>>& credit) {
  // Every kill's loot comes from here, once, while the monster's record is
  // still in the world (its despawn is applied after the events go out). The
  // list grows while it is walked, so it is walked by position.
  const std::size_t n = events.size();
  // A boss's chest goes to those who hurt it: every hit counts, the killing one too.
  for (std::size_t i = 0; i < n; ++i) {
    const auto* hit = events[i].as<EntityDamagedEvent>();
    if (hit != nullptr && hit->sourceActorId) {
      BossChestAuthority::noteMonsterDamage(*_world, hit->entityId, *hit->sourceActorId, hit->damageDealt);
    }
    // A player's death leaves a marker; a dead contributor keeps its share
    // only for a while.
    if (const auto* died = events[i].as<DeathMarkerEvent>()) _world->bossContributions.noteActorDeath(died->actorId);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto* kill = events[i].as<EntityKilledEvent>();
    if (kill == nullptr) continue;
    const EntityKilledEvent copy = *kill;
    appendAll(events, applyMonsterDeathLoot(*_world, copy, {}, heartbornChartsOf(*_world, copy, credit)));
    // An instance boss's death opens the way out of its floor; a minion of
    // the boss's own kind that it called is not the boss.
    if (const HeadlessMonsterSnapshot* m = _world->monster(copy.entityId);
        m != nullptr && !_world->monsterSpellSummonRegistry.isMinion(copy.entityId)) {
      if (auto revealed = _world->revealExitIfBossKilled(copy.spriteId, m->floorId)) {
        events.emplace_back(std::move(*revealed));
      }
    }
  }
}

std::vector<SimEvent> MutableWorldSim::takeEvents(std::vector<SimEvent> events) {
  HeadlessDungeonState& w = *_world;
  appendAll(events, w.takePendingDoorEvents());
  appendAll(events, w.takePendingDespawnEvents());
  appendAll(events, w.takePendingDeathEvents());
  appendAll(events, w.takePendingCombatStatusEvents());
  appendAll(events, w.takePendingOverhealShieldEvents());
  appendAll(events, w.takePendingStunProtectionEvents());
  appendAll(events, w.takePendingUniqueProcEvents());
  appendAll(events, ArenaAuthority::removeFallenBots(w));
  // Every kill the world publishes hands out its experience, split by the
  // damage each actor dealt.
  std::vector<SimEvent> kills;
  std::map<std::int64_t, std::vector<std::string>> killCredit;
  for (const SimEvent& e : events) {
    const auto* kill = e.as<EntityKilledEvent>();
    if (kill == nullptr) continue;
    // The quests of the killer and of everyone who hurt the creature count
    // the kill, whether or not it was worth experience; a player's own
    // summon counts for no one.
    std::vector<std::string> credited;
    const HeadlessMonsterSnapshot* dead = w.monster(kill->entityId);
    if (dead == nullptr || !dead->isFriendly()) {
      if (!kill->actorId.empty()) credited.push_back(kill->actorId);
      if (const MonsterHitLedger* ledger = w.monsterHitDamage.get(kill->entityId)) {
        for (const auto& [actorId, damage] : *ledger) {
          if (!actorId.empty() && std::find(credited.begin(), credited.end(), actorId) == credited.end()) {
            credited.push_back(actorId);
          }
        }
      }
    }
    std::vector<SimEvent> grants = KillExperience::grantForKill(w, *kill, _party.get());
    // Every player with a share of the kill's experience has it counted for
    // their outfits; the credited count it for their quests (inside the
    // hidden pocket each is visiting, if any).
    std::vector<SimEvent> credit;
    for (const SimEvent& g : grants) {
      if (const auto* share = g.as<ExperienceGrantedEvent>()) {
        OutfitAchievementAuthority::noteMonsterKill(w, share->actorId, kill->spriteId);
      }
    }
    for (const std::string& actorId : credited) {
      const HiddenPocketVisit* visit = w.hiddenPocketVisits.get(actorId);
      appendAll(credit, QuestAuthority::noteKill(
                            w, actorId, kill->spriteId,
                            visit == nullptr ? std::nullopt : std::optional<std::string>(visit->pocketId)));
    }
    // A heartborn's chart goes with the kill's loot, which is rolled below.
    if (dead != nullptr && !credited.empty()) killCredit.insert_or_assign(kill->entityId, credited);
    appendAll(grants, std::move(credit));
    appendAll(kills, std::move(grants));
  }
  appendAll(events, std::move(kills));
  // What a sheet derives from changed: gear or experience. The sheet and the
  // defence follow at once, so the next blow uses them.
  std::vector<std::string> resheet;
  for (const SimEvent& e : events) {
    const std::string* id = nullptr;
    if (const auto* eq = e.as<EquipmentChangedEvent>()) id = &eq->actorId;
    if (const auto* gain = e.as<ExperienceGrantedEvent>()) id = &gain->actorId;
    if (const auto* loss = e.as<ExperienceLostEvent>()) id = &loss->actorId;
    if (id != nullptr && std::find(resheet.begin(), resheet.end(), *id) == resheet.end()) resheet.push_back(*id);
  }
  for (const std::string& id : resheet) CombatSheetAuthority::applyToDungeon(w, id);
  appendKillLoot(events, killCredit);
  appendAll(events, w.closeIfInstanceEmpty());
  appendAll(events, w.syncDungeonTimerVisibility());
  // The outfit counters see the batch whole, then what they earned goes out with it.
  OutfitAchievementAuthority::observeEvents(w, events);
  // A first hit on a training doll, ahead of what the outfit counters earned.
  appendAll(events, DollTutorial::observeEvents(w, events));
  appendAll(events, OutfitAchievementAuthority::takeEvents(w));
  for (SimEvent& e : events) {
    const auto* travel = e.as<TravelEvent>();
    if (travel == nullptr || (travel->hp && travel->maxHp)) continue;
    const HeadlessActor* a = w.actorState(travel->actorId);
    if (a == nullptr) continue;
    TravelEvent filled = *travel;
    filled.hp = a->hp;
    filled.maxHp = a->maxHp;
    e = SimEvent(std::move(filled));
  }
  return events;
}

}  // namespace quill::sim
