#pragma once
// The altars' panels over the game: the world veiled, a framed panel titled
// by the altar, the bag's slots as tiles to tap (the tap that completes the
// offering sends it), and a footer saying what is chosen, what is on its way
// and why the last offering was refused. Nothing closes the panel while an
// offering is on its way; its wait is bounded by the hero's screen controls,
// which count an unanswered offering as refused.
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "components/game/panels/altar_panels.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace quill::client {

class GameUiText;
class OutlinedNumberLabel;

// One bag slot as the altars show it: the item's picture and name, its
// stack's count, and how many of it the offering takes so far.
class AltarSelectionTile final : public QPushButton {
 public:
  static constexpr int kMaxSide = 112;
  AltarSelectionTile(const AltarBagRow& row, std::int64_t timesOffered, QWidget* parent);
  [[nodiscard]] std::int64_t timesOffered() const { return _offered; }
  [[nodiscard]] QSize sizeHint() const override { return {kMaxSide, kMaxSide}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AltarBagRow _row;
  std::int64_t _offered;
};

// The small marks of the panel: the status icons and the turning spinner.
class AltarMark final : public QWidget {
 public:
  enum class Kind { arrow, check, sparkle, paw, spinner };
  explicit AltarMark(Kind kind, QWidget* parent, int side = 16);
  void setKind(Kind kind);
  [[nodiscard]] Kind kind() const { return _kind; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind _kind;
  QTimer* _turn = nullptr;
  int _angle = 0;
};

// What the offer and the summon panel share; each altar's panel says what
// differs through the hooks below.
class AltarOverlayView : public QWidget {
 public:
  static constexpr int kPanelWidth = 920;
  static constexpr int kPanelHeight = 600;
  static constexpr int kTileGap = 8;
  static constexpr std::uint32_t kScrimArgb = 0xCC0C0908;

  // Shows, rebuilds or hides the panel after its state.
  void refresh();
  // Lays the panel over its parent's whole area.
  void place();

 protected:
  explicit AltarOverlayView(QWidget* parent);
  ~AltarOverlayView() override = default;

  [[nodiscard]] virtual bool stateOpen() const = 0;
  [[nodiscard]] virtual const AltarSelection& selection() const = 0;
  [[nodiscard]] virtual std::vector<AltarBagRow> rows() const = 0;
  [[nodiscard]] virtual std::string instruction() const = 0;
  [[nodiscard]] virtual std::string status() const = 0;
  [[nodiscard]] virtual QString title() const = 0;
  [[nodiscard]] virtual QString busySubtitle() const = 0;
  [[nodiscard]] virtual AltarMark::Kind waitingMark() const = 0;
  [[nodiscard]] virtual AltarMark::Kind footerMark() const = 0;
  virtual void tap(std::int64_t slotIndex) = 0;
  virtual void closeState() = 0;
  // The summon's private row, or none.
  virtual void refreshExtras(bool busy) { (void)busy; }

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  // The column the summon's private row is put into, above the footer.
  QWidget* _frame = nullptr;
  QVBoxLayout* _column = nullptr;

 private:
  void rebuildTiles(const std::vector<AltarBagRow>& rows);
  void closeUnlessBusy();

  GameUiText* _title = nullptr;
  GameUiText* _subtitle = nullptr;
  QPushButton* _cross = nullptr;
  GameUiText* _instruction = nullptr;
  AltarMark* _instructionMark = nullptr;
  GameUiText* _empty = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _grid = nullptr;
  QGridLayout* _gridLayout = nullptr;
  std::vector<AltarBagRow> _shownRows;
  std::vector<std::int64_t> _shownSelection;
  int _shownColumns = 0;
  QLabel* _message = nullptr;
  AltarMark* _statusMark = nullptr;
  GameUiText* _status = nullptr;
  QPushButton* _close = nullptr;
};

class OfferAltairOverlay final : public AltarOverlayView {
 public:
  OfferAltairOverlay(OfferAltairOverlayState& state, QWidget* parent);

 protected:
  [[nodiscard]] bool stateOpen() const override { return _state.isOpen(); }
  [[nodiscard]] const AltarSelection& selection() const override { return _state.selection(); }
  [[nodiscard]] std::vector<AltarBagRow> rows() const override { return _state.bagRows(); }
  [[nodiscard]] std::string instruction() const override { return _state.instruction(); }
  [[nodiscard]] std::string status() const override { return _state.status(); }
  [[nodiscard]] QString title() const override;
  [[nodiscard]] QString busySubtitle() const override;
  [[nodiscard]] AltarMark::Kind waitingMark() const override { return AltarMark::Kind::arrow; }
  [[nodiscard]] AltarMark::Kind footerMark() const override { return AltarMark::Kind::sparkle; }
  void tap(std::int64_t slotIndex) override { (void)_state.offer(slotIndex); }
  void closeState() override { _state.close(); }

 private:
  OfferAltairOverlayState& _state;
};

class SummonAltairOverlay final : public AltarOverlayView {
 public:
  SummonAltairOverlay(SummonAltairOverlayState& state, QWidget* parent);

 protected:
  [[nodiscard]] bool stateOpen() const override { return _state.isOpen(); }
  [[nodiscard]] const AltarSelection& selection() const override { return _state.selection(); }
  [[nodiscard]] std::vector<AltarBagRow> rows() const override { return _state.bagRows(); }
  [[nodiscard]] std::string instruction() const override { return _state.instruction(); }
  [[nodiscard]] std::string status() const override { return _state.status(); }
  [[nodiscard]] QString title() const override;
  [[nodiscard]] QString busySubtitle() const override;
  [[nodiscard]] AltarMark::Kind waitingMark() const override { return AltarMark::Kind::paw; }
  [[nodiscard]] AltarMark::Kind footerMark() const override { return AltarMark::Kind::paw; }
  void tap(std::int64_t slotIndex) override { (void)_state.summon(slotIndex); }
  void closeState() override { _state.close(); }
  void refreshExtras(bool busy) override;

 private:
  SummonAltairOverlayState& _state;
  QCheckBox* _private = nullptr;
  bool _refreshing = false;
};

}  // namespace quill::client
