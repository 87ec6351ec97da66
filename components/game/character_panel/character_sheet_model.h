#pragma once
// What the Stats, Rites and Skins tabs show of the hero, without a window:
// the title block, the offense card with its proficiency tiles, the vitals
// chips, the resistances, the rites the hero knows with their filter, and
// the forge skins it has unlocked.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imports/damage_element.h"
#include "imports/weapon_family.h"
#include "sim/core/timestamp.h"
#include "sim/forge/forge_skins.h"
#include "sim/progression/combat_skill.h"

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

struct NetCombatSheet;
class AuthoritativeCombatDisplayState;

// A number with no decimals when it is whole, else with one.
[[nodiscard]] std::string formatSheetPercent(double value);

// The widths of `count` tiles in rows of 3 (2 below 420 px), 8 px apart; a
// last, partial row shares the width among its own tiles.
[[nodiscard]] std::vector<double> statTileWidths(std::size_t count, double maxWidth);

// The weapon skill whose row the offense card keeps for a weapon family;
// wands show none.
[[nodiscard]] std::optional<sim::CombatSkill> weaponSkillShownFor(sim::WeaponFamily family);
// How far a combat skill has come toward its next level, 0 to 1.
[[nodiscard]] double proficiencyProgress(const sim::ElementProgression& progression, sim::CombatSkill skill);

struct OffenseRow {
  std::string label;
  std::int64_t rating = 0;
  std::optional<double> progress;
  std::uint32_t colorArgb = 0;
  bool operator==(const OffenseRow&) const = default;
};
struct OffenseCard {
  std::vector<OffenseRow> weaponRows;
  std::vector<OffenseRow> elementTiles;
};
// The card from the hero's own progression, or none when it would be empty.
// `attackElement` is the element of a wielded weapon that costs mana per shot.
[[nodiscard]] std::optional<OffenseCard> offenseCardOf(const sim::ElementProgression& progression,
                                                       sim::WeaponFamily family,
                                                       std::optional<sim::DamageElement> attackElement);
// The card from the server's sheet while the world is the server's: the shown
// weapon skill at the sheet's physical rating and the elements it rates;
// none without a sheet or when it would be empty.
[[nodiscard]] std::optional<OffenseCard> offenseCardOf(const std::optional<NetCombatSheet>& sheet,
                                                       sim::WeaponFamily family,
                                                       std::optional<sim::DamageElement> attackElement);
// The element of the wielded weapon when it costs mana per shot; else none.
[[nodiscard]] std::optional<sim::DamageElement> offenseAttackElementOf(const sim::HeadlessActor& hero);
[[nodiscard]] std::uint32_t elementArgb(sim::DamageElement element);

struct SheetChip {
  std::string label;
  std::string value;
  std::string tooltip;
  bool wide = false;
  bool accent = false;
};

struct ReputationLine {
  std::string label;  // "Peaceful", "Neutral", "Hostile"
  std::uint32_t argb = 0;
  std::string until;  // "Highest standing", "11h 59m until Neutral"
};
[[nodiscard]] ReputationLine reputationLineOf(const std::optional<sim::Timestamp>& lastAttackAt,
                                              const std::optional<sim::Timestamp>& lastKillAt, sim::Timestamp now);

// What the world's latest combat sheet says of the hero that the hero record
// alone does not: the figures its four chips show.
struct CombatSheetFigures {
  double lifeStealPercent = 0;
  double manaLeechPercent = 0;
  double healingReceivedPercent = 0;
  double stunResistancePercent = 0;
  bool operator==(const CombatSheetFigures&) const = default;
};

struct CharacterSheet {
  std::string className;
  // The class's passive abilities as the skill tree words them.
  std::vector<std::string> passives;
  std::int64_t level = 0;
  std::string experienceText;  // "{have} / {step} XP to next"
  double experienceProgress = 0;
  ReputationLine reputation;
  // The chronicle's chapters done and in all, over the lands' arcs and the Quill's.
  std::int64_t chronicleDone = 0;
  std::int64_t chronicleTotal = 0;
  std::optional<OffenseCard> offense;
  std::vector<SheetChip> vitals;
  std::optional<double> physicalDefense;  // present when above 0
  std::vector<std::pair<sim::DamageElement, double>> elementResistances;
  static constexpr const char* kResistanceTrailing = "+0.300%/lvl - cap 75% @ lvl 250";
};
// Without a combat sheet (none arrived yet) its four chips are left out. A
// display that is networked gives the offense card the server's sheet.
[[nodiscard]] CharacterSheet characterSheetOf(const sim::HeadlessActor& hero, sim::Timestamp now,
                                              const std::optional<CombatSheetFigures>& combat = std::nullopt,
                                              const AuthoritativeCombatDisplayState* display = nullptr);
// "+0%", "+12.5%", "-8%".
[[nodiscard]] std::string signedSheetPercent(double value);
// What a proficiency bar says when tapped or pointed at: how much of the way
// to the next level is done, in whole percent (English; drawn translated).
[[nodiscard]] std::string proficiencyProgressTip(double progress);

// One rite the hero may know.
struct RiteEntry {
  std::int64_t id = 0;
  std::string name;
  std::string description;
  std::vector<std::string> effectLines;
  // 0 offensive, 1 defensive, 2 utility; none when its ability has none.
  std::optional<int> category;
  // Its name in English, which finds it whatever the player's language.
  std::string englishName;
};
// An empty or blank filter matches all; otherwise the trimmed, lower-case
// filter is looked for in the name, the description, the English name and
// each effect line, in any script.
[[nodiscard]] bool riteMatches(const RiteEntry& rite, const std::string& filter);
struct RiteGroup {
  int category = 0;
  std::string heading;  // "OFFENSIVE RITES · weapons"
  std::vector<const RiteEntry*> rites;
};
struct RitesView {
  std::string count;  // "RITES YOU KNOW  n / total"
  std::string hint;
  bool showFilter = false;
  std::string noMatch;  // the no-match line, when a filter leaves nothing
  std::vector<RiteGroup> groups;
  std::vector<const RiteEntry*> uncategorised;
};
[[nodiscard]] RitesView ritesViewOf(const std::vector<RiteEntry>& known, std::size_t total, const std::string& filter);
// A rite's category from what it does, as its name and id tell it: the rite
// records name no category and no ability, so the words of its name are
// matched against the passive families (a family decides the category) and
// the elements (an element rite strikes: offensive); none when nothing fits.
[[nodiscard]] std::optional<int> riteCategoryFromWords(const std::string& riteId, const std::string& name);
// The rite recipes of the catalog the hero has learned, and how many there are.
[[nodiscard]] std::vector<RiteEntry> knownRitesOf(const sim::HeadlessActor& hero);
[[nodiscard]] std::size_t riteRecipeCount();

// The Skins tab: the chosen craft class and look, kept while the tab shows.
struct ForgeSkinsChoice {
  std::optional<std::string> selectedClass;
  // A line key and a rank.
  std::optional<std::pair<std::string, std::int64_t>> selectedSkin;
};

inline constexpr const char* kSkinsExplanation =
    "Every forging takes the weakest look of its tier. Bosses unlock the next look of a tier, weakest first; "
    "stronger and summoned bosses unlock more often. Forge an unlocked skin in the Holy Forge: it costs more "
    "materials and makes a stronger item.";
inline constexpr std::uint32_t kSkinHighlight = 0xFFD4A84B;
[[nodiscard]] std::uint32_t forgeSkinRarityColor(sim::ForgeSkinRarity rarity);

struct SkinClassChip {
  std::string classKey;
  std::string label;
  bool selected = false;
};
struct SkinTileView {
  std::int64_t itemId = 0;
  std::int64_t index = 0;
  // The line's tier (1 to 8), whose material sheet the look is drawn from.
  std::int64_t tier = 1;
  bool unlocked = false;
  bool selected = false;
  sim::ForgeSkinRarity rarity = sim::ForgeSkinRarity::common;
  std::string tooltip;
};
struct SkinRowView {
  std::string lineKey;
  std::string tier;     // "Tier 3"
  std::string counter;  // "1 / 4"
  std::vector<SkinTileView> tiles;
};
struct SkinDetailView {
  std::string name;
  std::string detailLine;
  std::string bonusLine;
  std::optional<std::string> unlockLine;
  sim::ForgeSkinRarity rarity = sim::ForgeSkinRarity::common;
};
struct SkinsView {
  std::string count;  // "SKINS UNLOCKED  n / total"
  std::vector<SkinClassChip> classes;
  std::vector<SkinRowView> rows;
  std::optional<SkinDetailView> detail;
};
// Empty when the catalogue has no skin lines.
[[nodiscard]] SkinsView skinsViewOf(const std::set<std::int64_t>& unlocked, const ForgeSkinsChoice& choice);

}  // namespace quill::client
