/*
 * Feeds the counters behind outfit achievements from simulation events, monster kills and player
 * fights, and decides whether a requested look may be worn. Credits go to the world's ledger side,
 * where newly earned outfits wait until takeEvents turns them into progress events. Player fights
 * are tracked there too, by victim and then by attacker, to time quick kills. Appearance changes
 * are checked against the actor's own outfit progress.
 */
#include "sim/progression/outfit_achievement_authority.h"

#include "imports/creature_balance.h"
#include "sim/appearance/character_piece_catalog.h"
#include "sim/combat/death_consequences.h"
#include "sim/progression/outfit_wardrobe.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Shared by the whole process and null until installed; while it is null, quest rewards credit no
// task counter.
OutfitAchievementAuthority::QuestTaskGiver gQuestTaskGiver = nullptr;

// Accepts 0 to 0xFFFFFF, both included. A colour outside that range is treated as not given rather
// than clamped to a nearby one.
std::optional<std::int64_t> inColourRange(std::optional<std::int64_t> c) {
  if (c && *c >= 0 && *c <= 0xFFFFFF) return c;
  return std::nullopt;
}

}  // namespace

// Each event feeds at most one branch. Most counters go up by 1, but teleport stones pass the
// actor's whole discovered count to raise, so the counter follows the stored collection instead of
// the number of events.
void OutfitAchievementAuthority::observeEvents(HeadlessDungeonState& world, const std::vector<SimEvent>& events) {
  for (const SimEvent& e : events) {
    if (const auto* reward = e.as<QuestRewardEvent>()) {
      if (const auto stat = taskStatForQuest(reward->questId)) credit(world, reward->actorId, *stat, 1);
    } else if (const auto* won = e.as<ArenaVictoryEvent>()) {
      credit(world, won->actorId, OutfitStat::arenaWins, 1);
    } else if (const auto* cast = e.as<SpellCastEvent>()) {
      if (cast->accepted) credit(world, cast->actorId, OutfitStat::spellsCast, 1);
    } else if (const auto* stone = e.as<TeleportStoneDiscoveredEvent>()) {
      if (const HeadlessActor* a = world.actorState(stone->actorId)) {
        raise(world, stone->actorId, OutfitStat::teleportStones,
              static_cast<std::int64_t>(a->discoveredTeleportStoneIds.size()));
      }
    } else if (const auto* hit = e.as<ActorDamagedEvent>()) {
      // A player's strike on a player: one that hurt, or one that killed.
      const bool killed = hit->hp <= 0;
      // A killing hit counts even with zero damage dealt. Whether both sides are players who may
      // earn credit is left to notePlayerStrike.
      if (hit->sourceActorId && (hit->damageDealt > 0 || killed)) {
        notePlayerStrike(world, *hit->sourceActorId, killed, hit->actorId);
      }
    }
  }
}

// Gives one event per actor, carrying its progress and the newly earned ids. Entries of actors no
// longer in the world are dropped, and the list is cleared afterwards so nothing is announced
// twice.
std::vector<SimEvent> OutfitAchievementAuthority::takeEvents(HeadlessDungeonState& world) {
  OutfitAchievementLedger& ledger = world.outfitLedger;
  if (!ledger.hasPending()) return {};
  std::vector<SimEvent> events;
  for (auto& [actorId, ids] : ledger.pendingEarned) {
    if (const HeadlessActor* a = world.actorState(actorId)) {
      events.emplace_back(OutfitProgressEvent{actorId, a->outfitProgress, ids});
    }
  }
  ledger.pendingEarned.clear();
  return events;
}

// The counters add up: a named creature killed in deep night credits the general, the night and
// the creature's own counter. An id below 1 or without a class name still earns the first two.
void OutfitAchievementAuthority::noteMonsterKill(HeadlessDungeonState& world, const std::string& actorId,
                                                 std::int64_t creatureId) {
  if (!isTracked(world, actorId)) return;
  credit(world, actorId, OutfitStat::monsterKills, 1);
  if (isDeepNight(world)) credit(world, actorId, OutfitStat::nightKills, 1);
  if (creatureId < 1) return;
  const std::optional<std::string> name = CreatureBalanceData::classNameFor(creatureId);
  if (!name) return;
  if (*name == "Broodmother") credit(world, actorId, OutfitStat::broodmotherKills, 1);
  if (*name == "quill_quillheart") credit(world, actorId, OutfitStat::quillheartKills, 1);
  if (*name == "hallow_hollowheart") credit(world, actorId, OutfitStat::hollowheartKills, 1);
}

// Times a fight from the attacker's first strike. Every later strike renews latestStrikeAt but
// leaves firstStrikeAt alone, so a long fight without a stale gap keeps its original start, and a
// pause longer than kEngagementStaleSeconds begins a new one. Fights with a virtual player on
// either side are not tracked.
void OutfitAchievementAuthority::notePlayerStrike(HeadlessDungeonState& world, const std::string& attackerId,
                                                  bool killed, const std::string& victimId) {
  if (!isOpenWorldPlayerPair(world, attackerId, victimId)) return;
  if (world.virtualPlayerIds.contains(attackerId) || world.virtualPlayerIds.contains(victimId)) return;
  const double now = world.elapsedSeconds;
  auto& byAttacker = world.outfitLedger.engagements[victimId];
  auto it = byAttacker.find(attackerId);
  if (it == byAttacker.end() || now - it->second.latestStrikeAt > kEngagementStaleSeconds) {
    it = byAttacker.insert_or_assign(attackerId, OutfitEngagement{now, now}).first;
  }
  it->second.latestStrikeAt = now;
  if (!killed) return;
  // Copied out before the erase below, which destroys the map that the iterator points into. A
  // kill with the very first strike has a duration of 0.
  const double firstStrike = it->second.firstStrikeAt;
  // The victim's death ends every fight against it.
  world.outfitLedger.engagements.erase(victimId);
  if (now - firstStrike <= kSwiftKillSeconds) credit(world, attackerId, OutfitStat::swiftPlayerKills, 1);
}

std::optional<OutfitStat> OutfitAchievementAuthority::taskStatForGiver(std::string_view mainGiver) {
  if (mainGiver == "sigrid") return OutfitStat::niflheimTasks;
  if (mainGiver == "neferkhet") return OutfitStat::kemetTasks;
  if (mainGiver == "dezodu") return OutfitStat::dezoduTasks;
  return std::nullopt;
}

// Passing null removes the lookup and switches quest task credit off again.
void OutfitAchievementAuthority::installQuestTaskGiver(QuestTaskGiver lookup) noexcept {
  gQuestTaskGiver = lookup;
}

std::optional<OutfitStat> OutfitAchievementAuthority::taskStatForQuest(std::string_view questId) {
  if (gQuestTaskGiver == nullptr) return std::nullopt;
  const std::optional<std::string> giver = gQuestTaskGiver(questId);
  return giver ? taskStatForGiver(*giver) : std::nullopt;
}

// Only full night counts; dusk and dawn, with a factor below 1, do not.
bool OutfitAchievementAuthority::isDeepNight(const HeadlessDungeonState& world) {
  return world.dayNight().nightFactor() >= 1.0;
}

// Returns an event for any actor found, even if the look was refused, so the requester learns
// which appearance is really in force. An unknown actor gives no event.
std::vector<SimEvent> OutfitAchievementAuthority::applySetAppearance(HeadlessDungeonState& world,
                                                                     const SetAppearanceIntent& intent) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  // Has to run before canWear reads the progress. The returned replacement can be ignored because
  // the actor already holds it and the closing event reports the actor's look.
  if (!a->outfitProgress.sex) (void)prepareHydratedActor(*a);
  CharacterPieceAppearance look;
  look.bodyId = CharacterPieceCatalog::resolveId(intent.bodyId);
  look.faceId = CharacterPieceCatalog::resolveId(intent.faceId);
  look.hairId = CharacterPieceCatalog::resolveId(intent.hairId);
  // For pieces that can't be coloured, the colours in the request are ignored.
  if (CharacterPieceCatalog::isColorizableAppearance(look.bodyId, look.faceId, look.hairId)) {
    look.hairColor = inColourRange(intent.hairColor);
    look.skinColor = inColourRange(intent.skinColor);
    look.decalColor = inColourRange(intent.decalColor);
    look.robeColor = inColourRange(intent.robeColor);
    look.eyeColor = inColourRange(intent.eyeColor);
    look.shoeColor = inColourRange(intent.shoeColor);
  }
  // A bot dresses as it likes; a player only in an outfit it owns, else it
  // keeps its look and the event says so.
  if (world.virtualPlayerIds.contains(a->id) || OutfitWardrobe::canWear(a->outfitProgress, look)) {
    a->appearance = std::move(look);
  }
  return {SimEvent(AppearanceUpdatedEvent{a->id, a->appearance})};
}

// Brings a loaded actor's look and stone counter in line with its stored data. The result is the
// replacement look, already applied, or none if the look stayed. The counter is raised directly on
// the actor's progress, without going through the world's ledger.
std::optional<CharacterPieceAppearance> OutfitAchievementAuthority::prepareHydratedActor(HeadlessActor& actor) {
  std::optional<CharacterPieceAppearance> replacement =
      OutfitWardrobe::migrateLegacy(actor.outfitProgress, actor.appearance);
  if (replacement) actor.appearance = *replacement;
  (void)actor.outfitProgress.raiseTo(OutfitStat::teleportStones,
                                     static_cast<std::int64_t>(actor.discoveredTeleportStoneIds.size()));
  return replacement;
}

}  // namespace quill::sim
