/*
 * Decides whether a player may use a quest master's service and answers the request. rejectionFor
 * is the common gate: it checks the offer, the player's presence and the rank, and apply, the
 * exchange gate and the salvage and supply checks all go through it. Rank comes from the quest log
 * and story flags by way of QuestMasterRanks. The weekly exchange limit is kept in story flags
 * too, whose names QuestMasterExchange builds and counts; exchangeGate only names the flag to set
 * and the old ones to drop, and changes nothing itself.
 */
#include "sim/quests/quest_master_utility_authority.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "imports/creature_balance.h"
#include "imports/quest_content.h"
#include "sim/npc/npc_authority.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/spawn_nodes.h"

namespace quill::sim {
namespace {

// The supply goods: none yet.
constexpr std::array<std::int64_t, 0> kSupplyItemIds{};

// An empty reason means granted; anything else is a rejection code. The kind is the intent's own
// text, so a request with an unknown kind still gets its word back.
SimEvent answer(const QuestMasterUtilityIntent& intent, std::string reason) {
  QuestMasterUtilityEvent e;
  e.actorId = intent.actorId;
  e.npcId = intent.npcId;
  e.kind = intent.kind;
  e.reason = std::move(reason);
  return SimEvent(std::move(e));
}

std::string creatureName(std::int64_t creatureId) {
  const CreatureBalanceEntry* e = CreatureBalanceData::entryFor(creatureId);
  return e != nullptr ? e->displayName : std::string("Something");
}

// Gambling is an addition to a master's main service, so it is recognised by the presence of a
// gamble table. Comparing utility alone would turn gamblers away from grizzle_ashtooth, whose
// utility is salvage.
bool offers(const QuestMasterEntry& master, QuestMasterUtilityKind kind) {
  return kind == QuestMasterUtilityKind::gamble ? master.gamble.has_value() : master.utility == kind;
}

// Only these trades are gated and counted towards the weekly limit. A new exchange trade missing
// from this list would get no gate from exchangeGate at all.
constexpr std::array<std::string_view, 4> kExchangeTradeIds{
    "qm_exchange_jars_for_fang", "qm_exchange_fangs_for_feather", "qm_exchange_fangs_for_djed",
    "qm_exchange_fangs_for_ankh"};

}  // namespace

// Relies on Timestamp counting in microseconds. Counting the epoch as day 0, days 4 to 10 give
// week 0 and day 11 gives week 1, so the number changes on Mondays at midnight UTC.
std::int64_t QuestMasterExchange::weekOf(Timestamp time) {
  constexpr std::int64_t kDayMicros = 86'400'000'000;
  const std::int64_t micros = time.time_since_epoch().count();
  // Whole days, counted down for a time before the epoch.
  const std::int64_t days = micros >= 0 ? micros / kDayMicros : -((-micros + kDayMicros - 1) / kDayMicros);
  // The epoch was a Thursday: four days on, the first Monday.
  return (days - 4) / 7;
}

std::string QuestMasterExchange::flag(std::int64_t week, std::int64_t n) {
  return "exchange." + std::to_string(week) + "." + std::to_string(n);
}

// Counts flags upwards from 1 and stops at the first gap or at the limit, so flags must be set
// without skipping a number. With 1 and 2 set the result is 2 and the next trade uses 3; with only
// 2 set the result would be 0.
std::int64_t QuestMasterExchange::madeIn(std::int64_t week, const StoryFlagTest& flagSet) {
  std::int64_t n = 0;
  while (n < kWeeklyLimit && flagSet(flag(week, n + 1))) ++n;
  return n;
}

std::vector<std::string> QuestMasterExchange::staleFlags(const HeadlessActor& actor, std::int64_t week) {
  // The closing dot matters: without it, week 290 would take flags of week 2900 for its own and
  // leave them out of the stale list.
  const std::string current = "exchange." + std::to_string(week) + ".";
  std::vector<std::string> out;
  for (const auto& [name, value] : actor.storyFlags) {
    if (name.starts_with("exchange.") && !name.starts_with(current)) out.push_back(name);
  }
  return out;
}

bool QuestMasterExchange::isExchange(std::string_view tradeId) {
  return std::find(kExchangeTradeIds.begin(), kExchangeTradeIds.end(), tradeId) != kExchangeTradeIds.end();
}

// Three outcomes: nullopt means the trade is no exchange and this gate has no say, a filled
// refusal means it is turned down, and otherwise flag, note and staleFlags are for the caller to
// use once the trade goes through. Setting the flag is what uses up one of the week's exchanges.
std::optional<QuestMasterExchangeGate> QuestMasterUtilityAuthority::exchangeGate(const HeadlessDungeonState& world,
                                                                                 const HeadlessActor& actor,
                                                                                 std::string_view tradeId,
                                                                                 std::string_view npcId) {
  if (!QuestMasterExchange::isExchange(tradeId)) return std::nullopt;
  const NpcCatalogEntry* npc = NpcCatalog::byId(npcId);
  const std::string name = npc != nullptr ? std::string(npc->name) : std::string();
  QuestMasterExchangeGate gate;
  const QuestMasterEntry* master = QuestMasterCatalog::byNpcId(npcId);
  if (master == nullptr) {
    gate.refusal = rejectMessage("unknown_quest_master");
    return gate;
  }
  if (const std::optional<std::string> code = rejectionFor(world, actor, *master, QuestMasterUtilityKind::exchange)) {
    gate.refusal = rejectMessage(*code, name);
    return gate;
  }
  const std::int64_t week = QuestMasterExchange::weekOf(world.clock().now());
  const std::int64_t made = QuestMasterExchange::madeIn(week, [&](std::string_view f) { return actor.storyFlag(f); });
  if (made >= QuestMasterExchange::kWeeklyLimit) {
    gate.refusal = name + " has traded enough with you this week (" + std::to_string(QuestMasterExchange::kWeeklyLimit) +
                   " exchanges). Come back next week.";
    return gate;
  }
  gate.flag = QuestMasterExchange::flag(week, made + 1);
  // Counts this trade as already made. With the limit less two made before it, one remains
  // afterwards and the note reads "1 more this week."
  gate.note = made == QuestMasterExchange::kWeeklyLimit - 1
                  ? std::string("That was the last one this week.")
                  : std::to_string(QuestMasterExchange::kWeeklyLimit - 1 - made) + " more this week.";
  gate.staleFlags = QuestMasterExchange::staleFlags(actor, week);
  return gate;
}

QuestMasterRank QuestMasterUtilityAuthority::rankOf(const QuestMasterEntry& master, const HeadlessActor& actor) {
  return QuestMasterRanks::of(master, actor.questLog, [&](std::string_view f) { return actor.storyFlag(f); });
}

// The first failing check names the reason, so the order is visible to the player: someone out of
// reach is told to move closer before hearing about rank. A dead actor gets the same code as one
// who is too far away. Returning nullopt means allowed.
std::optional<std::string> QuestMasterUtilityAuthority::rejectionFor(const HeadlessDungeonState& world,
                                                                     const HeadlessActor& actor,
                                                                     const QuestMasterEntry& master,
                                                                     QuestMasterUtilityKind kind) {
  if (!offers(master, kind)) return std::string("not_offered");
  if (actor.hp <= 0) return std::string("not_at_quest_master");
  if (!NpcAuthority::actorMayUseNpc(world, actor, master.npcId)) return std::string("not_at_quest_master");
  // Depends on QuestMasterRank being declared in rising order, from stranger to sworn.
  if (rankOf(master, actor) < QuestMasterRanks::needed(kind)) return std::string("rank_required");
  return std::nullopt;
}

// Codes without a sentence of their own, such as unknown_quest_master, end in "Nothing happens."
// An empty name is replaced by a general title, so callers may leave it out.
std::string QuestMasterUtilityAuthority::rejectMessage(std::string_view code, std::string_view name) {
  const std::string who = name.empty() ? std::string("The Quest Master") : std::string(name);
  if (code == "not_at_quest_master") return "Move closer to talk.";
  if (code == "rank_required") {
    return who + " does not trust you with that yet. Turn in more of the band's contracts.";
  }
  if (code == "not_offered") return who + " does not offer that.";
  return "Nothing happens.";
}

// Covers the master's home floor plus senseFloorIds, which is why the table lists only the
// additional ones: nib_greywhisker stands on -1 and lists -2, so both count. Lore the actor
// already holds as a "lore." flag is left out, as is an entry without a whole-number floor.
std::vector<std::string> QuestMasterUtilityAuthority::senseMarks(const QuestMasterEntry& master,
                                                                 const HeadlessActor& actor) {
  std::vector<std::string> ids;
  for (const auto& [id, lore] : QuestContent::lore()) {
    const auto floor = lore.find("floor");
    if (floor == lore.end() || !floor->is_number_integer()) continue;
    const std::int64_t f = floor->get<std::int64_t>();
    const bool covered = f == master.floorId || std::find(master.senseFloorIds.begin(), master.senseFloorIds.end(),
                                                          f) != master.senseFloorIds.end();
    if (covered && !actor.storyFlag("lore." + id)) ids.push_back(id);
  }
  return ids;
}

// Spawns get a line whether alive or dead, but altar creatures are mentioned only while summoned.
// The list can therefore be shorter than the creatures the master knows about.
std::vector<std::string> QuestMasterUtilityAuthority::whisperLines(const HeadlessDungeonState& world,
                                                                   const QuestMasterEntry& master) {
  std::vector<std::string> lines;
  for (const auto& [floorId, creatureId] : master.whisperSpawns) {
    const SpawnStatus status = spawnStatusOf(world, floorId, creatureId);
    const std::string name = creatureName(creatureId);
    if (status.alive) {
      lines.push_back(name + " is awake.");
    } else if (!status.respawnSeconds) {
      lines.push_back(name + " is dead. Nobody knows the hour it returns.");
    } else {
      // Rounded up, so the wait is not understated: 61 seconds read as 2 minutes and 60 as 1.
      const auto minutes = static_cast<std::int64_t>(std::ceil(*status.respawnSeconds / 60.0));
      lines.push_back(name + " is dead. It returns in about " + std::to_string(minutes) + " min.");
    }
  }
  for (const std::int64_t creatureId : master.whisperAltarCreatureIds) {
    if (bossSummoned(world, creatureId)) lines.push_back(creatureName(creatureId) + " has been called to its altar.");
  }
  return lines;
}

// An unknown actor yields no events at all, while other failures are answered with a reason. Apart
// from gambling, nothing in the world is changed here: sense and whisper add information to the
// granted event, and the remaining kinds get the bare grant.
std::vector<SimEvent> QuestMasterUtilityAuthority::apply(const QuestMasterUtilityIntent& intent,
                                                         HeadlessDungeonState& world) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  const QuestMasterEntry* master = QuestMasterCatalog::byNpcId(intent.npcId);
  const std::optional<QuestMasterUtilityKind> kind = parseQuestMasterUtilityKind(intent.kind);
  if (master == nullptr || !kind) return {answer(intent, "unknown_quest_master")};
  if (auto code = rejectionFor(world, *a, *master, *kind)) return {answer(intent, std::move(*code))};
  // The gamble table is known to be present, because offers tested for it inside rejectionFor.
  // Moving this branch above that check would dereference an empty optional for masters without
  // one.
  if (*kind == QuestMasterUtilityKind::gamble)
    return GambleAuthority::roll(world, a->id, master->npcId, *master->gamble);
  SimEvent granted = answer(intent, "");
  if (*kind == QuestMasterUtilityKind::sense) {
    QuestMasterUtilityEvent e = *granted.as<QuestMasterUtilityEvent>();
    e.loreIds = senseMarks(*master, *a);
    return {SimEvent(std::move(e))};
  }
  if (*kind == QuestMasterUtilityKind::whisper) {
    QuestMasterUtilityEvent e = *granted.as<QuestMasterUtilityEvent>();
    e.lines = whisperLines(world, *master);
    return {SimEvent(std::move(e))};
  }
  return {std::move(granted)};
}

// Asks about salvage only, despite the general name. One salvage master who does not reject the
// actor is enough, which means being alive, within reach and trusted.
bool QuestMasterUtilityAuthority::actorMayUse(const HeadlessDungeonState& world, const HeadlessActor& actor) {
  for (const QuestMasterEntry& m : QuestMasterCatalog::all()) {
    if (m.utility == QuestMasterUtilityKind::salvage &&
        !rejectionFor(world, actor, m, QuestMasterUtilityKind::salvage)) {
      return true;
    }
  }
  return false;
}

// All items must be supply goods and one supplying master must accept the actor. An empty item
// list passes the first test, so then the master alone decides.
bool QuestMasterUtilityAuthority::supplyAllows(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                               const std::vector<std::int64_t>& itemIds) {
  const auto supplied = [](std::int64_t id) {
    return std::find(kSupplyItemIds.begin(), kSupplyItemIds.end(), id) != kSupplyItemIds.end();
  };
  for (const QuestMasterEntry& m : QuestMasterCatalog::all()) {
    if (m.utility != QuestMasterUtilityKind::supply) continue;
    if (std::all_of(itemIds.begin(), itemIds.end(), supplied) &&
        !rejectionFor(world, actor, m, QuestMasterUtilityKind::supply)) {
      return true;
    }
  }
  return false;
}

// Guards only the masters' cache tiles; any other tile is allowed because no master claims it.
// Just the rank is tested, not distance or health, so those are up to the caller.
bool QuestMasterUtilityAuthority::cacheAllowed(const HeadlessActor& actor, std::int64_t floorId, std::int64_t tileX,
                                               std::int64_t tileY) {
  const QuestMasterEntry* master = QuestMasterCatalog::cacheAt(floorId, tileX, tileY);
  return master == nullptr || rankOf(*master, actor) >= QuestMasterRank::trusted;
}

}  // namespace quill::sim
