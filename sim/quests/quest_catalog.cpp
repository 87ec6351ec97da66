/*
 * Turns quest records from JSON into typed entries, keeps them in one process-wide catalog, and
 * answers the rule questions that depend on them. A record passes through small field readers into
 * an entry. The catalog is filled either from a JSON string or from the loaded content, and each
 * fill first clears the old entries. The free functions at the end combine an entry with a
 * character's quest log to decide prerequisites, exclusions, board visibility and where to report.
 * They don't touch the catalog, so they work on whatever entry and log they are handed. A fill
 * must come before lookups, which otherwise find nothing.
 */
#include "sim/quests/quest_catalog.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "imports/quest_content.h"

namespace quill::sim {
namespace {

struct State {
  OrderedMap<std::string, QuestBalanceEntry> byId;
  std::int64_t portalGoldCost = QuestCatalog::kDefaultPortalGoldCost;
};

// Built on first use, so it is ready even for callers that run during static initialisation.
// Access takes no lock here, so a reload must not overlap with readers.
State& state() {
  static State s;
  return s;
}

// Text keys whose other kinds count as missing (the giver, the arc, ...).
std::optional<std::string> lenientText(const Json& record, std::string_view key) {
  const Json* v = member(record, key);
  if (v == nullptr || !v->is_string() || v->get_ref<const std::string&>().empty()) return std::nullopt;
  return v->get<std::string>();
}

std::string text(const Json& record, std::string_view key, std::string fallback = "") {
  return readString(record, key).value_or(std::move(fallback));
}

// A missing list reads as empty, and a value that is no list throws. Elements are treated more
// mildly: non-strings and empty strings are dropped without an error.
std::vector<std::string> textList(const Json& record, std::string_view key) {
  std::vector<std::string> out;
  const Json* list = readList(record, key);
  if (list == nullptr || !list->is_array()) {
    if (list != nullptr) throwWrongType(key, "a list", *list);
    return out;
  }
  for (const Json& e : *list) {
    if (e.is_string() && !e.get_ref<const std::string&>().empty()) out.push_back(e.get<std::string>());
  }
  return out;
}

// Each element an integer (null as 0), only those above 0 kept.
std::vector<std::int64_t> positiveList(const Json& record, std::string_view key) {
  std::vector<std::int64_t> out;
  const Json* list = readList(record, key);
  if (list == nullptr) return out;
  if (!list->is_array()) throwWrongType(key, "a list", *list);
  for (const Json& e : *list) {
    // Skipping null gives the same result as reading it as 0, since values below 1 are dropped
    // anyway.
    if (e.is_null()) continue;
    if (!e.is_number()) throwWrongType(key, "a list of numbers", e);
    if (const std::int64_t v = truncatedInt(e); v > 0) out.push_back(v);
  }
  return out;
}

// The id's key is a parameter because reward stacks and collected items name it differently. A
// missing id or count reads as 0, which drops the line, so {itemClassId: 7} without a count yields
// nothing.
std::vector<QuestRewardStack> stacks(const Json& record, std::string_view key, const char* idKey) {
  std::vector<QuestRewardStack> out;
  const Json* list = readList(record, key);
  if (list == nullptr) return out;
  if (!list->is_array()) throwWrongType(key, "a list", *list);
  for (const Json& e : *list) {
    if (!e.is_object()) continue;
    const QuestRewardStack s{readNumberAsInt(e, idKey).value_or(0), readNumberAsInt(e, "count").value_or(0)};
    if (s.itemClassId >= 1 && s.count >= 1) out.push_back(s);
  }
  return out;
}

bool flag(const Json& record, std::string_view key) {
  return isJsonTrue(record, key);
}

}  // namespace

// Any unknown or empty word becomes a kill quest, so a misspelt objective loads without an error.
QuestObjective parseQuestObjective(std::string_view t) noexcept {
  if (t == "talk") return QuestObjective::talk;
  if (t == "deliver") return QuestObjective::deliver;
  if (t == "investigate") return QuestObjective::investigate;
  if (t == "collect") return QuestObjective::collect;
  if (t == "craft") return QuestObjective::craft;
  return QuestObjective::kill;
}

// Unknown or empty words land on the task board.
QuestBoard parseQuestBoard(std::string_view t) noexcept {
  if (t == "quest") return QuestBoard::quest;
  if (t == "side") return QuestBoard::side;
  return QuestBoard::task;
}

// All three numbers are needed; a marker lacking one is dropped rather than placed at 0.
std::optional<QuestMapPoint> QuestMapPoint::tryParse(const Json& o) {
  const auto floor = readNumberAsInt(o, "floor");
  const auto x = readNumberAsInt(o, "x");
  const auto y = readNumberAsInt(o, "y");
  if (!floor || !x || !y) return std::nullopt;
  return QuestMapPoint{*floor, *x, *y};
}

// Only a non-object or a record without an id yields none. Other absent fields take defaults,
// while a field of the wrong kind may throw out of the readers, which the callers have to expect.
std::optional<QuestBalanceEntry> QuestBalanceEntry::fromJson(const Json& r) {
  if (!r.is_object()) return std::nullopt;
  const std::string id = text(r, "id");
  if (id.empty()) return std::nullopt;
  QuestBalanceEntry q;
  q.id = id;
  q.title = text(r, "title");
  if (q.title.empty()) q.title = id;
  q.description = text(r, "description");
  q.objective = parseQuestObjective(text(r, "objective"));
  q.targetClassNames = textList(r, "targetClassNames");
  q.count = readNumberAsInt(r, "count").value_or(1);
  q.rewardExperience = readNumberAsInt(r, "rewardExperience").value_or(0);
  q.rewardRandomWeapon = flag(r, "rewardRandomWeapon");
  q.rewardItemIds = positiveList(r, "rewardItemIds");
  q.rewardItemGroups = positiveList(r, "rewardItemGroups");
  q.rewardItemUniqueGroups = positiveList(r, "rewardItemUniqueGroups");
  q.rewardStacks = stacks(r, "rewardStacks", "itemClassId");
  q.repeatable = flag(r, "repeatable");
  q.board = parseQuestBoard(text(r, "board"));
  q.requiresUnlock = flag(r, "requiresUnlock");
  if (std::string pre = text(r, "requiresCompletedQuestId"); !pre.empty()) q.requiresCompletedQuestId = std::move(pre);
  q.giver = lenientText(r, "giver").value_or("dezodu");
  q.minimumLevel = readNumberAsInt(r, "minimumLevel").value_or(0);
  q.requiresCompletedQuestIds = textList(r, "requiresCompletedQuestIds");
  q.requiresAnyCompletedQuestIds = textList(r, "requiresAnyCompletedQuestIds");
  q.requiresFlags = textList(r, "requiresFlags");
  q.pocketId = lenientText(r, "pocketId");
  q.targetNpcId = lenientText(r, "targetNpcId");
  q.targetNpcIds = textList(r, "targetNpcIds");
  q.targetLoreIds = textList(r, "targetLoreIds");
  q.questItemId = readNumberAsInt(r, "questItemId");
  q.journal = text(r, "journal");
  q.hint = text(r, "hint");
  if (const Json* markers = readList(r, "mapMarkers")) {
    if (!markers->is_array()) throwWrongType("mapMarkers", "a list", *markers);
    for (const Json& m : *markers) {
      if (!m.is_object()) continue;
      if (auto p = QuestMapPoint::tryParse(m)) q.mapMarkers.push_back(*p);
    }
  }
  q.collectItemId = readNumberAsInt(r, "collectItemId");
  q.collectItems = stacks(r, "collectItems", "itemId");
  q.craftCategory = lenientText(r, "craftCategory");
  q.craftGroup = readNumberAsInt(r, "craftGroup").value_or(0);
  q.exclusiveQuestIds = textList(r, "exclusiveQuestIds");
  q.rewardGold = readNumberAsInt(r, "rewardGold").value_or(0);
  q.arc = lenientText(r, "arc");
  return q;
}

// The list wins over the single id when both are set; the two are not merged.
std::vector<std::string> QuestBalanceEntry::talkTargetNpcIds() const {
  if (!targetNpcIds.empty()) return targetNpcIds;
  if (targetNpcId) return {*targetNpcId};
  return {};
}

// Looks at the list alone, since a single targetNpcId can never make more than one.
bool QuestBalanceEntry::isMultiTalk() const noexcept {
  return objective == QuestObjective::talk && targetNpcIds.size() > 1;
}

// The single prerequisite comes first, then the list; an id present in both appears twice, which
// is harmless for an all-must-hold check.
std::vector<std::string> QuestBalanceEntry::allPrerequisiteIds() const {
  std::vector<std::string> ids;
  if (requiresCompletedQuestId) ids.push_back(*requiresCompletedQuestId);
  ids.insert(ids.end(), requiresCompletedQuestIds.begin(), requiresCompletedQuestIds.end());
  return ids;
}

// The explicit list wins. Otherwise the single item borrows the quest's count: collectItemId 40
// with count 5 gives one line of 5 pieces of item 40.
std::vector<QuestRewardStack> QuestBalanceEntry::collectLines() const {
  if (!collectItems.empty()) return collectItems;
  if (collectItemId) return {QuestRewardStack{*collectItemId, count}};
  return {};
}

// A quest without required flags passes.
bool QuestBalanceEntry::flagsAllow(const std::function<bool(const std::string&)>& flagSet) const {
  return std::all_of(requiresFlags.begin(), requiresFlags.end(), [&](const std::string& f) { return flagSet(f); });
}

void QuestCatalog::loadFromJsonString(const std::string& text) {
  State& s = state();
  // Cleared before parsing, so a document that is no object leaves no quests rather than the
  // previous ones.
  s.byId.clear();
  const Json doc = parseContentJson(text, "assets/import/quests.json");
  if (!doc.is_object()) return;
  s.portalGoldCost = readNumberAsInt(doc, "portalGoldCost").value_or(kDefaultPortalGoldCost);
  const Json* quests = member(doc, "quests");
  if (quests == nullptr || !quests->is_array()) return;
  for (const Json& record : *quests) {
    if (auto q = QuestBalanceEntry::fromJson(record)) {
      // The id is copied out first because the entry is moved in the same call, and a key
      // referring into it could be emptied. A later record with the same id replaces the earlier
      // one.
      const std::string id = q->id;
      s.byId.insert_or_assign(id, std::move(*q));
    }
  }
}

void QuestCatalog::syncFromContent() {
  State& s = state();
  s.byId.clear();
  s.portalGoldCost = QuestContent::portalGoldCost();
  // A record of the wrong kind stops the catalog where the file would have.
  try {
    // The entries read before a bad record stay in the catalog; those after it are not loaded.
    for (const auto& [id, record] : QuestContent::quests()) {
      if (auto q = QuestBalanceEntry::fromJson(record)) s.byId.insert_or_assign(id, std::move(*q));
    }
  } catch (const ContentError&) {
  }
}

void QuestCatalog::clear() {
  state() = State{};
}

// The pointer leads into the catalog's own map, so don't keep it across a reload or clear. The
// same holds for the pointers from entriesForBoard.
const QuestBalanceEntry* QuestCatalog::questById(std::string_view id) {
  return state().byId.get(std::string(id));
}

const OrderedMap<std::string, QuestBalanceEntry>& QuestCatalog::byId() {
  return state().byId;
}

std::vector<const QuestBalanceEntry*> QuestCatalog::entriesForBoard(QuestBoard board) {
  std::vector<const QuestBalanceEntry*> out;
  for (const auto& [id, q] : state().byId) {
    if (q.board == board) out.push_back(&q);
  }
  // Lowest experience first, ties by id: b with 50, a with 50 and c with 20 come out as c, a, b.
  std::stable_sort(out.begin(), out.end(), [](const QuestBalanceEntry* a, const QuestBalanceEntry* b) {
    if (a->rewardExperience != b->rewardExperience) return a->rewardExperience < b->rewardExperience;
    return a->id < b->id;
  });
  return out;
}

std::int64_t QuestCatalog::portalGoldCost() {
  return state().portalGoldCost;
}

Json QuestCatalog::questLogToJson(const QuestLog& log) {
  Json out = Json::object();
  for (const auto& [id, entry] : log) out[id] = entry.toJson();
  return out;
}

// A null pointer or a non-object gives an empty log, and entries that are not objects are skipped.
QuestLog QuestCatalog::questLogFromJson(const Json* json) {
  QuestLog log;
  if (json == nullptr || !json->is_object()) return log;
  for (const auto& [id, value] : json->items()) {
    if (!value.is_object()) continue;
    // One damaged entry costs that quest's progress, never the character.
    try {
      log.insert_or_assign(id, QuestProgressEntry::fromJson(value));
    } catch (const ContentError&) {
    }
  }
  return log;
}

bool questCompletedIn(const QuestLog& log, const std::string& questId) {
  const QuestProgressEntry* e = log.get(questId);
  return e != nullptr && e->completed;
}

// Every id of the first group must be completed, plus at least one of the any-group. With A
// required and B or C in the any-group, A and C suffice, but B and C do not.
bool questPrerequisitesMet(const QuestBalanceEntry& q, const QuestCompleted& completed) {
  for (const std::string& id : q.allPrerequisiteIds()) {
    if (!completed(id)) return false;
  }
  // Needed because any_of over an empty list is false, which would lock every quest without an
  // any-group.
  if (q.requiresAnyCompletedQuestIds.empty()) return true;
  return std::any_of(q.requiresAnyCompletedQuestIds.begin(), q.requiresAnyCompletedQuestIds.end(), completed);
}

bool questPrerequisiteSatisfied(const QuestBalanceEntry& q, const QuestLog& log) {
  return questPrerequisitesMet(q, [&](const std::string& id) { return questCompletedIn(log, id); });
}

// One listed quest that is accepted or completed is enough to exclude. The check reads only this
// quest's own list, so two quests block each other only if each names the other.
bool questExcludedBy(const QuestBalanceEntry& q, const QuestProgressLookup& progress) {
  return std::any_of(q.exclusiveQuestIds.begin(), q.exclusiveQuestIds.end(), [&](const std::string& id) {
    const QuestProgressEntry* p = progress(id);
    return p != nullptr && (p->accepted || p->completed);
  });
}

bool questExcludedBySibling(const QuestBalanceEntry& q, const QuestLog& log) {
  return questExcludedBy(q, [&](const std::string& id) { return log.get(id); });
}

// The order matters: an accepted quest stays visible even if it is also marked completed or its
// other conditions no longer hold. Minimum level and required flags play no part here.
bool dezoduBoardVisible(const QuestBalanceEntry& q, const QuestLog& log) {
  const QuestProgressEntry* p = log.get(q.id);
  if (p != nullptr && p->accepted) return true;
  if (p != nullptr && p->completed) return false;
  // A quest that needs unlocking stays hidden until the log has an entry for it that shows
  // progress.
  if (q.requiresUnlock && (p == nullptr || !p->showsProgress())) return false;
  if (questExcludedBySibling(q, log)) return false;
  return questPrerequisiteSatisfied(q, log);
}

// True only for a talk or deliver quest with exactly one target other than the giver, once
// accepted and with its count reached. With count 1, kills 0 gives false and kills 1 gives true.
bool questReportsTo(const QuestBalanceEntry& q, std::string_view npcId, const QuestLog& log) {
  if (q.giver == npcId) return false;
  if (q.objective != QuestObjective::talk && q.objective != QuestObjective::deliver) return false;
  const std::vector<std::string> targets = q.talkTargetNpcIds();
  if (targets.size() != 1 || targets.front() != npcId) return false;
  const QuestProgressEntry* p = log.get(q.id);
  return p != nullptr && p->accepted && p->kills >= q.count;
}

}  // namespace quill::sim
