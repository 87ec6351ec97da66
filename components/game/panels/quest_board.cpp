/*
 * Turns the hero's quest log, bag and story flags, joined with the quest catalogs, into the rows,
 * cards and actions of a giver's board. Lists and statuses are not cached: they are worked out
 * from the hero on each call, so a change in the log shows the next time the board is drawn. The
 * model numbers its rows by list position and a pick rebuilds the same list to find its row, so
 * both must go through the same list methods. Actions leave as intents through the ports, and
 * their outcome is read back from the hero's log. Opening and closing go through a shared manager,
 * whose count of opens tells the board when to start afresh.
 */
#include "components/game/panels/quest_board.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "components/game/map/minimap_cache.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/panel_phrase.h"
#include "imports/creature_balance.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/map/floor_ids.h"
#include "sim/map/story_dungeons.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/quest_authority.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/quests/quest_offers.h"
#include "sim/server/world_services.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

// How long a request may go unanswered before the board takes it as refused
// (the world answers a refused acceptance or cancel with nothing at all).
constexpr auto kAnswerWait = std::chrono::seconds(5);
// This order is both the row of pane labels in the model and the cycle of the Tab key.
constexpr BoardPane kPanes[] = {BoardPane::tasks, BoardPane::quests, BoardPane::activities};

// An id the catalog lacks is shown as it stands, so a label never loses its name.
std::string npcName(const std::string& id) {
  const sim::NpcCatalogEntry* e = sim::NpcCatalog::byId(id);
  return e != nullptr ? std::string(e->name) : id;
}

// The catalog's name of an item, or none when the catalog lacks it.
std::optional<std::string> knownItemName(std::int64_t id) {
  if (sim::ItemImport::byId(id) == nullptr) return std::nullopt;
  return sim::ItemDisplay::nameForId(id);
}

// A missing item still gets a readable label: id 42 becomes "Item #42", in the player's language.
std::string itemNameOrNumber(std::int64_t id) {
  return knownItemName(id).value_or(phrase("Item #{id}", {{"id", std::to_string(id)}}));
}

// The balance table is keyed by id, so finding a class name means walking it; the first match
// wins. A class the table lacks is shown by its class name.
std::string creatureNameOf(const std::string& className) {
  for (const auto& [id, entry] : sim::CreatureBalanceData::byId()) {
    if (entry.className == className) return entry.displayName;
  }
  return className;
}

// Commas go between all names but the last, which follows the translated "and": three names give
// "A, B and C", two give "A and B". No names give an empty string.
std::string joinNames(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  if (names.size() == 1) return names.front();
  std::string out;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  // The word alone, not a frame: a frame "{a} and {b}" would also take apart
  // any drawn line that holds an "and".
  return out + " " + phrase("and") + " " + names.back();
}

}  // namespace

// The English word is also the key the model hands to phrase(), so rewording one here changes what
// has to be translated.
const char* contractStatusLabel(DezoduContractStatus s) {
  switch (s) {
    case DezoduContractStatus::available:
      return "Available";
    case DezoduContractStatus::hunting:
      return "Hunting";
    case DezoduContractStatus::ready:
      return "Ready";
    case DezoduContractStatus::completed:
      return "Completed";
  }
  // Reached only by a value outside the enumerators; the switch has no default.
  return "";
}

std::string loreWhereLabel(const sim::ChronicleLore& entry) {
  std::string place;
  // A floor that lies in no land leaves the place empty rather than failing.
  if (const auto located = sim::Lands::locate(entry.floor); located && located->land != nullptr) {
    place = phrase(located->land->name) + " " + sim::Lands::offsetLabel(located->offset);
  }
  const std::optional<HuntingGround> ground = HuntingGroundCatalog::instance().nearest(entry.floor, entry.x, entry.y);
  // With no hunting ground on record for the floor, the land and offset stand alone.
  if (!ground) return place;
  return phrase("{place}, near {ground}", {{"place", place}, {"ground", phrase(ground->name)}});
}

std::vector<std::string> unreadLoreLines(const sim::QuestBalanceEntry& quest,
                                         const std::function<bool(const std::string&)>& flagSet) {
  std::vector<std::string> out;
  if (quest.objective != sim::QuestObjective::investigate) return out;
  for (const std::string& id : quest.targetLoreIds) {
    const std::optional<sim::ChronicleLore> entry = sim::ChronicleLore::byId(id);
    // An unset flagSet counts nothing as read, so each entry the catalog knows is then listed.
    if (!entry || (flagSet && flagSet(entry->flag()))) continue;
    out.push_back(phrase(entry->title) + ": " + loreWhereLabel(*entry));
  }
  return out;
}

// Falls back in two steps: a giver outside any land gives the sentence without a place, and a
// giver the catalog lacks gives that same sentence with the raw id as the name.
std::string storyElsewhereText(const sim::QuestBalanceEntry& quest) {
  const sim::NpcCatalogEntry* giver = sim::NpcCatalog::byId(quest.giver);
  const std::string name = giver != nullptr ? std::string(giver->name) : quest.giver;
  if (giver != nullptr) {
    if (const auto located = sim::Lands::locate(giver->floorId); located && located->land != nullptr) {
      return phrase("Next in story: {title}. Find {name} on {land} {offset}.",
                    {{"title", phrase(quest.title)},
                     {"name", phrase(name)},
                     {"land", phrase(located->land->name)},
                     {"offset", sim::Lands::offsetLabel(located->offset)}});
    }
  }
  return phrase("Next in story: {title}. Find {name}.", {{"title", phrase(quest.title)}, {"name", phrase(name)}});
}

std::vector<QuestHudChip> activeQuestHudChips(const sim::HeadlessActor& hero) {
  // The rule is the shared one; the HUD adds the creature's name to each chip.
  std::vector<QuestHudChip> out;
  for (sim::QuestHudChip& chip : sim::activeQuestHudChips(hero.questLog)) {
    // The name is looked up before the next line moves the class name out of the chip; after the
    // move the string could no longer be relied on.
    std::string name = creatureNameOf(chip.creatureClassName);
    out.push_back({std::move(chip.questId), std::move(chip.creatureClassName), std::move(name), chip.kills, chip.count});
  }
  return out;
}

const char* boardPaneLabel(BoardPane pane) {
  switch (pane) {
    case BoardPane::tasks:
      return "Tasks";
    case BoardPane::quests:
      return "Quests";
    case BoardPane::activities:
      return "Activities";
  }
  return "";
}

// The parts are gathered first and then joined by single spaces, in the order of the blocks below:
// 50 experience, 20 gold and a stack of 3 read "50 XP 20 gold 3" and the item's name. Amounts of
// zero or less are left out.
std::string dezoduQuestRewardLabel(const sim::QuestBalanceEntry& q) {
  std::vector<std::string> parts;
  if (q.rewardExperience > 0) parts.push_back(phrase("{amount} XP", {{"amount", std::to_string(q.rewardExperience)}}));
  if (q.rewardGold > 0) parts.push_back(phrase("{amount} gold", {{"amount", std::to_string(q.rewardGold)}}));
  for (const sim::QuestRewardStack& s : q.rewardStacks) {
    parts.push_back(std::to_string(s.count) + " " + sim::ItemDisplay::nameForId(s.itemClassId));
  }
  // Promised exactly when the turn-in draws one: the quest names no items of
  // its own and no ordinary group (a unique group is a draw of its own).
  if (q.rewardRandomWeapon && q.rewardItemGroups.empty() && q.rewardItemIds.empty()) {
    parts.push_back(phrase("Random weapon"));
  }
  for (const std::int64_t g : q.rewardItemGroups) {
    parts.push_back(phrase("Random tier {tier} item", {{"tier", std::to_string(g)}}));
  }
  for (const std::int64_t g : q.rewardItemUniqueGroups) {
    parts.push_back(phrase("Random tier {tier} unique", {{"tier", std::to_string(g)}}));
  }
  for (const std::int64_t id : q.rewardItemIds) parts.push_back(sim::ItemDisplay::nameForId(id));
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

// With 1 of 3 done, group 2 and category "armor" this reads "Craft a group 2 body armor at the
// Holy Forge: 1 / 3". Once done reaches the count, the wording changes to the finished form, which
// names neither group nor item.
std::string forgeCraftObjectiveLabel(const sim::QuestBalanceEntry& q, std::int64_t done) {
  const std::string count = std::to_string(done) + " / " + std::to_string(q.count);
  if (done >= q.count) return phrase("Crafted at the Holy Forge: {count}", {{"count", count}});
  // An unset or unlisted category falls through to "weapon".
  const std::string noun = phrase(q.craftCategory == std::optional<std::string>("armor")     ? "body armor"
                                  : q.craftCategory == std::optional<std::string>("jewelry") ? "piece of jewelry"
                                                                                             : "weapon");
  // A group below 1 sets no group, so the sentence leaves it out.
  if (q.craftGroup < 1) return phrase("Craft a {what} at the Holy Forge: {count}", {{"what", noun}, {"count", count}});
  return phrase("Craft a group {group} {what} at the Holy Forge: {count}",
                {{"group", std::to_string(q.craftGroup)}, {"what", noun}, {"count", count}});
}

// The manager is kept as a plain pointer and must outlive the board, since the destructor still
// calls it.
QuestBoardState::QuestBoardState(Ports ports, QuestOverlayStateManager& manager)
    : _ports(std::move(ports)), _manager(&manager) {
  // Opens made before this board existed count as known, so the listener does not announce them
  // later.
  _adopted = _manager->opens();
  _listener = _manager->notifier.addListener([this] {
    // The manager may notify for reasons other than an open. Only a board that is open under a
    // count not yet taken up goes further.
    if (!_manager->isOpen() || _adopted == _manager->opens()) return;
    adoptOpen();
    // The open is adopted before this call, so whoever draws the board in answer to it finds the
    // new pane and no old message. The board's own opens are left out through _opening.
    if (!_opening && _ports.openedElsewhere) _ports.openedElsewhere();
  });
}

// The listener captures this board, so it has to go before the board does. A launcher token of 0
// means no launcher was ever installed from here.
QuestBoardState::~QuestBoardState() {
  _manager->notifier.removeListener(_listener);
  if (_launcherToken != 0) _manager->removeActivityLauncher(_launcherToken);
}

void QuestBoardState::setActivityLauncher(QuestOverlayStateManager::ActivityLauncher launcher) {
  // Only the newest token is kept; the destructor hands that one back.
  _launcherToken = _manager->setActivityLauncher(std::move(launcher));
}

// The flag is up only during the manager's call, so a notification sent from inside it is not
// mistaken for an open from elsewhere.
void QuestBoardState::openWithCooldown(const std::string& npcId, double cooldownSeconds, const std::string& pane) {
  _opening = true;
  _manager->openWithCooldown(npcId, cooldownSeconds, pane.empty() ? std::nullopt : std::optional<std::string>(pane));
  _opening = false;
  // Does nothing if the listener already took up this open during the call above; otherwise the
  // board is reset here.
  adoptOpen();
}

void QuestBoardState::adoptOpen() {
  // Makes repeated calls harmless: without this check a second call for the same open would put
  // the pane back and wipe the message of a board already in use.
  if (_adopted == _manager->opens()) return;
  _adopted = _manager->opens();
  // A board opens fresh: on Tasks unless the Quests pane was asked for.
  const std::optional<std::string> pane = _manager->takePane();
  _pane = pane == std::optional<std::string>("quests") ? BoardPane::quests : BoardPane::tasks;
  _message.reset();
  _awaited.reset();
}

bool QuestBoardState::openFor(const NpcScreenRequest& request) {
  // A request for another screen is turned down before the manager is touched, so a board already
  // open stays as it is.
  if (request.screen != NpcScreen::questBoard) return false;
  openWithCooldown(request.npcId, request.cooldownSeconds, request.pane);
  return true;
}

// Serves both the wait for an answer and the activity cooldown, so a clock given through the ports
// steers both. The fallback is the system clock, cut to microseconds.
sim::Timestamp QuestBoardState::now() const {
  if (_ports.now) return _ports.now();
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// The fixed name stands in when the manager has no catalog entry for the giver.
std::string QuestBoardState::giverName() const {
  const sim::NpcCatalogEntry* e = _manager->giver();
  return e != nullptr ? std::string(e->name) : "Dezodu";
}

std::string QuestBoardState::storyArc() const {
  // The arc is looked up by the main giver, not by the giver shown, so the id is mapped first.
  return sim::QuestMasterCatalog::questArcForGiver(sim::QuestMasterCatalog::mainGiverOf(giverNpcId()));
}

// Dropping the awaited request only stops the board from reporting on it; the intent has already
// gone to the world and still takes effect there.
void QuestBoardState::setPane(BoardPane pane) {
  _pane = pane;
  _message.reset();
  _awaited.reset();
}

// Worked out anew on each call while a request is awaited, and changes nothing itself. For an
// acceptance, 3 seconds without an entry in the log reads as waiting and 6 seconds as refused; if
// the log shows it accepted at 7 seconds, the text turns to accepted.
std::optional<std::string> QuestBoardState::message() const {
  if (!_awaited) return _message;
  const sim::QuestProgressEntry* entry = progress(_awaited->questId);
  const bool accepted = entry != nullptr && entry->accepted;
  // Both successes are tested before the time limit, so a late answer still counts.
  if (_awaited->accept && accepted) return phrase("Quest accepted");
  // A quest with no entry in the log counts as cancelled too, not only one whose entry is no
  // longer accepted.
  if (!_awaited->accept && !accepted) return phrase("Quest cancelled");
  if (now() - _awaited->since > kAnswerWait) {
    return phrase(_awaited->accept ? "This quest cannot be accepted now" : "This quest cannot be cancelled now");
  }
  return phrase("Waiting for the world's answer…");
}

void QuestBoardState::onTab() {
  const auto at = std::find(std::begin(kPanes), std::end(kPanes), _pane) - std::begin(kPanes);
  // The remainder wraps the last pane to the first: from Activities, index 2, (2 + 1) % 3 gives 0,
  // Tasks. Going through setPane also clears the message.
  setPane(kPanes[(at + 1) % std::size(kPanes)]);
}

// Null covers three cases alike: no hero port, no hero in the world yet, and no entry for the
// quest. Callers read each of them as not accepted.
const sim::QuestProgressEntry* QuestBoardState::progress(const std::string& questId) const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr ? hero->questLog.get(questId) : nullptr;
}

// Adds up every stack of the item, so stacks of 5 and 3 give 8. Entries with a count of zero or
// less add nothing.
std::int64_t QuestBoardState::heldCount(std::int64_t itemClassId) const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr) return 0;
  std::int64_t n = 0;
  for (const sim::HeadlessInventoryEntry& e : hero->inventory) {
    if (e.itemClassId == itemClassId && e.count > 0) n += e.count;
  }
  return n;
}

// Without a hero every flag reads as unset, so a quest that requires one shows as locked.
bool QuestBoardState::storyFlag(const std::string& flag) const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr && hero->storyFlag(flag);
}

// The order is what the player's pick refers to, so model(), contractCards() and choose() all take
// their lists from here. Without a hero an empty log is used, and the board lists what someone
// with no quest history would see.
std::vector<const sim::QuestBalanceEntry*> QuestBoardState::questsForPane(BoardPane pane) const {
  static const sim::QuestLog kEmpty;
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  const sim::QuestLog& log = hero != nullptr ? hero->questLog : kEmpty;
  std::vector<const sim::QuestBalanceEntry*> out;
  if (pane == BoardPane::tasks) {
    for (const sim::QuestBalanceEntry* q : sim::QuestCatalog::entriesForBoard(sim::QuestBoard::task)) {
      if (q->giver == giverNpcId() && sim::dezoduBoardVisible(*q, log)) out.push_back(q);
    }
  } else if (pane == BoardPane::quests) {
    // Story quests come before side quests, whatever their order in the catalog.
    for (const sim::QuestBoard board : {sim::QuestBoard::quest, sim::QuestBoard::side}) {
      for (const sim::QuestBalanceEntry* q : sim::QuestCatalog::entriesForBoard(board)) {
        // This pane also shows a quest given by someone else when the hero is to report to this
        // giver. The Tasks pane lists the giver's own contracts only.
        if ((q->giver == giverNpcId() || sim::questReportsTo(*q, giverNpcId(), log)) && sim::dezoduBoardVisible(*q, log)) {
          out.push_back(q);
        }
      }
    }
  }
  return out;
}

// The shared rule gets both sources of progress: the log entry, which may be null, and a way to
// count items in the bag.
std::int64_t QuestBoardState::done(const sim::QuestBalanceEntry& quest) const {
  return sim::questObjectiveProgress(quest, progress(quest.id), [this](std::int64_t id) { return heldCount(id); });
}

// The accepted mark is tested first, so a quest completed before and taken again shows as hunting
// or ready, not completed. With a count of 10, progress 9 is hunting and 10 is ready.
DezoduContractStatus QuestBoardState::status(const sim::QuestBalanceEntry& quest) const {
  const sim::QuestProgressEntry* entry = progress(quest.id);
  if (entry == nullptr || !entry->accepted) {
    return entry != nullptr && entry->completed ? DezoduContractStatus::completed : DezoduContractStatus::available;
  }
  return done(quest) < quest.count ? DezoduContractStatus::hunting : DezoduContractStatus::ready;
}

std::string QuestBoardState::objectiveLabel(const sim::QuestBalanceEntry& q) const {
  const std::int64_t d = done(q);
  const std::string dc = std::to_string(d) + " / " + std::to_string(q.count);
  switch (q.objective) {
    case sim::QuestObjective::kill:
      // Only the first target is named, even when kills of several kinds are listed.
      return q.targetClassNames.empty() ? dc : dc + " " + creatureNameOf(q.targetClassNames.front());
    case sim::QuestObjective::talk: {
      std::vector<std::string> names;
      for (const std::string& id : q.talkTargetNpcIds()) names.push_back(npcName(id));
      // The count appears only from two listed people on; for a single one the change from "Speak"
      // to "Spoke" already tells it.
      const std::string suffix = q.targetNpcIds.size() >= 2 ? ": " + dc : std::string();
      return phrase(d < q.count ? "Speak with {names}" : "Spoke with {names}", {{"names", joinNames(names)}}) + suffix;
    }
    case sim::QuestObjective::deliver: {
      const std::string npc = q.targetNpcId ? npcName(*q.targetNpcId) : std::string();
      // An item the catalog lacks is called "the item" here, where a collect line would show its
      // number.
      const std::string item =
          q.questItemId ? knownItemName(*q.questItemId).value_or(phrase("the item")) : phrase("the item");
      return phrase(d < q.count ? "Bring {item} to {npc}" : "Delivered {item} to {npc}",
                    {{"item", item}, {"npc", npc}});
    }
    case sim::QuestObjective::investigate:
      return phrase("Investigate: {progress}", {{"progress", dc}});
    case sim::QuestObjective::collect: {
      // A quest without a list of lines uses its single item and the overall progress; one with a
      // list shows the bag count of each line instead.
      if (q.collectItems.empty()) {
        const std::string item = q.collectItemId ? itemNameOrNumber(*q.collectItemId) : phrase("items");
        return phrase("Collect: {progress}", {{"progress", dc + " " + item}});
      }
      std::string out;
      for (std::size_t i = 0; i < q.collectItems.size(); ++i) {
        const sim::QuestRewardStack& line = q.collectItems[i];
        // A surplus is cut to what is asked: 8 held of 5 reads "5 / 5". The inner max keeps the
        // upper bound from falling below 0, since std::clamp requires its low bound not to exceed
        // the high one.
        const std::int64_t held =
            std::clamp<std::int64_t>(heldCount(line.itemClassId), 0, std::max<std::int64_t>(0, line.count));
        if (i > 0) out += ", ";
        out += std::to_string(held) + " / " + std::to_string(line.count) + " " + itemNameOrNumber(line.itemClassId);
      }
      return phrase("Collect: {progress}", {{"progress", out}});
    }
    case sim::QuestObjective::craft:
      return forgeCraftObjectiveLabel(q, d);
  }
  return dc;
}

// An empty result means the quest is open to the hero. Level is tested before the story, so a hero
// short of both is told the level first. Without a hero the level test is skipped and only the
// flags decide.
std::optional<std::string> QuestBoardState::lockMessage(const sim::QuestBalanceEntry& q) const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero != nullptr && hero->level() < q.minimumLevel) {
    return phrase("Requires level {level}", {{"level", std::to_string(q.minimumLevel)}});
  }
  if (!q.flagsAllow([this](const std::string& f) { return storyFlag(f); })) {
    // A quest a heartborn's chart opens says what to do about it.
    for (const sim::ChronicleHeartborn& h : sim::ChronicleHeartborn::all()) {
      const std::string read = h.readFlag();
      // The hint fits only when this chart is unread and the quest itself asks for its flag;
      // otherwise the general story message below is given.
      if (!storyFlag(read) &&
          std::find(q.requiresFlags.begin(), q.requiresFlags.end(), read) != q.requiresFlags.end()) {
        return phrase("Read the scorched chart first");
      }
    }
    return phrase("The story has not reached this yet");
  }
  return std::nullopt;
}

// Taking the larger keeps the activity closed until both sources agree: 30 seconds reported and 45
// from the hero's record give 45. Without a hero only the reported value counts.
double QuestBoardState::activityCooldownRemaining() const {
  const double reported = _manager->cooldownRemainingSeconds(giverNpcId());
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr) return reported;
  return std::max(reported,
                  sim::StoryDungeons::remainingSecondsForGiver(giverNpcId(), now(), hero->activityStartedAtByGiver));
}

// As with quests, choose() picks by position in this list, so the rows must be built from it
// unchanged.
std::vector<const sim::StoryDungeon*> QuestBoardState::activities() const {
  return sim::StoryDungeons::unlockedActivityTabEntries(
      [this](std::string_view flag) { return storyFlag(std::string(flag)); }, giverNpcId());
}

bool QuestBoardState::hasEntryItem(const sim::StoryDungeon& activity) const {
  // An activity that names no entry item asks for nothing, so it passes.
  if (!activity.entryItemId) return true;
  return heldCount(*activity.entryItemId) > 0;
}

std::optional<std::string> QuestBoardState::entryItemRequirementLabel(const sim::StoryDungeon& activity) const {
  if (!activity.entryItemId) return std::nullopt;
  const std::string name = itemNameOrNumber(*activity.entryItemId);
  // The same item is worded as a cost when the hero holds it and as a condition when not.
  return phrase(hasEntryItem(activity) ? "Consumes 1 {item} on start." : "Requires 1 {item} in your bag.",
                {{"item", name}});
}

std::string QuestBoardState::submitActor() const {
  return sim::submitIntentActorId(_ports.actorId ? _ports.actorId() : std::string());
}

// True means the intent was handed over, not that the world agreed to it.
bool QuestBoardState::send(const sim::SimIntent& intent) {
  if (!_ports.submit) return false;
  _ports.submit(intent);
  return true;
}

// Tests what can be told locally first, so the player gets a reason instead of silence. An id the
// catalog lacks skips those tests and is sent as it is. Each early return sets a message and drops
// the awaited request, since message() would otherwise go on showing the older request's state.
bool QuestBoardState::accept(const std::string& questId) {
  const sim::QuestBalanceEntry* quest = sim::QuestCatalog::questById(questId);
  if (quest != nullptr) {
    if (auto lock = lockMessage(*quest)) {
      _message = std::move(*lock);
      _awaited.reset();
      return false;
    }
  }
  // One task contract at a time: the world would refuse the second silently.
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (quest != nullptr && hero != nullptr && quest->board == sim::QuestBoard::task) {
    // The task already under way may be asked for again; only a different one is turned away here.
    if (const auto current = sim::QuestAuthority::acceptedTaskId(*hero); current && *current != questId) {
      _message = phrase("Cancel the current task first");
      _awaited.reset();
      return false;
    }
  }
  if (!send(sim::SimIntent(sim::AcceptQuestIntent{submitActor(), questId}))) {
    _message = phrase("Quest unavailable");
    _awaited.reset();
    return false;
  }
  // The world refuses an acceptance without an answer: the board says it
  // was accepted only once the world's answer shows in the hero's log. A
  // world that answers at once has answered already, so no answer is a no.
  _awaited = Awaited{questId, true, now()};
  // An old message is cleared so that it cannot return once the awaited request is dropped.
  _message.reset();
  if (_ports.answersAtOnce && _ports.answersAtOnce()) settleAwaited();
  return true;
}

// Looks at the log once and fixes the text, so there is no waiting state: an accept not in the log
// is a refusal, and so is a cancel whose quest is still accepted. Call it only when the world has
// already had its chance to answer.
void QuestBoardState::settleAwaited() {
  if (!_awaited) return;
  const sim::QuestProgressEntry* entry = progress(_awaited->questId);
  const bool accepted = entry != nullptr && entry->accepted;
  if (_awaited->accept) {
    _message = phrase(accepted ? "Quest accepted" : "This quest cannot be accepted now");
  } else {
    _message = phrase(accepted ? "This quest cannot be cancelled now" : "Quest cancelled");
  }
  _awaited.reset();
}

bool QuestBoardState::cancel(const std::string& questId) {
  // With no way to send, the earlier message and awaited request are left untouched.
  if (!send(sim::SimIntent(sim::CancelQuestIntent{submitActor(), questId}))) return false;
  _awaited = Awaited{questId, false, now()};
  _message.reset();
  if (_ports.answersAtOnce && _ports.answersAtOnce()) settleAwaited();
  return true;
}

// No request is awaited here, unlike accept() and cancel(): the board is closed by then and has
// nowhere to show the answer.
bool QuestBoardState::complete(const std::string& questId) {
  // The board closes first: the reward or the refusal arrives as the world's
  // events, shown over the game.
  close();
  return send(sim::SimIntent(sim::TurnInQuestIntent{submitActor(), questId}));
}

bool QuestBoardState::openStoryActivity(const sim::StoryDungeon& activity) {
  // Both refusals come before close(), so a pick that cannot start anything leaves the board open.
  if (activityCooldownRemaining() > 0) return false;
  // An owned string, because it is kept in _pendingActivity and compared again while the launcher
  // runs.
  const std::string classId(activity.classId);
  if (_pendingActivity == classId) return false;
  close();
  // Shown as it stands when no launcher is installed; otherwise the launcher's own reply replaces
  // it.
  std::string reply = phrase("Activity unavailable.");
  // A copy: the launch may install another launcher while it runs.
  const QuestOverlayStateManager::ActivityLauncher launcher = _manager->activityLauncher();
  if (launcher) {
    // Pending while the launcher runs, so a second pick cannot open it twice.
    _pendingActivity = classId;
    reply = launcher(
        ActivityLaunch{.classId = classId, .levelCount = activity.levelCount(), .teleportPlayer = true, .goldCost = 0});
    _pendingActivity.reset();
  }
  // An empty reply means there is nothing to tell, so no banner is raised.
  if (!reply.empty() && _ports.banner) _ports.banner(reply);
  // True says that a launcher was run; whether the activity began is told only by its reply.
  return launcher != nullptr;
}

// Follows the same two rules as accept(), so a card offers only what accept() would send. A change
// to one has to be made in the other.
bool QuestBoardState::canAccept(const sim::QuestBalanceEntry& quest) const {
  if (lockMessage(quest)) return false;
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr || quest.board != sim::QuestBoard::task) return true;
  const auto current = sim::QuestAuthority::acceptedTaskId(*hero);
  return !current || *current == quest.id;
}

// Answers for the same next story quest as storyPointer(), but for the opposite case: once another
// giver is named for it this returns null, so the two never both point the player somewhere.
const sim::QuestBalanceEntry* QuestBoardState::storyQuestHere() const {
  static const sim::QuestLog kNoLog;
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  // The static empty log gives the reference something that lives on after this line when there is
  // no hero.
  const sim::QuestLog& log = hero != nullptr ? hero->questLog : kNoLog;
  const sim::QuestBalanceEntry* story = sim::Chronicle::nextStoryQuest(giverNpcId(), log);
  if (story == nullptr || sim::Chronicle::storyGiverOf(story, giverNpcId(), log)) return nullptr;
  // A chapter taken and still being played is on the hero's log, not waiting here.
  return sim::Chronicle::storyNeedsBoard(story, log) ? story : nullptr;
}

std::string QuestBoardState::storyPointer() const {
  static const sim::QuestLog kNoLog;
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  const sim::QuestLog& log = hero != nullptr ? hero->questLog : kNoLog;
  const sim::QuestBalanceEntry* story = sim::Chronicle::nextStoryQuest(giverNpcId(), log);
  // Empty also when the story has no next quest at all, so the caller can simply test the text.
  if (story == nullptr || !sim::Chronicle::storyGiverOf(story, giverNpcId(), log)) return {};
  return storyElsewhereText(*story);
}

std::vector<ContractCard> QuestBoardState::contractCards(BoardPane pane,
                                                         const std::function<bool(std::int64_t)>& hasIcon) const {
  std::vector<ContractCard> cards;
  // Looked up once before the loop, since the answer is the same for each card.
  const sim::QuestBalanceEntry* story = storyQuestHere();
  for (const sim::QuestBalanceEntry* q : questsForPane(pane)) {
    ContractCard c;
    c.questId = q->id;
    c.title = q->title;
    c.description = q->description;
    // The board is compared as well, so only a card from the main quest board can carry the story
    // mark.
    c.isStoryQuest = story != nullptr && q->board == sim::QuestBoard::quest && story->id == q->id;
    c.status = status(*q);
    c.headingWords = contractHeadingWords(*q);
    c.showsObjective = contractShowsObjective(*q, c.status);
    c.objectiveLabel = objectiveLabel(*q);
    // The test for a positive count avoids dividing by zero, and the clamp keeps the bar between
    // empty and full: 7 of 10 gives 0.7, 12 of 10 gives 1.0.
    c.progress =
        q->count > 0 ? std::clamp(static_cast<double>(done(*q)) / static_cast<double>(q->count), 0.0, 1.0) : 0.0;
    // Places still to be read matter only while the quest is under way, so other cards carry none.
    if (c.status == DezoduContractStatus::hunting) {
      c.loreLines = unreadLoreLines(*q, [this](const std::string& f) { return storyFlag(f); });
    }
    c.rewardLabel = dezoduQuestRewardLabel(*q);
    c.rewardChips = questRewardChips(*q, hasIcon);
    // A hunt of several kinds gets no portrait, as one creature would stand for all of them.
    if (q->objective == sim::QuestObjective::kill && q->targetClassNames.size() == 1) {
      c.portraitClassName = q->targetClassNames.front();
    } else if (q->objective == sim::QuestObjective::collect) {
      const std::vector<sim::QuestRewardStack> lines = q->collectLines();
      // The quest's single item comes first; the first of its collect lines is used only without
      // one.
      if (q->collectItemId) {
        c.portraitItemId = q->collectItemId;
      } else if (!lines.empty()) {
        c.portraitItemId = lines.front().itemClassId;
      }
    }
    c.action = contractAction(c.status, canAccept(*q), lockMessage(*q));
    cards.push_back(std::move(c));
  }
  return cards;
}

std::vector<ActivityCard> QuestBoardState::activityCards() const {
  std::vector<ActivityCard> cards;
  // Read once, so every card of the pane is judged by the same remaining time.
  const double cd = activityCooldownRemaining();
  for (const sim::StoryDungeon* a : activities()) {
    ActivityCard c;
    c.classId = std::string(a->classId);
    c.title = std::string(a->title);
    c.description = std::string(a->description);
    c.requirement = entryItemRequirementLabel(*a);
    // With nothing pending the optional is empty and equals no class id, so each card is then
    // free.
    c.pending = _pendingActivity == c.classId;
    // Three conditions close the button: a running cooldown, a missing entry item and a launch in
    // progress. The row in model() applies the same three.
    c.enabled = !(cd > 0) && hasEntryItem(*a) && !c.pending;
    c.buttonLabel = c.pending ? std::string("Opening…") : std::string(a->buttonLabel);
    cards.push_back(std::move(c));
  }
  return cards;
}

// Builds the board as plain text: a header with the panes and notes, then one option for each
// listed quest or activity. Options keep the order of their list, because choose() takes a
// position in it.
PanelScreenModel QuestBoardState::model() const {
  PanelScreenModel m;
  m.title = giverName();
  if (const sim::NpcCatalogEntry* e = _manager->giver(); e != nullptr && !e->title.empty()) {
    m.title += " - " + std::string(e->title);
  }
  std::string chips;
  for (const BoardPane p : kPanes) {
    if (!chips.empty()) chips += "  ";
    const std::string label = phrase(boardPaneLabel(p));
    // The current pane stands in brackets, as in "[Tasks]  Quests  Activities".
    chips += p == _pane ? "[" + label + "]" : label;
  }
  m.text = chips + "\n";
  if (_pane == BoardPane::activities) {
    m.text += phrase("Private hunts {name} can send you on.", {{"name", giverName()}});
    if (const double cd = activityCooldownRemaining(); cd > 0) {
      m.text += "\n" + phrase("Next activity in {time}.", {{"time", sim::AccountPlayCooldown::formatRemaining(cd)}});
    }
    const double cd = activityCooldownRemaining();
    for (const sim::StoryDungeon* a : activities()) {
      const bool pending = _pendingActivity == std::string(a->classId);
      const bool enabled = !(cd > 0) && hasEntryItem(*a) && !pending;
      std::string row = std::string(a->title) + " - " + (pending ? phrase("Opening…") : phrase(a->buttonLabel));
      if (const auto item = entryItemRequirementLabel(*a)) row += " (" + *item + ")";
      // The mark only informs; the row stays in the list so that the numbers of the rows after it
      // do not shift.
      if (!enabled) row += " [" + phrase("locked") + "]";
      m.options.push_back(std::move(row));
    }
    if (m.options.empty()) m.text += "\n" + phrase("No activities available.");
  } else {
    if (const std::string elsewhere = storyPointer(); !elsewhere.empty()) m.text += elsewhere + "\n";
    m.text += phrase("Contracts for those who would become Hunters.");
    const auto quests = questsForPane(_pane);
    for (const sim::QuestBalanceEntry* q : quests) {
      const DezoduContractStatus s = status(*q);
      std::string row = "[" + phrase(contractStatusLabel(s)) + "] " + q->title + " - " + objectiveLabel(*q);
      if (const std::string reward = dezoduQuestRewardLabel(*q); !reward.empty()) row += " - " + reward;
      // The note in parentheses tells what a pick would do in this state, matching the switch in
      // choose(); an available quest carries one only when something locks it.
      if (s == DezoduContractStatus::available) {
        if (const auto lock = lockMessage(*q)) row += " (" + *lock + ")";
      } else if (s == DezoduContractStatus::hunting) {
        row += " (" + phrase("pick to cancel") + ")";
        for (const std::string& line : unreadLoreLines(*q, [this](const std::string& f) { return storyFlag(f); })) {
          // Added to the same row with a line break, not as an option of its own, so one quest
          // still takes exactly one number.
          row += "\n   " + line;
        }
      } else if (s == DezoduContractStatus::ready) {
        row += " (" + phrase("pick to turn in") + ")";
      }
      m.options.push_back(std::move(row));
      // A hunt of one kind of creature shows the creature itself.
      const bool oneQuarry = q->objective == sim::QuestObjective::kill && q->targetClassNames.size() == 1;
      // An empty name is pushed for the other quests, so that portraits and options stay matched
      // by position.
      m.optionPortraits.push_back(oneQuarry ? q->targetClassNames.front() : std::string());
    }
    if (quests.empty()) m.text += "\n" + phrase(_pane == BoardPane::tasks ? "No tasks posted." : "No quests posted.");
  }
  // Comes last for every pane, so the result of an action shows on whichever pane is open.
  if (const auto said = message()) m.text += "\n" + *said;
  m.footer = "1-9 pick   Tab pane   PgUp/PgDn page   Esc leave";
  return m;
}

// The index counts from zero into the list as it is now, not as it was drawn, and one past the end
// is refused. The result is that of the action taken: false when nothing was sent or launched.
bool QuestBoardState::choose(std::size_t index) {
  if (!isOpen()) return false;
  if (_pane == BoardPane::activities) {
    const auto list = activities();
    if (index >= list.size()) return false;
    return openStoryActivity(*list[index]);
  }
  const auto quests = questsForPane(_pane);
  if (index >= quests.size()) return false;
  const sim::QuestBalanceEntry& q = *quests[index];
  // The status is read again at the moment of the pick: a hunt that was finished after the board
  // was drawn is turned in, not cancelled.
  switch (status(q)) {
    case DezoduContractStatus::available:
      return accept(q.id);
    case DezoduContractStatus::hunting:
      return cancel(q.id);
    case DezoduContractStatus::ready:
      return complete(q.id);
    case DezoduContractStatus::completed:
      return false;
  }
  return false;
}

}  // namespace quill::client
