#pragma once
// The crucible's preview and lines: whether the offering is cold, dormant
// with hints, blocked or ready, and every sentence the crucible screen prints
// about the match or the hints, plus the player's line for a rite result.
// Pure; it reads the recipe rules and changes nothing. Qt-free.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/forge/holy_forge_hints.h"

namespace quill::sim {
struct HeadlessInventoryEntry;
struct HolyForgeRiteEvent;
}  // namespace quill::sim

namespace quill::client {

enum class CrucibleOmen { cold, dormant, blocked, ready };

// "CrucibleOmen.ready" and so on.
[[nodiscard]] std::string toString(CrucibleOmen omen);

struct CruciblePreview {
  CrucibleOmen omen = CrucibleOmen::cold;
  std::optional<sim::HolyForgeRecipeMatch> match;
  std::vector<sim::RiteHint> hints;
  std::optional<std::string> blockedReason;
};

class HolyForgeCrucibleUi {
 public:
  [[nodiscard]] static CruciblePreview evaluate(std::int64_t gold,
                                                const std::vector<sim::ForgeIngredient>& ingredients);
  // How many of a stack to lay in: the first shortfall of a hinted line that
  // takes the stack's class; none when the others already cover every one.
  [[nodiscard]] static std::optional<std::int64_t> suggestedCount(const std::vector<sim::RiteHint>& hints,
                                                                  std::int64_t itemClassId,
                                                                  const std::vector<sim::ForgeIngredient>& others);
  [[nodiscard]] static sim::ForgeIngredient ingredientFor(std::int64_t bagRow, const sim::HeadlessInventoryEntry& item,
                                                          std::int64_t count = 1);
  [[nodiscard]] static std::optional<std::string> consumptionLine(const sim::HolyForgeRecipeMatch& match,
                                                                  const std::vector<sim::ForgeIngredient>& ingredients);
  [[nodiscard]] static std::string resultName(const sim::HolyForgeRecipeMatch& match);
  [[nodiscard]] static std::string successLine(const sim::HolyForgeRecipeMatch& match);
  [[nodiscard]] static std::optional<std::string> failureLine(const sim::HolyForgeRecipeMatch& match);
  [[nodiscard]] static std::string chanceLabel(double chance);
  [[nodiscard]] static std::string problemLine(sim::RiteProblem problem, const sim::RiteHint& hint);
  [[nodiscard]] static std::string requirementLabel(const sim::RiteRequirement& requirement, const sim::RiteHint& hint);
  [[nodiscard]] static std::string requirementProgress(const sim::RiteRequirement& requirement);
  [[nodiscard]] static std::string requirementStatus(const sim::RiteRequirement& requirement);
  [[nodiscard]] static std::string elementLabel(const std::optional<std::string>& element);
  [[nodiscard]] static std::string riteOutcomeMessage(const sim::HolyForgeRiteEvent& event);
};

}  // namespace quill::client
