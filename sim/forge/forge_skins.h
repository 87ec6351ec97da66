#pragma once
// The looks a forged item may take. The pictures of one craft class, armour
// weight and gear group form a skin line, from the default look (rank 0) to
// the rarest; bosses unlock the looks of rank 1 and up, weakest first. The
// unlocked looks of a character are skin keys: gear group x 100000 + the
// look's item class id.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "imports/weapon_family.h"

namespace quill::sim {

struct ForgeCraftClass;

enum class ForgeSkinRarity { common, uncommon, rare, epic, legendary };

struct ForgeSkinLine {
  const ForgeCraftClass* craftClass = nullptr;
  std::optional<ArmorSubclass> subclass;
  std::int64_t group = 1;
  std::vector<std::int64_t> itemIds;

  // "helmet.heavy:4", "light:1".
  [[nodiscard]] std::string key() const;
  // The part of the key before the colon.
  [[nodiscard]] std::string classKey() const;
  // The first place of the id among the looks, or -1.
  [[nodiscard]] std::int64_t rankOf(std::int64_t itemClassId) const;
  [[nodiscard]] ForgeSkinRarity rarityAt(std::int64_t rank) const;
  [[nodiscard]] std::int64_t skinKeyOf(std::int64_t itemClassId) const { return group * 100000 + itemClassId; }
};

class ForgeSkins {
 public:
  // Every line, in the classes' order, then by weight and group; built
  // again when the item catalog changes size.
  [[nodiscard]] static const std::vector<ForgeSkinLine>& lines();
  [[nodiscard]] static const ForgeSkinLine* lineByKey(const std::string& key);
  [[nodiscard]] static ForgeSkinRarity rarityFor(std::int64_t rank, std::int64_t highestRank);
  [[nodiscard]] static bool isUnlocked(const std::set<std::int64_t>& unlocked, const ForgeSkinLine& line,
                                       std::int64_t lookId);
  // The looks of rank 1 and up over all lines.
  [[nodiscard]] static std::int64_t unlockableCount();
  [[nodiscard]] static std::int64_t unlockedIn(const ForgeSkinLine& line, const std::set<std::int64_t>& unlocked);
  // The unlock chance per boss roll, 0 to 1.
  [[nodiscard]] static double chanceFor(ForgeSkinRarity rarity, double multiplier);
  // The main stat bonus of an item forged in a look of that rarity, percent.
  [[nodiscard]] static std::int64_t bonusPercent(ForgeSkinRarity rarity);
};

}  // namespace quill::sim
