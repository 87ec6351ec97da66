#pragma once
// The full-screen world map: one floor's minimap picture that the player pans
// (drag) and zooms (wheel, 1 to 10 times), with the minimap's markers, the
// hunting grounds and quest labels, buttons for the other floors of the same
// land and a legend. On the hero's own floor a click walks there. The minimap
// opens it, M toggles it, Escape and its close button close it.
//
// `WorldMapOverlayState` says whether and at which floor it is open;
// `WorldMapViewState` holds the pan-and-zoom rules (no Qt widgets); the screen
// draws, samples the world every 100 ms and repaints only on a change.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/ui/shown_controls.h"
#include "components/game/map/minimap_canvas.h"
#include "components/game/map/minimap_queries.h"
#include "engine/core/change_notifier.h"

class QTimer;

namespace quill::client {

class GameWorldRoot;

class WorldMapOverlayState : public engine::ChangeNotifier {
 public:
  [[nodiscard]] static WorldMapOverlayState& instance();
  [[nodiscard]] const std::optional<std::int64_t>& floorId() const { return _floorId; }
  [[nodiscard]] bool isOpen() const { return _floorId.has_value(); }
  // Notifies even when it was open on that floor already.
  void open(std::int64_t floorId);
  // Only while open and for another floor.
  void showFloor(std::int64_t floorId);
  // Only while open.
  void close();

 private:
  std::optional<std::int64_t> _floorId;
};

class WorldMapViewState {
 public:
  static constexpr double kMinScale = 1;
  static constexpr double kMaxScale = 10;

  // The scale the view draws at, and the one marker sizes follow (it moves in
  // steps of at least 0.01).
  [[nodiscard]] double scale() const { return _scale; }
  [[nodiscard]] double zoom() const { return _zoom; }
  [[nodiscard]] double markerScale() const { return 1.25 / _zoom; }
  [[nodiscard]] QPointF pan() const { return _pan; }
  // Zooms by `factor` about a point of the box, kept within 1 to 10 and the
  // picture kept over the whole box. True when marker sizes changed.
  bool zoomAbout(double factor, QPointF point, QSizeF box);
  void panBy(QPointF delta, QSizeF box);
  // No pan and no zoom: a new floor, or the map opened again.
  void reset();
  // The whole canvas inside the box's coordinates.
  [[nodiscard]] QRectF canvas(QSizeF box) const;

 private:
  void clampPan(QSizeF box);
  void followScale();

  double _scale = 1;
  double _zoom = 1;
  QPointF _pan;
};

// The largest box of the snapshot's aspect that fits the area, centred in it.
[[nodiscard]] QRectF worldMapBox(QRectF area, int snapshotWidth, int snapshotHeight);

class WorldMapScreen final : public QWidget, public ShownControls {
 public:
  // The floor buttons the row shows, "world-map-floor-" and the floor id.
  [[nodiscard]] std::vector<ShownControl> shownControls() const override;
  static constexpr int kSampleMs = 100;
  // A press that moves no further than this is a click, not a drag.
  static constexpr double kClickSlop = 5;
  // How far one notch of the wheel runs the floor buttons along, at scale 1.
  static constexpr double kFloorButtonScrollStep = 60;

  WorldMapScreen(std::weak_ptr<GameWorldRoot> root, std::function<int()> hudScalePercent, QWidget* parent);
  ~WorldMapScreen() override;

  // Shows a floor: a new one resets pan and zoom and samples anew.
  void showFloor(std::int64_t floorId);
  [[nodiscard]] std::optional<std::int64_t> shownFloor() const { return _floor; }
  void sample();

  [[nodiscard]] const WorldMapViewState& view() const { return _view; }
  [[nodiscard]] const MinimapPicture& picture() const { return _picture; }
  [[nodiscard]] bool onPlayersFloor() const;
  [[nodiscard]] QString title() const { return _title; }
  [[nodiscard]] QString subtitle() const { return _subtitle; }
  [[nodiscard]] QString hint() const;
  // Where things sit in the screen's coordinates.
  [[nodiscard]] QRectF mapBox() const;
  [[nodiscard]] QRectF closeButton() const;
  [[nodiscard]] QRectF floorButton(std::size_t index) const;
  // The floor buttons' row, and how far it is scrolled sideways: a land with
  // more floors than the screen is wide scrolls them, by the wheel or a drag
  // over the row, and the shown floor's button is kept in view.
  [[nodiscard]] QRectF floorButtonRow() const { return _buttons; }
  [[nodiscard]] double floorButtonScroll() const { return _buttonScroll; }
  void scrollFloorButtons(double pixels);
  // The legend's entries in their order as drawn: each symbol's box and its
  // words beside it, the rows wrapping as the width needs.
  struct LegendItem {
    QString text;
    QRectF symbol;
    QRectF label;
  };
  [[nodiscard]] std::vector<LegendItem> legendLayout() const;
  // Whether the floor's picture is drawn ("Map not available" otherwise).
  [[nodiscard]] bool mapAvailable() const;
  // A click at a point, as the mouse gives it.
  void click(QPointF at);
  void zoomAt(double factor, QPointF at);

  // Tests look inside through these.
  [[nodiscard]] const std::vector<std::int64_t>& floorButtons() const { return _floors; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  [[nodiscard]] double k() const;
  void layoutParts();
  void refreshPicture();
  void paintLegend(QPainter& painter, QRectF area);
  // The width of every floor button and the gaps between them.
  [[nodiscard]] double floorButtonsWidth() const;
  // The button of the index where the row is not scrolled.
  [[nodiscard]] QRectF unscrolledFloorButton(std::size_t index) const;
  void keepShownFloorButtonInView();

  std::weak_ptr<GameWorldRoot> _root;
  std::function<int()> _hudScalePercent;
  std::optional<std::int64_t> _floor;
  WorldMapViewState _view;
  MinimapCanvasInput _input;
  MinimapPicture _picture;
  std::vector<QuestMarker> _quests;
  std::vector<std::int64_t> _floors;
  QString _title;
  QString _subtitle;
  QRectF _header;
  QRectF _buttons;
  double _buttonScroll = 0;
  QRectF _mapArea;
  QRectF _legend;
  QTimer* _timer = nullptr;
  std::optional<QPointF> _pressAt;
  QPointF _lastDrag;
  bool _dragged = false;
};

}  // namespace quill::client
