#pragma once
// The looks a forged item may take. The pictures of one craft class, armour
// weight and gear group form a skin line, from the default look (rank 0) to
// the rarest; bosses unlock the looks of rank 1 and up, weakest first. The
// unlocked looks of a character are skin keys: gear group x 100000 + the
// look's item class id.
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imports/weapon_family.h"
#include "sim/forge/forge_cost.h"

namespace quill::sim {

struct ForgeCraftClass;
struct CreatureBalanceEntry;
struct ForgeSkinsEvent;
class HeadlessActor;
class Random;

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
  static constexpr std::int64_t kKeyBase = 100000;
  // Bosses whose unlocks the game wants to feel rare in the world but sure
  // in the hand: creature id and the multiplier of their unlock chance.
  static constexpr std::pair<std::int64_t, double> kBossMultiplierOverrides[] = {{1231, 3.0}, {1465, 3.0}};

  // Every line, in the classes' order, then by weight and group; built
  // again whenever the item catalog changes.
  [[nodiscard]] static const std::vector<ForgeSkinLine>& lines();
  [[nodiscard]] static std::vector<const ForgeSkinLine*> linesOfGroup(std::int64_t gearGroup);
  [[nodiscard]] static const ForgeSkinLine* lineByKey(const std::string& key);
  // The line of the item's class, weight and gear group; null for an item
  // the forge makes no line for.
  [[nodiscard]] static const ForgeSkinLine* lineFor(std::int64_t itemClassId);
  // The first look of the item's line, 0 without one.
  [[nodiscard]] static std::int64_t defaultLook(std::int64_t itemClassId);
  [[nodiscard]] static ForgeSkinRarity rarityFor(std::int64_t rank, std::int64_t highestRank);
  // The look's rarity in the template's line; common off the line or at rank 0.
  [[nodiscard]] static ForgeSkinRarity rarityOf(std::int64_t templateClassId, std::int64_t lookId);
  [[nodiscard]] static bool isUnlocked(const std::set<std::int64_t>& unlocked, const ForgeSkinLine& line,
                                       std::int64_t lookId);
  // The looks of rank 1 and up over all lines.
  [[nodiscard]] static std::int64_t unlockableCount();
  [[nodiscard]] static std::int64_t unlockedIn(const ForgeSkinLine& line, const std::set<std::int64_t>& unlocked);
  // The unlock chance per boss roll, 0 to 1.
  [[nodiscard]] static double chanceFor(ForgeSkinRarity rarity, double multiplier);
  // The main stat bonus of an item forged in a look of that rarity, percent.
  [[nodiscard]] static std::int64_t bonusPercent(ForgeSkinRarity rarity);

  // What a forging in a look of the rarity costs: minerals and forge
  // materials grow by the rarity's factor, each land's essence of the band
  // is added, Soul Shards by the top progression group, and the gold grows.
  [[nodiscard]] static ForgeCost cost(const ForgeCost& base, std::int64_t gearGroup, ForgeSkinRarity rarity);
  // The lowest locked rank from 1 up; none when every look is unlocked.
  [[nodiscard]] static std::optional<std::int64_t> nextLocked(const ForgeSkinLine& line,
                                                              const std::set<std::int64_t>& unlocked);
  // One roll of a boss of the creature group: a line of the matching gear
  // group that still has a locked look is drawn, then its weakest locked
  // look is won with its rarity's chance. The new skin key, or none.
  [[nodiscard]] static std::optional<std::int64_t> rollUnlock(std::int64_t creatureGroup, Random& random,
                                                              const std::set<std::int64_t>& unlocked,
                                                              double multiplier);
  // How much likelier a boss makes an unlock: overrides, summoned and rite
  // bosses, named bosses and bosses far above their group's median health.
  [[nodiscard]] static double bossMultiplier(const CreatureBalanceEntry* creature, bool summoned);
  // The median health of the bosses of a creature group; 0 without any.
  [[nodiscard]] static double medianBossHp(std::int64_t creatureGroup);
  // The valid skin keys of a stored value; a value that is no list gives none.
  template <class Json>
  [[nodiscard]] static std::set<std::int64_t> sanitize(const Json& stored) {
    std::set<std::int64_t> out;
    if (!stored.is_array()) return out;
    for (const auto& v : stored) {
      if (!v.is_number()) continue;
      std::int64_t key = 0;
      if (v.is_number_float()) {
        const double d = v.template get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 1e15) continue;
        key = static_cast<std::int64_t>(std::trunc(d));
      } else if (v.is_number_unsigned()) {
        const auto u = v.template get<std::uint64_t>();
        if (u > 1000000000ULL) continue;
        key = static_cast<std::int64_t>(u);
      } else {
        key = v.template get<std::int64_t>();
      }
      if (isSkinKey(key)) out.insert(key);
    }
    return out;
  }
  // A gear group of 1 to 8 and an id part above 0.
  [[nodiscard]] static bool isSkinKey(std::int64_t key) noexcept {
    const std::int64_t group = key / kKeyBase;
    return group >= 1 && group <= 8 && key % kKeyBase > 0;
  }
};

// The boss kill's side of the skins: the rolls that unlock looks and the
// event that restates a character's set.
class ForgeSkinAuthority {
 public:
  // Two rolls against the actor's set, the second seeing the first's unlock;
  // one event per unlock. Nothing for a creature without a group.
  [[nodiscard]] static std::vector<ForgeSkinsEvent> rollBossKill(HeadlessActor& actor,
                                                                 const CreatureBalanceEntry* creature, Random& random,
                                                                 bool summoned);
  [[nodiscard]] static ForgeSkinsEvent skinsEvent(const HeadlessActor& actor, std::int64_t unlocked = 0);
};

}  // namespace quill::sim
