#pragma once
// The forge's sentences the game banner shows: the line for a forge result
// (learning a pattern, forging, a rite taking hold, or the refusal's
// reason) and the line for a forge skin a boss unlocked. Plain text, not
// translated here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::sim {
struct ForgeCraftResultEvent;
struct CraftedItemData;
struct ForgeSkinLine;
struct ForgeCraftClass;
enum class ForgeSkinRarity;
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
  // A rite's name: its recipe item's name without the leading "Rite: ".
  [[nodiscard]] static std::string passiveName(std::int64_t recipeItemId);
  // "Unique crafted" with rites, else "Crafted"; then the craft class
  // ("Item" for none) and, from gear group 1, " · Tier " and the group.
  [[nodiscard]] static std::string craftedKindLabel(std::int64_t itemClassId, const sim::CraftedItemData& crafted);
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
