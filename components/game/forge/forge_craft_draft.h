#pragma once
// A forging at the crucible on the client: what the player has chosen so far
// (the class, the base item, the look and the typed name), kept while the
// Holy Forge panel is open, and the forging that choice and the offered
// materials resolve to on each rebuild, with the forge rules' own plan of it.
// The name follows the forge's suggestion until the player types one of
// their own. Qt-free.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/forge/forge_crucible_plan.h"
#include "sim/protocol/shared_payloads.h"

namespace quill::sim {
struct HeadlessInventoryEntry;
}  // namespace quill::sim

namespace quill::client {

struct ForgeCraftDraft {
  std::optional<std::string> classKey;
  std::int64_t templateClassId = 0;
  std::int64_t lookClassId = 0;
  std::string name;
  std::string lastSuggestedName;

  void suggestName(const sim::ForgeCraftClass& craftClass, std::int64_t templateClassId);
  void clearName() {
    name.clear();
    lastSuggestedName.clear();
  }
};

// What the forging reads of the character.
struct ForgeCrafter {
  const std::set<std::int64_t>* codex = nullptr;
  const std::set<std::int64_t>* unlockedSkins = nullptr;
  std::int64_t gold = 0;
  const std::vector<sim::HeadlessInventoryEntry>* bag = nullptr;
  std::int64_t bagCapacity = 0;
};

struct ForgeCrucibleForging {
  sim::OrderedMap<std::int64_t, std::int64_t> materials;
  sim::ForgePower power;
  std::string name;
  const sim::ForgeCraftClass* craftClass = nullptr;
  std::int64_t templateClassId = 0;
  std::int64_t lookClassId = 0;
  std::optional<sim::ForgeCruciblePlan> plan;

  [[nodiscard]] bool ready() const { return plan && !plan->block; }
  // What the cook intent carries; none until a class is chosen.
  [[nodiscard]] std::optional<sim::ForgeCraftChoice> choice() const;

  // May change the draft's name (its suggestion), never its choices.
  [[nodiscard]] static ForgeCrucibleForging resolve(ForgeCraftDraft& draft,
                                                    const sim::OrderedMap<std::int64_t, std::int64_t>& materials,
                                                    const ForgeCrafter& crafter);
  // Whether the forged item finds a free satchel row once the cost is paid,
  // the materials taken from the last rows first.
  [[nodiscard]] static bool fitsNewRow(const std::vector<sim::HeadlessInventoryEntry>& bag, std::int64_t capacity,
                                       const sim::ForgeCost& cost);
};

}  // namespace quill::client
