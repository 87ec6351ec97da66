#pragma once
// A chest of the map that the hero looks into: the bag on one side, the
// chest on the other, and a tap passes an item across. The chest is the
// hero's own at that tile and changes only by the world's answers (its rows
// after a take or a store, or a refusal, which is shown). Qt-free.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/sim_message.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {
class HeadlessActor;
struct MapChestContentsEvent;
}  // namespace quill::sim

namespace quill::client {

// The sentence a chest refusal is shown as (untranslated; the screen
// translates what it draws).
[[nodiscard]] std::string chestRefusalSentence(const std::string& reason);

class ChestScreenState {
 public:
  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    // Delivers a chest intent (its actor left empty: the sender binds it);
    // none: nothing can be sent.
    std::function<void(const sim::SimIntent&)> send;
    // False while an intent would be dropped on the way (a server link that
    // is down): nothing is sent then, and nothing waits for an answer.
    std::function<bool()> canSend;
    // The hero's actor in the world the intents go to; none: left empty.
    std::function<std::string()> actorId;
  };

  // A chest a peer describes is shown with at most this many cells.
  static constexpr std::int64_t kMaxShownCells = 64;
  // The world opens a chest within two tiles; the screen stays while the
  // hero stands that near.
  static constexpr std::int64_t kReachTiles = 2;

  explicit ChestScreenState(Ports ports = {}) : _ports(std::move(ports)) {}

  // Asks the world what the hero's chest at the tile holds; the screen opens
  // with the answer.
  bool lookInto(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY);
  void close();
  [[nodiscard]] bool isOpen() const { return _open; }
  // Told once, when an answer opened the screen.
  void setOpened(std::function<void()> opened) { _opened = std::move(opened); }

  // The world's answer for this client's hero; false when it is not about
  // the chest asked about or shown.
  bool applyEvent(const sim::MapChestContentsEvent& event);

  // Each answers whether it sent a request.
  bool take(std::int64_t chestIndex);
  bool store(std::int64_t inventoryIndex);
  bool takeAll();

  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const std::optional<std::string>& error() const { return _error; }
  [[nodiscard]] const std::vector<sim::HeadlessInventoryEntry>& rows() const { return _rows; }
  [[nodiscard]] const sim::HeadlessInventoryEntry* rowAt(std::int64_t index) const;
  // How many cells the chest side shows: its capacity, or more when the
  // floor filled it past that.
  [[nodiscard]] std::int64_t cells() const;
  [[nodiscard]] std::int64_t capacity() const { return _capacity; }
  // Whether the hero still stands by the chest, on its floor.
  [[nodiscard]] bool inReach() const;

 private:
  template <class Intent>
  bool send(Intent intent);
  // Sends and waits for the answer; false when nothing could be sent.
  template <class Intent>
  bool sendBusy(Intent intent);

  Ports _ports;
  std::function<void()> _opened;
  bool _open = false;
  bool _looking = false;
  bool _busy = false;
  std::optional<std::string> _error;
  std::int64_t _floorId = 0;
  std::int64_t _tileX = 0;
  std::int64_t _tileY = 0;
  std::int64_t _capacity = 25;
  std::vector<sim::HeadlessInventoryEntry> _rows;
};

}  // namespace quill::client
