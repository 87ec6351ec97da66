#pragma once
// Binding a learned rite into a crafted item at an Occultist: which crafted
// satchel item is chosen, which known rite of which land, which unique look
// its first rite gives it, the filter over the rites, the forge rules'
// verdict and cost, the request to the world and the world's last answer
// for this item. Nothing is kept between openings. Qt-free: the screen reads
// it and calls it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/game/forge/forge_station_state.h"
#include "sim/forge/forge_costs.h"
#include "sim/forge/forge_cost.h"
#include "sim/items/passive_families.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {
class HeadlessActor;
struct HeadlessInventoryEntry;
struct Land;
}  // namespace quill::sim

namespace quill::client {

class ForgeInfuseState {
 public:
  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    std::function<std::string()> actorId;
    // None when the world cannot be reached.
    std::function<void(const sim::SimIntent&)> submit;
    std::function<void(const std::string&)> banner;
    std::function<void(std::string_view key)> playSound;
  };

  ForgeInfuseState(Ports ports, const HighForgeOverlayStateManager& overlay);

  // The crafted satchel rows, in satchel order (worn gear is not in the satchel).
  [[nodiscard]] std::vector<std::int64_t> craftedRows() const;
  [[nodiscard]] const sim::HeadlessInventoryEntry* item() const;
  // The known rites that fit the chosen item; none without one.
  [[nodiscard]] std::optional<std::vector<std::int64_t>> offered() const;
  // Those of the current land that the filter lets through.
  [[nodiscard]] std::vector<std::int64_t> shownRites() const;
  [[nodiscard]] std::optional<sim::RiteCategory> category() const;
  [[nodiscard]] std::vector<std::int64_t> looks() const;
  [[nodiscard]] std::int64_t templateClassId() const;
  [[nodiscard]] const sim::Land& land() const;
  [[nodiscard]] const std::optional<std::string>& selectedInstanceId() const { return _selectedInstanceId; }
  [[nodiscard]] std::optional<std::int64_t> selectedRite() const { return _selectedRite; }
  [[nodiscard]] const std::string& filter() const { return _filter; }

  // Why the chosen rite does not fit the item, before any cost.
  [[nodiscard]] std::optional<sim::ForgeCraftBlock> riteBlock(std::int64_t rite) const;
  // The whole infusion check, cost included; none when it may be bound.
  [[nodiscard]] std::optional<sim::ForgeCraftBlock> block() const;
  [[nodiscard]] sim::ForgeCost cost() const;
  // How many of an item class the satchel holds.
  [[nodiscard]] std::int64_t held(std::int64_t itemClassId) const;
  // The world's last answer about this item, or this rite's refusal.
  [[nodiscard]] std::optional<std::string> lastResultLine() const;

  void selectItem(const std::string& instanceId);
  void selectLand(const sim::Land& land);
  void selectRite(std::int64_t rite) { _selectedRite = rite; }
  void selectLook(std::int64_t templateClassId) { _templateClassId = templateClassId; }
  void setFilter(std::string text) { _filter = std::move(text); }
  [[nodiscard]] const std::vector<sim::HeadlessInventoryEntry>* heroBag() const { return bag(); }
  [[nodiscard]] std::int64_t heroGold() const;
  // Sends the binding; false when nothing was sent.
  bool infuse();

 private:
  [[nodiscard]] const std::vector<sim::HeadlessInventoryEntry>* bag() const;

  Ports _ports;
  const HighForgeOverlayStateManager& _overlay;
  std::optional<std::string> _selectedInstanceId;
  std::optional<std::int64_t> _selectedRite;
  std::int64_t _templateClassId = 0;
  std::string _landId = "mainland";
  std::string _filter;
};

}  // namespace quill::client
