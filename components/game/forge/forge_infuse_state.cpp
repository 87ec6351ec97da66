/*
 * Holds what the player has picked for an infusion and works out the rest from the hero each time
 * it is asked, so the answers follow the bag and the gold as they change. The item is remembered
 * by its instance id and looked up again through item(), on which most other answers rest. Picking
 * an item or a land resets the choices that depend on it. infuse() only submits an intent, and the
 * outcome is read from the overlay's last craft.
 */
#include "components/game/forge/forge_infuse_state.h"

#include <algorithm>
#include <utility>

#include "components/game/panels/forge_texts.h"
#include "sim/forge/forge_crafting.h"
#include "sim/items/item_instance_ids.h"
#include "sim/map/floor_ids.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/messages_forge.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {
namespace {

// Lets the forge rules count held items through a plain function pointer. The context must be the
// ForgeInfuseState that block() passes along.
std::int64_t heldIn(const void* context, std::int64_t itemClassId) {
  return static_cast<const ForgeInfuseState*>(context)->held(itemClassId);
}

}  // namespace

ForgeInfuseState::ForgeInfuseState(Ports ports, const HighForgeOverlayStateManager& overlay)
    : _ports(std::move(ports)), _overlay(overlay) {}

// Points straight into the hero's inventory, so it is meant for use at once and not for keeping.
// Null covers both a missing port and a missing hero.
const std::vector<sim::HeadlessInventoryEntry>* ForgeInfuseState::bag() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr ? &hero->inventory : nullptr;
}

std::int64_t ForgeInfuseState::heroGold() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr ? hero->gold : 0;
}

std::vector<std::int64_t> ForgeInfuseState::craftedRows() const {
  std::vector<std::int64_t> out;
  if (const auto* items = bag()) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      // The result holds positions in the bag, not ids, so it is good only until the bag's rows
      // change.
      if ((*items)[i].craft) out.push_back(static_cast<std::int64_t>(i));
    }
  }
  return out;
}

const sim::HeadlessInventoryEntry* ForgeInfuseState::item() const {
  const auto* items = bag();
  // An unset selection has to stop here: two empty optionals compare equal, so the loop would
  // otherwise pick the first row that has no instance id.
  if (items == nullptr || !_selectedInstanceId) return nullptr;
  for (const auto& e : *items) {
    if (e.itemInstanceId == _selectedInstanceId) return &e;
  }
  return nullptr;
}

std::optional<std::vector<std::int64_t>> ForgeInfuseState::offered() const {
  const sim::HeadlessInventoryEntry* e = item();
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  // Nothing at all means there is no crafted item to ask about, which callers can tell apart from
  // an item with an empty list of rites.
  if (e == nullptr || !e->craft || hero == nullptr) return std::nullopt;
  return sim::ForgeCrafting::offeredRites(hero->forgeCodex, e->itemClassId);
}

std::vector<std::int64_t> ForgeInfuseState::shownRites() const {
  const auto all = offered();
  if (!all) return {};
  std::vector<std::int64_t> out;
  // The land narrows the list first and the filter second. The selected rite is left alone even
  // when the filter hides it.
  for (const std::int64_t rite : ForgeCraftingUi::ritesOfLand(*all, land())) {
    if (ForgeCraftingUi::riteMatches(rite, _filter)) out.push_back(rite);
  }
  return out;
}

std::optional<sim::RiteCategory> ForgeInfuseState::category() const {
  const sim::HeadlessInventoryEntry* e = item();
  return e != nullptr ? sim::ForgeCrafting::riteCategoryFor(e->itemClassId) : std::nullopt;
}

std::vector<std::int64_t> ForgeInfuseState::looks() const {
  const sim::HeadlessInventoryEntry* e = item();
  if (e == nullptr || !e->craft) return {};
  return sim::ForgeCrafting::uniqueLooksFor(e->itemClassId, e->craft);
}

// The stored look counts only while the item has looks to offer, otherwise 0 is reported.
std::int64_t ForgeInfuseState::templateClassId() const { return looks().empty() ? 0 : _templateClassId; }

const sim::Land& ForgeInfuseState::land() const {
  const sim::Land* l = sim::Lands::byId(_landId);
  // An id that matches no land falls back to the mainland, so callers can rely on getting a land.
  return l != nullptr ? *l : sim::Lands::mainland();
}

std::int64_t ForgeInfuseState::held(std::int64_t itemClassId) const {
  std::int64_t n = 0;
  if (const auto* items = bag()) {
    for (const auto& e : *items) {
      // A row with a count below 1 still counts as one piece: rows of 5, 0 and 2 make 8.
      if (e.itemClassId == itemClassId) n += std::max<std::int64_t>(1, e.count);
    }
  }
  return n;
}

std::optional<sim::ForgeCraftBlock> ForgeInfuseState::riteBlock(std::int64_t rite) const {
  const sim::HeadlessInventoryEntry* e = item();
  if (e == nullptr) return sim::ForgeCraftBlock::notCrafted;
  return sim::ForgeCrafting::passiveBlock(e->craft, e->itemClassId, rite);
}

std::optional<sim::ForgeCraftBlock> ForgeInfuseState::block() const {
  const sim::HeadlessInventoryEntry* e = item();
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  // A missing item, hero or rite is reported with the same block, since the rules need all three.
  if (e == nullptr || hero == nullptr || !_selectedRite) return sim::ForgeCraftBlock::notCrafted;
  // The world checks the account binding itself.
  return sim::ForgeCrafting::infuseBlock(hero->forgeCodex, e->craft, hero->gold, &heldIn, this, e->itemClassId, true,
                                         *_selectedRite, templateClassId());
}

sim::ForgeCost ForgeInfuseState::cost() const {
  const sim::HeadlessInventoryEntry* e = item();
  if (e == nullptr || !e->craft) return {};
  return sim::ForgeCrafting::infusionCostFor(*e->craft, e->itemClassId);
}

std::optional<std::string> ForgeInfuseState::lastResultLine() const {
  const auto& event = _overlay.lastCraft();
  if (!event || !_selectedInstanceId) return std::nullopt;
  // The overlay keeps one last result for the whole panel, so it is matched against the selected
  // item and rite before its message is shown.
  if (!ForgeCraftingUi::resultBelongsTo(*event, *_selectedInstanceId, _selectedRite)) return std::nullopt;
  return _overlay.lastCraftMessage();
}

void ForgeInfuseState::selectItem(const std::string& instanceId) {
  // The id must be set first, because looks() and offered() below find the item through it. The
  // old rite is dropped, the look starts at the first one on offer, and the land tab is chosen
  // from the new item's rites.
  _selectedInstanceId = instanceId;
  _selectedRite.reset();
  const std::vector<std::int64_t> l = looks();
  _templateClassId = l.empty() ? 0 : l.front();
  const auto rites = offered();
  _landId = ForgeCraftingUi::landTabFor(rites.value_or(std::vector<std::int64_t>{}), land()).id;
}

void ForgeInfuseState::selectLand(const sim::Land& land) {
  // Choosing the open tab again changes nothing: no sound is played and the selected rite stays.
  if (land.id == _landId) return;
  if (_ports.playSound) _ports.playSound("ui/tab_switch");
  _landId = land.id;
  _selectedRite.reset();
}

// True means that the intent was handed over, not that the infusion succeeded. Each false return
// comes before anything is submitted.
bool ForgeInfuseState::infuse() {
  const sim::HeadlessInventoryEntry* e = item();
  if (e == nullptr || !_selectedRite) return false;
  const std::string id = e->itemInstanceId.value_or(std::string());
  if (!sim::ItemInstanceIds::isValid(id)) return false;
  if (!_ports.submit) {
    if (_ports.banner) _ports.banner("The world cannot be reached right now");
    return false;
  }
  sim::ForgeInfuseIntent intent;
  intent.actorId = sim::submitIntentActorId(_ports.actorId ? _ports.actorId() : std::string());
  intent.itemInstanceId = id;
  intent.recipeItemId = *_selectedRite;
  // Goes through the method and not the field, so an item without looks sends 0.
  intent.uniqueTemplateClassId = templateClassId();
  _ports.submit(sim::SimIntent(std::move(intent)));
  return true;
}

}  // namespace quill::client
