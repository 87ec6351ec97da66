// The administrator commands that grant things or change the world's sky:
// items and coins, forge kits, the forge codex, a monster, every teleport
// stone, the in-world hour and the rain.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "imports/item_balance.h"
#include "imports/item_catalog.h"
#include "sim/core/text.h"
#include "sim/forge/elemental_runes.h"
#include "sim/forge/forge_codex.h"
#include "sim/forge/forge_costs.h"
#include "sim/forge/forge_skins.h"
#include "sim/items/currency.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/item_stacking.h"
#include "sim/map/floor_features.h"
#include "sim/map/floor_ids.h"
#include "sim/monsters/monster_balance_authority.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_items.h"
#include "sim/server/admin_command_authority.h"
#include "sim/server/admin_command_support.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim::admin {
namespace {

constexpr std::int64_t kMaxItemAmount = 10000;
constexpr std::array<std::string_view, 6> kWandElements = {"blood", "fire", "ice", "lightning", "earth", "death"};
constexpr double kRainSeconds = 900;
constexpr double kNightHour = 22;
constexpr double kDayHour = 12;

// Items the game still hands out: looks and retired items are not.
const ItemBalanceEntry* grantableItem(std::int64_t id) {
  const ItemBalanceEntry* entry = ItemBalanceData::entryFor(id);
  if (entry == nullptr || entry->unused) return nullptr;
  if (const ItemData* item = ItemImport::byId(id); item != nullptr && item->retired) return nullptr;
  return entry;
}

std::optional<std::int64_t> itemIdNamed(std::string_view name) {
  const std::string wanted = toLowerAscii(trimAscii(name));
  for (const auto& [id, entry] : ItemBalanceData::byId()) {
    if (toLowerAscii(trimAscii(entry.name)) == wanted && grantableItem(id) != nullptr) return id;
  }
  return std::nullopt;
}

std::string landName(std::string_view landId) {
  const Land* land = Lands::byId(landId);
  return land != nullptr ? land->name : std::string(landId);
}

std::string clockLabel(double hour) {
  const auto minutes = static_cast<std::int64_t>(std::floor(hour * 60.0 + 1e-6)) % (24 * 60);
  char text[8];
  std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(minutes / 60),
                static_cast<long long>(minutes % 60));
  return text;
}

std::optional<double> parseHour(std::string_view s) {
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  if (v < 0 || v >= 24) return std::nullopt;
  return v;
}

// One bag grant of an amount of an item class, planned on `after` (the
// actor as it will be once the grants before it landed): a stack arrives as
// one grant, anything else one grant a unit, each wand with the element
// asked for or one rolled for it.
void appendBagGrants(HeadlessDungeonState& world, HeadlessActor& after, std::int64_t id, std::int64_t amount,
                     const std::optional<std::string>& element, std::vector<SimEvent>& events) {
  const bool stacks = HeadlessDungeonState::isStackableItem(id);
  for (std::int64_t i = 0; i < (stacks ? 1 : amount); ++i) {
    LootGrantedEvent grant{.actorId = after.id, .itemClassId = id, .count = stacks ? amount : 1};
    grant.attackElement = SimWandInfusion::resolveElement(id, &world.lootRandom(), element);
    grant.itemInstanceId =
        planLootGrantInstanceId(after.inventory, after.equipment, &headlessStackableItem, grant.itemClassId);
    if (!applyAmmoSlotGrant(after.equipment, grant.count, grant.itemClassId, grant.itemInstanceId)) {
      applyBagItemGrant(after.inventory, grant.count, &headlessStackableItem, grant.itemClassId,
                        {.itemInstanceId = grant.itemInstanceId,
                         .attackElement = grant.attackElement,
                         .bindUniqueTo = bindingAccountKey(after)});
    }
    events.emplace_back(std::move(grant));
  }
}

constexpr std::int64_t kForgeKitTiers = 8;
constexpr std::int64_t kGoldCoinClassId = 2151;
constexpr std::array<ForgeLand, 3> kForgeKitLands = {ForgeLand::mainland, ForgeLand::kemet, ForgeLand::niflheim};

// What a forge kit hands over: materials in the order first named, Soul
// Shards and gold.
struct ForgeKit {
  std::vector<std::pair<std::int64_t, std::int64_t>> materials;
  std::int64_t soulShards = 0;
  std::int64_t gold = 0;

  // A material already in the kit keeps the larger of the two counts.
  void atLeast(std::int64_t id, std::int64_t count) {
    for (auto& [have, n] : materials) {
      if (have == id) {
        n = std::max(n, count);
        return;
      }
    }
    materials.emplace_back(id, count);
  }
};

// A tier's kit pays for forging any one item of that gear group, a wand of
// any element included, and for its first rite.
ForgeKit tierForgeKit(std::int64_t tier) {
  ForgeKit kit;
  std::int64_t craftGold = 0;
  std::int64_t riteGold = 0;
  const auto take = [&kit](const ForgeCost& cost) {
    for (const auto& [id, count] : cost.materials()) kit.atLeast(id, count);
    kit.soulShards = std::max(kit.soulShards, cost.soulShards());
  };
  for (const ForgeCraftClass& craftClass : ForgeCraftClass::values()) {
    const ForgeCost craft = ForgeCosts::baseCraftCost(craftClass, tier);
    take(craft);
    craftGold = std::max(craftGold, craft.gold());
    if (craftClass.key == "wand") {
      for (const std::string& element : ElementalRunes::elements()) {
        OrderedMap<std::int64_t, std::int64_t> extra;
        for (const auto& [id, count] : ElementalRunes::wandElementMaterials(tier, element)) {
          extra.insert_or_assign(id, count);
        }
        take(ForgeCosts::baseCraftCost(craftClass, tier, {.wandElementMaterials = &extra}));
      }
    }
    const ForgeCost rite = ForgeCosts::infusionCost(craftClass, tier, 1);
    take(rite);
    riteGold = std::max(riteGold, rite.gold());
  }
  kit.gold = craftGold + riteGold;
  return kit;
}

// The named kits: one kind of forge material of every tier and land.
struct ForgeKitGroup {
  std::string_view name;
  ForgeKit (*build)();
};

constexpr std::array<ForgeKitGroup, 5> kForgeKitGroups = {{
    {"runes",
     [] {
       ForgeKit kit;
       for (const std::string& element : ElementalRunes::elements()) {
         if (const auto rune = ElementalRunes::runeIdFor(element)) kit.atLeast(*rune, 100);
       }
       return kit;
     }},
    {"materials",
     [] {
       ForgeKit kit;
       for (std::int64_t band = 1; band <= 4; ++band) {
         for (const ForgeLand land : kForgeKitLands) kit.atLeast(ForgeCosts::materialId(land, band), 200);
       }
       return kit;
     }},
    {"essences",
     [] {
       ForgeKit kit;
       for (std::int64_t band = 1; band <= 4; ++band) {
         for (const ForgeLand land : kForgeKitLands) kit.atLeast(ForgeCosts::essenceId(land, band), 50);
       }
       return kit;
     }},
    {"minerals",
     [] {
       ForgeKit kit;
       for (std::int64_t group = 1; group <= kForgeKitTiers; ++group) {
         for (const GearMineralSet set : {GearMineralSet::weapon, GearMineralSet::armor}) {
           kit.atLeast(GearTiers::mineralId(set, group), 5 * GearTiers::mineralUnits(group));
         }
       }
       return kit;
     }},
    {"shards",
     [] {
       ForgeKit kit;
       kit.soulShards = 100;
       return kit;
     }},
}};

}  // namespace

// "/forgekit TIER" or "/forgekit GROUP": what the forge asks, into the bag
// all or nothing, the gold as gold.
std::vector<SimEvent> forgeKit(HeadlessDungeonState& world, HeadlessActor& a, const Line& line) {
  if (line.words.size() != 2) return refuse(a.id, "admin_forgekit_usage");
  const std::string word = toLowerAscii(line.words[1]);
  std::optional<ForgeKit> kit;
  std::string label;
  if (const auto tier = parseInt(word)) {
    if (*tier < 1 || *tier > kForgeKitTiers) return refuse(a.id, "admin_forgekit_usage");
    kit = tierForgeKit(*tier);
    label = "the tier " + word + " forge kit";
  }
  for (const ForgeKitGroup& group : kForgeKitGroups) {
    if (!kit && group.name == word) {
      kit = group.build();
      label = "the " + word + " forge kit";
    }
  }
  if (!kit) return refuse(a.id, "admin_forgekit_usage");
  std::vector<std::pair<std::int64_t, std::int64_t>> items = kit->materials;
  if (kit->soulShards > 0) items.emplace_back(ForgeCosts::kSoulShardItemClassId, kit->soulShards);
  if (!world.canFitRewardQuantities(a.id, items)) return refuse(a.id, "admin_item_no_room");
  std::vector<SimEvent> events;
  HeadlessActor after = a;
  for (const auto& [id, count] : items) appendBagGrants(world, after, id, count, std::nullopt, events);
  if (!items.empty()) events.emplace_back(equipmentChangedEventFor(a.id, after));
  if (kit->gold > 0) {
    LootGrantedEvent grant{.actorId = a.id, .itemClassId = kGoldCoinClassId, .count = 1, .gold = kit->gold};
    grant.currencyItemClassId = kGoldCoinClassId;
    events.emplace_back(std::move(grant));
  }
  std::string done = "Granted " + label + ": " + std::to_string(kit->materials.size()) + " kinds of material";
  if (kit->soulShards > 0) done += ", " + std::to_string(kit->soulShards) + " Soul Shards";
  if (kit->gold > 0) done += ", " + std::to_string(kit->gold) + " gold";
  events.push_back(applied(a.id, "/forgekit", done + "."));
  return events;
}

// "/item ID [AMOUNT] [ELEMENT]" or "/item 'NAME' [AMOUNT] [ELEMENT]". Coins
// arrive as gold; anything else through the bag, all or nothing.
std::vector<SimEvent> item(HeadlessDungeonState& world, HeadlessActor& a, const Line& line) {
  std::optional<std::int64_t> id;
  std::vector<std::string> tail;
  if (!line.rest.empty() && line.rest.front() == '\'') {
    const std::size_t close = line.rest.find('\'', 1);
    if (close == std::string::npos || close < 2) return refuse(a.id, "admin_item_usage");
    id = itemIdNamed(std::string_view(line.rest).substr(1, close - 1));
    if (!id) return refuse(a.id, "admin_item_unknown_name");
    tail = parseLine("/item " + line.rest.substr(close + 1)).words;
    tail.erase(tail.begin());
  } else {
    if (line.words.size() < 2) return refuse(a.id, "admin_item_usage");
    id = parseInt(line.words[1]);
    if (!id) return refuse(a.id, "admin_item_usage");
    tail.assign(line.words.begin() + 2, line.words.end());
  }
  if (tail.size() > 2) return refuse(a.id, "admin_item_usage");
  std::int64_t amount = 1;
  if (!tail.empty()) {
    const auto n = parseInt(tail[0]);
    if (!n || *n < 1 || *n > kMaxItemAmount) return refuse(a.id, "admin_item_usage");
    amount = *n;
  }
  std::optional<std::string> element;
  if (tail.size() == 2) {
    element = toLowerAscii(tail[1]);
    if (std::find(kWandElements.begin(), kWandElements.end(), *element) == kWandElements.end()) {
      return refuse(a.id, "admin_item_usage");
    }
  }
  const bool coins = isCurrencyClassId(*id);
  const ItemBalanceEntry* entry = grantableItem(*id);
  if (!coins && entry == nullptr) return refuse(a.id, "admin_item_unknown");
  if (element && !SimWandInfusion::rollsOnCreate(*id)) return refuse(a.id, "admin_item_not_wand");
  const std::string name = entry != nullptr ? entry->name : "coins";
  const std::string done = "Granted " + std::to_string(amount) + " x " + name + (element ? " (" + *element + ")" : "");

  if (coins) {
    const std::int64_t canonical = canonicalCurrencyClassId(*id);
    const std::int64_t gold = amount * currencyUnitGold(*currencyMetalOf(canonical));
    LootGrantedEvent grant{.actorId = a.id, .itemClassId = canonical, .count = 1, .gold = gold};
    grant.currencyItemClassId = canonical;
    return {SimEvent(std::move(grant)), applied(a.id, "/item", done + ", " + std::to_string(gold) + " gold.")};
  }
  if (!world.canFitRewardQuantities(a.id, {{*id, amount}})) return refuse(a.id, "admin_item_no_room");
  std::vector<SimEvent> events;
  // The grants land when the world applies these events, here and in every
  // client's mirror. Each names the row it makes, so both sides make the same
  // row, and a copy of the hero takes them in turn for the bag sync that
  // follows: a mirror whose bag had drifted is put right with it.
  HeadlessActor after = a;
  appendBagGrants(world, after, *id, amount, element, events);
  events.emplace_back(equipmentChangedEventFor(a.id, after));
  events.push_back(applied(a.id, "/item", done + "."));
  return events;
}

// "/rites": every pattern and rite of the catalog into the codex.
std::vector<SimEvent> rites(HeadlessDungeonState&, HeadlessActor& a, const Line& line) {
  if (line.words.size() != 1) return refuse(a.id, "admin_rites_usage");
  const std::vector<std::int64_t> all = ForgeCodex::allRecipeItemIds();
  a.forgeCodex.insert(all.begin(), all.end());
  return {SimEvent(ForgeCodexEvent{a.id, std::vector<std::int64_t>(a.forgeCodex.begin(), a.forgeCodex.end()), 0}),
          applied(a.id, "/rites",
                  "Your codex holds all " + std::to_string(all.size()) + " patterns and rites.")};
}

// "/skins": every forge look of every skin line, as if bosses had given them.
std::vector<SimEvent> skins(HeadlessDungeonState&, HeadlessActor& a, const Line& line) {
  if (line.words.size() != 1) return refuse(a.id, "admin_skins_usage");
  std::size_t added = 0;
  for (const ForgeSkinLine& l : ForgeSkins::lines()) {
    for (std::size_t rank = 1; rank < l.itemIds.size(); ++rank) added += a.forgeSkins.insert(l.skinKeyOf(l.itemIds[rank])).second;
  }
  return {SimEvent(ForgeSkinAuthority::skinsEvent(a)),
          applied(a.id, "/skins",
                  "Unlocked " + std::to_string(added) + " forge skins; you hold all " +
                      std::to_string(a.forgeSkins.size()) + ".")};
}

// "/monster ID": a hostile creature of the catalog on a free tile beside
// (never on) the administrator, worth its usual experience. The tiles in
// front and at the sides come first, the row behind last: a body drawn
// behind the hero, on the tile above, is hidden by the hero's own figure.
std::vector<SimEvent> monster(HeadlessDungeonState& world, HeadlessActor& a, const Line& line) {
  if (line.words.size() != 2) return refuse(a.id, "admin_monster_usage");
  const auto creatureId = parseInt(line.words[1]);
  if (!creatureId) return refuse(a.id, "admin_monster_usage");
  const auto balance = MonsterBalanceAuthority::resolve(*creatureId);
  if (!balance) return refuse(a.id, "admin_monster_unknown");
  static constexpr std::array<std::array<std::int64_t, 2>, 8> kRing = {
      {{1, 0}, {-1, 0}, {0, 1}, {1, 1}, {-1, 1}, {0, -1}, {1, -1}, {-1, -1}}};
  for (const auto& [dx, dy] : kRing) {
    const std::int64_t x = a.tileX() + dx, y = a.tileY() + dy;
    if (!world.canMonsterWalkTile(a.floorId, x, y)) continue;
    const std::int64_t entityId = MonsterBalanceAuthority::spawnResolved(world, *balance, a.floorId, x, y);
    return {SimEvent(MonsterBalanceAuthority::spawnSnapshotEvent(*world.monster(entityId))),
            applied(a.id, "/monster",
                    "Spawned " + balance->name + " (entity " + std::to_string(entityId) + ") next to you.")};
  }
  return refuse(a.id, "admin_monster_no_tile");
}

// "/unlockwarps": every teleport stone of the world, as if walked to.
std::vector<SimEvent> unlockWarps(HeadlessDungeonState& world, HeadlessActor& a, const Line& line) {
  if (line.words.size() != 1) return refuse(a.id, "admin_unlockwarps_usage");
  std::vector<std::string>& known = a.discoveredTeleportStoneIds;
  std::size_t added = 0;
  for (const TeleportStone& stone : TeleportStoneCatalog::all()) {
    if (std::find(known.begin(), known.end(), stone.id) != known.end()) continue;
    known.push_back(stone.id);
    ++added;
  }
  std::vector<SimEvent> events;
  if (auto state = world.teleportStoneStateEvent(a.id)) events.emplace_back(std::move(*state));
  events.push_back(applied(a.id, "/unlockwarps",
                           "Unlocked " + std::to_string(added) + " teleport stones; you know all " +
                               std::to_string(known.size()) + "."));
  return events;
}

// "/time [night | day | HOUR]": without a word, the hour it is now; with
// one, the world's clock moves so that hour is now, for every player.
std::vector<SimEvent> time(HeadlessDungeonState& world, HeadlessActor& a, const Line& line) {
  const auto& w = line.words;
  if (w.size() > 2) return refuse(a.id, "admin_time_usage");
  if (w.size() == 1) {
    return {applied(a.id, "/time", "World time is " + clockLabel(world.dayNight().inWorldHour()) + ".")};
  }
  const std::string word = toLowerAscii(w[1]);
  std::optional<double> hour = word == "night" ? std::optional<double>(kNightHour)
                               : word == "day" ? std::optional<double>(kDayHour)
                                               : parseHour(word);
  if (!hour) return refuse(a.id, "admin_time_usage");
  world.dayNight().alignNowToHour(*hour);
  return {SimEvent(world.dayNight().clockEvent()),
          applied(a.id, "/time", "World time set to " + clockLabel(*hour) + ".")};
}

// "/rain [start | stop] [quill | hallowmere | all]": rain for 15 minutes,
// or none, in the named land, every land that rains, or the administrator's.
std::vector<SimEvent> rain(HeadlessDungeonState& world, HeadlessActor& a, const Line& line) {
  const auto& w = line.words;
  if (w.size() > 3) return refuse(a.id, "admin_rain_usage");
  bool start = true;
  if (w.size() >= 2) {
    const std::string action = toLowerAscii(w[1]);
    if (action != "start" && action != "stop") return refuse(a.id, "admin_rain_usage");
    start = action == "start";
  }
  std::vector<std::string> lands;
  if (w.size() == 3) {
    const std::string place = toLowerAscii(w[2]);
    if (place == "all") {
      lands.assign(kRainLands.begin(), kRainLands.end());
    } else if (place == "quill") {
      lands.emplace_back("mainland");
    } else if (place == "hallowmere") {
      lands.emplace_back("vozavuzovo");
    } else {
      return refuse(a.id, "admin_rain_land");
    }
  } else if (auto own = LandWeather::rainLandOf(a.floorId)) {
    lands.push_back(std::move(*own));
  } else {
    return refuse(a.id, "admin_rain_land");
  }
  std::vector<SimEvent> events;
  std::string names;
  for (std::size_t i = 0; i < lands.size(); ++i) {
    const auto turned = WeatherAuthority::setRain(world.weather(), lands[i], start,
                                                  start ? std::optional<double>(kRainSeconds) : std::nullopt);
    if (turned) events.emplace_back(*turned);
    names += (i == 0 ? "" : i + 1 == lands.size() ? " and " : ", ") + landName(lands[i]);
  }
  events.push_back(applied(a.id, "/rain",
                           start ? "Rain falls in " + names + " for 15 minutes." : "Rain stops in " + names + "."));
  return events;
}

}  // namespace quill::sim::admin

namespace quill::sim {

std::string AdminCommandAuthority::forgeKitUsage() {
  std::string names;
  for (const auto& group : admin::kForgeKitGroups) names += (names.empty() ? "" : ", ") + std::string(group.name);
  return "Usage: /forgekit <TIER 1-" + std::to_string(admin::kForgeKitTiers) + ">, or one of " + names;
}

}  // namespace quill::sim
