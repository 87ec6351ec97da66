#pragma once
// An exchange desk: the items the desk takes, each with how many the hero
// holds; then what it gives for one; then how many units (three of the one
// for one of the other). A trade is the desk's own dialogue answer, sent to
// the world with the count, and the world's message says how it went.
// Qt-free: drawn in the NPC panel's frame.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/game/panels/panel_screen.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {
class HeadlessActor;
struct ExchangeDesk;
}  // namespace quill::sim

namespace quill::client {

class ExchangeScreenState final : public PanelScreen {
 public:
  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    std::function<std::string()> actorId;
    // Sends an intent to the world; none: nothing can be sent.
    std::function<void(const sim::SimIntent&)> submit;
  };

  explicit ExchangeScreenState(Ports ports = {}) : _ports(std::move(ports)) {}

  // Opens at the desk of the NPC; false for an NPC that keeps no desk.
  bool openDesk(const std::string& npcId, std::string title);
  bool openFor(const NpcScreenRequest& request) override;
  void close() override;
  [[nodiscard]] bool isOpen() const override { return _desk != nullptr; }
  [[nodiscard]] PanelScreenModel model() const override;
  // On the first list an item to give; on the second what to take for it,
  // or "Back".
  bool choose(std::size_t index) override;
  // Back from what to take to what to give.
  void onTab() override;
  [[nodiscard]] bool typing() const override { return _count.active(); }
  bool onTypedKey(engine::LogicalKey key) override;

  // How many units the hero's bag pays for, at most the bulk bound.
  [[nodiscard]] std::int64_t unitsAffordable(std::int64_t giveItemId) const;
  // Sends the trade of `units` units of the picked pair; false when there
  // is no pair, nothing can be sent, or the count is out of range.
  bool trade(std::int64_t getItemId, std::int64_t units);

  // Tests look inside through these.
  [[nodiscard]] std::optional<std::int64_t> givenItem() const { return _give; }
  [[nodiscard]] const PanelNumberEntry& countEntry() const { return _count; }

 private:
  [[nodiscard]] std::int64_t held(std::int64_t itemClassId) const;

  Ports _ports;
  const sim::ExchangeDesk* _desk = nullptr;
  std::string _npcId;
  std::string _title;
  std::optional<std::int64_t> _give;
  std::optional<std::int64_t> _get;
  PanelNumberEntry _count;
};

}  // namespace quill::client
