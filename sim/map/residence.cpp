/*
 * Turns story flags into a home land and a home land into a tile to wake on. Residence reads and
 * rewrites the "residence.<land>" flags, with mainland as the answer when none is set.
 * RespawnDestinationAuthority builds on it: home() resolves the land from the flags, landHome()
 * picks its tile, and the instance and teleport methods redirect players or loot from there.
 * Nothing here stores state; callers pass in the flag test and apply the returned changes
 * themselves.
 */
#include "sim/map/residence.h"

#include <algorithm>

#include "sim/map/floor_ids.h"
#include "sim/map/story_dungeons.h"
#include "sim/npc/npc_catalog.h"

namespace quill::sim {

// Folds the three fields in one after another, so swapping x and y normally changes the result.
// The arithmetic is unsigned, so overflow wraps and negative coordinates convert cleanly.
// Destinations that compare equal hash equal, as hashed containers require; a field added to the
// struct's comparison may be left out here, but not the reverse.
std::size_t RespawnDestinationHash::operator()(const RespawnDestination& d) const noexcept {
  std::uint64_t h = static_cast<std::uint64_t>(d.floorId) * 0x9E3779B97F4A7C15ULL;
  h ^= static_cast<std::uint64_t>(d.x) + 0x7F4A7C15ULL + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(d.y) + 0x2545F491ULL + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

const std::vector<std::string>& Residence::residenceLands() {
  static const std::vector<std::string> lands{"kemet", "niflheim", "vozavuzovo"};
  return lands;
}

// The first set flag in list order wins: with both kemet and niflheim set, the answer is kemet. An
// empty test, or a set flag whose land the catalog does not know, falls through to mainland.
const Land& Residence::landOf(const StoryFlagTest& flags) {
  for (const std::string& land : residenceLands()) {
    if (flags && flags("residence." + land)) {
      if (const Land* l = Lands::byId(land)) return *l;
    }
  }
  return Lands::mainland();
}

// Mainland has no flag of its own, so choosing it clears all three and sets none. Choosing "kemet"
// sets residence.kemet and clears the other two, which keeps at most one residence set once both
// lists are applied. kChosenFlag is not part of the changes.
std::optional<ResidenceChanges> Residence::changesFor(std::string_view landId) {
  const auto& lands = residenceLands();
  const bool known = landId == "mainland" || std::find(lands.begin(), lands.end(), landId) != lands.end();
  if (!known) return std::nullopt;
  ResidenceChanges c;
  for (const std::string& land : lands) {
    (land == landId ? c.set : c.clear).push_back("residence." + land);
  }
  return c;
}

std::optional<std::string> Residence::townName(std::string_view landId) {
  if (landId == "mainland") return "Quill Watch";
  if (landId == "kemet") return "Waset";
  if (landId == "niflheim") return "Kaldvik";
  if (landId == "vozavuzovo") return "Lanternfall";
  return std::nullopt;
}

std::string Residence::settledMessage(std::string_view landId) {
  return "You settled in " + townName(landId).value_or("Quill Watch") + ". You will wake here after death.";
}

// A residence flag alone settles the question, even when kChosenFlag was not set.
bool Residence::owesStartingChoice(const StoryFlagTest& flags, std::int64_t level) {
  return level <= 1 && !(flags && flags(kChosenFlag)) && landOf(flags).id == "mainland";
}

std::optional<std::string> Residence::startingChoiceRejection(const StoryFlagTest& flags, std::string_view landId,
                                                              std::int64_t level) {
  // The starting choice is narrower than changesFor(): vozavuzovo is a valid residence but is
  // refused here.
  if (Lands::byId(landId) == nullptr || (landId != "mainland" && landId != "niflheim" && landId != "kemet")) {
    return "Nobody can settle there.";
  }
  if (!owesStartingChoice(flags, level)) return "You already have a home. A registrar can move it.";
  return std::nullopt;
}

std::optional<RespawnDestination> RespawnDestinationAuthority::villageCentre(const Land& land) {
  if (land.id == "kemet") return RespawnDestination{Lands::floorIdFor(land), 100, 100};
  if (land.id == "niflheim") return RespawnDestination{Lands::floorIdFor(land), 104, 103};
  return std::nullopt;
}

RespawnDestination RespawnDestinationAuthority::landHome(const Land& land) {
  // Checked first because villageCentre() has no entry for this land and would send it to
  // kDefaultHome.
  if (land.id == "vozavuzovo") return kVozavuzovoHome;
  return villageCentre(land).value_or(kDefaultHome);
}

RespawnDestination RespawnDestinationAuthority::home(const StoryFlagTest& flags) {
  return landHome(Residence::landOf(flags));
}

namespace {

// The catalog NPC that gives the story activity of a dungeon class, or none.
const NpcCatalogEntry* storyGiverOf(std::string_view classId) {
  const StoryDungeon* d = StoryDungeons::byClassId(classId);
  return d == nullptr ? nullptr : NpcCatalog::byId(d->giverNpcId);
}

}  // namespace

RespawnDestination RespawnDestinationAuthority::instanceReturn(std::string_view classId, RespawnDestination fallback) {
  // Dezodu sends players out from every land: his runs end at their homes.
  const NpcCatalogEntry* giver = storyGiverOf(classId);
  if (giver == nullptr || giver->id == "dezodu") return fallback;
  return RespawnDestination{giver->floorId, giver->approachTileX(), giver->approachTileY()};
}

RespawnDestination RespawnDestinationAuthority::instanceLootReturn(std::string_view classId, std::int64_t cityFloorId) {
  const NpcCatalogEntry* giver = storyGiverOf(classId);
  const Land* land = giver != nullptr ? Lands::landOf(giver->floorId) : nullptr;
  // The city floor decides when the class has no catalog giver or the giver's floor belongs to no
  // land.
  if (land == nullptr) land = Lands::landOf(cityFloorId);
  if (land == nullptr) return kDefaultHome;
  return villageCentre(*land).value_or(kDefaultHome);
}

RespawnDestination RespawnDestinationAuthority::teleportReturn(const Land* land, RespawnDestination destination) {
  // Just the exact default tile is swapped; a home in another land passes through unchanged.
  if (destination != kDefaultHome) return destination;
  if (land == nullptr || land->id == "mainland") return destination;
  return kQuillWatchHarbour;
}

}  // namespace quill::sim
