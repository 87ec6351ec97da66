#pragma once
// The ship captains' panel over the game: the captain's name, the fare, the
// sea chart with every known harbour, and a status line; a tap on a land sets
// sail. Reading a scorched chart, the same panel shows the chart and the ash
// island it marks, and nothing can be tapped. The panel keeps nothing: it is
// built again from the overlay's record, the hero and the land it stands in.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <tuple>

#include "components/game/ship/ship_voyage_state.h"
#include "sim/protocol/messages_movement.h"

class QPushButton;
class QTimer;

namespace quill::sim {
class HeadlessActor;
struct Land;
}  // namespace quill::sim

namespace quill::client {

class GameUiText;
class ShipVoyageChart;

class ShipVoyagePanel final : public QWidget {
 public:
  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    // The land the hero stands in; none off every land.
    std::function<const sim::Land*()> land;
    // Hands the voyage to the world; empty until the world takes intents.
    std::function<void(const sim::SailShipIntent&)> submit;
    std::function<void()> close;
  };

  ShipVoyagePanel(ShipVoyageOverlayState& state, Ports ports, QWidget* parent);
  ~ShipVoyagePanel() override;

  // Builds the panel again from what it reads now.
  void rebuild();
  [[nodiscard]] ShipVoyageChart* chart() const { return _chart; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void sail(const sim::ShipPort& port);
  void layoutPanel();
  [[nodiscard]] std::tuple<std::int64_t, std::string, std::vector<bool>> watched() const;

  ShipVoyageOverlayState& _state;
  Ports _ports;
  Notifier::ListenerId _listener = 0;
  QWidget* _frame = nullptr;
  GameUiText* _title = nullptr;
  QPushButton* _close = nullptr;
  QWidget* _header = nullptr;
  GameUiText* _headerText = nullptr;
  QWidget* _fare = nullptr;
  ShipVoyageChart* _chart = nullptr;
  GameUiText* _status = nullptr;
  QTimer* _watch = nullptr;
  std::tuple<std::int64_t, std::string, std::vector<bool>> _watchedLast;
};

}  // namespace quill::client
