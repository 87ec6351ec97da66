#pragma once
// Another player's gear, read-only: the inspected player's worn items in the
// same slot grid as the player's own gear, and the details of one item when
// its slot is clicked. It shows exactly while the inspection state holds an
// answer; a click outside the card or its close button ends it.
#include <QImage>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "client/core/notifier.h"

namespace quill::client {

class PlayerInspectState;

// The card's title: the trimmed name, or "Inspect" without one.
[[nodiscard]] std::string playerInspectTitle(const std::optional<std::string>& targetName);
// What the pointer over a slot is told: "Empty Helmet slot" or "Helmet: name".
[[nodiscard]] std::string playerInspectSlotTooltip(std::int64_t slot, const std::optional<std::string>& itemName);

class PlayerInspectPanel final : public QWidget {
 public:
  PlayerInspectPanel(PlayerInspectState& state, std::string dataFolder, std::function<void()> click, QWidget* parent);

  void refresh();
  void place();

  [[nodiscard]] const std::optional<std::int64_t>& selectedSlot() const { return _selectedSlot; }
  // In widget coordinates; none for a slot the grid does not show.
  [[nodiscard]] std::optional<QRectF> slotRect(std::int64_t slot) const;
  [[nodiscard]] QRectF cardRect() const;
  // The gear section's height: its full 360 pixels where the view has room.
  [[nodiscard]] double gearHeight() const;
  [[nodiscard]] QRectF closeRect() const;
  [[nodiscard]] std::optional<QRectF> detailsRect() const;
  [[nodiscard]] std::optional<QRectF> detailsCloseRect() const;
  [[nodiscard]] QString tooltipAt(const QPointF& point) const;
  // Acts as a click at the point would.
  void clickAt(const QPointF& point);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void closeAll();
  [[nodiscard]] const QImage* iconFor(std::int64_t classId);

  PlayerInspectState& _state;
  std::string _dataFolder;
  std::function<void()> _click;
  std::optional<std::int64_t> _selectedSlot;
  std::map<std::int64_t, QImage> _icons;
  Subscription _listening;
};

}  // namespace quill::client
