#pragma once
// What stands behind the loading screen's words while the world loads: the
// title screens' own moving landscape and title mark (the shell lends them,
// this folder knows nothing of those screens), darkened from top to bottom
// so the words read, and a ring that turns as long as the load runs.
#include <QWidget>
#include <functional>

class QTimer;

namespace quill::client {

// Makes a widget of the shell's title screens in `parent`; none leaves the plain backdrop.
using BootSceneryFactory = std::function<QWidget*(QWidget* parent)>;

struct BootScenery {
  BootSceneryFactory backdrop;
  BootSceneryFactory title;
};

// The turning ring: a gold arc a quarter short of whole.
class BootRing final : public QWidget {
 public:
  static constexpr int kTickMs = 33;
  static constexpr double kTurnsPerSecond = 0.8;
  explicit BootRing(QWidget* parent);
  void setTurning(bool turning);
  [[nodiscard]] bool turning() const;
  // The arc's start, in degrees clockwise from 12 o'clock.
  [[nodiscard]] double angle() const { return _angle; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* _tick = nullptr;
  double _angle = 0;
};

class BootBackdrop final : public QWidget {
 public:
  explicit BootBackdrop(QWidget* parent);
  // Builds the scenery afresh (the old pieces go).
  void setScenery(const BootScenery& scenery);
  // Lays the title above and the ring below the words in `words`.
  void placeAround(const QRect& words, int wordsHeight);
  // Shown while the load runs; a failed load keeps the scene and stops the ring.
  void showLoading();
  void showFailure();
  void hideAll();

  [[nodiscard]] QWidget* backdrop() const { return _backdrop; }
  [[nodiscard]] QWidget* title() const { return _title; }
  [[nodiscard]] BootRing* ring() const { return _ring; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Shade;

  QWidget* _backdrop = nullptr;
  QWidget* _shade = nullptr;
  QWidget* _title = nullptr;
  BootRing* _ring = nullptr;
};

}  // namespace quill::client
