#pragma once
// The player action menu on screen: a 210-pixel box under the minimap's
// players chip with a header (a person glyph, the player's name cut to one
// line, a close button) and one row per action. A dimmed row still runs.
// It shows exactly while the menu state holds a player, and takes no space
// otherwise; it redraws when the states the rows read change, and twice a
// second while shown (the local player's fight and walk decide "Inspect").
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "client/core/notifier.h"
#include "client/ui/shown_controls.h"
#include "components/game/party/player_action_menu.h"

namespace quill::client {

class PlayerActionMenuView final : public QWidget, public ShownControls {
 public:
  // Each row by its action ("player-action-trade"), and the close button.
  [[nodiscard]] std::vector<ShownControl> shownControls() const override;
  static constexpr int kWidth = 210;
  static constexpr int kHeaderHeight = 30;
  static constexpr int kRowHeight = 28;
  // The least room kept between the box and the window's bottom edge.
  static constexpr int kEdgeGap = 4;

  // `watch` are the other states the rows read (party, friends); `click`
  // plays the interface click.
  PlayerActionMenuView(PlayerActionMenu& menu, std::vector<Notifier*> watch, std::function<void()> click,
                       QWidget* parent);

  void refresh();
  // Its top-right corner at `topRight`, in the parent's coordinates.
  void placeAt(QPoint topRight);

  [[nodiscard]] const std::vector<PlayerActionRow>& rows() const { return _rows; }
  [[nodiscard]] QRectF rowRect(std::size_t index) const;
  [[nodiscard]] QRectF closeRect() const;
  [[nodiscard]] std::optional<std::size_t> rowAt(const QPointF& point) const;
  // Acts as a click at the point would.
  void clickAt(const QPointF& point);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  PlayerActionMenu& _menu;
  std::function<void()> _click;
  std::vector<PlayerActionRow> _rows;
  std::vector<Subscription> _subscriptions;
  QTimer _poll;
  QPoint _topRight;
};

}  // namespace quill::client
