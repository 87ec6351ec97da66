/*
 * Keeps quests, dialogues, lore and NPC placements in one shared state, mostly as the raw JSON
 * records found in their files. Each loader bumps a generation counter, resets only its own part
 * to defaults, then parses and refills it, so the four can run in any order. The accessors hand
 * out references into that state, whose records last until the next load of that part or a clear.
 * Code that builds from these records compares generation() with the value it last saw.
 */
#include "imports/quest_content.h"

#include <nlohmann/json.hpp>

#include "imports/content_json.h"

namespace quill::sim {
namespace {

struct State {
  std::int64_t portalGoldCost = 500;
  CatalogMap<std::string, Json> quests;
  CatalogMap<std::string, Json> dialogues;
  CatalogMap<std::string, Json> lore;
  std::vector<Json> heartborn;
  std::int64_t heartbornTotal = 7;
  CatalogMap<std::string, NpcPlacement> placements;
};

// The counter sits outside State because clear() replaces the whole State. Inside it, the count
// would fall back to 1 and a catalog built at generation 1 would look current.
std::uint64_t& generationCounter() {
  static std::uint64_t g = 1;
  return g;
}

State& questState() {
  static State s;
  return s;
}

// Objects of a list that carry a non-empty text "id", by that id.
void readById(const Json* list, CatalogMap<std::string, Json>& into) {
  if (list == nullptr || !list->is_array()) return;
  for (const Json& e : *list) {
    const Json* id = member(e, "id");
    // The string test must come before get_ref, which throws when the value holds another type.
    if (!e.is_object() || id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
    // When two records share an id, the later one in the list replaces the earlier.
    into.insert_or_assign(id->get<std::string>(), e);
  }
}

}  // namespace

void QuestContent::loadQuestsFromJsonString(const std::string& text) {
  // Counted before parsing, so even a load that throws is seen as a change. By then the quests are
  // gone and the portal cost is back at 500.
  ++generationCounter();
  State& s = questState();
  s.quests.clear();
  s.portalGoldCost = 500;
  const Json doc = parseContentJson(text, "assets/import/quests.json");
  if (!doc.is_object()) return;
  s.portalGoldCost = readNumberAsInt(doc, "portalGoldCost").value_or(500);
  readById(member(doc, "quests"), s.quests);
}

void QuestContent::loadDialoguesFromJsonString(const std::string& text) {
  ++generationCounter();
  State& s = questState();
  s.dialogues.clear();
  const Json doc = parseContentJson(text, "assets/import/dialogues.json");
  const Json* npcs = member(doc, "npcs");
  if (npcs == nullptr || !npcs->is_object()) return;
  for (const auto& [npcId, graph] : npcs->items()) {
    if (graph.is_object()) s.dialogues.insert_or_assign(npcId, graph);
  }
}

void QuestContent::loadLoreFromJsonString(const std::string& text) {
  ++generationCounter();
  State& s = questState();
  s.lore.clear();
  s.heartborn.clear();
  s.heartbornTotal = 7;
  const Json doc = parseContentJson(text, "assets/import/lore.json");
  if (!doc.is_object()) return;
  if (const Json* list = member(doc, "heartborn"); list != nullptr && list->is_array()) {
    for (const Json& e : *list) {
      if (e.is_object()) s.heartborn.push_back(e);
    }
  }
  // The total is read from its own key and not derived from the list: three "heartborn" records
  // without "heartbornTotal" still give 7. It is read before the lore, so a mistyped total throws
  // while the lore is still empty.
  s.heartbornTotal = readNumberAsInt(doc, "heartbornTotal").value_or(7);
  readById(member(doc, "lore"), s.lore);
}

void QuestContent::loadNpcPlacementsFromJsonString(const std::string& text) {
  ++generationCounter();
  State& s = questState();
  s.placements.clear();
  const Json doc = parseContentJson(text, "assets/import/npc_placements.json");
  const Json* npcs = readObject(doc, "npcs");
  if (npcs == nullptr) return;
  // A tile is a whole number written as one (3.0 and "3" are not): a
  // placement with any other value drops that NPC's override alone, and the
  // NPCs after it in the file keep theirs.
  const auto tile = [](const Json& placement, const char* key) -> std::optional<std::int64_t> {
    const auto it = placement.find(key);
    if (it == placement.end() || !it->is_number_integer()) return std::nullopt;
    return truncatedInt(*it);
  };
  for (const auto& [npcId, placement] : npcs->items()) {
    if (!placement.is_object()) continue;
    const std::optional<std::int64_t> x = tile(placement, "x");
    const std::optional<std::int64_t> y = tile(placement, "y");
    if (!x || !y) continue;
    const std::optional<std::int64_t> approachX = tile(placement, "approachX");
    const std::optional<std::int64_t> approachY = tile(placement, "approachY");
    // An approach given as anything but a whole number is as wrong as a
    // spawn tile given so; one left out is for the reader to judge.
    if ((placement.contains("approachX") && !approachX) || (placement.contains("approachY") && !approachY)) continue;
    // A single approach coordinate is kept: x 10, y 4, approachX 11 is stored with approachY
    // absent. With approachX null the key exists but is no tile, so the placement was dropped
    // above.
    s.placements.insert_or_assign(npcId, NpcPlacement{*x, *y, approachX, approachY});
  }
}

std::int64_t QuestContent::portalGoldCost() {
  return questState().portalGoldCost;
}
const CatalogMap<std::string, Json>& QuestContent::quests() {
  return questState().quests;
}
const CatalogMap<std::string, Json>& QuestContent::dialogues() {
  return questState().dialogues;
}
const CatalogMap<std::string, Json>& QuestContent::lore() {
  return questState().lore;
}
const std::vector<Json>& QuestContent::heartborn() {
  return questState().heartborn;
}
std::int64_t QuestContent::heartbornTotal() {
  return questState().heartbornTotal;
}
const CatalogMap<std::string, NpcPlacement>& QuestContent::npcPlacements() {
  return questState().placements;
}
void QuestContent::clear() {
  ++generationCounter();
  // Assigning a fresh State also restores the defaults 500 and 7. The object itself stays in
  // place, so references from the accessors remain bound, but pointers to single records do not
  // survive.
  questState() = State{};
}
std::uint64_t QuestContent::generation() {
  return generationCounter();
}

}  // namespace quill::sim
