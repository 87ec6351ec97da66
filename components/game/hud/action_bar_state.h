#pragma once
// The client's side of the hotbar: the slot the player picked for the next
// bind, the potion key picked for binding, and every change the player makes
// to the ten slots and the two potion keys. The slots themselves are the
// world's, kept on the hero's record: a change is sent whole and the world
// keeps what it accepts (it drops ids a hotbar may not hold). A world that
// runs here answers at once. A server answers a round trip later, and until
// then the record holds the change itself: whatever reads the bar meanwhile
// (a second bind, the save that sends the sheet's bar) must not see, and send
// back, the bar as it was before, which the server would then keep.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "sim/items/hotbar_authority.h"
#include "sim/items/inventory_potion_policy.h"
#include "sim/protocol/messages_progression.h"

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

class ActionBarState {
 public:
  static constexpr int kSlots = 10;

  struct Ports {
    // The hero's record, none before the world is up.
    std::function<const sim::HeadlessActor*()> hero;
    // Hands a whole hotbar to the world.
    std::function<void(const sim::SetHotbarIntent&)> submit;
    // Uses a slot as its key does (casts, drinks, puts on); true when it did.
    std::function<bool(int slot)> activate;
    // Drinks a potion of the kind; true when one was drunk.
    std::function<bool(sim::PotionCarryKind kind)> drinkPotion;
    // Seconds left before any potion may be drunk again; none: never waits.
    std::function<double()> potionCooldownSeconds;
    // Set only where the world answers later (a server): writes a bar just
    // sent into the hero's record while its answer is on its way.
    std::function<void(const sim::HotbarUpdatedEvent&)> holdUntilAnswered;
  };

  explicit ActionBarState(Ports ports) : _ports(std::move(ports)) {}

  // The ten slots as the world holds them (empty before the world is up).
  [[nodiscard]] sim::HotbarSlots slots() const;
  [[nodiscard]] std::optional<std::int64_t> slot(int index) const;
  [[nodiscard]] std::optional<std::int64_t> potionBind(sim::PotionCarryKind kind) const;
  [[nodiscard]] std::optional<int> selectedSlot() const { return _selectedSlot; }
  [[nodiscard]] std::optional<sim::PotionCarryKind> selectedPotionBind() const { return _selectedPotionBind; }
  // Bumped on every change the player makes, so a view knows to redraw.
  [[nodiscard]] std::uint64_t revision() const { return _revision; }

  // Puts an id into a slot (below 0 counts as 0, above 9 as 9); the same id
  // may stand in several slots. A potion class goes to its potion key instead.
  void bindItem(std::int64_t id, int slot);
  // Binds the potion key of the kind; a class of another kind changes nothing.
  void bindPotionItem(std::int64_t itemClassId, sim::PotionCarryKind kind);
  void clearSlot(int slot);
  // Lays out all ten slots at once (the spellbook's drags); the potion keys
  // keep their binds.
  void setSlots(const sim::HotbarSlots& slots);
  // Empties the ten slots; the potion keys keep their binds.
  void clearAll();
  // Swaps a filled slot with another one; false, and nothing sent, for the
  // same slot, a slot outside 0 to 9 or an empty source.
  bool moveSlot(int from, int to);
  void clearPotionBind(sim::PotionCarryKind kind);
  // Picks a slot (or lets it go when it was the one picked); never sent.
  void selectSlot(int slot);
  void selectPotionBind(sim::PotionCarryKind kind);
  [[nodiscard]] std::optional<int> slotIndexOf(std::int64_t id) const;
  // A spell just learnt goes to the first empty slot, unless the bar holds
  // it already or is full.
  void tryAutoBindSpell(std::int64_t spellId);

  // The world's word on the bar, applied to the record already. Answers to
  // the bars sent are taken in order; while a later one is still on its way
  // the record holds that one again. An answer that is none of them is the
  // world's own, and stands.
  void answered(const sim::HotbarUpdatedEvent& event);

  // A tap on a slot: an empty slot, or an item of which the bag holds none,
  // is picked for the next bind; anything else is used.
  void tapSlot(int slot);
  // A tap on a potion key: nothing while potions cool down; with none of the
  // kind carried the key is picked for binding, else a potion is drunk.
  void tapPotionSlot(sim::PotionCarryKind kind);

  // "1" to "9" for slots 0 to 8, "0" for slot 9, "" for anything else.
  [[nodiscard]] static std::string hotkeyLabel(int slot);
  [[nodiscard]] static constexpr bool isSpellId(std::int64_t id) { return id >= 9000 && id <= 9999; }

  // What the hero has of an id. Spell ids count nothing.
  // Units in the bag: stacks of ammunition, potions and runes count whole.
  [[nodiscard]] static std::int64_t countInInventory(const sim::HeadlessActor& hero, std::int64_t id);
  // The bag's units plus what the hero wears of the class.
  [[nodiscard]] static std::int64_t ownedCount(const sim::HeadlessActor& hero, std::int64_t id);
  [[nodiscard]] static bool isEquipped(const sim::HeadlessActor& hero, std::int64_t id);
  // Potions of the kind in the bag.
  [[nodiscard]] static std::int64_t potionCarriedCount(const sim::HeadlessActor& hero, sim::PotionCarryKind kind);

 private:
  void send(const sim::HotbarSlots& slots, std::optional<std::int64_t> health, std::optional<std::int64_t> mana);
  void changed() { ++_revision; }

  Ports _ports;
  std::deque<sim::HotbarUpdatedEvent> _unanswered;
  std::optional<int> _selectedSlot;
  std::optional<sim::PotionCarryKind> _selectedPotionBind;
  std::uint64_t _revision = 0;
};

}  // namespace quill::client
