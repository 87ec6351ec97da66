#pragma once
// Arranging the touch controls: the settings sheet raises the editing flag,
// the touch HUD takes a working copy of the saved places, lays itself out
// from it while the player drags the walk control and the action group by
// their handles, and on "Done" stores it (on "Cancel" drops it). Places are
// kept per orientation as offsets from the default places, always clamped to
// the screen on which they were made.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "client/ui/shown_controls.h"
#include "components/game/hud/touch_hud_layout.h"

namespace quill::client {

// The process-wide "arranging the touch controls" switch, false at start.
class HudLayoutEditing {
 public:
  using Listener = std::function<void(bool editing)>;
  [[nodiscard]] static HudLayoutEditing& instance();
  [[nodiscard]] bool value() const { return _value; }
  // Tells every listener of a change only.
  void set(bool value);
  [[nodiscard]] int listen(Listener listener);
  void unlisten(int id);

 private:
  bool _value = false;
  int _next = 1;
  std::map<int, Listener> _listeners;
};

// One editing run on a working copy of the saved places.
class HudLayoutEditSession {
 public:
  explicit HudLayoutEditSession(HudLayoutOffsets saved) : _saved(saved), _working(std::move(saved)) {}
  [[nodiscard]] const HudLayoutOffsets& working() const { return _working; }
  // Moves a control's handle by `delta` on the screen `geometry` describes.
  void drag(const HudLayoutGeometry& geometry, HudControl control, HudOffset delta);
  // Both controls of the orientation back home; the other keeps its places.
  void reset(bool portrait) { _working = _working.resetOrientation(portrait); }
  // What "Done" stores: the working copy, or none when nothing changed.
  [[nodiscard]] std::optional<HudLayoutOffsets> toStore() const;

 private:
  HudLayoutOffsets _saved;
  HudLayoutOffsets _working;
};

// The dimmed screen over the touch controls while they are arranged: a gold
// handle over each control and a panel with Reset, Cancel and Done.
class HudLayoutEditorOverlay final : public QWidget, public ShownControls {
 public:
  // The two drag handles, "hud-layout-handle-" and the control's name.
  [[nodiscard]] std::vector<ShownControl> shownControls() const override;
  struct Actions {
    std::function<void(HudControl control, HudOffset delta)> drag;
    std::function<void()> reset;
    std::function<void()> done;
    std::function<void()> cancel;
  };
  HudLayoutEditorOverlay(Actions actions, QWidget* parent);
  // Where the two handles stand now.
  void setHandles(const engine::Rect& walk, const engine::Rect& actions);

  // Tests look inside through these.
  [[nodiscard]] QRect handleRect(HudControl control) const;

  [[nodiscard]] QWidget* panel() const { return _panel; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Actions _actions;
  QRectF _walk;
  QRectF _actionsRect;
  std::optional<HudControl> _dragging;
  QPointF _last;
  QWidget* _panel = nullptr;
};

}  // namespace quill::client
