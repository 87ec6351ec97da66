#pragma once
// The salvage machine as a screen over the world: the bag as a grid whose
// salvageable rows a click marks one unit of (or unmarks) and a hold or a
// right click marks whole; "Mark all"; the salvage button; and, once the
// batch is answered, the goblin's ledger. It draws the panel state and
// forwards the clicks.
#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "components/game/forge/salvage_panel_state.h"
#include "client/ui/shown_controls.h"
#include "components/game/hud/top_overlay_state.h"

namespace quill::client {

class SalvageScreenView final : public QWidget, public ShownControls {
 public:
  [[nodiscard]] std::vector<ShownControl> shownControls() const override;
  SalvageScreenView(SalvagePanelState::Ports ports, SalvageOverlayStateManager& board,
                    TopOverlayStateManager& manager, QWidget* parent);
  ~SalvageScreenView() override;

  [[nodiscard]] SalvagePanelState& state() { return *_state; }
  void setBagCapacity(std::function<std::int64_t()> capacity) { _bagCapacity = std::move(capacity); }
  [[nodiscard]] QRectF collectRect() const;
  [[nodiscard]] QRectF closeRect() const;
  // A press held this long marks the whole stack; moving this far cancels it.
  static constexpr double kMoveCancel = 18;

  // Tests look inside through these.
  [[nodiscard]] QRectF tileRect(std::int64_t bagIndex) const;
  [[nodiscard]] QRectF salvageRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Layout {
    QRectF panel, close, grid, markAll, salvage, jewels, hint;
    std::vector<std::pair<std::int64_t, QRectF>> tiles;
  };
  [[nodiscard]] Layout layout() const;
  [[nodiscard]] QRectF ledgerCard() const;
  // The ledger's scrolling middle (its sections, the gold and the warnings)
  // on the card, and how tall its content is.
  [[nodiscard]] QRectF ledgerMiddle() const;
  [[nodiscard]] double ledgerContentHeight() const;
  // Lays the middle out from `top`, painting it when given a painter.
  double layLedgerMiddle(QPainter* p, double top) const;
  void paintLedger(QPainter& p);

  std::unique_ptr<SalvagePanelState> _state;
  TopOverlayStateManager& _manager;
  std::function<std::int64_t()> _bagCapacity;
  // The press on a tile: where it started, and whether its hold fired.
  std::optional<std::int64_t> _pressedTile;
  QPointF _downAt;
  bool _holdFired = false;
  qint64 _downMs = 0;
  // The screen's own clock, for the enhancement pulse of the items it shows.
  qint64 _openedAtMs = 0;
  // How far the ledger's middle is scrolled.
  double _ledgerScroll = 0;
  QTimer _hold;
  QTimer _poll;
};

}  // namespace quill::client
