/*
 * Checks a dialogue answer against the dialogue graph and the actor's own state, runs its effects
 * in order and returns the events that report them. applyChoice hands talk and delivery effects to
 * objectiveStep, which writes the quest log and tells what changed, while trades go to a rule that
 * has to be installed first. Story flags are the shared ground: answers and lore signs set them,
 * and multi-talk and investigate quests recount their progress from them. An effect that stops the
 * answer does not undo the effects before it.
 */
#include "sim/quests/story_authority.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "sim/items/backpack_upgrade.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/map/residence.h"
#include "sim/monsters/zivuzoz_truce.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/dialogue_catalog.h"
#include "sim/quests/held_items.h"
#include "sim/quests/lore_catalog.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Which lands a residence answer may name at which NPC.
struct SettlingNpc {
  std::string_view npcId;
  // An empty string marks an unused slot.
  std::array<std::string_view, 2> lands;
};
constexpr std::array<SettlingNpc, 5> kSettlingNpcs{{
    {"registrar_quill_watch", {"mainland", ""}},
    {"registrar_waset", {"kemet", ""}},
    {"registrar_kaldvik", {"niflheim", ""}},
    {"hallow_captain", {"vozavuzovo", ""}},
    {"sexton_mabry", {"vozavuzovo", "mainland"}},
}};

// The order must match the Faction enum, elves then goblins, since factionFlag uses the enum value
// as the index here.
constexpr std::array<std::string_view, 2> kFactionFlags{"story.faction.elves", "story.faction.goblins"};

constexpr std::array<FactionDestination, 5> kDestinations{{
    {"silvermere", "Silvermere", 103, 29, 21, "story.zivuzoz_truce"},
    {"grukmar", "Grukmar", 103, 166, 21, "story.zivuzoz_truce"},
    {"quill_watch", "Quill Watch", 101, 104, 97, ""},
    {"waset", "Waset", 200, 100, 97, "residence.kemet"},
    {"kaldvik", "Kaldvik", 300, 104, 101, "residence.niflheim"},
}};

std::string movedMessage(std::string_view landId) {
  if (landId == "mainland") return "You now live in Quill Watch again. You will wake there after death.";
  return "You now live in " + Residence::townName(landId).value_or("Quill Watch") + ". You will wake here after death.";
}

void setFlag(HeadlessActor& a, const std::string& flag) {
  a.storyFlags.insert_or_assign(flag, true);
}

// One rule for the whole process, shared by all worlds; null until installTradeRule runs.
StoryAuthority::TradeRule gTradeRule = nullptr;

// The whole text has to be a number: "12" gives 12, while "12a", "+12", an empty text or one too
// large for 64 bits gives 0.
std::int64_t integerOr0(std::string_view text) {
  std::int64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  return error == std::errc() && end == text.data() + text.size() ? n : 0;
}

// What one completeObjective answer did.
struct ObjectiveStep {
  bool bagChanged = false;
  std::vector<SimEvent> events;
  // Ends the answer: the effects listed after this one do not run.
  bool stop = false;
  // Flags newly set by the step; the caller adds them to its own list so that one event reports
  // them all.
  std::vector<std::string> flags;
};

// Progress is recounted from the talked flags, including the one set here, instead of being raised
// by one, so a second talk with the same NPC cannot count twice.
std::optional<ObjectiveStep> multiTalkStep(HeadlessActor& a, const QuestBalanceEntry& q, std::string_view npcId,
                                           const QuestProgressEntry& entry) {
  const std::string f = StoryFlagNames::talked(q.id, npcId);
  const bool had = a.storyFlag(f);
  setFlag(a, f);
  const std::int64_t progress =
      flagTrackedObjectiveProgress(q, [&](std::string_view n) { return a.storyFlag(n); }).value_or(0);
  // Nothing to report when the flag was there and the log agrees with it. If the log lags, say 1
  // kept against a recount of 2, the step goes on and raises it to 2.
  if (had && entry.kills >= progress) return std::nullopt;
  ObjectiveStep step;
  if (entry.kills < progress) {
    a.questLog.insert_or_assign(q.id, entry.copyWith(progress));
    step.events.emplace_back(QuestProgressEvent{a.id, q.id, progress, q.count});
  }
  if (!had) step.flags.push_back(f);
  return step;
}

// None means the effect does not apply and the answer carries on with its next effect; a step with
// stop set means it was refused and the answer ends there. The quest must name this NPC as a
// target, so an answer given elsewhere cannot complete it.
std::optional<ObjectiveStep> objectiveStep(HeadlessActor& a, std::string_view npcId, const std::string& questId) {
  const QuestBalanceEntry* q = QuestCatalog::questById(questId);
  if (q == nullptr || (q->objective != QuestObjective::talk && q->objective != QuestObjective::deliver)) {
    return std::nullopt;
  }
  const std::vector<std::string> targets = q->talkTargetNpcIds();
  if (std::find(targets.begin(), targets.end(), npcId) == targets.end()) return std::nullopt;
  const QuestProgressEntry* p = a.questLog.get(q->id);
  // A quest already at its count is left alone, which also keeps a repeated delivery answer from
  // taking another item.
  if (p == nullptr || !p->accepted || p->kills >= q->count) return std::nullopt;
  if (q->objective == QuestObjective::talk && q->isMultiTalk()) return multiTalkStep(a, *q, npcId, *p);
  ObjectiveStep step;
  if (q->objective == QuestObjective::deliver) {
    if (!q->questItemId) return std::nullopt;
    // The item is taken before the log is written, so a refused delivery leaves the progress as it
    // was. The refusal travels as its own event in the step, apart from the message applyChoice
    // builds.
    if (!consumeHeldItems(a, *q->questItemId, 1)) {
      step.events.emplace_back(StoryFlagsEvent{a.id, {}, {}, StoryAuthority::kNoDeliveryMessage, std::nullopt});
      step.stop = true;
      return step;
    }
    step.bagChanged = true;
  }
  // One talk or delivery fills the whole count: with a count of 3 the entry goes from 0 straight
  // to 3.
  a.questLog.insert_or_assign(q->id, p->copyWith(q->count));
  step.events.emplace_back(QuestProgressEvent{a.id, q->id, q->count, q->count});
  return step;
}

}  // namespace

// A later call replaces the earlier rule, and null makes trade answers do nothing again.
void StoryAuthority::installTradeRule(TradeRule rule) noexcept {
  gTradeRule = rule;
}

bool StoryAuthority::npcMaySettle(std::string_view npcId, std::string_view landId) {
  // Without this an empty land would match the unused second slot of most entries.
  if (landId.empty()) return false;
  return std::any_of(kSettlingNpcs.begin(), kSettlingNpcs.end(), [&](const SettlingNpc& n) {
    return n.npcId == npcId && std::find(n.lands.begin(), n.lands.end(), landId) != n.lands.end();
  });
}

// The pointer leads into a constant table, so it stays valid for the whole run; an unknown id
// gives null.
const FactionDestination* StoryAuthority::destination(std::string_view id) {
  for (const FactionDestination& d : kDestinations) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

std::optional<Faction> StoryAuthority::factionForFlag(std::string_view flag) {
  if (flag == kFactionFlags[0]) return Faction::elves;
  if (flag == kFactionFlags[1]) return Faction::goblins;
  return std::nullopt;
}

std::string_view StoryAuthority::factionFlag(Faction faction) {
  return kFactionFlags[static_cast<std::size_t>(faction)];
}

// The context reads flags and quest log through the actor itself, so it must not outlive the actor
// and it sees later flag changes. The level is taken once, here.
StoryContext StoryAuthority::contextFor(const HeadlessDungeonState& world, const HeadlessActor& actor) {
  StoryContext c;
  c.flags = [&actor](std::string_view f) { return actor.storyFlag(f); };
  c.questLog = &actor.questLog;
  c.level = world.levelOf(actor);
  if (world.seasonalEventActive) {
    c.eventActive = [active = world.seasonalEventActive](std::string_view id) { return active(std::string(id)); };
  }
  return c;
}

bool StoryAuthority::actorNearNpc(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                  std::string_view npcId) {
  const NpcCatalogEntry* entry = NpcCatalog::byId(npcId);
  if (entry == nullptr) return false;
  // Asked before the hidden test, so her own rule alone decides, whatever her catalog entry says.
  if (npcId == "thornqueen_zivuzoz") return ZivuzozTruce::actorMayTalk(world, actor);
  if (entry->hidden) return false;
  // The catalog's spawn tile serves only when the world holds no live snapshot of the NPC.
  std::int64_t floorId = entry->floorId;
  std::int64_t x = entry->spawnTileX();
  std::int64_t y = entry->spawnTileY();
  // A registered NPC stands where it walked to.
  if (const HeadlessNpcSnapshot* live = world.npcs.get(std::string(npcId))) {
    floorId = live->floorId;
    x = live->tileX;
    y = live->tileY;
  }
  return floorId == actor.floorId && npcWithinTalkRange(x, y, actor.tileX(), actor.tileY());
}

// All checks on the answer come before the first effect. An unknown actor, node or choice, or one
// whose conditions do not hold, gets an empty list; being too far away is the one of these checks
// that sends a message.
std::vector<SimEvent> StoryAuthority::applyChoice(HeadlessDungeonState& world, const StoryChoiceIntent& intent) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  const DialogueGraph* graph = DialogueCatalog::graphFor(intent.npcId);
  const DialogueNode* node = graph != nullptr ? graph->node(intent.nodeId) : nullptr;
  const DialogueChoice* choice = node != nullptr ? node->choice(intent.choiceId) : nullptr;
  if (choice == nullptr) return {};
  // Such answers only steer the client.
  if (choice->effects.empty()) return {};
  if (!actorNearNpc(world, *a, intent.npcId)) {
    return {SimEvent(StoryFlagsEvent{a->id, {}, {}, kTooFarMessage, std::nullopt})};
  }
  const StoryContext context = contextFor(world, *a);
  // The conditions are tested against the actor as it is now, since flags, level or quests may
  // have changed after the client showed the answer.
  if (!StoryCondition::all(node->when, context) || !choice->visible(context)) return {};
  if (!graph->reachable(node->key, context)) return {};

  std::vector<std::string> set;
  std::vector<std::string> cleared;
  std::vector<SimEvent> events;
  // There is room for one message: a later effect that sets it replaces what an earlier one said.
  std::string message;
  bool bagChanged = false;
  bool stop = false;
  // Order in the graph matters. With a backpack upgrade listed before a flag, too little gold
  // stops the answer and the flag stays unset; listed the other way round, the flag would be set
  // and stay.
  for (const DialogueEffect& effect : choice->effects) {
    if (stop) break;
    const std::string& value = effect.value;
    switch (effect.kind) {
      case DialogueEffectKind::setFlag: {
        // A flag already held is not reported again.
        if (a->storyFlag(value)) break;
        if (const auto faction = factionForFlag(value)) {
          const Faction other = *faction == Faction::elves ? Faction::goblins : Faction::elves;
          // The first side chosen is kept: a character with the elves' flag is refused the
          // goblins' one, and the rest of the answer is dropped with it.
          if (a->storyFlag(factionFlag(other))) {
            message = kSideChosenMessage;
            stop = true;
            break;
          }
        }
        setFlag(*a, value);
        set.push_back(value);
        break;
      }
      case DialogueEffectKind::completeObjective: {
        std::optional<ObjectiveStep> step = objectiveStep(*a, intent.npcId, value);
        if (!step) break;
        // The talk that does a master's met quest is the meeting itself.
        if (const QuestMasterEntry* master = QuestMasterCatalog::byNpcId(intent.npcId);
            master != nullptr && master->metQuestId == value && !step->stop && !a->storyFlag(master->metFlag())) {
          setFlag(*a, master->metFlag());
          set.push_back(master->metFlag());
        }
        for (std::string& f : step->flags) set.push_back(std::move(f));
        for (SimEvent& e : step->events) events.push_back(std::move(e));
        bagChanged = bagChanged || step->bagChanged;
        // Plain assignment is enough, because the loop only gets here while stop is false.
        stop = step->stop;
        break;
      }
      case DialogueEffectKind::residence: {
        // A land this NPC may not settle is passed over without a message, and the following
        // effects still run.
        if (!npcMaySettle(intent.npcId, value)) break;
        const std::optional<ResidenceChanges> changes = Residence::changesFor(value);
        if (!changes) break;
        for (const std::string& flag : changes->set) {
          if (a->storyFlag(flag)) continue;
          setFlag(*a, flag);
          set.push_back(flag);
        }
        for (const std::string& flag : changes->clear) {
          const bool was = a->storyFlag(flag);
          a->storyFlags.erase(flag);
          // The flag is erased either way but reported only if it was set, so the client hears of
          // real changes alone.
          if (was) cleared.push_back(flag);
        }
        // Set even when no flag changed, so choosing the town one already lives in still gets a
        // reply.
        message = movedMessage(value);
        break;
      }
      case DialogueEffectKind::travel: {
        const FactionDestination* d = destination(value);
        if (d == nullptr) break;
        if (!d->requiredFlag.empty() && !a->storyFlag(d->requiredFlag)) {
          message = kNotYetMessage;
          stop = true;
          break;
        }
        // Tested before the move, so a dead or fighting character cannot use the passage to get
        // away.
        if (a->hp < 1 || a->hasFightStatus() || a->engagedWithMonsters) {
          message = kFightingMessage;
          stop = true;
          break;
        }
        for (SimEvent& e : world.relocateActorTo(a->id, d->floorId, d->tileX, d->tileY)) events.push_back(std::move(e));
        break;
      }
      case DialogueEffectKind::backpackUpgrade: {
        if (intent.npcId != BackpackDialogue::kNpcId) break;
        const std::int64_t slots = integerOr0(value);
        // Tiers are bought in order: the flags already held decide which one is next, and the
        // answer can only confirm it.
        const std::optional<BackpackTier> tier = BackpackUpgrade::nextTier(a->storyFlags);
        if (!tier) {
          message = kBagFullMessage;
        } else if (slots != tier->slots) {
          // The answer names another size than the next tier, for instance one already bought.
          // Nothing is sold, and any message from an earlier effect is dropped too.
          message.clear();
        } else if (a->gold < tier->priceGold) {
          message = BackpackUpgrade::notEnoughGoldMessage(*tier);
        } else {
          // Reached only when the size matches and the gold suffices, so gold cannot fall below
          // zero: 250 gold at a price of 200 leaves 50, and the event carries both the 200 and the
          // 50.
          a->gold -= tier->priceGold;
          const std::string flag = BackpackUpgrade::flagFor(*tier);
          // The flag has to be set before the event is built, since sizeFor reads the new size
          // from the flags.
          setFlag(*a, flag);
          set.push_back(flag);
          message = "Your backpack now holds " + std::to_string(slots) + " slots.";
          events.emplace_back(
              BackpackUpgradedEvent{a->id, BackpackUpgrade::sizeFor(a->storyFlags), tier->priceGold, a->gold});
          // Leaves the switch before the stop below, so effects listed after a successful purchase
          // still run.
          break;
        }
        stop = true;
        break;
      }
      case DialogueEffectKind::trade: {
        if (gTradeRule == nullptr) break;
        for (SimEvent& e : gTradeRule(world, a->id, intent.npcId, intent.times, value)) events.push_back(std::move(e));
        break;
      }
    }
  }
  std::vector<SimEvent> out;
  // The flags and the message go out ahead of the events the effects gathered; an answer that
  // changed no flag and has no message sends no such event.
  if (!set.empty() || !cleared.empty() || !message.empty()) {
    out.emplace_back(StoryFlagsEvent{a->id, std::move(set), std::move(cleared), std::move(message), std::nullopt});
  }
  for (SimEvent& e : events) out.push_back(std::move(e));
  // Sent once and last, so it shows the bag after all effects.
  if (bagChanged) out.emplace_back(equipmentChangedEventFor(a->id, *a));
  return out;
}

// A sign either is simply found or takes an item from the reader. Both kinds set the lore flag and
// then recount the quests that wait for it, so one sign can advance several quests at once.
std::vector<SimEvent> StoryAuthority::onLoreApproached(HeadlessDungeonState& world, const std::string& actorId,
                                                       const std::string& loreId) {
  HeadlessActor* a = world.actorState(actorId);
  const LoreEntry* lore = LoreCatalog::entry(loreId);
  if (a == nullptr || lore == nullptr) return {};
  if (!lore->readableBy(contextFor(world, *a))) {
    if (lore->needText.empty()) return {};
    return {SimEvent(StoryFlagsEvent{a->id, {}, {}, lore->needText, std::nullopt})};
  }
  const std::string flag = lore->flag();
  const bool found = a->storyFlag(flag);
  // Accepted investigate quests that name this sign and are still short of their count.
  std::vector<const QuestBalanceEntry*> pending;
  for (const auto& [id, q] : QuestCatalog::byId()) {
    if (q.objective != QuestObjective::investigate) continue;
    if (std::find(q.targetLoreIds.begin(), q.targetLoreIds.end(), loreId) == q.targetLoreIds.end()) continue;
    const QuestProgressEntry* p = a->questLog.get(id);
    if (p != nullptr && p->accepted && p->kills < q.count) pending.push_back(&q);
  }
  std::vector<SimEvent> events;
  bool bagChanged = false;
  if (!lore->consumeItemId) {
    // Only the first visit sets the flag, but the recount below runs on each visit, so a quest
    // accepted after the sign was found still gets its credit.
    if (!found) {
      setFlag(*a, flag);
      events.emplace_back(StoryFlagsEvent{
          a->id, {flag}, {}, "Lore discovered: " + lore->title + " \u2014 tap the sign to read.", lore->id});
    }
  } else {
    // The item is taken only when a quest needs it and the sign is not yet done; otherwise the
    // approach passes in silence.
    if (found || pending.empty()) return {};
    if (!consumeHeldItems(*a, *lore->consumeItemId, 1)) {
      return {SimEvent(StoryFlagsEvent{a->id, {}, {}, lore->needText, std::nullopt})};
    }
    setFlag(*a, flag);
    events.emplace_back(StoryFlagsEvent{a->id, {flag}, {}, lore->consumeText, lore->id});
    bagChanged = true;
  }
  for (const QuestBalanceEntry* q : pending) {
    const std::int64_t progress =
        flagTrackedObjectiveProgress(*q, [&](std::string_view n) { return a->storyFlag(n); }).value_or(0);
    const QuestProgressEntry& p = *a->questLog.get(q->id);
    // Progress is only ever raised, never set back by a lower recount.
    if (p.kills >= progress) continue;
    a->questLog.insert_or_assign(q->id, p.copyWith(progress));
    events.emplace_back(QuestProgressEvent{a->id, q->id, progress, q->count});
  }
  if (bagChanged) events.emplace_back(equipmentChangedEventFor(a->id, *a));
  return events;
}

// Callers must tell the two empty-looking results apart: an empty list means nothing had to be
// handed out, none means the bag has no room.
std::optional<std::vector<SimEvent>> StoryAuthority::grantQuestItemIfMissing(HeadlessDungeonState& world,
                                                                             const std::string& actorId,
                                                                             const QuestBalanceEntry& quest) {
  HeadlessActor* a = world.actorState(actorId);
  if (!quest.questItemId || a == nullptr) return std::vector<SimEvent>{};
  if (heldItemCount(*a, *quest.questItemId) > 0) return std::vector<SimEvent>{};
  // A found spot may already have used up the item, so taking the quest again must not hand out
  // another.
  for (const std::string& lore : quest.targetLoreIds) {
    if (a->storyFlag(StoryFlagNames::lore(lore))) return std::vector<SimEvent>{};
  }
  if (!world.canFitRewardItem(actorId, *quest.questItemId)) return std::nullopt;
  world.grantItemToActor(actorId, *quest.questItemId, 1);
  return std::vector<SimEvent>{SimEvent(equipmentChangedEventFor(a->id, *a))};
}

// Gathers flags from two places: those the objective itself is counted by, then those set by any
// answer that completes the quest at one of its talk targets.
std::vector<std::string> StoryAuthority::objectiveFlags(const QuestBalanceEntry& quest) {
  std::vector<std::string> out;
  // Keeps the first place of a repeated flag, so the result follows the order of the walk.
  const auto add = [&out](const std::string& f) {
    if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  };
  if (quest.objective == QuestObjective::investigate) {
    for (const std::string& lore : quest.targetLoreIds) add(StoryFlagNames::lore(lore));
  } else if (quest.isMultiTalk()) {
    for (const std::string& npc : quest.talkTargetNpcIds()) add(StoryFlagNames::talked(quest.id, npc));
  }
  for (const std::string& npc : quest.talkTargetNpcIds()) {
    const DialogueGraph* graph = DialogueCatalog::graphFor(npc);
    if (graph == nullptr) continue;
    for (const auto& [key, node] : graph->nodes) {
      for (const DialogueChoice& c : node.choices) {
        const bool completes = std::any_of(c.effects.begin(), c.effects.end(), [&](const DialogueEffect& e) {
          return e.kind == DialogueEffectKind::completeObjective && e.value == quest.id;
        });
        if (!completes) continue;
        for (const DialogueEffect& e : c.effects) {
          if (e.kind != DialogueEffectKind::setFlag) continue;
          if (const auto faction = factionForFlag(e.value)) {
            const std::string other(factionFlag(*faction == Faction::elves ? Faction::goblins : Faction::elves));
            // Only the first side met in the graph is kept, because applyChoice never lets a
            // character hold both. If one answer sets the elves' flag and a later one the
            // goblins', the list has the elves' alone.
            if (std::find(out.begin(), out.end(), other) != out.end()) continue;
          }
          add(e.value);
        }
      }
    }
  }
  return out;
}

}  // namespace quill::sim
