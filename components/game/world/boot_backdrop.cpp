/*
 * Stacks the loading scene from back to front: borrowed landscape, dark shade, title, turning
 * ring. setScenery swaps the borrowed widgets, placeAround arranges title and ring about the
 * words, and the show and hide calls switch the scene and the ring's timer together. Resizing
 * refits only landscape and shade, so placeAround has to be called again after a size change.
 */
#include "components/game/world/boot_backdrop.h"

#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace quill::client {

// Dark at the top, darker towards the foot, so the words over any part of
// the landscape read alike.
class BootBackdrop::Shade final : public QWidget {
 public:
  explicit Shade(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    // The alphas come out as 140, 198 and 234 of 255.
    g.setColorAt(0, QColor(0, 0, 0, static_cast<int>(0.55 * 255)));
    g.setColorAt(0.5, QColor(0, 0, 0, static_cast<int>(0.78 * 255)));
    g.setColorAt(1, QColor(0, 0, 0, static_cast<int>(0.92 * 255)));
    p.fillRect(rect(), g);
  }
};

BootRing::BootRing(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("game-boot-ring"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(44, 44);
  _tick = new QTimer(this);
  _tick->setInterval(kTickMs);
  connect(_tick, &QTimer::timeout, this, [this] {
    // A tick adds 360 * 0.8 * 33 / 1000 = 9.504 degrees, a full turn in 1.25 s. The remainder
    // keeps the angle below 360.
    _angle = std::fmod(_angle + 360.0 * kTurnsPerSecond * kTickMs / 1000.0, 360.0);
    update();
  });
}

void BootRing::setTurning(bool turning) {
  // Each stage of the load says so again: a running ring keeps its pace.
  if (turning) {
    if (!_tick->isActive()) _tick->start();
  } else {
    // The angle is kept, so a ring started again goes on from where it stood.
    _tick->stop();
  }
}

bool BootRing::turning() const {
  return _tick->isActive();
}

void BootRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double stroke = 4;
  // The pen is centred on the outline, so without the inset half the stroke would be clipped at
  // the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
  p.setPen(QPen(QColor(0x6B, 0x53, 0x40, 0x90), stroke));
  p.drawEllipse(box);
  QPen arc(QColor(0xD4, 0xA8, 0x4B), stroke);
  arc.setCapStyle(Qt::RoundCap);
  p.setPen(arc);
  // Qt counts from 3 o'clock anticlockwise in sixteenths of a degree.
  p.drawArc(box, static_cast<int>(std::lround((90 - _angle) * 16)), -270 * 16);
}

BootBackdrop::BootBackdrop(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("game-boot-backdrop"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#game-boot-backdrop { background: #0A0806; }"));
  _shade = new Shade(this);
  _ring = new BootRing(this);
  hide();
}

void BootBackdrop::setScenery(const BootScenery& scenery) {
  // The old pieces are deleted before the factories run. The new ones are made with this widget as
  // parent, and Qt deletes them with it unless they are replaced sooner.
  delete _backdrop;
  delete _title;
  _backdrop = scenery.backdrop ? scenery.backdrop(this) : nullptr;
  _title = scenery.title ? scenery.title(this) : nullptr;
  if (_backdrop != nullptr) {
    _backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Sized and shown here because resizeEvent comes only with a change of size, and a child added
    // to a visible parent stays hidden until shown.
    _backdrop->setGeometry(rect());
    _backdrop->lower();
    _backdrop->show();
  }
  // The raises run from back to front; another order could put the shade over the title or the
  // ring.
  _shade->raise();
  if (_title != nullptr) {
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    _title->adjustSize();
    _title->raise();
    _title->show();
  }
  _ring->raise();
}

// With the words' middle at 300 and a height of 40, a title 100 high starts at 162 and the ring at
// 338. The limits keep the title from starting above the top edge and the ring from passing the
// bottom one.
void BootBackdrop::placeAround(const QRect& words, int wordsHeight) {
  const int middle = words.center().y();
  const int gap = 18;
  if (_title != nullptr) {
    const QSize title = _title->sizeHint().isValid() ? _title->sizeHint() : _title->size();
    const int w = std::min(title.width(), width());
    _title->setGeometry((width() - w) / 2, std::max(0, middle - wordsHeight / 2 - gap - title.height()), w,
                        title.height());
  }
  _ring->move((width() - _ring->width()) / 2, std::min(height() - _ring->height(), middle + wordsHeight / 2 + gap));
}

void BootBackdrop::showLoading() {
  _ring->show();
  _ring->setTurning(true);
  show();
  raise();
}

void BootBackdrop::showFailure() {
  _ring->setTurning(false);
  _ring->hide();
  show();
  raise();
}

void BootBackdrop::hideAll() {
  // Stops the timer as well, so a hidden ring does not keep ticking.
  _ring->setTurning(false);
  hide();
}

void BootBackdrop::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_backdrop != nullptr) _backdrop->setGeometry(rect());
  _shade->setGeometry(rect());
}

}  // namespace quill::client
