#pragma once
// The forge's sentences the game banner shows: the line for a forge result
// (learning a pattern, forging, a rite taking hold, or the refusal's
// reason) and the line for a forge skin a boss unlocked. Plain text, not
// translated here.
#include <cstdint>
#include <string>

namespace quill::sim {
struct ForgeCraftResultEvent;
struct CraftedItemData;
}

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
  // "Forge skin unlocked: " + the look's name + " (tier " + group + ")".
  [[nodiscard]] static std::string unlockedMessage(std::int64_t key);
};

}  // namespace quill::client
