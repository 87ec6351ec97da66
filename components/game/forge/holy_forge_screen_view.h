#pragma once
// The Holy Forge as a screen over the world: the crucible's twelve slots
// with what the flame would make of the offering, the purse and the kindle,
// and the satchel (the bag) to lay items in from: a click lays one in or
// takes a single item out, a long press or a right click the whole stack;
// a click on a crucible slot takes one back. Everything it shows and does
// is the panel state's; this draws it and forwards the clicks.
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/forge/holy_forge_panel_state.h"
#include "components/game/hud/top_overlay_state.h"

namespace quill::client {

class HolyForgeScreenView final : public QWidget {
 public:
  HolyForgeScreenView(HolyForgePanelState::Ports ports, HighForgeOverlayStateManager& overlay,
                      TopOverlayStateManager& manager, QWidget* parent);
  ~HolyForgeScreenView() override;

  [[nodiscard]] HolyForgePanelState& state() { return *_state; }
  void setBagCapacity(std::function<std::int64_t()> capacity) { _bagCapacity = std::move(capacity); }

  // The parts a test clicks, in this widget's coordinates.
  [[nodiscard]] QRectF panelRect() const;
  [[nodiscard]] QRectF satchelTileRect(std::int64_t bagIndex) const;
  [[nodiscard]] QRectF crucibleSlotRect(std::size_t slot) const;
  [[nodiscard]] QRectF kindleRect() const;
  [[nodiscard]] QRectF emptyRect() const;
  [[nodiscard]] QRectF closeRect() const;
  static constexpr int kLongPressMs = 750;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Layout {
    QRectF panel;
    QRectF close;
    QRectF crucible;
    QRectF satchel;
    std::vector<QRectF> slots;
    QRectF card;
    QRectF toast;
    QRectF purse;
    QRectF empty;
    QRectF kindle;
    std::vector<std::pair<std::int64_t, QRectF>> tiles;
  };
  struct Hit {
    QRectF rect;
    std::function<void()> tap;
    std::function<void()> longPress;
  };
  [[nodiscard]] Layout layout() const;
  [[nodiscard]] std::vector<Hit> hits();
  void paintCard(QPainter& p, const Layout& l);
  void poll();

  std::unique_ptr<HolyForgePanelState> _state;
  HighForgeOverlayStateManager& _overlay;
  TopOverlayStateManager& _manager;
  std::function<std::int64_t()> _bagCapacity;
  std::optional<Hit> _pressed;
  bool _longFired = false;
  QTimer _longPress;
  QTimer _poll;
  std::uint64_t _shownRevision = ~0ULL;
  std::int64_t _seenCraftSerial = 0;
  std::uint64_t _shownBag = 0;
};

}  // namespace quill::client
