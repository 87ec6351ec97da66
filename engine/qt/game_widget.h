#pragma once
// The Qt widget that puts a game on screen: a thin shell over GameHost that
// forwards its size, paint, key, mouse, touch, focus and application-state
// events. The screen that makes it owns the game and stacks its own panels as
// sibling widgets above it.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "engine/game/game_widget/game_host.h"

class QTouchEvent;

namespace quill::engine {

// The engine's key for a Qt key code; LogicalKey::none when it has none. A
// symbol typed with Shift names the key that types it plain.
[[nodiscard]] LogicalKey logicalKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

class GameWidget final : public QWidget, private GameHostPlatform {
 public:
  explicit GameWidget(std::shared_ptr<QuarryGame> game, QWidget* parent = nullptr);
  ~GameWidget() override;

  [[nodiscard]] QuarryGame& game() const { return _host->game(); }
  [[nodiscard]] GameHost& host() const { return *_host; }
  // Finishes the current game and hosts another.
  void setGame(std::shared_ptr<QuarryGame> game);
  [[nodiscard]] const KeySet& keysPressed() const { return _keysPressed; }
  // What the widget has drawn since the last reset, for measuring the
  // client: frames, and the longest paint and longest wait between two
  // paints in milliseconds.
  struct PaintStats {
    std::int64_t frames = 0;
    double longestPaintMs = 0;
    double longestGapMs = 0;
  };
  [[nodiscard]] const PaintStats& paintStats() const { return _paintStats; }
  void resetPaintStats();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Tab and Shift+Tab are the game's keys (a panel's own switch), not a
  // walk through the widgets over the game.
  bool focusNextPrevChild(bool next) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // GameHostPlatform
  void requestRepaint() override { update(); }
  [[nodiscard]] Vector2 globalToLocal(Vector2 global) const override;
  [[nodiscard]] std::unique_ptr<FrameTicker> createTicker() override;
  void scheduleMicrotask(std::function<void()> task) override;
  void rebuild() override { update(); }
  void requestFocus() override { setFocus(Qt::OtherFocusReason); }
  // The game takes the keys while it holds the keyboard: the application's
  // focus widget, or, with none, its window's. A window left without its
  // activation (a dialog closed where no window manager hands it back) is
  // still sent the keys at that widget, while Qt reports no focus at all.
  [[nodiscard]] bool hasPrimaryFocus() const override;

  [[nodiscard]] double now() const { return static_cast<double>(_clock.nsecsElapsed()) / 1e9; }
  void scheduleLongTap();
  void handleKey(QKeyEvent* event, bool down);
  void touch(QTouchEvent* event);

  std::unique_ptr<GameHost> _host;
  KeySet _keysPressed;
  // The key each physical key went down as, by its scan code.
  std::map<quint32, LogicalKey> _keysByScanCode;
  QElapsedTimer _clock;
  QTimer _gestureTimer;
  std::set<int> _activeTouches;
  PaintStats _paintStats;
  std::int64_t _lastPaintNs = -1;
};

}  // namespace quill::engine
