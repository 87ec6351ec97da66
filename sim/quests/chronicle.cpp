/*
 * Turns the quest catalog and the lore file into one character's story, and picks the story quest
 * an NPC gives next. Both uses rest on chain(), which puts an arc's quests in order: buildArc()
 * sets each against the quest log, while nextStoryQuest() narrows the chain to one giver and looks
 * for the step after the last completed one. Lore and charts join the model when the character's
 * flags are set. The quest pointers handed out lead to the catalog's own entries, not to copies.
 */
#include "sim/quests/chronicle.h"

#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "imports/quest_content.h"
#include "sim/quests/lore_catalog.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_master_catalog.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

struct ArcRow {
  std::string_view id;
  std::string_view title;
  std::string_view teller;
};
constexpr std::array<ArcRow, 5> kArcs{{
    {"mainland", "What the Captain Carried", "Dezodu"},
    {"kemet", "Letters from Senmut", "Neferkhet"},
    {"niflheim", "The Skald's Last Song", "Sigrid"},
    {"quill", "The Quill Gate", "All three"},
    {"heartborn", "The Hunt for the Heartborn", "Dezodu"},
}};
// This order becomes the order of ChronicleModel::lands; build() puts the other two arcs in fields
// of their own.
constexpr std::array<std::string_view, 3> kLandArcs{"mainland", "kemet", "niflheim"};

const ArcRow* arcRow(std::string_view id) {
  const auto it = std::find_if(kArcs.begin(), kArcs.end(), [&](const ArcRow& r) { return r.id == id; });
  return it != kArcs.end() ? &*it : nullptr;
}

// A value of the lore file, or the default when it is absent or of another
// kind: a hand-edited file never makes the chronicle fail.
std::string textOr(const Json& o, const char* key, std::string fallback = {}) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}
std::int64_t intOr(const Json& o, const char* key, std::int64_t fallback = 0) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return fallback;
  // Whole numbers within the bounds are exact as a double, and a fraction is cut toward zero, so
  // 2.9 reads as 2. The bounds are tested before the cast because casting a double that does not
  // fit the integer type is undefined; the negated test sends a NaN to the fallback too.
  const double v = it->get<double>();
  // Far outside any floor, tile or item id: read as absent.
  if (!(v > -1e15 && v < 1e15)) return fallback;
  return static_cast<std::int64_t>(v);
}

ChronicleLore loreOf(const Json& o) {
  ChronicleLore e;
  e.id = textOr(o, "id");
  e.land = textOr(o, "land", "mainland");
  e.floor = intOr(o, "floor");
  e.x = intOr(o, "x");
  e.y = intOr(o, "y");
  e.title = textOr(o, "title");
  e.text = textOr(o, "text");
  const auto hint = o.find("forgeHint");
  e.forgeHint = hint != o.end() && hint->is_boolean() && hint->get<bool>();
  return e;
}

bool chronicleCompleted(const QuestLog& log, const std::string& id) {
  return questCompletedIn(log, id);
}

}  // namespace

const QuestLog& ChronicleContext::log() const {
  static const QuestLog kEmpty;
  return questLog != nullptr ? *questLog : kEmpty;
}

std::vector<ChronicleLore> ChronicleLore::all() {
  std::vector<ChronicleLore> out;
  for (const auto& [id, o] : QuestContent::lore()) {
    if (!o.is_object()) continue;
    ChronicleLore e = loreOf(o);
    if (!e.id.empty()) out.push_back(std::move(e));
  }
  return out;
}

std::optional<ChronicleLore> ChronicleLore::byId(std::string_view id) {
  const Json* o = QuestContent::lore().get(std::string(id));
  if (o == nullptr || !o->is_object()) return std::nullopt;
  ChronicleLore e = loreOf(*o);
  // The key the entry was found under stands in for a missing id, so flag() still names it; all()
  // passes over such an entry.
  if (e.id.empty()) e.id = std::string(id);
  return e;
}

std::vector<ChronicleHeartborn> ChronicleHeartborn::all() {
  std::vector<ChronicleHeartborn> out;
  for (const Json& o : QuestContent::heartborn()) {
    if (!o.is_object()) continue;
    out.push_back(ChronicleHeartborn{.classId = textOr(o, "classId"),
                                     .ordinal = intOr(o, "ordinal"),
                                     .name = textOr(o, "name"),
                                     .chartItemId = intOr(o, "chartItemId"),
                                     .slainQuestId = textOr(o, "slainQuestId")});
  }
  // Stable, so equal ordinals stay in file order. An entry without an ordinal reads as 0 and comes
  // before those numbered from 1.
  std::stable_sort(out.begin(), out.end(),
                   [](const ChronicleHeartborn& a, const ChronicleHeartborn& b) { return a.ordinal < b.ordinal; });
  return out;
}

std::int64_t ChronicleHeartborn::total() {
  const std::int64_t n = QuestContent::heartbornTotal();
  return n > 0 ? n : 7;
}

// A chapter merely on offer is enough here, unlike in ChronicleModel::heartbornStarted().
bool ChronicleArc::started() const {
  return done > 0 || std::any_of(chapters.begin(), chapters.end(),
                                 [](const ChronicleChapter& c) { return c.status != ChronicleStatus::locked; });
}

double ChronicleArc::fraction() const {
  if (total <= 0) return 0;
  return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
}

std::string Chronicle::questArcOf(const QuestBalanceEntry& quest) {
  if (quest.arc && !quest.arc->empty()) return *quest.arc;
  return QuestMasterCatalog::questArcForGiver(quest.giver);
}

std::string Chronicle::arcTitle(std::string_view arcId) {
  const ArcRow* row = arcRow(arcId);
  return std::string(row != nullptr ? row->title : arcId);
}

std::string Chronicle::arcTeller(std::string_view arcId) {
  const ArcRow* row = arcRow(arcId);
  return row != nullptr ? std::string(row->teller) : std::string();
}

// Only requiresCompletedQuestId links quests; other prerequisites do not affect the order. When b
// and c both require a, the successor of a is first b, then c, so the chain reads a, c; b is not
// in it, nor in the total buildArc() takes from it.
std::vector<const QuestBalanceEntry*> Chronicle::chain(std::string_view arcId) {
  std::vector<const QuestBalanceEntry*> arc;
  for (const auto& [id, q] : QuestCatalog::byId()) {
    if (q.board == QuestBoard::quest && questArcOf(q) == arcId) arc.push_back(&q);
  }
  std::set<std::string> ids;
  for (const QuestBalanceEntry* q : arc) ids.insert(q->id);
  std::vector<const QuestBalanceEntry*> roots;
  std::map<std::string, const QuestBalanceEntry*> successor;
  for (const QuestBalanceEntry* q : arc) {
    const auto& before = q->requiresCompletedQuestId;
    // A predecessor in another arc does not link, so the quest begins a line of its own. The test
    // needs the full id set, hence the separate loop before.
    if (!before || !ids.contains(*before)) {
      roots.push_back(q);
    } else {
      successor[*before] = q;  // the later of two in catalog order wins
    }
  }
  std::vector<const QuestBalanceEntry*> out;
  std::set<std::string> taken;
  // Each line is followed to its end before the next root. Two quests that require each other give
  // no root, so the walk does not enter their loop; the taken set lets each id out once.
  for (const QuestBalanceEntry* root : roots) {
    for (const QuestBalanceEntry* q = root; q != nullptr && !taken.contains(q->id);) {
      out.push_back(q);
      taken.insert(q->id);
      const auto next = successor.find(q->id);
      q = next == successor.end() ? nullptr : next->second;
    }
  }
  return out;
}

// Finished chapters show wherever they stand, unfinished ones only up to and including the first
// locked one. Five quests that are done, active, locked, locked and done give four chapters, with
// total 5 and done 2, so fraction() is 0.4 of the whole chain.
ChronicleArc Chronicle::buildArc(std::string_view arcId, const ChronicleContext& context) {
  const QuestLog& log = context.log();
  ChronicleArc arc{.id = std::string(arcId), .title = arcTitle(arcId), .teller = arcTeller(arcId)};
  const auto quests = chain(arcId);
  arc.total = static_cast<std::int64_t>(quests.size());
  std::string hint;
  bool lockedShown = false;
  const QuestCompleted done = [&](const std::string& id) { return chronicleCompleted(log, id); };
  for (const QuestBalanceEntry* q : quests) {
    const QuestProgressEntry* entry = log.get(q->id);
    // Tested before accepted, so an entry with both marks counts as done, and before lockedShown,
    // so a chapter finished beyond the locked one is still shown and counted.
    if (entry != nullptr && entry->completed) {
      arc.chapters.push_back({q, ChronicleStatus::done, q->journal.empty() ? q->description : q->journal});
      hint = q->hint;
      ++arc.done;
      continue;
    }
    if (lockedShown) continue;
    if (entry != nullptr && entry->accepted) {
      arc.chapters.push_back({q, ChronicleStatus::active, q->description});
      hint = q->hint;
    } else if (questPrerequisitesMet(*q, done)) {
      arc.chapters.push_back({q, ChronicleStatus::available, q->description});
      hint = q->hint;
    } else {
      // The text is the hint of the chapter just before this one in the chain. When that hint is
      // empty, or no chapter comes before, the fixed text stands in.
      arc.chapters.push_back({q, ChronicleStatus::locked, hint.empty() ? std::string(kLockedText) : hint});
      lockedShown = true;
    }
  }
  for (ChronicleLore& e : ChronicleLore::all()) {
    if (e.land == arcId && context.flagSet(e.flag())) arc.lore.push_back(std::move(e));
  }
  return arc;
}

// The hunt counts its own slain; the chronicle shows that count.
std::int64_t Chronicle::heartbornSlain(const ChronicleContext& context) {
  return HeartbornCatalog::slainCount(
      StoryContext{.flags = context.flag, .questLog = &context.log(), .level = context.level});
}

ChronicleModel Chronicle::build(const ChronicleContext& context) {
  ChronicleModel m;
  for (const std::string_view land : kLandArcs) m.lands.push_back(buildArc(land, context));
  m.quill = buildArc("quill", context);
  for (ChronicleLore& e : ChronicleLore::all()) {
    if (e.forgeHint && context.flagSet(e.flag())) m.forgeHints.push_back(std::move(e));
  }
  m.heartborn = buildArc("heartborn", context);
  m.heartbornSlain = heartbornSlain(context);
  m.heartbornTotal = ChronicleHeartborn::total();
  for (ChronicleHeartborn& h : ChronicleHeartborn::all()) {
    if (context.flagSet(h.readFlag())) m.charts.push_back(std::move(h));
  }
  return m;
}

// NPCs with the same main giver get the same answer. The first arc where that giver has a step
// left settles it, even when the result is none; a later arc is tried only if the giver's line is
// empty or its last quest is completed.
const QuestBalanceEntry* Chronicle::nextStoryQuest(std::string_view npcId, const QuestLog& log) {
  const std::string giver = QuestMasterCatalog::mainGiverOf(npcId);
  std::vector<std::string> arcs;
  if (giver == "dezodu") {
    const auto gate = chain("quill");
    const bool gateOpening =
        !gate.empty() && std::any_of(gate.front()->requiresAnyCompletedQuestIds.begin(),
                                     gate.front()->requiresAnyCompletedQuestIds.end(),
                                     [&](const std::string& id) { return chronicleCompleted(log, id); });
    arcs = gateOpening ? std::vector<std::string>{"quill", "heartborn", "mainland"}
                       : std::vector<std::string>{"mainland", "quill", "heartborn"};
  } else {
    arcs = {QuestMasterCatalog::questArcForGiver(giver)};
  }
  for (const std::string& arc : arcs) {
    std::vector<const QuestBalanceEntry*> line;
    for (const QuestBalanceEntry* q : chain(arc)) {
      if (QuestMasterCatalog::mainGiverOf(q->giver) == giver) line.push_back(q);
    }
    std::size_t from = 0;
    // Searched from the end, so a gap does not hold the line back: with the first and third of
    // four quests completed, from is 3 and the fourth is the step. With the fourth completed, from
    // is 4 and the next arc is tried.
    for (std::size_t i = line.size(); i > 0; --i) {
      if (chronicleCompleted(log, line[i - 1]->id)) {
        from = i;
        break;
      }
    }
    if (from >= line.size()) continue;
    const QuestBalanceEntry* step = line[from];
    if (questPrerequisiteSatisfied(*step, log)) return step;
    // The step is blocked here. A quest outside this line that it waits for goes first, then the
    // earliest gap within the line.
    if (const QuestBalanceEntry* shared = openSharedStep(*step, line, log)) return shared;
    return firstOpenChapter(line, log);
  }
  return nullptr;
}

// Looks one level deep: a prerequisite that is itself blocked is passed over, not followed
// further. Line members are found by address, so chain() and questById() must hand out the same
// entries.
const QuestBalanceEntry* Chronicle::openSharedStep(const QuestBalanceEntry& step,
                                                   const std::vector<const QuestBalanceEntry*>& line,
                                                   const QuestLog& log) {
  for (const std::string& id : step.allPrerequisiteIds()) {
    if (chronicleCompleted(log, id)) continue;
    const QuestBalanceEntry* q = QuestCatalog::questById(id);
    if (q == nullptr || std::find(line.begin(), line.end(), q) != line.end()) continue;
    if (questPrerequisiteSatisfied(*q, log)) return q;
  }
  return nullptr;
}

// Does not look past the first chapter that is not completed. With the first and third of four
// completed and the fourth blocked, the result is the second if it is open, else none.
const QuestBalanceEntry* Chronicle::firstOpenChapter(const std::vector<const QuestBalanceEntry*>& line,
                                                     const QuestLog& log) {
  for (const QuestBalanceEntry* q : line) {
    if (chronicleCompleted(log, q->id)) continue;
    return questPrerequisiteSatisfied(*q, log) ? q : nullptr;
  }
  return nullptr;
}

bool Chronicle::storyNeedsBoard(const QuestBalanceEntry* quest, const QuestLog& log) {
  if (quest == nullptr) return false;
  const QuestProgressEntry* entry = log.get(quest->id);
  // A quest taken at 3 of 5 gives false, at 5 of 5 true.
  return entry == nullptr || !entry->accepted || entry->kills >= quest->count;
}

std::optional<std::string> Chronicle::storyGiverOf(const QuestBalanceEntry* quest, std::string_view npcId,
                                                   const QuestLog& log) {
  if (quest == nullptr || quest->giver == npcId || questReportsTo(*quest, npcId, log)) return std::nullopt;
  return quest->giver;
}

}  // namespace quill::sim
