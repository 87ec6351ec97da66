#pragma once
// The account stash at a stash tile: the hero's bag to deposit from and the
// stash's tabs to withdraw from, with the gold of both. Every action becomes
// a stash intent with a fresh request id; the stash itself changes only by
// the world's answers (an updated snapshot, or a refusal whose reason is
// shown). Qt-free: drawn in the NPC panel's frame.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "components/game/panels/panel_screen.h"
#include "sim/economy/account_stash.h"
#include "sim/items/item_category.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {
class HeadlessActor;
struct StashUpdatedEvent;
struct StashErrorEvent;
}  // namespace quill::sim

namespace quill::client {

// The sentence a stash refusal is shown as.
[[nodiscard]] std::string stashRefusalSentence(sim::StashResultCode code);

// How many of a tab's places hold an item.
[[nodiscard]] std::int64_t stashTabUsedSlots(const sim::StashTabSnapshot& tab);

class StashScreenState final : public PanelScreen {
 public:
  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    // Delivers a stash intent (its actor left empty: the sender binds it);
    // none: nothing can be sent.
    std::function<void(const sim::SimIntent&)> send;
    // Microseconds since the epoch, for request ids.
    std::function<std::int64_t()> nowMicros;
    // False while an intent would be dropped on the way (a server link that
    // is down): nothing is sent then, and nothing waits for an answer.
    std::function<bool()> canSend;
  };

  // A stash sent by a peer is kept within these, whatever it claims.
  static constexpr std::int64_t kMaxTabs = 6;
  static constexpr std::int64_t kMaxTabSide = 20;

  static constexpr std::int64_t kReachTiles = 3;

  explicit StashScreenState(Ports ports = {}) : _ports(std::move(ports)) {}
  void setPorts(Ports ports) { _ports = std::move(ports); }

  // Opens at a stash tile and asks the world for the stash.
  void openAt(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY);
  void close() override;
  [[nodiscard]] bool isOpen() const override { return _open; }
  [[nodiscard]] PanelScreenModel model() const override;
  bool choose(std::size_t index) override;
  // Tab: the bag, then each stash tab in turn.
  void onTab() override;
  // Only beside the stash tile, on its floor.
  [[nodiscard]] bool inReach() const override;
  // The amount entry of a stack's withdrawal: digits, Backspace, Enter takes, Escape goes back.
  [[nodiscard]] bool typing() const override { return _amountEntry.active(); }
  bool onTypedKey(engine::LogicalKey key) override;

  // The world's answers for this client's hero.
  void applyEvent(const sim::StashUpdatedEvent& event);
  void applyEvent(const sim::StashErrorEvent& event);

  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const std::optional<std::string>& error() const { return _error; }
  [[nodiscard]] const std::optional<sim::AccountStashSnapshot>& snapshot() const { return _snapshot; }
  [[nodiscard]] std::int64_t activeTabId() const { return _activeTabId; }
  void setActiveTabId(std::int64_t tabId) { _activeTabId = tabId; }
  [[nodiscard]] const sim::StashTabSnapshot* activeTab() const;

  // The actions; each answers whether it sent a request.
  bool deposit(std::int64_t inventoryIndex);
  // The whole stack when no count is given.
  bool withdraw(std::int64_t stashSlot, std::optional<std::int64_t> count = std::nullopt);
  // Asks how many of a stack to take, from 1 to the stack; the whole stack
  // is offered. False for a slot that holds no stack of more than one.
  bool beginWithdrawAmount(std::int64_t stashSlot);
  // Withdraws the typed amount; false (and the entry stays) while it is outside 1 to the stack.
  bool confirmAmount();
  // A deposit dropped on a stash cell: that cell when it is free or holds a
  // stack that takes the item, else where the stash rules would put it.
  bool depositInto(std::int64_t inventoryIndex, std::optional<std::int64_t> stashSlot);
  // A stash entry dragged onto another cell of the same tab.
  bool moveInStash(std::int64_t fromSlot, std::int64_t toSlot);
  // How many of the entry at a slot the bag can take now (0: none).
  [[nodiscard]] std::int64_t maxWithdraw(std::int64_t stashSlot) const;
  [[nodiscard]] const sim::HeadlessInventoryEntry* entryAt(std::int64_t stashSlot) const;
  // Everything of a category from the bag to the active tab, or back.
  bool depositAll(sim::ItemCategory category);
  bool withdrawAll(sim::ItemCategory category);
  // Whether the bag or the active tab holds anything of the category.
  [[nodiscard]] bool bagHolds(sim::ItemCategory category) const;
  [[nodiscard]] bool tabHolds(sim::ItemCategory category) const;
  // "Tab 1", "Tab 2" ... for the snapshot's tabs, in order.
  [[nodiscard]] std::vector<std::int64_t> tabIds() const;
  [[nodiscard]] std::int64_t usedSlots() const;
  void setError(std::string text) { _error = std::move(text); }
  bool depositGold(std::int64_t amount);
  bool withdrawGold(std::int64_t amount);
  bool expandNextTab();

  // Tests look inside through these.
  // True while the bag is shown (deposits); false on a stash tab (withdrawals).
  [[nodiscard]] bool showingBag() const { return _showingBag; }
  [[nodiscard]] const PanelNumberEntry& amountEntry() const { return _amountEntry; }

 private:
  struct Row {
    enum class Kind { deposit, withdraw, depositGold, withdrawGold, expand } kind;
    std::int64_t index = 0;
    std::string label;
  };
  [[nodiscard]] std::vector<Row> rows() const;
  [[nodiscard]] std::string nextRequestId();
  // The deposit of a bag row into a slot of the active tab.
  bool sendDeposit(std::int64_t inventoryIndex, const sim::HeadlessInventoryEntry& entry, std::int64_t stashSlot);
  // Fills the stash's place and a new request id into a stash intent and sends it.
  template <class Intent>
  bool send(Intent intent);
  // The slot a deposit goes to: a stack of the same class that takes it, else the first free one.
  [[nodiscard]] std::optional<std::int64_t> depositSlotFor(const sim::HeadlessInventoryEntry& entry) const;

  Ports _ports;
  bool _open = false;
  bool _busy = false;
  std::optional<std::string> _error;
  std::optional<sim::AccountStashSnapshot> _snapshot;
  std::int64_t _activeTabId = 0;
  bool _showingBag = true;
  std::optional<std::int64_t> _floorId;
  std::optional<std::int64_t> _tileX;
  std::optional<std::int64_t> _tileY;
  std::int64_t _requestCounter = 0;
  PanelNumberEntry _amountEntry;
  std::int64_t _amountTab = 0;
  std::int64_t _amountSlot = -1;
  // The stack's class when the entry began: a stash that changed under the
  // entry takes nothing rather than other goods.
  std::int64_t _amountItemClassId = 0;
};

}  // namespace quill::client
