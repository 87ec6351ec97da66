/*
 * Turns the raw JSON records kept by QuestContent into typed lore and heartborn entries. Lookups
 * pass through LoreCatalog::all, which rebuilds both catalogs when the content generation differs
 * from the one they were built from; the heartborn lookups reach it through readHeartborn. Both
 * catalogs are function-local statics that a rebuild empties and refills, so a pointer to an entry
 * must not be kept across a content change or a clear.
 */
#include "sim/quests/lore_catalog.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "imports/quest_content.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

std::string textOf(const Json& object, const char* key, std::string fallback = {}) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// A fractional number is cut toward zero, so 2.9 reads as 2; a missing key or another kind of
// value gives none, and the caller picks the default.
std::optional<std::int64_t> integerOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->is_number_float() ? static_cast<std::int64_t>(it->get<double>()) : it->get<std::int64_t>();
}

struct Heartborn {
  std::vector<HeartbornEntry> entries;
  std::int64_t total = HeartbornCatalog::kDefaultTotal;
};

Heartborn& heartborn() {
  static Heartborn h;
  return h;
}

OrderedMap<std::string, LoreEntry>& lore() {
  static OrderedMap<std::string, LoreEntry> l;
  return l;
}

// The content records the catalog was built from; 0 before any build.
std::uint64_t& builtGeneration() {
  static std::uint64_t g = 0;
  return g;
}

// The heartborn as the content loader last read them.
const Heartborn& readHeartborn() {
  (void)LoreCatalog::all();
  return heartborn();
}

void addLore(const Json& item) {
  if (!item.is_object()) return;
  LoreEntry e = LoreEntry::fromJson(item);
  if (e.id.empty()) return;
  // The key is copied because the entry that owns the id is moved from in the same call. A later
  // record with the same id replaces the earlier one.
  const std::string id = e.id;
  lore().insert_or_assign(id, std::move(e));
}

}  // namespace

LoreEntry LoreEntry::fromJson(const Json& object) {
  LoreEntry e;
  // Anything but an object gives an entry with an empty id.
  if (!object.is_object()) return e;
  e.id = textOf(object, "id");
  e.land = textOf(object, "land", "mainland");
  e.floor = integerOf(object, "floor").value_or(0);
  e.x = integerOf(object, "x").value_or(0);
  e.y = integerOf(object, "y").value_or(0);
  e.title = textOf(object, "title");
  e.text = textOf(object, "text");
  e.consumeItemId = integerOf(object, "consumeItemId");
  e.consumeText = textOf(object, "consumeText");
  e.needText = textOf(object, "needText");
  const auto hint = object.find("forgeHint");
  e.forgeHint = hint != object.end() && hint->is_boolean() && hint->get<bool>();
  if (const auto it = object.find("requires"); it != object.end()) e.requires_ = StoryCondition::listFromJson(*it);
  return e;
}

void HeartbornCatalog::load(const Json* entries, const Json* total) {
  clear();
  // Takes the raw store, not entries(): that would go through LoreCatalog::all, which still sees
  // the old generation during a sync and would start another sync without end.
  Heartborn& h = heartborn();
  if (total != nullptr && total->is_number() && total->get<double>() > 0) {
    h.total = static_cast<std::int64_t>(total->get<double>());
  }
  // The total is read before this exit, so it holds even when there are no entries.
  if (entries == nullptr || !entries->is_array()) return;
  for (const Json& o : *entries) {
    if (!o.is_object()) continue;
    HeartbornEntry e;
    e.classId = textOf(o, "classId");
    e.ordinal = integerOf(o, "ordinal").value_or(0);
    e.name = textOf(o, "name");
    e.chartItemId = integerOf(o, "chartItemId").value_or(0);
    e.revealsLand = textOf(o, "revealsLand");
    e.originLand = textOf(o, "originLand", "mainland");
    e.slainQuestId = textOf(o, "slainQuestId");
    e.banner = textOf(o, "banner");
    // Without a class id the story flags would have no distinct name, and without a positive chart
    // id there is no item to hand out, so such a record is dropped.
    if (!e.classId.empty() && e.chartItemId > 0) h.entries.push_back(std::move(e));
  }
  // Equal ordinals keep their order in the content. A record without an ordinal counts as 0 and so
  // comes before the positive ones.
  std::stable_sort(h.entries.begin(), h.entries.end(),
                   [](const HeartbornEntry& a, const HeartbornEntry& b) { return a.ordinal < b.ordinal; });
}

void HeartbornCatalog::clear() {
  // Also puts the total back to its default.
  heartborn() = Heartborn{};
}

const std::vector<HeartbornEntry>& HeartbornCatalog::entries() {
  return readHeartborn().entries;
}

std::int64_t HeartbornCatalog::total() {
  return readHeartborn().total;
}

const HeartbornEntry* HeartbornCatalog::byChartItem(std::int64_t itemClassId) {
  for (const HeartbornEntry& e : readHeartborn().entries) {
    if (e.chartItemId == itemClassId) return &e;
  }
  return nullptr;
}

const HeartbornEntry* HeartbornCatalog::byClass(std::optional<std::string_view> classId) {
  if (!classId) return nullptr;
  for (const HeartbornEntry& e : readHeartborn().entries) {
    if (e.classId == *classId) return &e;
  }
  return nullptr;
}

std::int64_t HeartbornCatalog::slainCount(const StoryContext& context) {
  std::int64_t n = 0;
  for (const HeartbornEntry& e : readHeartborn().entries) {
    // Either sign is enough, and an entry with both still counts once. The empty id is ruled out
    // first, so a heartborn without a quest is judged by its trace alone.
    if (context.flag(e.traceFlag()) || (!e.slainQuestId.empty() && context.questCompleted(e.slainQuestId))) ++n;
  }
  return n;
}

void LoreCatalog::loadFromJsonString(const std::string& text) {
  try {
    QuestContent::loadLoreFromJsonString(text);
  } catch (const ContentError&) {
    // The catalogs are brought in line with the content before the error goes on, so a caller that
    // catches it does not read entries of the earlier text.
    syncFromContent();
    throw;
  }
  syncFromContent();
}

void LoreCatalog::syncFromContent() {
  lore().clear();
  // Parentheses are deliberate here: with braces nlohmann can take the value as an initializer
  // list and wrap it in another array.
  const Json entries(QuestContent::heartborn());
  const Json total(QuestContent::heartbornTotal());
  HeartbornCatalog::load(&entries, &total);
  for (const auto& [id, record] : QuestContent::lore()) addLore(record);
  builtGeneration() = QuestContent::generation();
}

void LoreCatalog::clear() {
  lore().clear();
  HeartbornCatalog::clear();
  // Recording the current generation keeps the next read from rebuilding, so the catalogs stay
  // empty until the content changes.
  builtGeneration() = QuestContent::generation();
}

const LoreEntry* LoreCatalog::entry(std::string_view id) {
  return all().get(std::string(id));
}

const OrderedMap<std::string, LoreEntry>& LoreCatalog::all() {
  if (builtGeneration() != QuestContent::generation()) syncFromContent();
  return lore();
}

}  // namespace quill::sim
