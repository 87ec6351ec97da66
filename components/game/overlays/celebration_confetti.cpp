/*
 * Simulates and paints a fixed set of confetti pieces that are relaunched in place rather than
 * created anew. A 16 ms timer measures the real time between ticks and hands it to the step, which
 * moves the pieces and asks for a repaint; painting only reads them. Filling waits until the
 * widget has a size, so the resize handler, the step and the accessor all go through the same
 * layout check.
 */
#include "components/game/overlays/celebration_confetti.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace quill::client {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr std::uint32_t kPalette[] = {0xFFF2D48A, 0xFFD4A84B, 0xFFE8B15A, 0xFFE07A3D, 0xFFC45C5C,
                                      0xFFEDE3D0, 0xFF7DCEA0, 0xFF6CB4D4, 0xFFE8E4FF};

}  // namespace

CelebrationConfettiPiece CelebrationConfettiPiece::launch(double w, double h, CelebrationConfettiKind kind,
                                                          const ConfettiRandom& rand, double delay,
                                                          bool startWithinCanvas) {
  CelebrationConfettiPiece p;
  p.kind = kind;
  // Scales the draw to the nine colours, so 0.5 gives 4.5 and index 4; the cap at 8 keeps a draw
  // that rounds up to 1.0 inside the array.
  const std::size_t pick = std::min<std::size_t>(static_cast<std::size_t>(rand() * 9), 8);
  const double alpha = 0.8 + 0.2 * rand();
  // Swaps the palette's opaque alpha byte for one between 204 and 255, leaving the colour bits
  // alone.
  p.color = (kPalette[pick] & 0x00FFFFFFu) | (static_cast<std::uint32_t>(std::lround(alpha * 255)) << 24);
  if (rand() > 0.25) {
    p.width = 7 + 9 * rand();
    p.height = 3 + 2.5 * rand();
    p.round = false;
  } else {
    p.width = 5 + 5 * rand();
    p.height = p.width;
    p.round = rand() < 0.5;
  }
  p.spin = (rand() - 0.5) * 9;
  p.phase = rand() * 2 * kPi;
  if (kind == CelebrationConfettiKind::rain) {
    p.x = rand() * w;
    p.y = startWithinCanvas ? rand() * h : -16 - 56 * rand();
    p.vx = (rand() - 0.5) * 36;
    p.vy = 80 + 170 * rand();
    p.rotation = rand() * kPi;
    // An age of 1 is past the fade, so rain placed on the canvas shows at full strength at once,
    // while a piece entering from above fades in.
    p.age = startWithinCanvas ? 1 : 0;
  } else {
    // Y grows downward, so -kPi / 2 is straight up; the spread reaches 85.5 degrees to either
    // side, which keeps every burst piece starting upward.
    const double angle = (rand() - 0.5) * 0.95 * kPi - kPi / 2;
    const double speed = 420 + 560 * rand();
    p.x = w / 2 + (rand() - 0.5) * 28;
    p.y = 0.36 * h + (rand() - 0.5) * 12;
    p.vx = std::cos(angle) * speed;
    p.vy = std::sin(angle) * speed;
    p.rotation = rand() * kPi;
    p.age = 0;
  }
  p.delay = delay;
  return p;
}

void CelebrationConfettiPiece::advance(double w, double h, const ConfettiRandom& rand, double dt) {
  // A frame that uses up the delay moves nothing; its leftover time is discarded and motion starts
  // on the next one.
  if (delay > 0) {
    delay = std::max(0.0, delay - dt);
    return;
  }
  age += dt;
  vy += (kind == CelebrationConfettiKind::rain ? 220.0 : 1280.0) * dt;
  // The sway is a sideways speed of up to 26 pixels a second, swinging about once every two
  // seconds; the random phase keeps pieces from swaying in step.
  x += vx * dt + std::sin(3.1 * age + phase) * 26 * dt;
  y += vy * dt;
  rotation += spin * dt;
  // The top edge is not tested, because rain starts above it and a burst may fly over it before
  // falling back.
  const bool gone = y > h + 28 || x < -48 || x > w + 48 || (kind == CelebrationConfettiKind::burst && age > 4.2);
  if (!gone) return;
  const double wait = rand() * (kind == CelebrationConfettiKind::rain ? 0.12 : 0.28);
  *this = launch(w, h, kind, rand, wait, false);
  age = 0;
}

double CelebrationConfettiPiece::fadeIn() const {
  return std::min(1.0, age / 0.08);
}

CelebrationConfetti::CelebrationConfetti(QWidget* parent)
    : QWidget(parent),
      _engine(static_cast<std::uint32_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count())) {
  setObjectName(QStringLiteral("celebration-confetti"));
  // Lets clicks pass through the confetti to what lies beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _rand = [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(_engine); };
  _clock.start();
  _ticker = new QTimer(this);
  _ticker->setInterval(16);
  connect(_ticker, &QTimer::timeout, this, [this] { tick(); });
  _ticker->start();
}

void CelebrationConfetti::fill() {
  _pieces.clear();
  const double w = width();
  const double h = height();
  for (int i = 0; i < kConfettiRainPieces; ++i) {
    _pieces.push_back(CelebrationConfettiPiece::launch(w, h, CelebrationConfettiKind::rain, _rand, 0, true));
  }
  // Random delays of up to 0.7 s spread the first burst out instead of firing it all in one frame.
  for (int i = 0; i < kConfettiBurstPieces; ++i) {
    _pieces.push_back(CelebrationConfettiPiece::launch(w, h, CelebrationConfettiKind::burst, _rand, _rand() * 0.7));
  }
  _filledWidth = width();
}

void CelebrationConfetti::layOut() {
  // A new width starts the celebration over; a new height keeps the pieces.
  if (width() > 0 && height() > 0 && (_pieces.empty() || std::abs(width() - _filledWidth) > 1)) fill();
}

void CelebrationConfetti::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

// The first tick has no earlier time to measure from, so it only records one. The time is stored
// before stepping, so a frame the step drops is not added to the next.
void CelebrationConfetti::tick() {
  const std::int64_t now = _clock.elapsed();
  const std::int64_t last = _lastMs;
  _lastMs = now;
  if (last < 0) return;
  step(static_cast<double>(now - last) / 1000.0);
}

void CelebrationConfetti::step(double dt) {
  layOut();
  if (width() <= 0 || height() <= 0 || _pieces.empty()) return;
  // Written as a negation so that a NaN step is refused along with zero and negative ones.
  if (!(dt > 0) || dt > kConfettiLongestStep) return;
  for (CelebrationConfettiPiece& p : _pieces) p.advance(width(), height(), _rand, dt);
  update();
}

void CelebrationConfetti::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  for (const CelebrationConfettiPiece& piece : _pieces) {
    if (piece.delay > 0) continue;
    QColor colour = QColor::fromRgba(piece.color);
    // Multiplies the piece's own alpha, so at age 0.04 it is drawn at half its final opacity.
    colour.setAlphaF(colour.alphaF() * piece.fadeIn());
    p.save();
    p.translate(piece.x, piece.y);
    p.rotate(piece.rotation * 180 / kPi);
    p.setBrush(colour);
    if (piece.round) {
      p.drawEllipse(QPointF(0, 0), piece.width / 2, piece.width / 2);
    } else {
      p.drawRoundedRect(QRectF(-piece.width / 2, -piece.height / 2, piece.width, piece.height), 1.2, 1.2);
    }
    p.restore();
  }
}

}  // namespace quill::client
