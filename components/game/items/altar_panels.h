#pragma once
// The panels an altar opens once the hero stands by it. The player taps the
// bag slots to give, one tap per item (a stack may be tapped again), and the
// tap that completes the offering sends it: there is no confirm button. The
// world judges what was given; a refusal comes back as its reason, shown in
// the panel, and the choice starts again from empty. A summon may be made
// privately, unannounced. Display-free states hold the rules; the panels are
// thin forms over them.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/items/altar_records.h"
#include "sim/protocol/messages_altars.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;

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

class OfferAltairOverlayState {
 public:
  using Submit = std::function<void(const sim::OfferAltairIntent&)>;

  void open(const sim::OfferAltair& altar, AltarBagRows rows, Submit submit);
  void close();
  // A bag tile tapped: chooses it and, when that completes the offering, sends it.
  bool offer(std::int64_t slotIndex);
  // An altar that only wants a key to be carried is asked at once.
  bool submitKeyOnly();
  // The world's answer to the hero's offering.
  void apply(const sim::OfferAltairResultEvent& result);
  // No answer came (a lost connection): the offering counts as refused, so
  // the panel can be closed again. Nothing unless one is on its way.
  void submissionTimedOut();

  [[nodiscard]] bool isOpen() const { return _altar.has_value(); }
  [[nodiscard]] const std::optional<sim::OfferAltair>& altar() const { return _altar; }
  [[nodiscard]] const AltarSelection& selection() const { return _selection; }
  [[nodiscard]] std::vector<AltarBagRow> bagRows() const { return _rows ? _rows() : std::vector<AltarBagRow>{}; }
  [[nodiscard]] std::string instruction() const;
  [[nodiscard]] std::string status() const;
  void setChanged(std::function<void()> changed) { _changed = std::move(changed); }

 private:
  void notify() const;

  std::optional<sim::OfferAltair> _altar;
  AltarSelection _selection;
  AltarBagRows _rows;
  Submit _submit;
  std::function<void()> _changed;
};

class SummonAltairOverlayState {
 public:
  using Submit = std::function<void(const sim::SummonAltairIntent&)>;

  void open(const sim::SummonAltair& altar, AltarBagRows rows, Submit submit);
  void close();
  bool summon(std::int64_t slotIndex);
  void apply(const sim::SummonAltairResultEvent& result);
  void submissionTimedOut();
  void setPrivateSummon(bool on);

  [[nodiscard]] bool isOpen() const { return _altar.has_value(); }
  [[nodiscard]] bool privateSummon() const { return _private; }
  [[nodiscard]] const std::optional<sim::SummonAltair>& altar() const { return _altar; }
  [[nodiscard]] const AltarSelection& selection() const { return _selection; }
  [[nodiscard]] std::vector<AltarBagRow> bagRows() const { return _rows ? _rows() : std::vector<AltarBagRow>{}; }
  [[nodiscard]] std::string instruction() const;
  [[nodiscard]] std::string status() const;
  void setChanged(std::function<void()> changed) { _changed = std::move(changed); }

 private:
  void notify() const;

  std::optional<sim::SummonAltair> _altar;
  AltarSelection _selection;
  AltarBagRows _rows;
  Submit _submit;
  bool _private = false;
  std::function<void()> _changed;
};

// One panel serves both altars: it shows whichever state is open and
// rebuilds from it on each change.
class AltarPanel final : public QDialog {
 public:
  AltarPanel(OfferAltairOverlayState& offer, SummonAltairOverlayState& summon, QWidget* parent = nullptr);
  // Shows, rebuilds or hides the panel after the two states.
  void refresh();

 protected:
  void reject() override;

 private:
  [[nodiscard]] bool submitting() const;
  void rebuildTiles(const std::vector<AltarBagRow>& rows, const AltarSelection& selection);

  OfferAltairOverlayState& _offer;
  SummonAltairOverlayState& _summon;
  QLabel* _instruction = nullptr;
  QLabel* _empty = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _grid = nullptr;
  QGridLayout* _gridLayout = nullptr;
  QCheckBox* _private = nullptr;
  QLabel* _message = nullptr;
  QLabel* _status = nullptr;
  QPushButton* _close = nullptr;
  bool _refreshing = false;
};

}  // namespace quill::client
