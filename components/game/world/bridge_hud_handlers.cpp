/*
 * Turns the world's events into what the player is told: banners, popups, chat lines, overlay
 * notices and timers. The free functions compute texts, durations and lists of newly opened spells
 * from their arguments and the game's catalogs, without touching the HUD. wireBridgeHudHandlers
 * then subscribes a handler per event type: it usually checks whom the event concerns, gets its
 * words from one of those functions or a catalog, and passes them to the HUD state or a shared
 * overlay state. The handlers share the hero's last announced class, the announce step for new
 * spells, and the forge and salvage managers chosen at wiring.
 */
#include "components/game/world/bridge_hud_handlers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/forge/forge_station_state.h"
#include "components/game/forge/holy_forge_crucible_ui.h"
#include "components/game/forge/salvage_overlay_state.h"
#include "components/game/forge/salvage_texts.h"
#include "components/game/forge/upgrade_success.h"
#include "components/game/hud/hud_state.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/panels/forge_texts.h"
#include "components/game/panels/panel_phrase.h"
#include "components/game/panels/shard_texts.h"
#include "components/game/party/party_state.h"
#include "components/game/ship/ship_voyage_state.h"
#include "imports/item_display.h"
#include "sim/core/text.h"
#include "sim/map/floor_features.h"
#include "sim/map/floor_ids.h"
#include "sim/map/friend_teleport.h"
#include "sim/map/move_rules.h"
#include "sim/map/ship_travel.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/skill_tree.h"
#include "sim/progression/weapon_upgrade.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/lore_catalog.h"
#include "sim/quests/quest_authority.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/waygate_authority.h"

namespace quill::client {

std::string questObjectiveCompleteText() {
  return "Quest objective complete!";
}

std::string hunterClassChatLine(const std::string& hunterClassId) {
  return englishPhrase("You have become a {class}!",
                       {{"class", std::string(sim::hunterClassDisplayName(sim::hunterClassFromId(hunterClassId)))}});
}

// A success without a positive result id counts as a failure, since there is no item to name. The
// life ring handler repeats this same test for the outcome it reports, so the two conditions must
// change together.
std::string holyForgeLifeRingText(bool success, std::int64_t resultClassId) {
  if (success && resultClassId > 0) {
    return englishPhrase("Forged a {item}", {{"item", sim::ItemDisplay::nameForId(resultClassId)}});
  }
  return "Forge failed — both rings were consumed";
}

std::string shardAppliedText(std::int64_t itemClassId, std::int64_t goldSpent) {
  return englishPhrase("Shard applied to {item} ({gold} gold)",
                       {{"item", sim::ItemDisplay::nameForId(itemClassId)}, {"gold", std::to_string(goldSpent)}});
}

// On a failure levelAfter picks the sentence: 3 gives "dropped to +3", while 0 gives "reset to
// +0". Success is tested first, so the level is then read as the one reached.
std::string highForgeText(std::int64_t itemClassId, bool success, std::int64_t levelAfter) {
  const std::string name = sim::ItemDisplay::nameForId(itemClassId);
  const PhraseValues values{{"item", name}, {"level", std::to_string(levelAfter)}};
  if (success) return englishPhrase("{item} tempered to +{level}", values);
  if (levelAfter > 0) return englishPhrase("{item} forge failed — dropped to +{level}", values);
  return englishPhrase("{item} forge failed — reset to +0", values);
}

// Any reason other than "timeout", an empty one included, reads as a plain defeat.
std::string arenaDefeatText(const std::string& reason) {
  return reason == "timeout" ? "The arena timer expired." : "Defeated in the arena.";
}

namespace {

// Announced, and bound to the hotbar, the earliest unlock first, then by name.
void sortForTelling(std::vector<std::int64_t>& opened) {
  // The order decides both which notice comes first and which spell is bound first, because
  // announce walks the list front to back. A spell without a definition compares as an empty name,
  // which puts it ahead of the named spells of its level; full ties keep the order they came in.
  std::stable_sort(opened.begin(), opened.end(), [](std::int64_t a, std::int64_t b) {
    const std::int64_t la = sim::SpellUnlocks::unlockLevelFor(a);
    const std::int64_t lb = sim::SpellUnlocks::unlockLevelFor(b);
    if (la != lb) return la < lb;
    const sim::SpellDef* da = sim::Spells::def(a);
    const sim::SpellDef* db = sim::Spells::def(b);
    return (da != nullptr ? da->name : std::string()) < (db != nullptr ? db->name : std::string());
  });
}

}  // namespace

// Lists the visible spells whose unlock level lies above levelBefore and at or below levelAfter.
// Going from 7 to 9 takes the spells of levels 8 and 9 but not those of 7, so successive gains do
// not tell a spell twice. The loadout is borrowed and must outlive the call.
std::vector<std::int64_t> spellsUnlockedBetween(const std::optional<std::string>& hunterClassId,
                                                std::int64_t levelBefore, std::int64_t levelAfter,
                                                const sim::SkillLoadout* loadout) {
  std::vector<std::int64_t> opened;
  // No rise in level, such as a gain that stays within one, opens nothing and skips the catalog
  // walk.
  if (levelAfter <= levelBefore) return opened;
  sim::SpellCharacter character;
  if (hunterClassId) character.hunterClassId = *hunterClassId;
  character.level = levelAfter;
  character.loadout = loadout;
  for (const sim::SpellDef* spell : sim::SpellUnlocks::visibleForCharacter(character)) {
    const std::int64_t at = sim::SpellUnlocks::unlockLevelFor(spell->id);
    if (at > levelBefore && at <= levelAfter) opened.push_back(spell->id);
  }
  sortForTelling(opened);
  return opened;
}

// Compares the same character with and without the newest point on the learned node, and lists the
// spells that are available only with it. The points must be the allocation after the learning,
// since the earlier one is rebuilt here by taking a point away.
std::vector<std::int64_t> spellsOpenedBySkillNode(const std::optional<std::string>& hunterClassId, std::int64_t level,
                                                  const sim::SkillPointMap& points, const std::string& learnedNodeId) {
  std::vector<std::int64_t> opened;
  const std::int64_t* spent = points.get(learnedNodeId);
  // The node must hold at least one point, or there would be nothing to take away for the
  // comparison. An empty node id, a node absent from the map and a count below 1 all give an empty
  // list.
  if (learnedNodeId.empty() || spent == nullptr || *spent < 1) return opened;
  const std::optional<std::string_view> classId =
      hunterClassId ? std::optional<std::string_view>(*hunterClassId) : std::nullopt;
  sim::SkillAllocation before(points);
  // Three points on the node become two; a single point removes the entry altogether, so the
  // earlier allocation holds no entry with zero points.
  if (*spent > 1) {
    before.set(learnedNodeId, *spent - 1);
  } else {
    before.erase(learnedNodeId);
  }
  // Both loadouts stay in locals through the loop below, because the character only borrows a raw
  // pointer to one or the other.
  const auto withoutPoint = sim::SkillTrees::loadout(classId, before);
  const auto withPoint = sim::SkillTrees::loadout(classId, sim::SkillAllocation(points));
  sim::SpellCharacter character;
  character.hunterClassId = classId;
  character.level = level;
  for (const sim::SpellDef* spell : sim::Spells::all()) {
    // The character is switched between the two loadouts for each spell. A spell unavailable even
    // with the point is skipped at once; one also available without it was open before and is not
    // news.
    character.loadout = withPoint.get();
    if (!sim::SpellUnlocks::isAvailableForCharacter(character, spell->id)) continue;
    character.loadout = withoutPoint.get();
    if (!sim::SpellUnlocks::isAvailableForCharacter(character, spell->id)) opened.push_back(spell->id);
  }
  sortForTelling(opened);
  return opened;
}

// Takes the difference between what a classless character and one of this class can see at the
// same level, so spells open to everyone are not told again as gifts of the class.
std::vector<std::int64_t> spellsOpenedByClass(const std::string& hunterClassId, std::int64_t level) {
  sim::SpellCharacter without;
  without.level = level;
  sim::SpellCharacter with = without;
  with.hunterClassId = hunterClassId;
  const std::vector<const sim::SpellDef*> before = sim::SpellUnlocks::visibleForCharacter(without);
  std::vector<std::int64_t> opened;
  for (const sim::SpellDef* spell : sim::SpellUnlocks::visibleForCharacter(with)) {
    // Compares addresses, not ids: both lists point at spell definitions, and the match relies on
    // the same spell being the same object in each.
    if (std::find(before.begin(), before.end(), spell) != before.end()) continue;
    // A class spell can be visible before its level is reached; those above the hero's level are
    // left for spellsUnlockedBetween to tell when the level comes.
    if (sim::SpellUnlocks::unlockLevelFor(spell->id) <= level) opened.push_back(spell->id);
  }
  sortForTelling(opened);
  return opened;
}

// A name of nothing but blanks counts as missing. A real name comes back without its outer blanks,
// so it sits cleanly inside a sentence.
std::string nameOr(const std::string& name, const std::string& fallback) {
  const std::string_view trimmed = sim::trimAscii(name);
  return trimmed.empty() ? fallback : std::string(trimmed);
}

std::string bossChestFadingText(double secondsRemaining) {
  // Negative, infinite and not-a-number inputs all become 0 before rounding, because converting
  // such a value to a whole number has no dependable result. 12.4 reads as 12 s and 12.5 as 13 s.
  const double s = std::isfinite(secondsRemaining) ? std::max(0.0, secondsRemaining) : 0.0;
  return "Your boss chest fades in " + std::to_string(static_cast<std::int64_t>(std::llround(s))) + " s.";
}

// The two known reasons are tested before the ok flag, so they get their own sentence. Any other
// refusal gives an empty text, which the chest handler takes as nothing to show.
std::string mapChestOpenedText(bool ok, const std::string& reason, const std::vector<std::int64_t>& itemClassIds) {
  if (reason == "already_opened") return "You have emptied this chest already.";
  if (reason == "bag_full") return "Your bag is full.";
  if (!ok) return "";
  if (itemClassIds.empty()) return "The chest is empty.";
  std::string names;
  for (const std::int64_t id : itemClassIds) {
    // The comma goes in front of each name but the first, so a single item reads without a
    // trailing separator.
    if (!names.empty()) names += ", ";
    names += sim::ItemDisplay::nameForId(id);
  }
  return "You found " + names + " in the chest.";
}

std::string hiddenPocketBannerText(const sim::HiddenPocketEvent& event) {
  const std::int64_t seconds = std::max<std::int64_t>(0, event.remainingSeconds);
  // Minutes are rounded up so that a started minute counts: 120 seconds read as 2, 121 as 3, and
  // 30 as 1. The warning phase uses the seconds themselves.
  const std::int64_t minutes = seconds / 60 + (seconds % 60 != 0 ? 1 : 0);
  switch (event.phase) {
    case sim::HiddenPocketPhase::entered:
      // A bonus below 1 percent, zero and negative ones included, is left out of the sentence.
      if (event.xpBonusPct < 1) return event.pocketName + ": " + std::to_string(minutes) + " minutes.";
      return event.pocketName + ": " + std::to_string(minutes) + " minutes, +" + std::to_string(event.xpBonusPct) +
             "% experience.";
    case sim::HiddenPocketPhase::warning:
      return event.pocketName + " fades in " + std::to_string(seconds) +
             " seconds. Offer again at the altar inside to stay.";
    case sim::HiddenPocketPhase::expired:
      return event.pocketName + " fades. You are back at the altar.";
    case sim::HiddenPocketPhase::left:
      // Leaving breaks out to the sentence after the switch, which also answers a phase value
      // outside the listed ones.
      break;
  }
  return "You leave " + event.pocketName + ".";
}

// Empty when the npc is unknown or keeps no waygate, and the handler then shows no banner. An
// empty markNpcId means that no return mark is mentioned.
std::optional<std::string> waygateTravelText(const std::string& npcId, const std::string& markNpcId) {
  // The mark's life, as the waygate rule keeps it; said, not counted, here.
  constexpr int kReturnMarkMinutes = 20;
  const sim::QuestMasterEntry* master = sim::QuestMasterCatalog::byNpcId(npcId);
  if (master == nullptr || !master->waygate) return std::nullopt;
  const std::string carries = "The " + master->waygate->name + " carries you.";
  if (markNpcId.empty()) return carries;
  return carries + " A return mark burns for " + std::to_string(kReturnMarkMinutes) + " minutes.";
}

// An unknown land gives no text instead of a greeting without a name.
std::optional<std::string> shipLandingText(const std::string& landId) {
  const sim::Land* land = sim::Lands::byId(landId);
  if (land == nullptr) return std::nullopt;
  return "Welcome to " + land->name;
}

// The passage catalog is asked first, so a sealed passage speaks its own message before the fixed
// reasons are tried. An unlisted reason gives no text, and the move handler stays silent on it.
std::optional<std::string> moveRefusalBannerText(const std::string& reason) {
  if (std::optional<std::string> sealed = sim::PassageCatalog::sealedMessage(reason)) return sealed;
  if (reason == "activity_item_required") return "You need the required item to start this activity.";
  if (reason == sim::MoveReasons::kScrollNotHere) return "A dungeon scroll can only be read out in the lands.";
  if (reason == sim::MoveReasons::kScrollDungeonUnavailable) return "This scroll's dungeon cannot be opened.";
  if (reason == "instance_cooldown") return "That dungeon is not ready yet.";
  return std::nullopt;
}

// The popup stays 4 seconds, plus one for each line break or each full 50 characters, whichever
// count is larger, up to 10 in all. A sign of 120 characters on one line stays 4 + 2 = 6 seconds;
// a short one with 3 breaks stays 7; one of 1000 characters is held to 10.
double signPopupSeconds(const std::string& message) {
  const auto breaks = static_cast<std::int64_t>(std::count(message.begin(), message.end(), '\n'));
  // Characters, not bytes: a sign in another script stays up as long.
  const std::int64_t length = static_cast<std::int64_t>(sim::utf16Length(message));
  const std::int64_t extra = std::clamp<std::int64_t>(std::max(breaks, length / 50), 0, 6);
  return static_cast<double>(4 + extra);
}

namespace {

// What the handlers remember between events: the hero's class as last
// announced, so only a first class is celebrated in the chat.
struct HandlerMemory {
  sim::HunterClass hunterClass = sim::HunterClass::none;
};

}  // namespace

// Call it once the bridge and the HUD state exist; the handlers hold plain pointers to both, so
// both must outlive any event still delivered. The sources are taken by value and copied into the
// handlers that use them. Each callback in them may be unset, which is why every use is guarded.
void wireBridgeHudHandlers(GameWorldSimBridge& bridge, GameHudState& hud, BridgeHudSources sources) {
  // Shared ownership lets the memory outlive this function: the class handler holds a copy of the
  // pointer, and what it writes is there at the next event.
  auto memory = std::make_shared<HandlerMemory>();
  if (sources.hero) {
    // Starts from the class the hero already has, so an assignment event that merely repeats it
    // after wiring is not celebrated as a first one.
    if (const sim::HeadlessActor* a = sources.hero()) {
      memory->hunterClass = sim::hunterClassFromId(a->hunterClassId);
    }
  }
  GameWorldSimBridge* b = &bridge;
  GameHudState* h = &hud;
  // Two tests of whom an event concerns. The hero's own events below use local; activity summons,
  // party, trade and friend teleports use submitter. Pick the one the neighbouring handlers use
  // when adding an event.
  const auto local = [b](const std::string& id) { return b->isLocalActor(id); };
  const auto submitter = [b](const std::string& id) { return b->isSubmitterActor(id); };

  // ---- The hero's rite stacks and resting passives: the world says each
  // change once, the HUD state counts it down in between.
  bridge.on<sim::RiteStackStatusEvent>([=](const sim::RiteStackStatusEvent& e) {
    if (local(e.actorId)) h->riteStacks.apply(e);
  });
  bridge.on<sim::UniquePassiveCooldownEvent>([=](const sim::UniquePassiveCooldownEvent& e) {
    if (local(e.actorId)) h->passiveCooldowns.apply(e);
  });

  // ---- Quests, story and progression. The world sends an unlock only when
  // it unlocks, so every one is announced.
  bridge.on<sim::QuestUnlockedEvent>([=](const sim::QuestUnlockedEvent& e) {
    if (local(e.actorId) && !e.message.empty()) h->banner.show(e.message, 6);
  });
  bridge.on<sim::QuestProgressEvent>([=](const sim::QuestProgressEvent& e) {
    // Progress short of the goal shows nothing: 4 of 5 kills is silent, 5 of 5 brings the banner.
    if (local(e.actorId) && e.kills >= e.count) h->banner.show(questObjectiveCompleteText());
  });
  // A refused hand-in says why in a whole sentence; the code only picks
  // which of the fixed sentences, so nothing a peer sends is shown as text.
  bridge.on<sim::QuestTurnInRejectedEvent>([=](const sim::QuestTurnInRejectedEvent& e) {
    if (local(e.actorId)) h->banner.show(sim::QuestTurnInRejection::message(e.reason));
  });
  bridge.on<sim::StoryFlagsEvent>([=](const sim::StoryFlagsEvent& e) {
    if (local(e.actorId) && !e.message.empty()) h->banner.show(e.message, 6);
  });
  bridge.on<sim::ActivityUnlockedEvent>([=](const sim::ActivityUnlockedEvent& e) {
    if (local(e.actorId)) h->banner.show(e.message, 6);
  });
  // Tells of spells just opened, each bound to the hotbar as it is told: the
  // one place a new spell is bound, so that the bind is sent once. A player
  // who wants no notices is not shown the ones still waiting either.
  const auto announce = [sources](const std::vector<std::int64_t>& opened) {
    // An event that opened nothing must leave before the popup check, or it would clear notices
    // still waiting. With no popupsWanted callback, notices count as wanted.
    if (opened.empty()) return;
    if (sources.popupsWanted && !sources.popupsWanted()) {
      spellUnlockState().clear();
      return;
    }
    for (const std::int64_t spellId : opened) {
      const sim::SpellDef* spell = sim::Spells::def(spellId);
      // An id without a definition is skipped before the bind, so it takes no hotbar place.
      if (spell == nullptr) continue;
      sim::SpellDef told = *spell;
      told.name = nameOr(spell->name, "A new spell");
      if (sources.bindSpell) sources.bindSpell(spellId);
      spellUnlockState().enqueue(told);
    }
  };
  // Remembers the new class before deciding whether to celebrate. From none to a class brings the
  // chat line, the notice and the spells; from one class to another only updates the memory; an id
  // that maps to no class leaves the memory as it was.
  bridge.on<sim::HunterClassAssignedEvent>([=](const sim::HunterClassAssignedEvent& e) {
    if (!local(e.actorId)) return;
    const sim::HunterClass before = memory->hunterClass;
    const sim::HunterClass now = sim::hunterClassFromId(e.hunterClassId);
    if (now == sim::HunterClass::none) return;
    memory->hunterClass = now;
    if (before != sim::HunterClass::none) return;
    h->chat.addSystem(hunterClassChatLine(e.hunterClassId));
    // Shown before announce runs, so that the class's notice comes ahead of the spells it brings.
    classUnlockState().show(now);
    // The class brings the spells of its path up to the level reached; they
    // wait behind the class's notice.
    const sim::HeadlessActor* hero = sources.hero ? sources.hero() : nullptr;
    if (hero != nullptr)
      announce(spellsOpenedByClass(e.hunterClassId, sim::characterLevelFromExperience(hero->experience)));
  });
  bridge.on<sim::MapChestOpenedEvent>([=](const sim::MapChestOpenedEvent& e) {
    if (!local(e.actorId)) return;
    if (const std::string text = mapChestOpenedText(e.ok, e.reason, e.itemClassIds); !text.empty()) {
      h->banner.show(text);
    }
  });
  // Gets the level before by subtracting the gain: 1000 experience after a gain of 300 means
  // comparing the level at 700 with the level at 1000. The result is held at 0 or above, in case
  // the gain is larger than the total.
  bridge.on<sim::ExperienceGrantedEvent>([=](const sim::ExperienceGrantedEvent& e) {
    if (!local(e.actorId) || e.gainedExperience <= 0 || !sources.hero) return;
    // The world has counted the gain already; the level before is the one without it.
    const sim::HeadlessActor* hero = sources.hero();
    if (hero == nullptr) return;
    const std::int64_t after = sim::characterLevelFromExperience(hero->experience);
    const std::int64_t before =
        sim::characterLevelFromExperience(std::max<std::int64_t>(0, hero->experience - e.gainedExperience));
    // The loadout is kept in a local because spellsUnlockedBetween receives only a raw pointer to
    // it.
    const auto loadout = sim::SkillTrees::loadout(
        hero->hunterClassId ? std::optional<std::string_view>(*hero->hunterClassId) : std::nullopt, hero->skillPoints);
    announce(spellsUnlockedBetween(hero->hunterClassId, before, after, loadout.get()));
  });
  // A point on a node that teaches a spell opens it as a level would.
  bridge.on<sim::SkillTreeEvent>([=](const sim::SkillTreeEvent& e) {
    if (!local(e.actorId) || e.learnedNodeId.empty() || !sources.hero) return;
    const sim::HeadlessActor* hero = sources.hero();
    if (hero == nullptr) return;
    announce(spellsOpenedBySkillNode(hero->hunterClassId, sim::characterLevelFromExperience(hero->experience), e.points,
                                     e.learnedNodeId));
  });
  bridge.on<sim::QuestRewardEvent>([=](const sim::QuestRewardEvent& e) {
    if (!local(e.actorId)) return;
    h->questComplete.show(questCompleteRewardFrom(e));
  });

  // ---- Forge, shards and enhancement. What the Holy Forge decided goes
  // to its screen's state as well as to the banner, so the screen shows it
  // when it next builds; the serials tell it apart from what it saw.
  HighForgeOverlayStateManager* forge =
      sources.highForge != nullptr ? sources.highForge : &highForgeOverlayStateManager();
  // Without a manager among the sources the shared one is used, as for the forge above. The choice
  // is made once, at wiring, and the handlers keep the pointer, so a supplied manager must live as
  // long as they do.
  SalvageOverlayStateManager* salvage = sources.salvage != nullptr ? sources.salvage : &salvageOverlayStateManager();
  // Looks the hero up at each call, so the figure is current; without a hero it is 0.
  const auto heroGold = [sources]() -> std::int64_t {
    const sim::HeadlessActor* hero = sources.hero ? sources.hero() : nullptr;
    return hero != nullptr ? hero->gold : 0;
  };
  bridge.on<sim::ForgeCraftResultEvent>([=](const sim::ForgeCraftResultEvent& e) {
    if (!local(e.actorId)) return;
    const std::string message = ForgeCraftingUi::resultMessage(e);
    h->banner.show(message);
    // The screen gets the same message as the banner, so the two cannot disagree.
    forge->reportCraft(e, message);
  });
  bridge.on<sim::ForgeCodexEvent>([=](const sim::ForgeCodexEvent& e) {
    if (local(e.actorId)) forge->notifyCodex();
  });
  bridge.on<sim::ForgeSkinsEvent>([=](const sim::ForgeSkinsEvent& e) {
    if (!local(e.actorId)) return;
    // The codex is notified even when no skin was unlocked; only the banner depends on the count.
    forge->notifyCodex();
    if (e.unlocked > 0) h->banner.show(ForgeSkinsUi::unlockedMessage(e.unlocked));
  });
  bridge.on<sim::HolyForgeRiteEvent>([=](const sim::HolyForgeRiteEvent& e) {
    if (!local(e.actorId)) return;
    const std::string message = HolyForgeCrucibleUi::riteOutcomeMessage(e);
    h->banner.show(message);
    forge->reportOutcome({e.success, message, e.itemClassId, e.enhanceLevel});
  });
  bridge.on<sim::HolyForgeLifeRingEvent>([=](const sim::HolyForgeLifeRingEvent& e) {
    if (!local(e.actorId)) return;
    const bool forged = e.success && e.resultClassId > 0;
    const std::string message = holyForgeLifeRingText(e.success, e.resultClassId);
    h->banner.show(message);
    // A failed forging reports item id 0, since no ring came of it. The last value is the
    // enhancement level, which a life ring outcome does not carry.
    forge->reportOutcome({forged, message, forged ? e.resultClassId : 0, 0});
  });
  bridge.on<sim::ItemShardAppliedEvent>([=](const sim::ItemShardAppliedEvent& e) {
    if (!local(e.actorId)) return;
    std::string message;
    if (e.success) {
      message = shardAppliedText(e.itemClassId, e.goldSpent);
    } else if (e.reason == "insufficient_gold") {
      // The balance sent with the event is preferred; the hero's own gold stands in when the event
      // has none.
      message = ShardForgeUi::insufficientGoldMessage(e.goldAfter.value_or(heroGold()), e.goldSpent);
    } else if (e.reason == "price_changed") {
      message = ShardForgeUi::priceChangedMessage(e.goldSpent);
    } else {
      message = "Shard could not be applied";
    }
    h->banner.show(message);
    // The item id goes along only with a success; a refusal reports 0 with its sentence.
    forge->reportOutcome({e.success, message, e.success ? e.itemClassId : 0, 0});
  });
  bridge.on<sim::ItemEnhancedEvent>([=](const sim::ItemEnhancedEvent& e) {
    if (!local(e.actorId)) return;
    // A success is celebrated with the item as the hero holds it (a crafted
    // piece by its own name and look).
    if (e.success) {
      // Stays null for a piece without craft data, for an event without an instance id, or when
      // there is no hero. It points into the hero's own rows, so it must not be kept beyond this
      // event.
      const sim::CraftedItemData* crafted = nullptr;
      if (const sim::HeadlessActor* hero = sources.hero ? sources.hero() : nullptr;
          hero != nullptr && e.itemInstanceId) {
        const auto same = [&](const sim::HeadlessInventoryEntry& row) {
          return row.itemInstanceId == e.itemInstanceId;
        };
        // The item may be in the bag or worn, so both are searched by instance id. Worn gear is
        // looked at last and wins if both should match.
        for (const sim::HeadlessInventoryEntry& row : hero->inventory) {
          if (same(row) && row.craft) crafted = &*row.craft;
        }
        for (const auto& [slot, row] : hero->equipment) {
          if (same(row) && row.craft) crafted = &*row.craft;
        }
      }
      // Comes in addition to the text chosen below: a success opens this celebration and also gets
      // its banner or popup line.
      upgradeSuccessState().showFromEvent(e, crafted);
    }
    const std::string name = sim::ItemDisplay::nameForId(e.itemClassId);
    // The high forge is handled first because it tells success and failure alike and reports to
    // the forge screen. Of the others, a soul or blessed failure gets a banner and a success a
    // popup such as "name +7"; a failure with any other gem kind shows nothing here.
    if (e.gemKind == "high_forge") {
      const std::string message = highForgeText(e.itemClassId, e.success, e.enhanceLevelAfter);
      h->banner.show(message);
      forge->reportOutcome({e.success, message, e.itemClassId, e.enhanceLevelAfter});
    } else if (!e.success && e.gemKind == "soul") {
      h->banner.show(sim::WeaponUpgrade::blessedFailureBanner(name, e.enhanceLevelBefore, e.enhanceLevelAfter));
    } else if (!e.success && e.gemKind == "blessed") {
      h->banner.show(sim::WeaponUpgrade::blessFailureBanner(name));
    } else if (e.success) {
      h->popup.show(name + " +" + std::to_string(e.enhanceLevelAfter));
    }
  });
  bridge.on<sim::ItemSalvagedEvent>([=](const sim::ItemSalvagedEvent& e) {
    if (!local(e.actorId)) return;
    // Both sides must be without a batch for the single path. While the overlay runs a batch, even
    // an item event without a batch id goes to the batch report below.
    if (!e.batchId && !salvage->batchId()) {
      // A single salvage: an unworthy one closes the overlay, any other is said.
      const auto [unworthy, message] = salvageClientResult(e.goldGained, e.grantClassIds, e.group, e.success);
      if (unworthy) {
        // Copied before the overlay is closed, so the npc who speaks does not depend on what
        // closing leaves in the manager.
        const std::string npcId = salvage->npcId();
        salvage->close();
        if (sources.speakSalvageUnworthy) sources.speakSalvageUnworthy(npcId);
        return;
      }
      if (message) h->banner.show(*message);
      // Notified whether or not there was a sentence to show, so listeners of the overlay hear of
      // every single salvage that did not close it.
      salvage->notifier.notify();
      return;
    }
    salvage->reportBatchItem(e.batchId, e.consumedCount, e.goldGained, e.grantClassIds, e.itemClassId, e.success,
                             e.failureReason);
  });

  // ---- Arena and activities.
  // The victory has a card of its own, over the game, fed by the arena state.
  bridge.on<sim::ArenaDefeatEvent>([=](const sim::ArenaDefeatEvent& e) {
    if (local(e.actorId)) h->banner.show(arenaDefeatText(e.reason));
  });
  bridge.on<sim::DezoduActivityCooldownClearedEvent>([=](const sim::DezoduActivityCooldownClearedEvent& e) {
    if (local(e.actorId)) h->chat.addSystem("Activity cooldown cleared.");
  });
  bridge.on<sim::ArenaCooldownClearedEvent>([=](const sim::ArenaCooldownClearedEvent& e) {
    if (local(e.actorId)) h->chat.addSystem("Arena cooldown cleared.");
  });
  bridge.on<sim::DungeonTimerEvent>([=](const sim::DungeonTimerEvent& e) {
    if (local(e.actorId)) h->dungeonTimer.apply(e.remainingSeconds);
  });
  bridge.on<sim::ActivitySummonDeclinedEvent>([=](const sim::ActivitySummonDeclinedEvent& e) {
    // The one told is the host who sent the summons, not the member who declined.
    if (submitter(e.hostActorId)) h->banner.show(ActivitySummonState::declinedMessage(e.memberName));
  });
  bridge.on<sim::ActivitySummonOfferedEvent>([=](const sim::ActivitySummonOfferedEvent& e) {
    // Every offer is passed on, with a flag for whether it is addressed to this player; the state
    // decides whether a chat line results. Friend teleport requests work the same way.
    if (const std::optional<std::string> line = h->activitySummon.applyOffered(e, submitter(e.toActorId))) {
      h->chat.addSystem(*line);
    }
  });
  bridge.on<sim::ActivitySummonRejectedEvent>([=](const sim::ActivitySummonRejectedEvent& e) {
    if (submitter(e.actorId)) h->banner.show(ActivitySummonState::rejectMessage(e.reason));
  });

  // ---- Party, trade and friends.
  bridge.on<sim::PartyInviteDeclinedEvent>([=](const sim::PartyInviteDeclinedEvent& e) {
    if (submitter(e.fromActorId)) h->banner.show(nameOr(e.toName, "A player") + " declined your party invite.");
  });
  bridge.on<sim::PartyInviteReceivedEvent>([=](const sim::PartyInviteReceivedEvent& e) {
    if (submitter(e.toActorId)) {
      // A world id that is missing or blank counts as this world, so the warning about being taken
      // elsewhere appears only for a named one.
      const bool otherWorld = e.fromWorldId && !sim::trimAscii(*e.fromWorldId).empty();
      h->chat.addSystem(e.fromName + (otherWorld
                                          ? " invited you to a party in another world. Accepting takes you there."
                                          : " invited you to a party."));
    } else if (submitter(e.fromActorId)) {
      // The world hands the sender its own invitation back once it went out.
      h->banner.show("Party invite sent to " + nameOr(e.toName, "a player") + ".");
    }
  });
  bridge.on<sim::TradeCompletedEvent>([=](const sim::TradeCompletedEvent& e) {
    if (submitter(e.actorId)) h->banner.show("Trade completed.");
  });
  bridge.on<sim::FriendTeleportDeclinedEvent>([=](const sim::FriendTeleportDeclinedEvent& e) {
    if (submitter(e.actorId)) h->banner.show(nameOr(e.friendName, "Your friend") + " declined your teleport.");
  });
  bridge.on<sim::FriendTeleportRequestedEvent>([=](const sim::FriendTeleportRequestedEvent& e) {
    if (const std::optional<std::string> line = h->friendTeleport.applyRequested(e, submitter(e.toActorId))) {
      h->chat.addSystem(*line);
    }
  });
  bridge.on<sim::FriendTeleportRejectedEvent>([=](const sim::FriendTeleportRejectedEvent& e) {
    if (submitter(e.actorId)) h->banner.show(sim::FriendTeleport::messageFor(e.reason, e.friendName));
  });
  bridge.on<sim::FriendTeleportRequestSentEvent>([=](const sim::FriendTeleportRequestSentEvent& e) {
    if (submitter(e.actorId))
      h->banner.show("Asked " + nameOr(e.friendName, "Your friend") + " to accept your teleport.");
  });

  // ---- Travel. The world moves the hero; these say where and why.
  bridge.on<sim::HiddenPocketEvent>([=](const sim::HiddenPocketEvent& e) {
    if (local(e.actorId)) h->banner.show(hiddenPocketBannerText(e), 6);
  });
  bridge.on<sim::WaygateTravelEvent>([=](const sim::WaygateTravelEvent& e) {
    if (!local(e.actorId)) return;
    if (const std::optional<std::string> text = waygateTravelText(e.npcId, e.markNpcId)) h->banner.show(*text, 5);
  });
  bridge.on<sim::ShipVoyageEvent>([=](const sim::ShipVoyageEvent& e) {
    if (!local(e.actorId)) return;
    // Reported before the land is looked up, so the overlay learns of the voyage even when no
    // greeting can be made.
    shipVoyageOverlayState().reportSailed();
    if (const std::optional<std::string> text = shipLandingText(e.landId)) h->banner.show(*text);
  });
  // A scorched chart read from the bag shows on the captains' chart; one the
  // reader may not decipher shows smeared with ash.
  bridge.on<sim::ChartReadEvent>([=](const sim::ChartReadEvent& e) {
    if (!local(e.actorId)) return;
    const sim::HeartbornEntry* entry = sim::HeartbornCatalog::byChartItem(e.itemClassId);
    // Items that are not a known chart are ignored, and so is a refusal for a reason other than
    // "not_owner".
    if (entry == nullptr) return;
    if (e.ok) {
      shipVoyageOverlayState().openChart(*entry);
    } else if (e.reason == "not_owner") {
      shipVoyageOverlayState().openChart(*entry, false);
    }
  });
  bridge.on<sim::MoveRejectedEvent>([=](const sim::MoveRejectedEvent& e) {
    if (!local(e.actorId)) return;
    // May be empty, since many reasons have no sentence here; the comparison with the banner below
    // then does not matter.
    const std::optional<std::string> text = moveRefusalBannerText(e.reason);
    // A held walk into the same seal is refused step after step: the line
    // is said again only once the last saying of it is gone.
    if (text && h->banner.text() != text) h->banner.show(*text);
  });
  // The rule's own sentences: a refused road or voyage is never silent.
  bridge.on<sim::WaygateRejectedEvent>([=](const sim::WaygateRejectedEvent& e) {
    if (!local(e.actorId)) return;
    h->banner.show(sim::WaygateAuthority::rejectMessage(e.reason, e.remainingSeconds, e.requiredLevel), 5);
  });
  bridge.on<sim::ShipVoyageRejectedEvent>([=](const sim::ShipVoyageRejectedEvent& e) {
    if (!local(e.actorId)) return;
    // The open panel says it in its status line; without it, the banner does.
    ShipVoyageOverlayState& voyage = shipVoyageOverlayState();
    // Must be read before refuse, which acts on the same state. A panel that is open to read a
    // chart does not count as showing the status line, so the banner speaks then.
    const bool shown = voyage.isOpen() && !voyage.reading();
    voyage.refuse(e.reason);
    if (!shown) h->banner.show(sim::ShipTravel::rejectMessage(e.reason));
  });

  // ---- World notices. (Refusals are said over the hero, by character/.)
  bridge.on<sim::LandSummonNoticeEvent>([=](const sim::LandSummonNoticeEvent& e) {
    if (local(e.actorId)) h->banner.show(e.text, 6);
  });
  // Goes to the chat without a test of the actor: a summoned boss is news to everyone who receives
  // the event.
  bridge.on<sim::BossSummonedEvent>([=](const sim::BossSummonedEvent& e) { h->chat.addSystem(e.text); });
  // A boss chest's fading is told by the world root, which knows the chests.
  bridge.on<sim::ActorJoinedEvent>([=](const sim::ActorJoinedEvent& e) {
    if (!e.name.starts_with("[Bot]")) return;
    // Every client hears of every bot, to place it; a bot that comes
    // elsewhere (another player's arena champion) is no news to this one.
    const sim::HeadlessActor* hero = sources.hero ? sources.hero() : nullptr;
    // With no hero to compare floors with, the bot is told of rather than passed over.
    if (hero == nullptr || hero->floorId == e.floorId) h->chat.addSystem("Spawned " + e.name);
  });
  bridge.on<sim::TeleportStoneDiscoveredEvent>([=](const sim::TeleportStoneDiscoveredEvent& e) {
    if (!local(e.actorId)) return;
    if (const sim::TeleportStone* stone = sim::TeleportStoneCatalog::byId(e.stoneId)) {
      teleportStoneUnlockState().show(stone->name);
    }
  });
  // Takes everyone's lines, unlike the handlers around it; the local test is passed along as a
  // flag, so the chat can tell the player's own lines from others'.
  bridge.on<sim::ChatEvent>([=](const sim::ChatEvent& e) { h->chat.applySimChat(e, local(e.actorId)); });
  bridge.on<sim::ChatRejectedEvent>([=](const sim::ChatRejectedEvent& e) {
    // Said over the hero too (character/); the log keeps it beside the line
    // or command it answers, where the player looks for the answer.
    if (!local(e.actorId)) return;
    // Rebuilds the event with the fixed actor id "local", so the chat log gets one id for the
    // player whatever id the world used. The reason is passed on unchanged.
    h->chat.applyChatRejected(sim::ChatRejectedEvent{"local", e.reason});
  });
}

}  // namespace quill::client
