/*
 * Resolves the player's draft and the offered materials into one forging, worked out afresh on
 * each call. The base item is settled first, then the name suggestion, and last the forge rules'
 * plan, which is handed a callback for the bag test. The draft is what carries over between calls,
 * and only its name and last suggestion are written here.
 */
#include "components/game/forge/forge_craft_draft.h"

#include <algorithm>

#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_skins.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {
namespace {

// The context must be the ForgeCrafter that resolve passes as fitsContext, since the cast cannot
// check it. With no bag known the answer is yes, so a missing bag does not count as a full one.
bool fitsForCrafter(const void* context, const sim::ForgeCost& cost) {
  const auto* crafter = static_cast<const ForgeCrafter*>(context);
  if (crafter->bag == nullptr) return true;
  return ForgeCrucibleForging::fitsNewRow(*crafter->bag, crafter->bagCapacity, cost);
}

}  // namespace

void ForgeCraftDraft::suggestName(const sim::ForgeCraftClass& craftClass, std::int64_t templateClassId) {
  const std::string suggestion = sim::ForgeCrafting::suggestedName(craftClass, templateClassId);
  // Both strings start empty, so a fresh draft takes the first suggestion. A typed name differs
  // from the last suggestion and stays. The comparison has to come before lastSuggestedName is
  // overwritten.
  if (name == lastSuggestedName && name != suggestion) name = suggestion;
  lastSuggestedName = suggestion;
}

std::optional<sim::ForgeCraftChoice> ForgeCrucibleForging::choice() const {
  if (craftClass == nullptr) return std::nullopt;
  return sim::ForgeCraftChoice{.classKey = std::string(craftClass->key),
                               .templateClassId = templateClassId,
                               .name = name,
                               .lookClassId = lookClassId};
}

bool ForgeCrucibleForging::fitsNewRow(const std::vector<sim::HeadlessInventoryEntry>& bag, std::int64_t capacity,
                                      const sim::ForgeCost& cost) {
  std::vector<std::int64_t> left;
  left.reserve(bag.size());
  for (const auto& row : bag) left.push_back(std::max<std::int64_t>(1, row.count));
  for (const auto& [id, count] : cost.items()) {
    std::int64_t need = count;
    // Rows of 3 and 2 with a cost of 4 end as 1 and 0, so one row stays taken and a capacity of 2
    // has room. A cost of 1 leaves 3 and 1, both rows taken, and the answer is no.
    for (std::size_t i = bag.size(); i-- > 0 && need > 0;) {
      if (bag[i].itemClassId != id) continue;
      const std::int64_t take = std::min(left[i], need);
      left[i] -= take;
      need -= take;
    }
  }
  const auto rows = std::count_if(left.begin(), left.end(), [](std::int64_t n) { return n > 0; });
  return static_cast<std::int64_t>(rows) < capacity;
}

ForgeCrucibleForging ForgeCrucibleForging::resolve(ForgeCraftDraft& draft,
                                                   const sim::OrderedMap<std::int64_t, std::int64_t>& materials,
                                                   const ForgeCrafter& crafter) {
  ForgeCrucibleForging f;
  f.materials = materials;
  const sim::ForgeCraftClass* c =
      draft.classKey && !draft.classKey->empty() ? sim::ForgeCraftClass::byKey(*draft.classKey) : nullptr;
  // This first reading, without a base item, gives the group that decides which templates are
  // open. The power is read again below once template and look are known.
  f.power = sim::ForgeCrucible::power(materials, c);
  if (c == nullptr) {
    f.name = draft.name;
    return f;
  }
  const std::vector<std::int64_t> templates =
      f.power.group < 1 ? std::vector<std::int64_t>{} : sim::ForgeCrafting::templatesFor(*c, f.power.group);
  std::int64_t templateId = 0;
  // A chosen template that this group does not offer gives way to the first one offered. The draft
  // keeps its own choice, which counts again when the group allows it.
  if (std::find(templates.begin(), templates.end(), draft.templateClassId) != templates.end()) {
    templateId = draft.templateClassId;
  } else if (!templates.empty()) {
    templateId = templates.front();
  }
  // Runs before the draft's name is copied, so the forging and its plan carry the new suggestion.
  draft.suggestName(*c, templateId);
  const sim::ForgeSkinLine* line = templateId >= 1 ? sim::ForgeSkins::lineFor(templateId) : nullptr;
  const std::int64_t look = line != nullptr && line->rankOf(draft.lookClassId) >= 1 ? draft.lookClassId : 0;
  f.power = sim::ForgeCrucible::power(materials, c, templateId, look);
  f.name = draft.name;
  f.craftClass = c;
  f.templateClassId = templateId;
  f.lookClassId = look;
  // Stands in for a missing set of unlocked skins, and must live until the plan is made because
  // the actor only points to it.
  const std::set<std::int64_t> none;
  const sim::ForgeCrucibleActor actor{.codex = crafter.codex,
                                      .gold = crafter.gold,
                                      .fits = &fitsForCrafter,
                                      .fitsContext = &crafter,
                                      .unlockedSkins = crafter.unlockedSkins != nullptr ? crafter.unlockedSkins : &none};
  f.plan = sim::ForgeCrucible::plan(
      materials, sim::ForgeCrucibleChoice{std::string(c->key), templateId, look, f.name}, actor);
  return f;
}

}  // namespace quill::client
