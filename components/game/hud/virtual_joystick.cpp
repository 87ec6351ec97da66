/*
 * Turns touches and mouse presses into walk directions and paints the stick and the arrow pad.
 * Each widget passes the points of its events to its own state object, which works out a
 * direction, stores it and hands it to the sink; painting then reads the same state back. The
 * stick goes by a single point, the pad by the set of arrows its fingers hold. Lifting the last
 * finger, hiding or destroying a control must bring the direction back to (0, 0), or the hero
 * would walk on.
 */
#include "components/game/hud/virtual_joystick.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/game/hud/touch_hud_layout.h"

namespace quill::client {
namespace {

int signOf(double v) {
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

QColor argb(std::uint32_t rgb, double opacity) {
  QColor c = QColor::fromRgb(rgb);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

constexpr std::uint32_t kDark = 0x1F1814;
constexpr std::uint32_t kJoystickGold = 0xD4A84B;
constexpr std::uint32_t kBrass = 0xA8885C;

}  // namespace

// The offset's angle is folded into 0 to 90 degrees and g is its distance from 45. (100, 97) lies
// at about 44.1 degrees, so g is -0.9 and the answer is (1, 1); (100, 90) lies at about 42, so g
// is -3 and the answer is (1, 0).
std::pair<int, int> joystickDirection(double dx, double dy) {
  if (dx == 0 && dy == 0) return {0, 0};
  if (!std::isfinite(dx) || !std::isfinite(dy)) return {0, 0};
  const double g = std::atan2(std::abs(dy), std::abs(dx)) * 180.0 / std::numbers::pi - 45.0;
  if (std::abs(g) <= 2.0) return {signOf(dx), signOf(dy)};
  if (std::abs(dx) >= std::abs(dy)) return {signOf(dx), 0};
  return {0, signOf(dy)};
}

// ---- The stick.

VirtualJoystickState::VirtualJoystickState(double size, WalkDirectionSink setDirection)
    : _size(size), _setDirection(std::move(setDirection)) {}

VirtualJoystickState::~VirtualJoystickState() {
  // The sink runs during destruction, so whatever it refers to must outlive this state.
  if (_setDirection) _setDirection(0, 0);
}

void VirtualJoystickState::setSize(double size) {
  if (std::isfinite(size) && size > 0) _size = size;
}

void VirtualJoystickState::applyOffset(double x, double y) {
  // A point a broken event could hand over must not walk the hero anywhere.
  if (!std::isfinite(x) || !std::isfinite(y)) return reset();
  // With a size of 132 the centre is 66, the travel 36.3 and the dead zone 11.88. A finger at
  // (126, 66) gives 60 to the right, cut to 36.3, and the direction (1, 0).
  double vx = x - _size / 2;
  double vy = y - _size / 2;
  const double length = std::hypot(vx, vy);
  if (length > knobTravel()) {
    // Scaling both parts alike keeps the angle, so pulling the knob in does not change the
    // direction.
    vx *= knobTravel() / length;
    vy *= knobTravel() / length;
  }
  // Stays (0, 0) inside the dead zone, though the knob still follows the finger.
  std::pair<int, int> d{0, 0};
  // Measured on the offset as the finger gave it: a knob held on the travel
  // circle is always past the dead zone anyway.
  if (std::min(length, knobTravel()) >= deadZone()) d = joystickDirection(vx, vy);
  _knobX = vx;
  _knobY = vy;
  _dx = d.first;
  _dy = d.second;
  if (_setDirection) _setDirection(_dx, _dy);
}

void VirtualJoystickState::reset() {
  _knobX = 0;
  _knobY = 0;
  _dx = 0;
  _dy = 0;
  if (_setDirection) _setDirection(0, 0);
}

// ---- The arrow pad.

MobileArrowPadState::MobileArrowPadState(double size, WalkDirectionSink setDirection,
                                         std::function<void()> stopHeldWalk)
    : _size(size), _setDirection(std::move(setDirection)), _stopHeldWalk(std::move(stopHeldWalk)) {}

MobileArrowPadState::~MobileArrowPadState() {
  _held.clear();
  if (_setDirection) _setDirection(0, 0);
}

MobileArrowPadState::Hit MobileArrowPadState::hitAt(double x, double y) const {
  // Three buttons and two gaps of 6 fill the size: 152 gives b = 46.67 and a step of 52.67. The
  // point (90, 30) becomes (72, 12) and hits the up arrow; the gaps and the four corners hit
  // nothing.
  const double b = buttonSide();
  // The buttons' square sits 18 pixels in from the control's corner.
  const double px = x - 18;
  const double py = y - 18;
  const auto in = [&](double left, double top) { return px >= left && px < left + b && py >= top && py < top + b; };
  if (in(b + 6, 0)) return Hit::arrowUp;
  if (in(0, b + 6)) return Hit::arrowLeft;
  if (in(b + 6, b + 6)) return Hit::stop;
  if (in(2 * (b + 6), b + 6)) return Hit::arrowRight;
  if (in(b + 6, 2 * (b + 6))) return Hit::arrowDown;
  return Hit::none;
}

void MobileArrowPadState::press(Arrow arrow) {
  _held.insert(arrow);
  recompute();
}

void MobileArrowPadState::release(Arrow arrow) {
  _held.erase(arrow);
  recompute();
}

void MobileArrowPadState::stopMovement() {
  _held.clear();
  // Silent when the direction is already (0, 0), so the callback after it runs in either case.
  setDirection(0, 0);
  if (_stopHeldWalk) _stopHeldWalk();
}

// Goes by the direction, not the held set: with left and right both held, neither is lit.
bool MobileArrowPadState::arrowActive(Arrow arrow) const {
  switch (arrow) {
    case up:
      return _dy < 0;
    case left:
      return _dx < 0;
    case right:
      return _dx > 0;
    case down:
      return _dy > 0;
  }
  return false;
}

// Opposite arrows cancel: left, right and up together give (0, -1), and letting go of right turns
// that into (-1, -1).
void MobileArrowPadState::recompute() {
  const int x = (_held.contains(right) ? 1 : 0) - (_held.contains(left) ? 1 : 0);
  const int y = (_held.contains(down) ? 1 : 0) - (_held.contains(up) ? 1 : 0);
  setDirection(std::clamp(x, -1, 1), std::clamp(y, -1, 1));
}

void MobileArrowPadState::setDirection(int dx, int dy) {
  // Unlike the stick, the pad tells the hero only of a change.
  if (dx == _dx && dy == _dy) return;
  _dx = dx;
  _dy = dy;
  if (_setDirection) _setDirection(dx, dy);
}

TouchWalkPlacement placeTouchWalkControl(double width, double height, const TouchWalkControl& control) {
  // A scale of 200 percent counts as 140. The action cluster below gets no size because just the
  // walk rectangle is read.
  const double scale = std::clamp(control.hudScalePercent, 70, 140) / 100.0;
  const HudLayoutGeometry g =
      HudLayoutGeometry::compute(SafeInsets{}, engine::Vector2(width, height), control.arrowPad, 0, scale);
  const engine::Rect r = g.rect(HudControl::walk, HudOffset{control.offsetX, control.offsetY});
  return TouchWalkPlacement{r.left, r.top, r.width()};
}

// ---- The stick's widget.

VirtualJoystick::VirtualJoystick(WalkDirectionSink setDirection, QWidget* parent)
    : QWidget(parent), _state(kBaseSize, std::move(setDirection)) {
  setObjectName(QStringLiteral("touch-joystick"));
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(static_cast<int>(std::lround(kBaseSize)), static_cast<int>(std::lround(kBaseSize)));
}

void VirtualJoystick::setStickSize(double size) {
  _state.setSize(size);
  // Read back from the state, which keeps its old size when given zero, a negative or a non-finite
  // one, so widget and geometry stay in step.
  const int side = static_cast<int>(std::lround(_state.size()));
  setFixedSize(side, side);
  update();
}

// Qt sends a touch's later updates and its end only to a widget that took the TouchBegin, hence
// the true.
bool VirtualJoystick::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* touch = static_cast<QTouchEvent*>(e);
      if (e->type() == QEvent::TouchCancel) {
        _touchId = -1;
        _state.reset();
        update();
        return true;
      }
      for (const QEventPoint& point : touch->points()) {
        // A press is adopted only while no finger is followed, and the same pass then steers with
        // it. If finger 3 leads and 5 comes down, 5 is skipped, and it stays skipped after 3 lifts
        // because it is no longer newly pressed.
        if (point.state() == QEventPoint::Pressed && _touchId < 0) _touchId = point.id();
        if (point.id() != _touchId) continue;
        if (point.state() == QEventPoint::Released) {
          _touchId = -1;
          _state.reset();
        } else {
          _state.applyOffset(point.position().x(), point.position().y());
        }
        update();
      }
      return true;
    }
    default:
      return QWidget::event(e);
  }
}

void VirtualJoystick::hideEvent(QHideEvent* e) {
  _touchId = -1;
  if (_state.active()) _state.reset();
  QWidget::hideEvent(e);
}

void VirtualJoystick::mousePressEvent(QMouseEvent* e) {
  _state.applyOffset(e->position().x(), e->position().y());
  update();
}

void VirtualJoystick::mouseMoveEvent(QMouseEvent* e) {
  if ((e->buttons() & Qt::LeftButton) == 0) return;
  _state.applyOffset(e->position().x(), e->position().y());
  update();
}

void VirtualJoystick::mouseReleaseEvent(QMouseEvent*) {
  _state.reset();
  update();
}

void VirtualJoystick::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double r = width() / 2.0;
  const QPointF centre(width() / 2.0, height() / 2.0);
  const bool active = _state.active();
  p.setPen(Qt::NoPen);
  p.setBrush(argb(kDark, 0.88));
  p.drawEllipse(centre, r, r);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(argb(active ? kJoystickGold : kBrass, 1.0), 2.0));
  p.drawEllipse(centre, r - 1, r - 1);
  p.setPen(QPen(argb(0x6B5340, 0.55), 1.2));
  p.drawLine(QPointF(10, centre.y()), QPointF(width() - 10.0, centre.y()));
  p.drawLine(QPointF(centre.x(), 10), QPointF(centre.x(), height() - 10.0));
  // At full travel the knob reaches 0.55 + 0.42 = 0.97 of the radius, so it stays inside the disc:
  // 64 of 66 pixels at size 132.
  const auto [kx, ky] = _state.knobOffset();
  const double knobRadius = _state.knobDiameter() / 2;
  p.setBrush(active ? argb(kJoystickGold, 0.9) : argb(0x342A22, 1.0));
  p.setPen(QPen(argb(kBrass, 1.0), 1.5));
  p.drawEllipse(centre + QPointF(kx, ky), knobRadius, knobRadius);
}

// ---- The pad's widget.

MobileArrowPad::MobileArrowPad(WalkDirectionSink setDirection, std::function<void()> stopHeldWalk, QWidget* parent)
    : QWidget(parent), _state(kBaseSize, std::move(setDirection), std::move(stopHeldWalk)) {
  setObjectName(QStringLiteral("touch-arrow-pad"));
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setPadSize(kBaseSize);
}

void MobileArrowPad::setPadSize(double size) {
  // At 12 or less the gaps use up the whole size and the button side would be zero or negative.
  if (!std::isfinite(size) || size <= 12) return;
  _state.setSize(size);
  const int side = static_cast<int>(std::lround(_state.outerSide()));
  setFixedSize(side, side);
  update();
}

// A finger is tied to the arrow it landed on until it lifts. One that lands on stop or in a gap is
// not recorded, so its lift changes nothing.
void MobileArrowPad::fingerDown(int id, double x, double y) {
  using Hit = MobileArrowPadState::Hit;
  switch (_state.hitAt(x, y)) {
    case Hit::arrowUp:
      _fingers.emplace_back(id, MobileArrowPadState::up);
      _state.press(MobileArrowPadState::up);
      break;
    case Hit::arrowLeft:
      _fingers.emplace_back(id, MobileArrowPadState::left);
      _state.press(MobileArrowPadState::left);
      break;
    case Hit::arrowRight:
      _fingers.emplace_back(id, MobileArrowPadState::right);
      _state.press(MobileArrowPadState::right);
      break;
    case Hit::arrowDown:
      _fingers.emplace_back(id, MobileArrowPadState::down);
      _state.press(MobileArrowPadState::down);
      break;
    case Hit::stop:
      _state.stopMovement();
      break;
    case Hit::none:
      break;
  }
  update();
}

void MobileArrowPad::fingerUp(int id) {
  for (auto it = _fingers.begin(); it != _fingers.end(); ++it) {
    if (it->first != id) continue;
    const MobileArrowPadState::Arrow arrow = it->second;
    // Erased before the search, or the finger would find its own entry and the arrow would never
    // be released. The loop must end after this, as the erase invalidates the iterator.
    _fingers.erase(it);
    // Another finger may still rest on the same arrow.
    const bool stillHeld =
        std::any_of(_fingers.begin(), _fingers.end(), [&](const auto& f) { return f.second == arrow; });
    if (!stillHeld) _state.release(arrow);
    break;
  }
  update();
}

void MobileArrowPad::hideEvent(QHideEvent* e) {
  // As if every finger lifted: the step under way ends as a lift's would.
  _fingers.clear();
  // A copy, because release erases from the set being walked. With left and down held the sink
  // hears (0, 1) and then (0, 0).
  const std::set<int> held = _state.held();
  for (const int arrow : held) _state.release(static_cast<MobileArrowPadState::Arrow>(arrow));
  update();
  QWidget::hideEvent(e);
}

bool MobileArrowPad::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      if (e->type() == QEvent::TouchCancel) {
        // fingerUp erases from _fingers, so the loop needs its own copy.
        const auto fingers = _fingers;
        for (const auto& [id, arrow] : fingers) fingerUp(id);
        return true;
      }
      for (const QEventPoint& point : static_cast<QTouchEvent*>(e)->points()) {
        // Moves are not looked at: sliding from one arrow to another keeps the first.
        if (point.state() == QEventPoint::Pressed) fingerDown(point.id(), point.position().x(), point.position().y());
        if (point.state() == QEventPoint::Released) fingerUp(point.id());
      }
      return true;
    }
    default:
      return QWidget::event(e);
  }
}

// The mouse is one more finger, the one numbered -2.
void MobileArrowPad::mousePressEvent(QMouseEvent* e) {
  fingerDown(-2, e->position().x(), e->position().y());
}

void MobileArrowPad::mouseReleaseEvent(QMouseEvent*) {
  fingerUp(-2);
}

void MobileArrowPad::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double b = _state.buttonSide();
  const auto button = [&](double x, double y, bool active) {
    // The 18 and the b + 6 steps must match hitAt, or touches would land beside the painted
    // buttons.
    const QRectF r(18 + x, 18 + y, b, b);
    p.setBrush(active ? argb(kJoystickGold, 0.88) : argb(kDark, 0.9));
    p.setPen(QPen(argb(active ? kJoystickGold : kBrass, 1.0), active ? 2.0 : 1.5));
    p.drawRoundedRect(r, 8, 8);
    return r;
  };
  // Each arrow's glyph is a triangle pointing its way, 0.55 of the button high.
  const auto arrow = [&](const QRectF& r, double ax, double ay, bool active) {
    // (ax, ay) is a unit vector and side is perpendicular to it. For up, (0, -1), the tip is h
    // above the centre and the base corners are h below it, h to either side; a 46.67 button gives
    // h = 12.83.
    const double h = 0.55 * b / 2;
    const QPointF c = r.center();
    const QPointF tip = c + QPointF(ax * h, ay * h);
    const QPointF side(-ay * h, ax * h);
    const QPointF base = c - QPointF(ax * h, ay * h);
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(base + side);
    path.lineTo(base - side);
    path.closeSubpath();
    p.fillPath(path, argb(active ? 0x16110E : 0xEDE3D0, 1.0));
  };
  using A = MobileArrowPadState;
  arrow(button(b + 6, 0, _state.arrowActive(A::up)), 0, -1, _state.arrowActive(A::up));
  arrow(button(0, b + 6, _state.arrowActive(A::left)), -1, 0, _state.arrowActive(A::left));
  arrow(button(2 * (b + 6), b + 6, _state.arrowActive(A::right)), 1, 0, _state.arrowActive(A::right));
  arrow(button(b + 6, 2 * (b + 6), _state.arrowActive(A::down)), 0, 1, _state.arrowActive(A::down));
  const QRectF stop(18 + b + 6, 18 + b + 6, b, b);
  p.setBrush(argb(kDark, 0.92));
  p.setPen(QPen(argb(kBrass, 1.0), 1.5));
  p.drawRoundedRect(stop, 8, 8);
  const double s = 0.45 * b;
  p.fillRect(QRectF(stop.center().x() - s / 2, stop.center().y() - s / 2, s, s), argb(0xC4B49A, 1.0));
}

}  // namespace quill::client
