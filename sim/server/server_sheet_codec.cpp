#include "sim/server/server_sheet_codec.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "sim/combat/death_marker.h"
#include "sim/core/numbers.h"
#include "sim/core/timestamp.h"
#include "sim/forge/forge_skins.h"
#include "sim/items/gear_rules.h"
#include "sim/items/hotbar_authority.h"
#include "sim/items/item_retirement.h"
#include "sim/items/map_chest_records.h"
#include "sim/map/residence.h"
#include "sim/map/story_dungeons.h"
#include "sim/progression/combat_skill.h"
#include "sim/progression/legacy_combat_skills.h"
#include "sim/progression/outfit_achievement_authority.h"
#include "sim/progression/pvp_weekly_kills.h"
#include "sim/progression/skill_tree.h"
#include "sim/quests/quest_catalog.h"
#include "sim/server/leaderboard_stats.h"
#include "sim/server/world_services.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_inventory_sync.h"
#include "sim/world/inventory_sheet_rows.h"

namespace quill::sim {
namespace {

using wire::Json;

std::int64_t intAt(const Json& j, const char* key, std::int64_t fallback) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return fallback;
  return it->is_number_float() ? saturatingInt(it->get<double>()) : it->get<std::int64_t>();
}

std::optional<std::int64_t> idAt(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Only the bar's ten slots are looked at, however long the stored list; an
// entry that is no whole number is an empty slot, and the ids left are those
// a bar may hold.
HotbarSlots hotbarFromSheet(const Json& list) {
  HotbarSlots slots;
  for (const Json& entry : list) {
    if (slots.size() == HotbarAuthority::kSlotCount) break;
    slots.push_back(entry.is_number_integer() ? std::optional<std::int64_t>(entry.get<std::int64_t>()) : std::nullopt);
  }
  return HotbarAuthority::sanitize(slots);
}

// A flag keeps the kind of value it was raised with; a value of any other
// kind (a list, an object, null) is no flag and is dropped.
OrderedMap<std::string, StoryFlagValue> storyFlagsFromSheet(const Json& flags) {
  OrderedMap<std::string, StoryFlagValue> out;
  if (!flags.is_object()) return out;
  for (const auto& [key, v] : flags.items()) {
    if (key.empty()) continue;
    if (v.is_boolean()) {
      out.insert_or_assign(key, v.get<bool>());
    } else if (v.is_number_integer()) {
      out.insert_or_assign(key, intAt(flags, key.c_str(), 0));
    } else if (v.is_number_float()) {
      out.insert_or_assign(key, v.get<double>());
    } else if (v.is_string()) {
      out.insert_or_assign(key, v.get<std::string>());
    }
  }
  return out;
}

Json storyFlagsToSheet(const OrderedMap<std::string, StoryFlagValue>& flags) {
  Json out = Json::object();
  for (const auto& [key, value] : flags) {
    std::visit([&out, &key](const auto& v) { out[key] = v; }, value);
  }
  return out;
}

// An ascending list under the key, or no key when the set is empty.
void writeIdSet(Json& sheet, const char* key, const std::set<std::int64_t>& ids) {
  if (ids.empty()) {
    sheet.erase(key);
  } else {
    sheet[key] = Json(std::vector<std::int64_t>(ids.begin(), ids.end()));
  }
}

// Times are stored as ISO text, as the solo save writes them; anything else
// reads as no time rather than failing the sign-in.
std::optional<Timestamp> timeAt(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return parseIsoTimestamp(it->get_ref<const std::string&>());
}

void writeTime(Json& sheet, const char* key, const std::optional<Timestamp>& t) {
  if (t) {
    sheet[key] = formatIsoTimestamp(*t);
  } else {
    sheet.erase(key);
  }
}

OrderedMap<std::string, Timestamp> timesByKeyFrom(const Json& j, const char* key) {
  OrderedMap<std::string, Timestamp> out;
  const auto it = j.find(key);
  if (it == j.end() || !it->is_object()) return out;
  for (const auto& [k, v] : it->items()) {
    if (!v.is_string()) continue;
    if (auto t = parseIsoTimestamp(v.get_ref<const std::string&>())) out.insert_or_assign(k, *t);
  }
  return out;
}

void writeTimesByKey(Json& sheet, const char* key, const OrderedMap<std::string, Timestamp>& times) {
  if (times.empty()) {
    sheet.erase(key);
    return;
  }
  Json out = Json::object();
  for (const auto& [k, t] : times) out[k] = formatIsoTimestamp(t);
  sheet[key] = std::move(out);
}

}  // namespace

std::int64_t ServerSheetCodec::sheetRevisionFrom(const Json& sheet) {
  return sheet.is_object() ? std::max<std::int64_t>(0, intAt(sheet, "sheetRevision", 0)) : 0;
}

void ServerSheetCodec::normalizeSheet(Json& sheet) {
  if (!sheet.is_object()) {
    sheet = Json::object();
    return;
  }
  sheet.erase("maxMana");
  sheet.erase("maxHitPoints");
  // Older sheets kept the combat skills in an earlier form; one that cannot
  // be read is left as it is rather than thrown away.
  if (const auto it = sheet.find("combatSkills"); it != sheet.end() && it->is_object()) {
    try {
      const Json current = migrateLegacyCombatSkills(*it);
      *it = ElementProgression::fromJson(&current).toJson();
    } catch (const CombatSkillReadError&) {
    }
  }
}

HeadlessActor ServerSheetCodec::actorFromSheet(const std::string& actorId, const std::string& name, const Json& raw) {
  const Json sheet = raw.is_object() ? raw : Json::object();
  const LoginWorldPose pose = resolveLoginWorldPose(false, intAt(sheet, "floorId", 101), intAt(sheet, "tileX", 101),
                                                    intAt(sheet, "tileY", 107));
  HeadlessActor a(actorId, pose.floorId, static_cast<double>(pose.tileX) * 16.0, static_cast<double>(pose.tileY) * 16.0,
                  {.name = name});
  a.experience = std::max<std::int64_t>(0, intAt(sheet, "experience", 0));
  a.gold = std::max<std::int64_t>(0, intAt(sheet, "gold", 0));
  a.maxHp = std::max<std::int64_t>(1, intAt(sheet, "maxHp", a.maxHp));
  const std::int64_t hp = intAt(sheet, "hp", a.maxHp);
  a.hp = hp < 1 ? a.maxHp : std::min(hp, a.maxHp);
  a.maxMana = std::max<std::int64_t>(0, intAt(sheet, "maxManaPoints", a.maxMana));
  a.mana = std::clamp<std::int64_t>(intAt(sheet, "mana", a.maxMana), 0, a.maxMana);
  // The bag and the gear from their rows, or from the parallel lists of a
  // sheet written before the rows; without the gear a character signed in
  // here would fight bare-handed and be saved without it. The gear keeps its
  // eleven slots only.
  a.inventory = inventoryFromSheet(sheet);
  for (auto& [slot, entry] : equipmentFromSheet(sheet)) {
    if (!GearSlots::isSlot(slot) || GearSlots::isTwoHandedMirror(a.equipment, slot, entry)) continue;
    a.equipment.insert_or_assign(slot, std::move(entry));
  }
  (void)backfillActorItemInstanceIds(a.inventory, a.equipment);
  // The look before the outfit progress: a progress without a sex takes it
  // from the look, so a sheet read without its look would turn every such
  // character into the default one's sex.
  // A broken look or progress record reads as the default rather than
  // refusing the sign-in: the character is not locked out by it.
  if (const auto it = sheet.find("appearance"); it != sheet.end() && it->is_object()) {
    try {
      a.appearance = CharacterPieceAppearance::fromJson(*it);
    } catch (const std::invalid_argument&) {
      a.appearance = CharacterPieceAppearance{};
    }
  }
  if (const auto it = sheet.find("outfits"); it != sheet.end()) {
    try {
      a.outfitProgress = OutfitProgress::fromJson(*it);
    } catch (const std::invalid_argument&) {
      a.outfitProgress = OutfitProgress{};
    }
  }
  // A sheet without a bar leaves the actor's default one, which the save
  // then writes.
  if (const auto it = sheet.find("hotbarItemIds"); it != sheet.end() && it->is_array()) {
    a.hotbarItemIds = hotbarFromSheet(*it);
    a.hotbarHealthPotionItemId = HotbarAuthority::sanitizeHealthPotionBind(idAt(sheet, "hotbarHealthPotionItemId"));
    a.hotbarManaPotionItemId = HotbarAuthority::sanitizeManaPotionBind(idAt(sheet, "hotbarManaPotionItemId"));
  }
  // A sheet from before chests were remembered has none opened.
  if (const auto it = sheet.find("openedMapChests"); it != sheet.end()) {
    a.openedMapChests = MapChestLedger::fromJson(*it);
  }
  (void)OutfitAchievementAuthority::prepareHydratedActor(a);
  // What the character has learned and unlocked in the world: its story
  // flags (passages, lore, backpack upgrades...), the forge codex and skins,
  // the teleport stones found, its combat skills, class and weekly kills.
  if (const auto it = sheet.find("storyFlags"); it != sheet.end()) a.storyFlags = storyFlagsFromSheet(*it);
  // A character saved inside an instance or the night event is sent home,
  // and home is where it resides, not always the mainland.
  if (const std::int64_t savedFloor = intAt(sheet, "floorId", 101); savedFloor < -999 || savedFloor == 104) {
    const RespawnDestination home =
        RespawnDestinationAuthority::home([&](std::string_view flag) { return a.storyFlag(flag); });
    a.floorId = home.floorId;
    a.x = static_cast<double>(home.x) * 16.0;
    a.y = static_cast<double>(home.y) * 16.0;
  }
  if (const auto it = sheet.find("forgeCodex"); it != sheet.end()) {
    if (const auto ids = RetiredItems::withoutRetired(*it)) {
      a.forgeCodex = std::set<std::int64_t>(ids->begin(), ids->end());
    }
  }
  if (const auto it = sheet.find("forgeSkins"); it != sheet.end()) a.forgeSkins = ForgeSkins::sanitize(*it);
  if (const auto it = sheet.find("discoveredTeleportStoneIds"); it != sheet.end() && it->is_array()) {
    for (const Json& v : *it) {
      if (!v.is_string() || v.get_ref<const std::string&>().empty()) continue;
      const std::string& id = v.get_ref<const std::string&>();
      const auto& known = a.discoveredTeleportStoneIds;
      if (std::find(known.begin(), known.end(), id) == known.end()) a.discoveredTeleportStoneIds.push_back(id);
    }
  }
  if (const auto it = sheet.find("combatSkills"); it != sheet.end() && it->is_object()) {
    try {
      const Json current = migrateLegacyCombatSkills(*it);
      a.combatSkills = ElementProgression::fromJson(&current);
    } catch (const CombatSkillReadError&) {
      a.combatSkills = ElementProgression{};
    }
  }
  if (const auto it = sheet.find("hunterClassId");
      it != sheet.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
    a.hunterClassId = it->get<std::string>();
  }
  if (const auto it = sheet.find("hunterRankId");
      it != sheet.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
    a.hunterRankId = it->get<std::string>();
  }
  if (const auto it = sheet.find("pvpWeeklyKills"); it != sheet.end()) a.pvpWeeklyKills = PvpWeeklyKills::fromJson(*it);
  // What the hero spent its points on, repaired to the tree's rules for its
  // class and level, as a solo save is read.
  if (const auto it = sheet.find("skillPoints"); it != sheet.end() && it->is_object()) {
    const std::optional<std::string_view> classId =
        a.hunterClassId ? std::optional<std::string_view>(*a.hunterClassId) : std::nullopt;
    a.skillPoints = SkillAllocation(SkillTreeRules::sanitize(classId, a.level(), *it));
  }
  if (const auto id = idAt(sheet, "capturedSummonCreatureId"); id && *id > 0) a.capturedSummonCreatureId = *id;
  a.arenaLastMatchAt = timeAt(sheet, "arenaLastMatchAt");
  a.lastPlayerAttackAt = timeAt(sheet, "lastPlayerAttackAt");
  a.lastPlayerKillAt = timeAt(sheet, "lastPlayerKillAt");
  // A sheet from before the starts were kept by giver holds one start for
  // all of them; a giver's own start replaces it. The old key is never
  // written again.
  a.activityStartedAtByGiver.clear();
  if (const auto legacy = timeAt(sheet, "activityLastStartedAt")) {
    for (const std::string_view giver : StoryDungeons::givers()) {
      a.activityStartedAtByGiver.insert_or_assign(std::string(giver), *legacy);
    }
  }
  for (const auto& [giver, t] : timesByKeyFrom(sheet, "activityStartedAtByGiver")) {
    a.activityStartedAtByGiver.insert_or_assign(giver, t);
  }
  a.passiveCooldownReadyAt = timesByKeyFrom(sheet, "passiveCooldownReadyAt");
  if (const auto it = sheet.find("dezoduTaskStartTimes"); it != sheet.end() && it->is_array()) {
    for (const Json& v : *it) {
      if (!v.is_string()) continue;
      if (auto t = parseIsoTimestamp(v.get_ref<const std::string&>())) a.dezoduTaskStartTimes.push_back(*t);
    }
  }
  if (const auto it = sheet.find("deathMarker"); it != sheet.end()) {
    try {
      a.deathMarker = DeathMarker::fromJson(*it);
    } catch (const std::invalid_argument&) {
      a.deathMarker.reset();
    }
  }
  // A log entry whose count is not a number is a damaged sheet; the log is
  // then left empty rather than the sign-in failing.
  try {
    a.questLog = QuestCatalog::questLogFromJson(sheet.contains("questLog") ? &sheet.at("questLog") : nullptr);
  } catch (const std::exception&) {
    a.questLog.clear();
  }
  return a;
}

Json ServerSheetCodec::keptBetweenSaves(Json sheet) {
  // Exactly the keys a save writes over, whatever the previous sheet held
  // in them: one it no longer writes is kept as it was.
  static const std::vector<std::string> rewritten = [] {
    Json probe = Json::object();
    writeInventoryToSheet(probe, {}, {});
    std::vector<std::string> keys;
    for (auto it = probe.begin(); it != probe.end(); ++it) keys.push_back(it.key());
    return keys;
  }();
  if (!sheet.is_object()) return sheet;
  for (const std::string& key : rewritten) {
    if (const auto it = sheet.find(key); it != sheet.end()) *it = nullptr;
  }
  return sheet;
}

Json ServerSheetCodec::sheetFromActor(const HeadlessActor& a, const Json& previous) {
  Json sheet = previous.is_object() ? previous : Json::object();
  normalizeSheet(sheet);
  sheet["floorId"] = a.floorId;
  sheet["tileX"] = a.tileX();
  sheet["tileY"] = a.tileY();
  sheet["hp"] = a.hp;
  sheet["maxHp"] = a.maxHp;
  sheet["mana"] = a.mana;
  sheet["maxManaPoints"] = a.maxMana;
  sheet["experience"] = a.experience;
  sheet["gold"] = a.gold;
  sheet["appearance"] = CharacterPieceAppearance::toJson(a.appearance);
  sheet["outfits"] = OutfitProgress::toJson(a.outfitProgress);
  // Rows and the legacy lists beside them, which older readers still take.
  writeInventoryToSheet(sheet, a.inventory, a.equipment);
  if (!a.hotbarItemIds.empty()) {
    Json bar = Json::array();
    for (const auto& slot : HotbarAuthority::sanitize(a.hotbarItemIds)) bar.push_back(slot ? Json(*slot) : Json());
    sheet["hotbarItemIds"] = std::move(bar);
    // A bind cleared on the bar is cleared in the sheet, not left as it was.
    if (const auto bind = HotbarAuthority::sanitizeHealthPotionBind(a.hotbarHealthPotionItemId)) {
      sheet["hotbarHealthPotionItemId"] = *bind;
    } else {
      sheet.erase("hotbarHealthPotionItemId");
    }
    if (const auto bind = HotbarAuthority::sanitizeManaPotionBind(a.hotbarManaPotionItemId)) {
      sheet["hotbarManaPotionItemId"] = *bind;
    } else {
      sheet.erase("hotbarManaPotionItemId");
    }
  }
  sheet["questLog"] = QuestCatalog::questLogToJson(a.questLog);
  if (a.openedMapChests.size() > 0) {
    sheet["openedMapChests"] = a.openedMapChests.toJson();
  } else {
    sheet.erase("openedMapChests");
  }
  sheet["storyFlags"] = storyFlagsToSheet(a.storyFlags);
  writeIdSet(sheet, "forgeCodex", a.forgeCodex);
  writeIdSet(sheet, "forgeSkins", a.forgeSkins);
  if (a.discoveredTeleportStoneIds.empty()) {
    sheet.erase("discoveredTeleportStoneIds");
  } else {
    std::vector<std::string> stones = a.discoveredTeleportStoneIds;
    std::sort(stones.begin(), stones.end());
    sheet["discoveredTeleportStoneIds"] = std::move(stones);
  }
  sheet["combatSkills"] = a.combatSkills.toJson();
  if (a.hunterClassId) sheet["hunterClassId"] = *a.hunterClassId;
  if (a.hunterRankId) sheet["hunterRankId"] = *a.hunterRankId;
  // What the account service's leaderboards rank, current with every save.
  sheet["leaderboard"] = LeaderboardStats::fromActor(a);
  if (a.pvpWeeklyKills.week && a.pvpWeeklyKills.kills > 0) {
    sheet["pvpWeeklyKills"] = PvpWeeklyKills::toJson(a.pvpWeeklyKills);
  }
  if (a.skillPoints.points().empty()) {
    sheet.erase("skillPoints");
  } else {
    sheet["skillPoints"] = SkillTreeRules::encodeJson(a.skillPoints.points());
  }
  if (a.capturedSummonCreatureId) {
    sheet["capturedSummonCreatureId"] = *a.capturedSummonCreatureId;
  } else {
    sheet.erase("capturedSummonCreatureId");
  }
  writeTime(sheet, "arenaLastMatchAt", a.arenaLastMatchAt);
  writeTime(sheet, "lastPlayerAttackAt", a.lastPlayerAttackAt);
  writeTime(sheet, "lastPlayerKillAt", a.lastPlayerKillAt);
  writeTimesByKey(sheet, "activityStartedAtByGiver", a.activityStartedAtByGiver);
  // The old single start now lives in the starts by giver; kept, it would
  // come back for every giver once those are cleared.
  sheet.erase("activityLastStartedAt");
  writeTimesByKey(sheet, "passiveCooldownReadyAt", a.passiveCooldownReadyAt);
  if (a.dezoduTaskStartTimes.empty()) {
    sheet.erase("dezoduTaskStartTimes");
  } else {
    Json tasks = Json::array();
    for (const Timestamp& t : a.dezoduTaskStartTimes) tasks.push_back(formatIsoTimestamp(t));
    sheet["dezoduTaskStartTimes"] = std::move(tasks);
  }
  if (a.deathMarker) {
    sheet["deathMarker"] = DeathMarker::toJson(*a.deathMarker);
  } else {
    sheet.erase("deathMarker");
  }
  sheet["sheetRevision"] = saturatingAdd(sheetRevisionFrom(previous), 1);
  return sheet;
}

}  // namespace quill::sim
