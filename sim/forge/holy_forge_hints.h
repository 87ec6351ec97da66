#pragma once
// What an offering that matches no crucible recipe could become: at most
// three rites, each with what it needs beside what is offered, what stands in
// its way, and the offered rows that do not belong to it. Read from the
// offering alone with the crucible's own tables; it changes nothing.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/forge/holy_forge_crucible.h"

namespace quill::sim {

enum class RiteMaterial { piece, blessedGem, soulGem, anyGem, soulShard, rune, crystalShard, relic };
enum class RitePiece { wand, regularGear, uniqueGear, temperableGear, socketableGear, unusedRing };
enum class RiteProblem {
  tooManyPieces,
  levelOutOfRange,
  socketsFull,
  noOpenSocket,
  crafted,
  noReforgeResult,
  sameElement,
  mixedElements,
  wornRing,
};

// "RiteMaterial.soulGem" and so on.
[[nodiscard]] std::string toString(RiteMaterial value);
[[nodiscard]] std::string toString(RitePiece value);
[[nodiscard]] std::string toString(RiteProblem value);

struct RiteRequirement {
  RiteMaterial material = RiteMaterial::piece;
  // 0 asks no amount: it rests on a piece not yet offered, or the rite is
  // blocked for the offered one.
  std::int64_t need = 0;
  std::int64_t have = 0;
  std::optional<std::int64_t> itemClassId;
  std::optional<std::string> element;
  std::optional<std::int64_t> tier;
  std::optional<RitePiece> piece;

  // Exactly the amount asked; more is not met.
  [[nodiscard]] bool met() const noexcept { return need > 0 && have == need; }
  [[nodiscard]] std::int64_t excess() const noexcept { return need > 0 && have > need ? have - need : 0; }
  [[nodiscard]] bool accepts(std::int64_t itemClassId) const;
  bool operator==(const RiteRequirement&) const = default;
};

struct RiteHint {
  HolyForgeRecipeId recipe = HolyForgeRecipeId::tempering;
  std::vector<RiteRequirement> requirements;
  std::vector<RiteProblem> problems;  // each once, in the order found
  std::vector<std::int64_t> strays;   // bag rows
  std::int64_t resultClassId = 0;
  std::optional<std::string> currentElement;

  // Lower is better: problems weigh most, then strays, unmet and empty lines.
  [[nodiscard]] std::int64_t _score() const;
  bool operator==(const RiteHint&) const = default;
};

class HolyForgeHints {
 public:
  // Best first, one per recipe; none for an empty offering, one of more than
  // 12 rows, or one that already matches.
  [[nodiscard]] static std::vector<RiteHint> forOffering(const std::vector<ForgeIngredient>& ingredients);

  [[nodiscard]] static bool _touches(const CrucibleOffering& offering, const std::set<RiteMaterial>& materials);
  [[nodiscard]] static bool _isMaterial(const ForgeIngredient& ingredient, const std::set<RiteMaterial>& materials);
  [[nodiscard]] static std::int64_t _haveUnknownCost(const CrucibleOffering& offering, RiteMaterial material);
};

}  // namespace quill::sim
