#pragma once
// What an offering to the Holy Forge's crucible forms, read from the offering
// alone: life-ring fusion, shard socketing, sigil binding, or one of the rites
// on a piece of gear (attunement, soul socket, soul tempering, soul reforge,
// reforge, tempering), with its cost, result and chance. The simulation
// applies the match; the client previews the same match before a cook.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/forge/forge_crucible_plan.h"

namespace quill::sim {

inline constexpr std::int64_t kEnhanceJewelA = 8504;
inline constexpr std::int64_t kEnhanceJewelB = 8505;
inline constexpr std::int64_t kCrucibleSoulShard = 8536;
inline constexpr std::size_t kCrucibleMaxIngredients = 12;

enum class HolyForgeRecipeId {
  shardSocketing,
  lifeRingFusion,
  tempering,
  soulTempering,
  reforge,
  soulReforge,
  soulSocket,
  elementalAttunement,
  sigilBinding,
};

// "reforge", "soulSocket", ...: the form rite events carry.
[[nodiscard]] std::string_view holyForgeRecipeName(HolyForgeRecipeId recipe) noexcept;
// "HolyForgeRecipeId.reforge" and so on.
[[nodiscard]] std::string toString(HolyForgeRecipeId recipe);

// The offering sorted into the pieces worked on and the materials spent.
struct CrucibleOffering {
  std::vector<ForgeIngredient> pieces;
  std::int64_t soulShards = 0;
  std::int64_t jewelsA = 0;
  std::int64_t jewelsB = 0;
  std::map<std::string, std::int64_t> runes;
  std::vector<ForgeIngredient> crystals;
  // Every material row with the units offered from it; pieces never appear.
  std::map<std::int64_t, std::int64_t> consumes;

  [[nodiscard]] static CrucibleOffering of(const std::vector<ForgeIngredient>& ingredients);
  [[nodiscard]] std::int64_t crystalUnits() const noexcept;
};

struct HolyForgeRecipeMatch {
  HolyForgeRecipeId recipe = HolyForgeRecipeId::tempering;
  std::int64_t resultClassId = 0;  // 0 for a reforge: drawn when applied
  std::int64_t resultEnhanceLevel = 0;
  std::vector<std::int64_t> resultShards;
  std::int64_t goldCost = 0;
  double chance = 1;
  std::int64_t targetIndex = -1;
  std::int64_t partnerIndex = -1;
  std::optional<std::int64_t> failureEnhanceLevel;
  std::vector<std::int64_t> reforgePool;  // ascending
  std::map<std::int64_t, std::int64_t> consumes;
  std::optional<std::string> element;

  bool operator==(const HolyForgeRecipeMatch&) const = default;
};

struct RingFusionRule {
  std::int64_t sourceClassId = 0;
  std::int64_t resultClassId = 0;
  double chance = 0;
};

class HolyForgeRecipes {
 public:
  [[nodiscard]] static std::optional<RingFusionRule> ringFusionFor(std::int64_t classId) noexcept;
};

// The rite tables, which the hints and the preview read as well.
class HolyForgeRites {
 public:
  [[nodiscard]] static double temperChance(std::int64_t level) noexcept;
  [[nodiscard]] static std::int64_t temperFailureLevel(std::int64_t level) noexcept;
  [[nodiscard]] static bool supportsEnhance(std::int64_t classId);
  [[nodiscard]] static std::vector<std::int64_t> reforgePool(const std::vector<std::int64_t>& shards,
                                                             std::int64_t classId, std::int64_t enhanceLevel,
                                                             std::int64_t materialTier);
  [[nodiscard]] static bool canReceiveReforge(const std::vector<std::int64_t>& shards, std::int64_t candidateClassId,
                                              std::int64_t enhanceLevel, std::int64_t materialTier, bool unique);
  [[nodiscard]] static std::int64_t socketUnlockShardCost(std::int64_t group, std::int64_t socketsSoFar) noexcept;
  [[nodiscard]] static std::int64_t socketUnlockShardTier(std::int64_t socketsSoFar) noexcept;
  [[nodiscard]] static std::int64_t attunementGemCost(std::int64_t group) noexcept;
  [[nodiscard]] static std::int64_t attunementRuneCost(std::int64_t group) noexcept;
};

class HolyForgeCrucible {
 public:
  // Pure: the ingredients are only read.
  [[nodiscard]] static std::optional<HolyForgeRecipeMatch> match(const std::vector<ForgeIngredient>& ingredients);
  [[nodiscard]] static bool canTemper(std::int64_t classId, std::int64_t enhanceLevel);
  [[nodiscard]] static bool isUnusedLifeRing(const ForgeIngredient& ingredient);
};

}  // namespace quill::sim
