#pragma once
// What an altar's panel holds once the hero stands by it. The player taps the
// bag slots to give, one tap per item (a stack may be tapped again), and the
// tap that completes the offering sends it: there is no confirm button. The
// world judges what was given; a refusal comes back as its reason, shown in
// the panel, and the choice starts again from empty. A summon may be made
// privately, unannounced. These display-free states hold the rules; the
// panels over the game (altar_overlays.h) are thin views of them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/items/altar_records.h"
#include "sim/protocol/messages_altars.h"

namespace quill::client {

// One slot of the hero's bag as an altar panel shows it.
struct AltarBagRow {
  std::int64_t slotIndex = 0;
  std::int64_t itemId = 0;
  std::string displayName;
  std::int64_t count = 0;
  bool operator==(const AltarBagRow&) const = default;
};

using AltarBagRows = std::function<std::vector<AltarBagRow>()>;

[[nodiscard]] std::string offerAltairRejectionText(const std::string& reason);
[[nodiscard]] std::string summonAltairRejectionText(const std::string& reason);

// The choice of bag slots both altars share.
class AltarSelection {
 public:
  // Appends a slot while fewer than the required count are chosen; true
  // when the choice is then complete. Nothing while an offering is on its way.
  bool selectInventoryIndex(std::int64_t slotIndex);
  // Starts the submission of a complete choice; false while one is on its
  // way or when the choice is not complete.
  bool beginSubmit();
  void reset(std::size_t requiredCount);
  // A refusal came back: the choice starts again.
  void refused(std::string message);

  [[nodiscard]] const std::vector<std::int64_t>& selectedInventoryIndices() const { return _selected; }
  [[nodiscard]] std::size_t requiredCount() const { return _required; }
  [[nodiscard]] bool isSubmitting() const { return _submitting; }
  [[nodiscard]] const std::optional<std::string>& message() const { return _message; }
  [[nodiscard]] bool complete() const { return _selected.size() == _required; }
  // How many times the slot was chosen.
  [[nodiscard]] std::int64_t timesSelected(std::int64_t slotIndex) const;

 private:
  std::vector<std::int64_t> _selected;
  std::size_t _required = 0;
  bool _submitting = false;
  std::optional<std::string> _message;
};

// What both altar states share: the altar open, the bag rows it offers,
// the choice of slots, sending a completed choice once, and the world's
// answer (success closes the panel, a refusal shows its sentence and the
// choice starts again).
template <class Altar, class Intent>
class AltarOverlayState {
 public:
  using Submit = std::function<void(const Intent&)>;

  void close();
  // No answer came (a lost connection): the offering counts as refused, so
  // the panel can be closed again. Nothing unless one is on its way.
  void submissionTimedOut();

  [[nodiscard]] bool isOpen() const { return _altar.has_value(); }
  [[nodiscard]] const std::optional<Altar>& altar() const { return _altar; }
  [[nodiscard]] const AltarSelection& selection() const { return _selection; }
  [[nodiscard]] std::vector<AltarBagRow> bagRows() const { return _rows ? _rows() : std::vector<AltarBagRow>{}; }
  [[nodiscard]] std::string status() const;
  void setChanged(std::function<void()> changed) { _changed = std::move(changed); }

 protected:
  using RejectionText = std::string (*)(const std::string& reason);
  AltarOverlayState(RejectionText rejection, const char* submittingText)
      : _rejection(rejection), _submittingText(submittingText) {}
  ~AltarOverlayState() = default;

  void openOver(const Altar& altar, AltarBagRows rows, Submit submit);
  // Chooses the slot; true when that completed the choice and its
  // submission began, so the caller sends it.
  bool choose(std::int64_t slotIndex);
  // Begins the submission of a choice that needs no slot; false while one
  // is on its way.
  bool beginEmpty();
  // The submit may answer at once (the local world): the altar may be gone
  // after it, so it runs on a copy.
  void send(const Intent& intent) const;
  void answer(bool success, const std::optional<std::string>& reason);
  void notify() const;

  std::optional<Altar> _altar;
  AltarSelection _selection;
  Submit _submit;

 private:
  AltarBagRows _rows;
  std::function<void()> _changed;
  RejectionText _rejection;
  const char* _submittingText;
};

class OfferAltairOverlayState final : public AltarOverlayState<sim::OfferAltair, sim::OfferAltairIntent> {
 public:
  OfferAltairOverlayState();
  void open(const sim::OfferAltair& altar, AltarBagRows rows, Submit submit);
  // A bag tile tapped: chooses it and, when that completes the offering, sends it.
  bool offer(std::int64_t slotIndex);
  // An altar that only wants a key to be carried is asked at once.
  bool submitKeyOnly();
  // The world's answer to the hero's offering.
  void apply(const sim::OfferAltairResultEvent& result);
  [[nodiscard]] std::string instruction() const;
};

class SummonAltairOverlayState final : public AltarOverlayState<sim::SummonAltair, sim::SummonAltairIntent> {
 public:
  SummonAltairOverlayState();
  void open(const sim::SummonAltair& altar, AltarBagRows rows, Submit submit);
  bool summon(std::int64_t slotIndex);
  void apply(const sim::SummonAltairResultEvent& result);
  void setPrivateSummon(bool on);
  [[nodiscard]] bool privateSummon() const { return _private; }
  [[nodiscard]] std::string instruction() const;

 private:
  bool _private = false;
};

extern template class AltarOverlayState<sim::OfferAltair, sim::OfferAltairIntent>;
extern template class AltarOverlayState<sim::SummonAltair, sim::SummonAltairIntent>;

}  // namespace quill::client
