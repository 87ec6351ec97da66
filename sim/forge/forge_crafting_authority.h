#pragma once
// The forge's requests on the world: learning a recipe into the codex,
// forging a named item from a learned pattern at the Holy Forge, infusing a
// learned rite into crafted gear at the occultist, and the crucible's timed
// forging, which settles seven seconds later with the world's own random
// source. Every change to gold and the bag happens whole or not at all.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/forge/forge_crucible_plan.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct HeadlessInventoryEntry;

class HolyForgeAccess {
 public:
  // Beside the Holy Forge on the city floor, or served by a forge keeper.
  [[nodiscard]] static bool actorMayUse(const HeadlessDungeonState& world, const HeadlessActor& actor);
};

class OccultistAccess {
 public:
  [[nodiscard]] static bool actorMayUse(const HeadlessDungeonState& world, const HeadlessActor& actor);
};

// The crucible forgings under way in one world: at most one per actor; an
// actor that left the world loses its forging without paying.
class ForgeForgings {
 public:
  static constexpr double kForgingSeconds = 7.0;

  struct Forging {
    HolyForgeCookIntent intent;
    double remainingSeconds = kForgingSeconds;
  };

  [[nodiscard]] bool pendingFor(const std::string& actorId) const { return _forgings.contains(actorId); }
  void start(const std::string& actorId, HolyForgeCookIntent intent) {
    _forgings.emplace(actorId, Forging{std::move(intent)});
  }
  [[nodiscard]] std::size_t size() const noexcept { return _forgings.size(); }

 private:
  friend class ForgeCraftingAuthority;
  std::map<std::string, Forging> _forgings;
};

class ForgeCraftingAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> learn(const ForgeLearnRecipeIntent& intent, HeadlessDungeonState& world);
  // Events when an automatic pickup taught the recipe (the item then never
  // enters the bag); none when it goes on as an ordinary pickup.
  [[nodiscard]] static std::optional<std::vector<SimEvent>> learnFromLoot(HeadlessActor& actor,
                                                                          std::int64_t itemClassId,
                                                                          const std::optional<std::string>& ownerKey);
  [[nodiscard]] static std::vector<SimEvent> craft(const ForgeCraftIntent& intent, HeadlessDungeonState& world);
  [[nodiscard]] static std::optional<ForgeCraftBlock> craftBlock(const HeadlessDungeonState& world,
                                                                 const HeadlessActor& actor,
                                                                 const ForgeCraftRequest& request);
  [[nodiscard]] static bool fitsAfterSpending(const std::vector<HeadlessInventoryEntry>& bag, std::int64_t capacity,
                                              const ForgeCost& cost);
  [[nodiscard]] static std::vector<SimEvent> infuse(const ForgeInfuseIntent& intent, HeadlessDungeonState& world);
  [[nodiscard]] static std::optional<ForgeCraftBlock> infuseBlock(const HeadlessActor& actor, std::int64_t recipeId,
                                                                  const HeadlessInventoryEntry* entry,
                                                                  std::int64_t uniqueTemplateClassId);
  [[nodiscard]] static ForgeCost infusionCostFor(const HeadlessInventoryEntry& entry);
  [[nodiscard]] static std::vector<SimEvent> craftFromCrucible(HeadlessDungeonState& world, HeadlessActor& actor,
                                                               const std::vector<ForgeIngredient>& offering,
                                                               const HolyForgeCookIntent& intent,
                                                               ForgeForgings& forgings);
  [[nodiscard]] static std::vector<SimEvent> tickForgings(HeadlessDungeonState& world, ForgeForgings& forgings,
                                                          double seconds);
  [[nodiscard]] static ForgeCodexEvent codexEvent(const HeadlessActor& actor, std::int64_t learned = 0);
  [[nodiscard]] static ForgeCraftResultEvent refusal(const std::string& actorId, std::string reason);

  // Takes units of a class from the last rows first; emptied rows leave.
  static void consumeFromBag(std::vector<HeadlessInventoryEntry>& bag, std::int64_t itemClassId, std::int64_t count);

 private:
  [[nodiscard]] static std::vector<SimEvent> _finish(HeadlessDungeonState& world, HeadlessActor& actor,
                                                     const HolyForgeCookIntent& intent);
};

// The Holy Forge's cook request: the offered rows are resolved against the
// bag (the client's item data is never trusted), matched, and handed to the
// sigil, life-ring, shard or rite rules; an offering that forms none of the
// Holy Forge's own recipes goes on as a timed forging.
class HolyForgeCookAuthority {
 public:
  static constexpr std::size_t kMaxRows = 12;

  [[nodiscard]] static std::vector<SimEvent> apply(const HolyForgeCookIntent& intent, HeadlessDungeonState& world,
                                                   ForgeForgings& forgings);
  [[nodiscard]] static std::optional<std::vector<ForgeIngredient>> resolveIngredients(const HolyForgeCookIntent& intent,
                                                                                      const HeadlessActor& actor);
};

}  // namespace quill::sim
