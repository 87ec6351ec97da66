#pragma once
// The touch walk controls: a round stick whose offset from its centre gives
// the hero's walk direction, and an arrow pad of four arrows round a stop
// button. Both hand the hero a direction whose parts are -1, 0 or 1 (x to
// the right, y downwards); the hero keeps walking while it is not (0, 0).
// Display-free states hold the geometry and the rules; the widgets are thin
// painters that feed them their touches (and mouse presses, which a desktop
// sends for a single finger).
#include <QWidget>
#include <functional>
#include <set>
#include <utility>

class QTouchEvent;

namespace quill::client {

// The walk direction of a stick offset: straight along the larger part,
// diagonal only within 2 degrees of a diagonal, so a stick held roughly
// sideways walks straight.
[[nodiscard]] std::pair<int, int> joystickDirection(double dx, double dy);

using WalkDirectionSink = std::function<void(int dx, int dy)>;

class VirtualJoystickState {
 public:
  VirtualJoystickState(double size, WalkDirectionSink setDirection);
  // Leaving the screen lets go of the walk.
  ~VirtualJoystickState();
  VirtualJoystickState(const VirtualJoystickState&) = delete;
  VirtualJoystickState& operator=(const VirtualJoystickState&) = delete;

  [[nodiscard]] double size() const { return _size; }
  [[nodiscard]] double radius() const { return _size / 2; }
  [[nodiscard]] double deadZone() const { return _size / 2 * 0.18; }
  [[nodiscard]] double knobTravel() const { return _size / 2 * 0.55; }
  [[nodiscard]] double knobDiameter() const { return _size * 0.42; }
  void setSize(double size);

  // A finger down on the stick or any later move of it, at a point measured
  // from the square's top-left corner (outside it once the finger has moved
  // out). The hero is told the direction on every move, changed or not.
  void applyOffset(double x, double y);
  // Finger up or the touch cancelled: back to the centre, (0, 0).
  void reset();
  // Where the knob is drawn, from the centre, and whether a direction is held.
  [[nodiscard]] std::pair<double, double> knobOffset() const { return {_knobX, _knobY}; }
  [[nodiscard]] bool active() const { return _dx != 0 || _dy != 0; }

  // Tests look inside through these.
  [[nodiscard]] std::pair<int, int> direction() const { return {_dx, _dy}; }

 private:
  double _size;
  WalkDirectionSink _setDirection;
  double _knobX = 0;
  double _knobY = 0;
  int _dx = 0;
  int _dy = 0;
};

class MobileArrowPadState {
 public:
  enum Arrow { up = 0, left = 1, right = 2, down = 3 };
  enum class Hit { none, arrowUp, arrowLeft, arrowRight, arrowDown, stop };

  MobileArrowPadState(double size, WalkDirectionSink setDirection, std::function<void()> stopHeldWalk);
  ~MobileArrowPadState();
  MobileArrowPadState(const MobileArrowPadState&) = delete;
  MobileArrowPadState& operator=(const MobileArrowPadState&) = delete;

  [[nodiscard]] double size() const { return _size; }
  // The side of one button.
  [[nodiscard]] double buttonSide() const { return (_size - 12) / 3; }
  // The whole control's side: the buttons' square with 18 pixels round it.
  [[nodiscard]] double outerSide() const { return _size + 36; }
  void setSize(double size) { _size = size; }
  // What a point of the control's square (from its top-left corner) lands on.
  [[nodiscard]] Hit hitAt(double x, double y) const;

  void press(Arrow arrow);
  void release(Arrow arrow);
  // Lets go of every arrow and stops the step under way as well.
  void stopMovement();

  [[nodiscard]] std::pair<int, int> direction() const { return {_dx, _dy}; }
  // An arrow is lit while the direction points its way.
  [[nodiscard]] bool arrowActive(Arrow arrow) const;
  [[nodiscard]] const std::set<int>& held() const { return _held; }

 private:
  void recompute();
  void setDirection(int dx, int dy);

  double _size;
  WalkDirectionSink _setDirection;
  std::function<void()> _stopHeldWalk;
  std::set<int> _held;
  int _dx = 0;
  int _dy = 0;
};

// Where the walk control stands on a screen: its top-left corner and its
// square `side` wide.
struct TouchWalkPlacement {
  double left = 0;
  double top = 0;
  double side = 0;
};

// The walk control the player chose for the touch scheme, with how far it
// was dragged from its default place.
struct TouchWalkControl {
  bool arrowPad = false;
  int hudScalePercent = 100;
  double offsetX = 0;
  double offsetY = 0;
  // The action group's hotkey spacing (0 to 4) and how far it was dragged.
  int hotkeySpacing = 2;
  double actionsOffsetX = 0;
  double actionsOffsetY = 0;
  bool operator==(const TouchWalkControl&) const = default;
};

// The control's place with the player's drag, kept inside the walk zone
// (the left half of the screen, below its top fifth); a default place
// already reaching out of the zone may stay but moves no further out.
[[nodiscard]] TouchWalkPlacement placeTouchWalkControl(double width, double height, const TouchWalkControl& control);

class VirtualJoystick final : public QWidget {
 public:
  static constexpr double kBaseSize = 132;
  VirtualJoystick(WalkDirectionSink setDirection, QWidget* parent = nullptr);
  [[nodiscard]] VirtualJoystickState& state() { return _state; }
  // Resizes the stick (its side in pixels) and its square.
  void setStickSize(double size);

 protected:
  bool event(QEvent* e) override;
  // A hidden stick lets go of the walk: the finger's lift never reaches it.
  void hideEvent(QHideEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  VirtualJoystickState _state;
  // The finger that went down on the stick; others are not followed.
  int _touchId = -1;
};

class MobileArrowPad final : public QWidget {
 public:
  static constexpr double kBaseSize = 152;
  MobileArrowPad(WalkDirectionSink setDirection, std::function<void()> stopHeldWalk, QWidget* parent = nullptr);
  [[nodiscard]] MobileArrowPadState& state() { return _state; }
  void setPadSize(double size);

 protected:
  bool event(QEvent* e) override;
  // A hidden pad lets go of its held arrows.
  void hideEvent(QHideEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void fingerDown(int id, double x, double y);
  void fingerUp(int id);

  MobileArrowPadState _state;
  // Each finger's arrow, so lifting it releases the arrow it pressed.
  std::vector<std::pair<int, MobileArrowPadState::Arrow>> _fingers;
};

}  // namespace quill::client
