/*
 * Keeps the fixed facts about hunter classes and ranks in constant tables and answers lookups from
 * them. Enum-to-text lookups index a table directly by the enum's value, so each table must stay
 * in the order of its enum. Text-to-class lookups first turn a retired id into a current one, then
 * search the rows for an exact match. Ranks have no retired ids and are matched as given.
 */
#include "sim/progression/hunter_class.h"

#include <utility>

namespace quill::sim {
namespace {

// One row per HunterClass value. The row number is the enum value, so a class added in the middle
// of the enum needs its row at the same place.
struct ClassRow {
  std::string_view id;
  std::string_view displayName;
  HunterClassRole role;
};

// In value order.
constexpr std::array<ClassRow, 13> kRows = {{
    {"none", "Hunter", HunterClassRole::generic},
    {"fireMage", "Fire Mage", HunterClassRole::mage},
    {"iceMage", "Ice Mage", HunterClassRole::mage},
    {"deathMage", "Death Mage", HunterClassRole::mage},
    {"natureMage", "Nature Mage", HunterClassRole::mage},
    {"energyMage", "Energy Mage", HunterClassRole::mage},
    {"archer", "Archer", HunterClassRole::archer},
    {"brawler", "Brawler", HunterClassRole::warrior},
    {"stalker", "Stalker", HunterClassRole::warrior},
    {"swordsman", "Swordsman", HunterClassRole::warrior},
    {"axeman", "Axeman", HunterClassRole::warrior},
    {"necromancer", "Necromancer", HunterClassRole::mage},
    {"vampire", "Vampire", HunterClassRole::mage},
}};

// Whole-id replacements, tried before the prefix and suffix split. The element decides the result
// for the mauler, staff fighter and wand duelist ids, so they can't be expressed in the suffix
// table, which ignores the element.
constexpr std::pair<std::string_view, std::string_view> kLegacyIds[] = {
    {"greatswordsman", "swordsman"},
    {"berserker", "axeman"},
    {"tank", "brawler"},
    {"mauler", "brawler"},
    {"staffFighter", "brawler"},
    {"wandDuelist", "iceMage"},
    {"fireMaulerWarrior", "fireMage"},
    {"fireStaffFighterWarrior", "fireMage"},
    {"fireWandDuelistWarrior", "fireMage"},
    {"iceMaulerWarrior", "iceMage"},
    {"iceStaffFighterWarrior", "iceMage"},
    {"iceWandDuelistWarrior", "iceMage"},
    {"deathMaulerWarrior", "deathMage"},
    {"deathStaffFighterWarrior", "deathMage"},
    {"deathWandDuelistWarrior", "deathMage"},
    {"natureMaulerWarrior", "natureMage"},
    {"natureStaffFighterWarrior", "natureMage"},
    {"natureWandDuelistWarrior", "natureMage"},
    {"energyMaulerWarrior", "energyMage"},
    {"energyStaffFighterWarrior", "energyMage"},
    {"energyWandDuelistWarrior", "energyMage"},
};

constexpr std::string_view kLegacyPrefixes[] = {"fire", "ice", "death", "nature", "energy"};

// What may follow an element prefix. The element is dropped: "iceBerserkerWarrior" leaves
// "BerserkerWarrior" and becomes "axeman", just as "fireBerserkerWarrior" does.
constexpr std::pair<std::string_view, std::string_view> kLegacySuffixes[] = {
    {"BrawlerWarrior", "brawler"},   {"StalkerWarrior", "stalker"}, {"SwordsmanWarrior", "swordsman"},
    {"GreatswordsmanWarrior", "swordsman"}, {"AxemanWarrior", "axeman"}, {"BerserkerWarrior", "axeman"},
    {"Archer", "archer"},
};

}  // namespace

std::string_view hunterClassId(HunterClass c) noexcept { return kRows[static_cast<std::size_t>(c)].id; }
std::string_view hunterClassDisplayName(HunterClass c) noexcept {
  return kRows[static_cast<std::size_t>(c)].displayName;
}
HunterClassRole hunterClassRole(HunterClass c) noexcept { return kRows[static_cast<std::size_t>(c)].role; }

// The whole remainder after the prefix must equal a suffix. The current id "fireMage" therefore
// leaves "Mage", matches nothing and comes back unchanged, as does an unknown id.
std::string hunterClassCanonicalId(std::string_view id) {
  for (const auto& [saved, current] : kLegacyIds) {
    if (saved == id) return std::string(current);
  }
  for (const std::string_view prefix : kLegacyPrefixes) {
    if (!id.starts_with(prefix)) continue;
    const std::string_view rest = id.substr(prefix.size());
    for (const auto& [suffix, current] : kLegacySuffixes) {
      if (suffix == rest) return std::string(current);
    }
  }
  return std::string(id);
}

HunterClass hunterClassFromId(std::optional<std::string_view> id) {
  if (!id || id->empty()) return HunterClass::none;
  const std::string canonical = hunterClassCanonicalId(*id);
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    // The row index is the class value, which is why the cast is valid.
    if (kRows[i].id == canonical) return static_cast<HunterClass>(i);
  }
  return HunterClass::none;
}

bool hunterClassCanUseGroundSlam(HunterClass c) noexcept {
  return c == HunterClass::brawler || c == HunterClass::swordsman || c == HunterClass::axeman;
}
bool hunterClassCanUseEnemyPull(HunterClass c) noexcept { return hunterClassCanUseGroundSlam(c); }

// Missing stays missing, while an empty id stays an empty string; unknown ids are not filtered out
// here.
std::optional<std::string> hunterClassCanonicalIdOrNull(std::optional<std::string_view> id) {
  if (!id) return std::nullopt;
  return hunterClassCanonicalId(*id);
}

namespace {
constexpr std::string_view kRankIds[] = {"none", "e", "d", "c", "b", "a", "s"};
// Percent by rank value: none and e give 0, d gives 5, and s gives 35. Must stay as long as
// kRankIds.
constexpr double kRankBonus[] = {0, 0, 5, 10, 15, 25, 35};
}  // namespace

std::string_view hunterRankId(HunterRank rank) noexcept { return kRankIds[static_cast<std::size_t>(rank)]; }

// The text "none" gives HunterRank::none, a present value, which callers can tell apart from the
// empty result for an unknown id.
std::optional<HunterRank> hunterRankFromId(std::optional<std::string_view> id) noexcept {
  if (!id || id->empty()) return std::nullopt;
  for (std::size_t i = 0; i < std::size(kRankIds); ++i) {
    if (kRankIds[i] == *id) return static_cast<HunterRank>(i);
  }
  return std::nullopt;
}

double hunterRankTierBonusPercent(HunterRank rank) noexcept { return kRankBonus[static_cast<std::size_t>(rank)]; }

}  // namespace quill::sim
