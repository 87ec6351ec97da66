#pragma once
// Sigils bound at the Holy Forge from relics: a sigil's catalog record lists
// the relics and counts its binding takes, and only exactly that offering
// binds it. The recipes are read from the item catalog and rebuilt whenever
// the catalog changes.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "imports/item_balance.h"
#include "sim/forge/holy_forge_crucible.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

class HolyForgeSigils {
 public:
  // Sigil class id to its recipe, ascending.
  [[nodiscard]] static std::map<std::int64_t, SigilRecipeDef> recipes();
  [[nodiscard]] static bool isRelic(std::int64_t classId);
  [[nodiscard]] static std::optional<HolyForgeRecipeMatch> match(const std::vector<ForgeIngredient>& ingredients);
  [[nodiscard]] static std::optional<std::int64_t> sigilFor(const std::map<std::int64_t, std::int64_t>& relicCounts);
  // Nothing changes and no event comes on any refusal.
  [[nodiscard]] static std::vector<SimEvent> apply(const std::string& actorId, HeadlessActor& actor,
                                                   HeadlessDungeonState& world, const HolyForgeRecipeMatch& match);
};

}  // namespace quill::sim
