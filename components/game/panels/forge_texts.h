#pragma once
// The forge's sentences the game banner shows: the line for a forge result
// (learning a pattern, forging, a rite taking hold, or the refusal's
// reason) and the line for a forge skin a boss unlocked. Plain text, not
// translated here.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imports/item_balance.h"
#include "sim/forge/forge_costs.h"

namespace quill::sim {
struct ForgeCraftResultEvent;
struct CraftedItemData;
struct ForgeSkinLine;
enum class ForgeSkinRarity;
enum class ArmorSubclass;
struct ForgePower;
struct Land;
class ForgeCost;
}  // namespace quill::sim

namespace quill::client {

class ForgeCraftingUi {
 public:
  // The banner line of a forge result.
  [[nodiscard]] static std::string resultMessage(const sim::ForgeCraftResultEvent& event);
  // The sentence of a refusal reason; "The forge refused" for one it does not know.
  [[nodiscard]] static std::string reasonMessage(const std::string& code);
  // The catalog name, or "Item " + id.
  [[nodiscard]] static std::string itemName(std::int64_t itemClassId);
  // A rite's name in the player's language: its recipe item's name without
  // the leading "Rite: " (or, translated, without the label before the colon).
  [[nodiscard]] static std::string passiveName(std::int64_t recipeItemId);
  // The rite ability's lines with the notes the spell costs append; empty
  // without an ability. Untranslated.
  [[nodiscard]] static std::vector<std::string> passiveLines(std::int64_t recipeItemId);
  // A rite card: its title, then its translated lines.
  [[nodiscard]] static std::string passiveCardText(std::int64_t recipeItemId);
  // Where a rite comes from: the Holy Forge (a rite, a pact, a necromancer's
  // rite) or the item that teaches it.
  [[nodiscard]] static std::string passiveSourceName(std::int64_t recipeItemId);
  [[nodiscard]] static std::string riteLandName(std::int64_t recipeItemId);
  // The rite recipes the codex knows, ascending (a learned legacy rite
  // teaches its children).
  [[nodiscard]] static std::vector<std::int64_t> knownRites(const std::set<std::int64_t>& codex);
  // The card text of each rite bound into a crafted item, in its order; a
  // rite neither the forge nor the ability catalog knows has none.
  [[nodiscard]] static std::vector<std::string> craftedAbilityLines(const sim::CraftedItemData& crafted);
  // "Unique crafted" with rites, else "Crafted"; then the craft class
  // ("Item" for none) and, from gear group 1, " · Tier " and the group.
  [[nodiscard]] static std::string craftedKindLabel(std::int64_t itemClassId, const sim::CraftedItemData& crafted);

  // The refusal's sentence, as the reason code of the block says it.
  [[nodiscard]] static std::string blockMessage(sim::ForgeCraftBlock block);
  // What the crucible says of a plan it cannot forge, naming the class.
  [[nodiscard]] static std::string crucibleBlockMessage(sim::ForgeCraftBlock block,
                                                        const sim::ForgeCraftClass* craftClass);
  // What the offered minerals allow.
  [[nodiscard]] static std::string powerLine(const sim::ForgePower& power);
  [[nodiscard]] static std::string successChanceLine();
  // The three body armor weights fold into one "Body Armor" class for the chips.
  [[nodiscard]] static const sim::ForgeCraftClass& filterClassOf(const sim::ForgeCraftClass& craftClass);
  [[nodiscard]] static std::optional<sim::ArmorSubclass> bodyArmorSubclassOf(const sim::ForgeCraftClass& craftClass);
  // "Atk 12" of a template; empty when it has no such stat.
  [[nodiscard]] static std::string baseStatLabel(std::int64_t itemClassId);
  // The stat a forged copy rolls between 80 and 120 percent: "Atk 8-12".
  [[nodiscard]] static std::string forgedStatRange(std::int64_t itemClassId);
  // The first template of the lowest gear group that has one: the picture of
  // the class in the codex; 0 when no group has.
  [[nodiscard]] static std::int64_t classIconItemId(const sim::ForgeCraftClass& craftClass);
  // What forging a pattern of the class at the group costs, on its first template.
  [[nodiscard]] static sim::ForgeCost patternCost(const sim::ForgeCraftClass& craftClass, std::int64_t gearGroup,
                                                  const std::optional<std::string>& element);
  // A wand pattern's element price: "Element: 4 runes and 1 small crystal
  // shard of the element you pick"; none for another class.
  [[nodiscard]] static std::optional<std::string> elementCaption(const sim::ForgeCraftClass& craftClass,
                                                                 std::int64_t gearGroup);
  // The craft class a base recipe forges; none for any other id.
  [[nodiscard]] static const sim::ForgeCraftClass* patternClass(std::int64_t recipeItemId);
  // (count, item class) of every paid item, materials first, the Soul Shard last.
  [[nodiscard]] static std::vector<std::pair<std::int64_t, std::int64_t>> costItems(const sim::ForgeCost& cost);

  // A rite's name as the catalog writes it, in English, without "Rite: ".
  [[nodiscard]] static std::string englishRiteName(std::int64_t recipeItemId);
  // A rite's name, marked when it is exclusive.
  [[nodiscard]] static std::string passiveTitle(std::int64_t recipeItemId);
  // Its lines joined by "; ", else its summary.
  [[nodiscard]] static std::string passiveDescription(std::int64_t recipeItemId);
  // Whether the trimmed, lower-cased search is in its name, description or lines.
  [[nodiscard]] static bool riteMatches(std::int64_t recipeItemId, const std::string& query);
  [[nodiscard]] static std::vector<std::int64_t> ritesOfLand(const std::vector<std::int64_t>& ids,
                                                             const sim::Land& land);
  // The land itself when it has rites among the ids, else the first that has.
  [[nodiscard]] static const sim::Land& landTabFor(const std::vector<std::int64_t>& ids, const sim::Land& land);
  // Whether an infusion's answer speaks of this item (or, refused, of this rite).
  [[nodiscard]] static bool resultBelongsTo(const sim::ForgeCraftResultEvent& event, const std::string& instanceId,
                                            std::optional<std::int64_t> recipeId);
  // "2 / 3 rites", after the material of tiered gear.
  [[nodiscard]] static std::string infuseItemSubtitle(const sim::CraftedItemData& crafted, std::int64_t itemClassId);

  // The card footnote of a pattern, a rite recipe, a forge material or a tier mineral.
  [[nodiscard]] static std::optional<std::string> itemFootnote(std::int64_t itemClassId);
  [[nodiscard]] static std::optional<std::string> mineralFootnote(std::int64_t itemClassId);
  [[nodiscard]] static std::optional<std::string> forgeKindLabel(std::int64_t itemClassId);
  [[nodiscard]] static std::string landName(sim::ForgeLand land);
  // The material a tier is named for: weapon names for a weapon class, armor names otherwise.
  [[nodiscard]] static std::string tierName(const sim::ForgeCraftClass* craftClass, std::int64_t gearGroup);
};

class ForgeSkinsUi {
 public:
  // A skin key is its gear group times 100000 plus the look's item id.
  [[nodiscard]] static std::int64_t groupOfKey(std::int64_t key);
  [[nodiscard]] static std::int64_t itemIdOfKey(std::int64_t key);
  // "Forge skin unlocked: " + the look's name + " (" + its rarity + ", tier " + group + ")".
  [[nodiscard]] static std::string unlockedMessage(std::int64_t key);
  // The rarity of the key's look in the first line of its group that holds
  // it above the default look; common otherwise.
  [[nodiscard]] static sim::ForgeSkinRarity rarityOfKey(std::int64_t key);

  // The words of the skins collection, translated.
  [[nodiscard]] static std::string rarityLabel(sim::ForgeSkinRarity rarity);
  // The class's label, and for a piece line its weight in brackets.
  [[nodiscard]] static std::string lineClassLabel(const sim::ForgeSkinLine& line);
  // "SKINS UNLOCKED  " + unlocked + " / " + total.
  [[nodiscard]] static std::string countLine(std::int64_t unlocked, std::int64_t total);
  // The unlock chance at a multiplier of 1 + "% per boss roll".
  [[nodiscard]] static std::string chanceLine(sim::ForgeSkinRarity rarity);
  // "+" bonus "% main stat", or "Default look: no bonus".
  [[nodiscard]] static std::string bonusLine(sim::ForgeSkinRarity rarity);
  // Class, tier and rarity joined by " · ".
  [[nodiscard]] static std::string detailLine(const sim::ForgeSkinLine& line, sim::ForgeSkinRarity rarity);
  // Each text translated, joined by " · ".
  [[nodiscard]] static std::string joined(const std::vector<std::string>& texts);
  // The skin picker's caption of one look: its name, rarity and bonus.
  [[nodiscard]] static std::string pickCaption(std::int64_t lookClassId, sim::ForgeSkinRarity rarity);
  // What a look of the rarity adds to the forging's price, "Skin cost: +600
  // gold, +3 Iron Ore, ..."; empty for a common look.
  [[nodiscard]] static std::string extraCostLine(const sim::ForgeCraftClass& craftClass, std::int64_t gearGroup,
                                                 sim::ForgeSkinRarity rarity, const std::optional<std::string>& element,
                                                 std::int64_t templateClassId);
};

}  // namespace quill::client
