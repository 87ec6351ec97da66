/*
 * Holds the fixed table of NPCs and finds entries by id or by capability. The table is built once,
 * during static initialisation, when the human NPCs also get their outfits and colours. Tiles can
 * be overridden by placements kept in one map shared by the whole process: the rows themselves do
 * not change, and the tile getters ask the map on each call and fall back to the row. Each load
 * replaces the whole map, so the last one wins. Placements have to be in before NPCs are
 * registered in a world, because registration copies the spawn tile.
 */
#include "sim/npc/npc_catalog.h"

#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>

#include "imports/quest_content.h"
#include "sim/appearance/character_piece_catalog.h"
#include "sim/map/floor_ids.h"

namespace quill::sim {
namespace {

using C = NpcCapability;
using Json = nlohmann::ordered_json;

// Indexed by the enum's value, so the order must follow NpcCapability and a new capability needs
// its name at the same position. The names are sent in NPC events, so changing one changes what
// clients receive.
constexpr std::array<std::string_view, 11> kCapabilityNames = {
    "shopUlf",   "questBoard", "salvageMachine",   "arenaMaster",  "marketplace", "shipCaptain",
    "holyForge", "occultist",  "materialExchange", "runeExchange", "storyteller",
};

// The outfit of a human NPC, with the hair, decal and robe colours that set
// it apart from others in the same outfit (-1: the sheet's own colour).
struct NpcLook {
  // Joined to the catalog row with the same id; the match is exact.
  std::string_view npcId;
  // Handed to CharacterPieceCatalog, which turns it into the pieces the colours are then applied
  // to.
  std::string_view outfitId;
  std::int64_t hair = -1;
  std::int64_t decal = -1;
  std::int64_t robe = -1;
};

// Colours left out at the end of a row keep their -1: "thorvald_half_hand" sets the hair only, and
// "ulf" sets none. NPCs drawn as creatures, such as "salvage_goblin", have no row here. A row
// whose id is not in the catalog has no effect.
constexpr NpcLook kLooks[] = {
    {"ulf", "dwarf_outfit"},
    {"dezodu", "knight_outfit"},
    {"arena_master", "warrior"},
    {"auctioneer", "dwarf_outfit"},
    {"neferkhet", "red_mage_outfit"},
    {"sigrid", "female_warrior"},
    {"captain_brann", "blue_swordsman_outfit"},
    {"captain_waset", "blue_swordsman_outfit"},
    {"captain_kaldvik", "blue_swordsman_outfit"},
    {"bagwright_tobin", "ranger_outfit"},
    {"hallow_captain", "hallow_captain"},
    {"brannoc", "hallow_brannoc"},
    {"sennefer", "dwarf_outfit"},
    {"hallvard", "dwarf_outfit"},
    {"lamplighter_echo", "hallow_brannoc"},
    {"hob_tallow", "dwarf_outfit"},
    {"sexton_mabry", "mage_outfit", 0xC8C6BE, 0x7A6C4E, 0x34302C},
    {"forge_keeper_waset", "warrior", 0x1A1410, -1, 0xC8A050},
    {"forge_keeper_kaldvik", "warrior", 0xB86A30, -1, 0x5A6A80},
    {"forge_keeper_vozavuzovo", "warrior", 0x8A8A8A, -1, 0x3A3238},
    {"occultist_quill_watch", "wizard_outfit", 0xD8D4C8, -1, 0x4A2A6A},
    {"occultist_waset", "wizard_outfit", 0x1A1410, -1, 0x2A3A6A},
    {"occultist_kaldvik", "wizard_outfit", 0xC8C8D0, -1, 0x3A2A4A},
    {"occultist_vozavuzovo", "wizard_outfit", 0x2A2A2A, -1, 0x5A2A3A},
    {"registrar_quill_watch", "wizard_outfit"},
    {"registrar_waset", "wizard_outfit"},
    {"registrar_kaldvik", "wizard_outfit"},
    {"material_factor_quill_watch", "ranger_outfit", 0x3A2A1E, -1, 0x8A4A2A},
    {"material_factor_waset", "ranger_outfit", 0x1A1410, -1, 0xD8C890},
    {"material_factor_kaldvik", "ranger_outfit", 0xC8A050, -1, 0x4A6A8A},
    {"rune_trader_quill_watch", "wizard_outfit", 0xD8D0C0, -1, 0x6A3A8A},
    {"rune_trader_waset", "wizard_outfit", 0x1A1410, -1, 0xE0C060},
    {"rune_trader_kaldvik", "wizard_outfit", 0xE0E0E8, -1, 0x3A5A7A},
    {"rune_trader_vozavuzovo", "wizard_outfit", 0x8A8A8A, -1, 0x2C3A2C},
    {"ferryman_silvermere", "blue_swordsman_outfit"},
    {"ferryman_grukmar", "blue_swordsman_outfit"},
    {"wren_halloway", "ranger_outfit", 0x6A4A32, -1, 0xD8D4C8},
    {"meritamun", "red_mage_outfit", 0x1A1410, -1, 0xE8DCC0},
    {"ipuwer", "wizard_outfit", -1, -1, 0xE0D8C0},
    {"thorvald_half_hand", "warrior", 0xC8A050},
    {"sister_agathe", "red_mage_outfit", 0xD8D8D8, -1, 0x2C2C34},
    {"corvin", "ranger_outfit", 0xB8B8B8, -1, 0x5A4630},
};

// Tests for below 0 and not for 0, so that 0 stays a usable colour: -1 gives no colour, 0x1A1410
// gives itself.
std::optional<std::int64_t> colourOf(std::int64_t rgb) {
  return rgb < 0 ? std::nullopt : std::optional<std::int64_t>(rgb);
}

// Takes the rows by value, fills in the appearances and hands them back, so that the finished
// table can be const. It runs while globals are being initialised, so whatever it calls must
// already work at that point.
std::array<NpcCatalogEntry, NpcCatalog::kSize> withLooks(std::array<NpcCatalogEntry, NpcCatalog::kSize> rows) {
  for (NpcCatalogEntry& row : rows) {
    const auto* it = std::find_if(std::begin(kLooks), std::end(kLooks), [&](const NpcLook& l) { return l.npcId == row.id; });
    // The row keeps an empty appearance, and animationSpriteId then falls back to its plain sprite
    // id.
    if (it == std::end(kLooks)) continue;
    CharacterPieceAppearance look = CharacterPieceCatalog::appearanceFor(it->outfitId);
    // All three colours are assigned even when the look has -1, so a colour that came with the
    // outfit is cleared and not kept.
    look.hairColor = colourOf(it->hair);
    look.decalColor = colourOf(it->decal);
    look.robeColor = colourOf(it->robe);
    row.appearance = std::move(look);
  }
  return rows;
}

// Tile and approach are column, row; the order is the catalog's.
const std::array<NpcCatalogEntry, NpcCatalog::kSize> kNpcs = withLooks({{
    {"ulf", 100, 110, 97, 113, 97, 900, "Ulf", C::shopUlf, 32.0, "", "", false, std::nullopt},
    {"dezodu", 100, 100, 95, 99, 96, 901, "Dezodu", C::questBoard, 32.0, "Quest Master", "", false, std::nullopt},
    {"salvage_goblin", 100, 92, 109, 92, 108, 1147, "Greedy Goblin", C::salvageMachine, 32.0, "", "", false,
     std::nullopt},
    {"arena_master", 102, 100, 100, 101, 101, 901, "Arena Master", C::arenaMaster, 32.0, "", "", false, std::nullopt},
    {"auctioneer", 101, 100, 100, 99, 100, 900, "Auctioneer", C::marketplace, 32.0, "", "", false, std::nullopt},
    {"neferkhet", 200, 96, 100, 97, 100, 901, "Neferkhet", C::questBoard, 32.0, "Keeper of Waset", "", false,
     std::nullopt},
    {"sigrid", 300, 100, 102, 101, 102, 901, "Sigrid", C::questBoard, 32.0, "Volva of Kaldvik", "", false,
     std::nullopt},
    {"captain_brann", 100, 58, 112, 59, 112, 901, "Captain Brann", C::shipCaptain, 32.0, "", "", false, std::nullopt},
    {"captain_waset", 200, 80, 92, 80, 93, 901, "Captain Ahmose", C::shipCaptain, 32.0, "", "", false, std::nullopt},
    {"captain_kaldvik", 300, 92, 104, 93, 104, 901, "Captain Eirik", C::shipCaptain, 32.0, "", "", false, std::nullopt},
    {"bagwright_tobin", 101, 108, 103, 107, 103, 901, "Tobin the Bagwright", C::storyteller, 32.0, "", "", false,
     std::nullopt},
    {"hallow_captain", 400, 185, 102, 185, 103, 901, "Harbour Captain", C::shipCaptain, 32.0, "", "", false,
     std::nullopt},
    {"brannoc", 400, 153, 102, 154, 102, 901, "The Lamplighter", C::questBoard, 32.0, "Lamplit of Lanternfall", "",
     false, std::nullopt},
    {"sennefer", 200, 110, 101, 109, 101, 900, "Sennefer", C::shopUlf, 32.0, "", "", false, std::nullopt},
    {"salvage_goblin_waset", 200, 97, 108, 98, 108, 1147, "Greedy Goblin", C::salvageMachine, 32.0, "", "", false,
     std::nullopt},
    {"hallvard", 300, 96, 104, 97, 104, 900, "Hallvard", C::shopUlf, 32.0, "", "", false, std::nullopt},
    {"salvage_goblin_kaldvik", 300, 100, 107, 100, 106, 1147, "Greedy Goblin", C::salvageMachine, 32.0, "", "", false,
     std::nullopt},
    {"lamplighter_echo", 100, 60, 110, 60, 111, 901, "Lamplighter's Echo", C::storyteller, 32.0, "", "lantern_night",
     false, std::nullopt},
    {"hob_tallow", 400, 164, 112, 164, 113, 900, "Hob Tallow", C::shopUlf, 32.0, "", "", false, std::nullopt},
    {"salvage_goblin_vozavuzovo", 400, 172, 111, 172, 112, 1147, "Greedy Goblin", C::salvageMachine, 32.0, "", "",
     false, std::nullopt},
    {"sexton_mabry", 400, 146, 94, 146, 95, 901, "Sexton Mabry", C::storyteller, 32.0, "", "", false, std::nullopt},
    {"forge_keeper_waset", 200, 110, 109, 109, 109, 901, "Ptahmose", C::holyForge, 32.0, "", "", false, std::nullopt},
    {"forge_keeper_kaldvik", 300, 104, 104, 103, 104, 901, "Brokk", C::holyForge, 32.0, "", "", false, std::nullopt},
    {"forge_keeper_vozavuzovo", 400, 143, 112, 143, 113, 901, "Tamsin Ashby", C::holyForge, 32.0, "", "", false,
     std::nullopt},
    {"occultist_quill_watch", 100, 93, 101, 92, 101, 901, "Morwen the Occultist", C::occultist, 32.0, "", "", false,
     std::nullopt},
    {"occultist_waset", 200, 90, 109, 91, 109, 901, "Khaemwese the Occultist", C::occultist, 32.0, "", "", false,
     std::nullopt},
    {"occultist_kaldvik", 300, 115, 111, 114, 111, 901, "Groa the Occultist", C::occultist, 32.0, "", "", false,
     std::nullopt},
    {"occultist_vozavuzovo", 400, 168, 93, 168, 94, 901, "Isolde Crane the Occultist", C::occultist, 32.0, "", "",
     false, std::nullopt},
    {"registrar_quill_watch", 101, 105, 107, 104, 107, 901, "Hearthwarden Osric", C::storyteller, 32.0, "", "", false,
     std::nullopt},
    {"registrar_waset", 200, 105, 97, 104, 97, 901, "Hearthwarden Ipy", C::storyteller, 32.0, "", "", false,
     std::nullopt},
    {"registrar_kaldvik", 300, 109, 100, 108, 100, 901, "Hearthwarden Bodvar", C::storyteller, 32.0, "", "", false,
     std::nullopt},
    {"material_factor_quill_watch", 100, 106, 109, 105, 109, 901, "Factor Maren", C::materialExchange, 32.0, "", "",
     false, std::nullopt},
    {"material_factor_waset", 200, 90, 101, 91, 101, 901, "Wenamun the Factor", C::materialExchange, 32.0, "", "",
     false, std::nullopt},
    {"material_factor_kaldvik", 300, 121, 96, 120, 96, 901, "Ottar the Factor", C::materialExchange, 32.0, "", "",
     false, std::nullopt},
    {"rune_trader_quill_watch", 100, 94, 90, 95, 90, 901, "Runewright Ysolde", C::runeExchange, 32.0, "", "", false,
     std::nullopt},
    {"rune_trader_waset", 200, 96, 104, 97, 104, 901, "Meryre the Runescribe", C::runeExchange, 32.0, "", "", false,
     std::nullopt},
    {"rune_trader_kaldvik", 300, 96, 108, 97, 108, 901, "Sigvor Runecarver", C::runeExchange, 32.0, "", "", false,
     std::nullopt},
    {"rune_trader_vozavuzovo", 400, 151, 112, 151, 113, 901, "Hesketh the Runekeeper", C::runeExchange, 32.0, "", "",
     false, std::nullopt},
    {"envoy_caelis", 101, 106, 96, 105, 96, 1166, "Envoy Caelis", C::storyteller, 32.0, "", "", false, std::nullopt},
    {"envoy_waset", 200, 100, 92, 100, 93, 1166, "Envoy Sirelle", C::storyteller, 32.0, "", "", false, std::nullopt},
    {"envoy_kaldvik", 300, 104, 89, 104, 90, 1166, "Envoy Thalen", C::storyteller, 32.0, "", "", false, std::nullopt},
    {"commander_ithilwen", 103, 29, 11, 29, 12, 1164, "Commander Ithilwen", C::questBoard, 32.0,
     "Commander of Silvermere", "", false, std::nullopt},
    {"vorga", 103, 166, 11, 166, 12, 1148, "Vorga the Kingmaker", C::questBoard, 32.0, "Warchief of Grukmar", "", false,
     std::nullopt},
    {"snaggle", 103, 151, 19, 151, 20, 1149, "Snaggle the Broker", C::storyteller, 32.0, "", "", false, std::nullopt},
    {"ferryman_silvermere", 103, 44, 19, 44, 20, 901, "Maro the Ferryman", C::storyteller, 32.0, "", "", false,
     std::nullopt},
    {"ferryman_grukmar", 103, 181, 19, 181, 20, 901, "Maro the Ferryman", C::storyteller, 32.0, "", "", false,
     std::nullopt},
    {"thornqueen_zivuzoz", -1, 189, 115, 189, 116, 1271, "Thornqueen Zivuzoz", C::storyteller, 32.0, "", "", true,
     std::nullopt},
    {"nib_greywhisker", -1, 125, 64, 126, 64, 1121, "Nib Greywhisker", C::questBoard, 32.0, "Sewer Rat", "", false,
     0xB8B8C8},
    {"grizzle_ashtooth", -1, 135, 161, 136, 161, 1149, "Grizzle Ashtooth", C::questBoard, 32.0, "Cult Deserter", "",
     false, 0xD0A888},
    {"wren_halloway", -2, 143, 24, 144, 24, 901, "Wren Halloway", C::questBoard, 32.0, "Survey Apprentice", "", false,
     std::nullopt},
    {"maelis_of_the_tide", -3, 108, 106, 109, 106, 1174, "Maelis of the Tide", C::questBoard, 32.0, "Merfolk Turncoat",
     "", false, 0xA8D0B8},
    {"moss_sporewarden", -4, 16, 133, 17, 133, 1470, "Moss", C::questBoard, 32.0, "Sporewarden", "", false, 0xE8D0A0},
    {"meritamun", -101, 114, 38, 115, 38, 901, "Meritamun", C::questBoard, 32.0, "Tomb Painter", "", false,
     std::nullopt},
    {"inpu_the_lesser", 201, 156, 33, 157, 33, 1304, "Inpu the Lesser", C::questBoard, 32.0, "The Jackal Who Refused",
     "", false, 0x60607A},
    {"nebet", -102, 46, 91, 47, 91, 1333, "Nebet", C::questBoard, 32.0, "The Last Night-Falcon", "", false, 0x8098E0},
    {"ipuwer", -102, 150, 166, 151, 166, 901, "Ipuwer", C::questBoard, 32.0, "The Priest Who Stayed", "", false,
     std::nullopt},
    {"ratatosk", -201, 166, 135, 167, 135, 1354, "Ratatosk", C::questBoard, 32.0, "Gossip of the Roots", "", false,
     0xD09058},
    {"hrafna_the_oathkept", -201, 42, 36, 43, 36, 1370, "Hrafna the Oathkept", C::questBoard, 32.0,
     "Draugr Shieldmaiden", "", false, 0x90A8E0},
    {"thorvald_half_hand", 302, 72, 91, 73, 91, 901, "Thorvald Half-Hand", C::questBoard, 32.0,
     "The Einherjar Who Walked Out", "", false, std::nullopt},
    {"modgud", -202, 100, 164, 101, 164, 1381, "Modgud", C::questBoard, 32.0, "Warden of the Gjallar Bridge", "", false,
     0xE8D088},
    {"quartermaster_penhallow", -302, 138, 99, 139, 99, 1534, "Quartermaster Penhallow", C::questBoard, 32.0,
     "Legion Quartermaster", "", false, 0xE8E0C0},
    {"sister_agathe", 402, 156, 46, 157, 46, 901, "Sister Agathe", C::questBoard, 32.0, "Last Nun of the Abbey", "",
     false, std::nullopt},
    {"wick", -303, 83, 148, 84, 148, 1502, "Wick", C::questBoard, 32.0, "Lost Lantern Wisp", "", false, 0xFFD890},
    {"corvin", 404, 67, 141, 68, 141, 901, "Corvin", C::questBoard, 32.0, "Old Kennel-Keeper", "", false, std::nullopt},
    {"the_unnamed_adept", -304, 79, 140, 80, 140, 1543, "The Unnamed Adept", C::questBoard, 32.0, "Lich Adept", "",
     false, 0xD8D8F0},
}});

// The one map that every placement function reads or replaces. Being a local static, it is created
// on first use, so a lookup made while other globals are still being initialised finds a finished
// map.
OrderedMap<std::string, NpcTiles>& placements() {
  static OrderedMap<std::string, NpcTiles> map;
  return map;
}

// A whole number of at least 0 (3.0 and "3" are not).
std::optional<std::int64_t> tileOrdinate(const Json& o, const char* key) {
  // A missing key and a value of the wrong type give the same empty result, and the caller then
  // drops the whole placement.
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return std::nullopt;
  // The JSON parser stores a whole number without a minus sign as unsigned, so ordinary tiles such
  // as 110 take this branch.
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    // A larger value would turn negative in the cast below: 9223372036854775807 is accepted and
    // 9223372036854775808 is not.
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  // Parsed text gets here only with a minus sign, so -5 is refused, while -0 reads as 0 and is
  // accepted.
  const auto v = it->get<std::int64_t>();
  return v >= 0 ? std::optional<std::int64_t>(v) : std::nullopt;
}

}  // namespace

// There is no range check, so the value must be one of the named capabilities; anything else would
// read past the end of the array.
std::string_view npcCapabilityName(NpcCapability capability) noexcept {
  return kCapabilityNames[static_cast<std::size_t>(capability)];
}

// Gives the placement's column when the id has one and the table's otherwise. "ulf" stands at
// column 110, row 97 on floor 100 until a placement for "ulf" is loaded. The answer can change
// between calls, so code that needs a steady tile must keep its own copy, as the world's NPC
// record does.
std::int64_t NpcCatalogEntry::spawnTileX() const {
  const NpcTiles* p = NpcPlacements::of(id);
  return p != nullptr ? p->x : tileX;
}
std::int64_t NpcCatalogEntry::spawnTileY() const {
  const NpcTiles* p = NpcPlacements::of(id);
  return p != nullptr ? p->y : tileY;
}
// A placement replaces the approach tile along with the spawn tile, so the tile that walking NPCs
// leave free follows the new position at once.
std::int64_t NpcCatalogEntry::approachTileX() const {
  const NpcTiles* p = NpcPlacements::of(id);
  return p != nullptr ? p->approachX : approachX;
}
std::int64_t NpcCatalogEntry::approachTileY() const {
  const NpcTiles* p = NpcPlacements::of(id);
  return p != nullptr ? p->approachY : approachY;
}

// Derived from the floor on each call; a floor that belongs to no land gives no id.
std::optional<std::string> NpcCatalogEntry::landId() const {
  const Land* land = Lands::landOf(floorId);
  return land != nullptr ? std::optional<std::string>(land->id) : std::nullopt;
}

std::int64_t NpcCatalogEntry::animationSpriteId() const {
  // The qualified name is needed because the member spriteId hides the function of the same name
  // inside this class. NPCs with an outfit get a sprite id worked out from their appearance; the
  // row's own id, 901 for many of them, serves only those without one.
  return appearance ? sim::spriteId(*appearance) : spriteId;
}

// Hidden is tested first, so an event cannot bring out a hidden NPC such as "thornqueen_zivuzoz".
// An entry without an event is present all the time. "lamplighter_echo" is present only while
// "lantern_night" is active.
bool NpcCatalogEntry::isPresent(const std::function<bool(const std::string& eventId)>& eventActive) const {
  if (hidden) return false;
  if (eventId.empty()) return true;
  // Without a callback the event counts as inactive; the test is needed because calling an empty
  // std::function throws.
  return eventActive != nullptr && eventActive(std::string(eventId));
}

const std::array<NpcCatalogEntry, NpcCatalog::kSize>& NpcCatalog::all() noexcept {
  return kNpcs;
}

// The pointer leads into the static table, so it stays valid while the program runs and must not
// be freed. The search is linear and case-sensitive, and an unknown id gives null.
const NpcCatalogEntry* NpcCatalog::byId(std::string_view id) noexcept {
  const auto it = std::find_if(kNpcs.begin(), kNpcs.end(), [&](const NpcCatalogEntry& e) { return e.id == id; });
  return it == kNpcs.end() ? nullptr : &*it;
}

// Entries come in table order, with hidden and out-of-season ones among them: asking for
// storytellers also returns "thornqueen_zivuzoz". A caller that needs NPCs actually standing in
// the world has to check that itself.
std::vector<const NpcCatalogEntry*> NpcCatalog::withCapability(NpcCapability capability) {
  std::vector<const NpcCatalogEntry*> out;
  for (const NpcCatalogEntry& e : kNpcs) {
    if (e.capability == capability) out.push_back(&e);
  }
  return out;
}

// Nothing marks a quest giver beyond the questBoard capability, so giving that to a row is enough
// to have it listed here.
std::vector<const NpcCatalogEntry*> NpcCatalog::questGivers() {
  return withCapability(NpcCapability::questBoard);
}

// Expects an object "npcs" keyed by NPC id. For example
// {"npcs":{"ulf":{"x":5,"y":6,"approachX":7,"approachY":6}}} gives one placement. Text of another
// shape gives an empty map and no error. Ids are not compared with the catalog; one it does not
// know is stored and merely goes unused by its entries.
OrderedMap<std::string, NpcTiles> NpcPlacements::parse(const std::string& text) {
  OrderedMap<std::string, NpcTiles> out;
  // The last argument turns off exceptions, so malformed text comes back as a discarded value,
  // which the next line tests.
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  const auto npcs = doc.find("npcs");
  if (npcs == doc.end() || !npcs->is_object()) return out;
  for (const auto& [id, value] : npcs->items()) {
    if (!value.is_object()) continue;
    const auto x = tileOrdinate(value, "x");
    const auto y = tileOrdinate(value, "y");
    const auto ax = tileOrdinate(value, "approachX");
    const auto ay = tileOrdinate(value, "approachY");
    // All four numbers or none: one bad value drops this NPC's placement, and it keeps its table
    // tiles instead of mixing the two sources. The other NPCs in the text are still read.
    if (!x || !y || !ax || !ay) continue;
    out.insert_or_assign(id, NpcTiles{*x, *y, *ax, *ay});
  }
  return out;
}

// Replaces the map even when nothing could be read, so malformed text removes the earlier
// placements and sends every NPC back to its table tiles.
void NpcPlacements::loadFromJsonString(const std::string& text) {
  placements() = parse(text);
}

// Applies the rules of parse to placements that QuestContent has already read: both approach
// values must be there and none of the four may be negative. Whatever loadFromJsonString put in
// before is dropped.
void NpcPlacements::syncFromContent() {
  OrderedMap<std::string, NpcTiles> map;
  for (const auto& [id, p] : QuestContent::npcPlacements()) {
    // Must come before the next line, which reads both optional values.
    if (!p.approachX || !p.approachY) continue;
    if (p.x < 0 || p.y < 0 || *p.approachX < 0 || *p.approachY < 0) continue;
    map.insert_or_assign(id, NpcTiles{p.x, p.y, *p.approachX, *p.approachY});
  }
  // The new map is built aside and put in place in one move, so ids that have gone from the
  // content do not linger.
  placements() = std::move(map);
}

// The pointer leads into the shared map, so it must be used at once and not kept: a load, a sync
// or a clear makes it invalid. Null means that the table's tiles apply.
const NpcTiles* NpcPlacements::of(std::string_view npcId) {
  return placements().get(std::string(npcId));
}

// Every entry's getters answer with the table's tiles again; NPCs already registered in a world
// stay where they are.
void NpcPlacements::clear() {
  placements().clear();
}

// The range is a square around the NPC, its own tile included. From an NPC at 50, 50 an actor at
// 53, 47 is in range and one at 54, 50 is not. Floors are not compared, so a caller must do that
// first.
bool npcWithinTalkRange(std::int64_t npcTileX, std::int64_t npcTileY, std::int64_t actorTileX,
                        std::int64_t actorTileY) noexcept {
  // Unsigned distances, so tiles far apart cannot overflow the difference.
  const auto apart = [](std::int64_t a, std::int64_t b) {
    // The smaller value is taken from the larger, so the unsigned result is the true distance even
    // across zero: for -2 and 3 the subtraction wraps round to 5.
    return a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                 : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
  };
  return apart(npcTileX, actorTileX) <= 3 && apart(npcTileY, actorTileY) <= 3;
}

}  // namespace quill::sim
