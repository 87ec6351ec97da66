#pragma once
// The Holy Forge panel's state: what the player has laid in the crucible
// (bag items by their instance ids, so the offering survives moves in the
// bag, with how many of a stack), what the forge would make of it, the
// kindle that sends the offering to the world, the wait for its answer and
// the answer itself. Nothing in the bag is touched until the world answers.
// Qt-free: the screen reads it and calls it, and hands it the clock.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/game/forge/forge_craft_draft.h"
#include "components/game/forge/forge_station_state.h"
#include "components/game/forge/holy_forge_crucible_ui.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {
class HeadlessActor;
struct HeadlessInventoryEntry;
}  // namespace quill::sim

namespace quill::client {

class HolyForgePanelState {
 public:
  static constexpr std::size_t kCapacity = 12;
  // How long a rite's answer is waited for.
  static constexpr std::int64_t kRiteAnswerMs = 6000;
  // The forging takes this long in the world; its answer is waited for 6 s more.
  static constexpr std::int64_t kForgingMs = 7000;
  static constexpr std::int64_t kForgingSoundMs = 2400;

  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    std::function<std::string()> actorId;
    // None when the forge cannot be reached (no world to send to).
    std::function<void(const sim::SimIntent&)> submit;
    std::function<void(std::string_view key)> playSound;
    // The satchel's rows, for whether a forged item finds room.
    std::function<std::int64_t()> bagCapacity;
  };

  // An amount the panel asks for before it lays in or gives back part of a stack.
  struct AmountAsk {
    bool offer = true;
    std::string id;
    std::string title;
    std::string itemName;
    std::string confirm;
    std::int64_t start = 1;
    std::int64_t max = 1;
    std::optional<std::string> hint;
    std::int64_t already = 0;
  };

  // One offered item as it stands in the bag now.
  struct Entry {
    std::string id;
    std::int64_t index = 0;
    std::int64_t itemClassId = 0;
    std::int64_t count = 1;
    std::int64_t stack = 1;
    std::int64_t enhanceLevel = 0;
  };

  // `overlay` is the forge's report board; its serials at creation are
  // the answers this panel has already seen.
  HolyForgePanelState(Ports ports, HighForgeOverlayStateManager& overlay);

  // The offering, in the order it was laid in.
  [[nodiscard]] std::vector<Entry> entries() const;
  [[nodiscard]] std::vector<sim::ForgeIngredient> ingredients() const;
  [[nodiscard]] CruciblePreview preview() const;
  [[nodiscard]] bool canKindle() const;
  // The forging of the offered forge materials; none for a rite or a foreign offering.
  [[nodiscard]] std::optional<ForgeCrucibleForging> forging();
  [[nodiscard]] ForgeCraftDraft& draft() { return _draft; }
  // The card changed the draft: the old answer goes, the forging is resolved anew.
  void draftChanged();
  [[nodiscard]] std::int64_t forgingTemplateClassId() const { return _forgingTemplateClassId; }
  // 0 to 1 over the forging's 7 seconds.
  [[nodiscard]] double forgingProgress(std::int64_t nowMs) const;
  [[nodiscard]] const std::optional<AmountAsk>& amountAsk() const { return _ask; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const std::optional<std::string>& toast() const { return _toast; }
  [[nodiscard]] const std::optional<HolyForgeOutcome>& outcome() const { return _outcome; }
  [[nodiscard]] std::int64_t gold() const;
  [[nodiscard]] bool offered(std::int64_t bagIndex) const;
  [[nodiscard]] const std::vector<sim::HeadlessInventoryEntry>* bag() const;
  [[nodiscard]] const sim::HeadlessActor* hero() const { return _ports.hero ? _ports.hero() : nullptr; }

  // A tap on a satchel tile: lays one in, takes a single item out, or lays
  // one more of a stack in.
  void toggleBagItem(std::int64_t bagIndex);
  // A long press: the whole stack.
  void offerStack(std::int64_t bagIndex);
  // A stack dropped on the crucible: asks how many (a single item is a tap).
  void bulkOffer(std::int64_t bagIndex);
  void dropOffer(const std::string& id);
  // A crucible slot dropped on the satchel: asks how many go back.
  void returnAmount(const std::string& id);
  // The amount dialog's answer; none when it was cancelled.
  void answerAmount(std::optional<std::int64_t> amount);
  // A tap on a crucible slot: one back to the satchel.
  void returnOne(const std::string& id);
  void removeFromCrucible(const std::string& id);
  void emptyCrucible();
  // Sends the offering; false when nothing was sent.
  bool kindle(std::int64_t nowMs);
  // The clock: a kindle left unanswered past its wait ends the wait.
  void tick(std::int64_t nowMs);
  // The report board told of a rite outcome or a craft answer.
  void onOutcome();
  void onCraft();
  // Ids that left the bag leave the crucible.
  void dropVanished();

  [[nodiscard]] std::uint64_t revision() const { return _revision; }

 private:
  [[nodiscard]] const sim::HeadlessInventoryEntry* itemAt(std::int64_t bagIndex) const;
  [[nodiscard]] std::int64_t countOf(const std::string& id) const;
  void clearFeedback() {
    _outcome.reset();
    _toast.reset();
  }
  void changed() { ++_revision; }
  void removeId(const std::string& id);
  [[nodiscard]] std::optional<std::int64_t> indexOf(const std::string& id) const;
  [[nodiscard]] ForgeCrafter crafter() const;
  [[nodiscard]] std::optional<ForgeCrucibleForging> forgingWith(ForgeCraftDraft& draft) const;
  void startForging(std::int64_t templateClassId, std::int64_t nowMs);
  void stopForging() { _forgingTemplateClassId = 0; }

  Ports _ports;
  HighForgeOverlayStateManager& _overlay;
  std::vector<std::string> _offered;
  std::map<std::string, std::int64_t> _counts;
  bool _busy = false;
  std::optional<std::int64_t> _answerDueMs;
  std::optional<HolyForgeOutcome> _outcome;
  std::optional<std::string> _toast;
  std::int64_t _seenOutcomeSerial = 0;
  std::int64_t _seenCraftSerial = 0;
  std::uint64_t _revision = 0;
  ForgeCraftDraft _draft;
  std::optional<std::map<std::string, std::int64_t>> _leftovers;
  std::vector<std::string> _leftoverOrder;
  std::int64_t _forgingTemplateClassId = 0;
  std::int64_t _forgingStartMs = 0;
  std::int64_t _nextForgingSoundMs = 0;
  std::optional<AmountAsk> _ask;
};

}  // namespace quill::client
