/*
 * Cuts a creature's strip into frames, keeps them in a cache shared by all previews, and plays
 * them by the clock. A timer that runs while the widget is shown asks which frame is due, and a
 * repaint follows only when that frame differs from the one shown.
 */
#include "components/ui/characters/creature_animation_preview.h"

#include <QPainter>
#include <algorithm>
#include <map>
#include <utility>

#include "components/game/creatures/creature_sprite.h"

namespace quill::client {
namespace {

std::vector<QImage> cutFrames(const std::string& dataFolder, std::int64_t creatureId) {
  const CreatureLook look = CreatureLook::forCreature(creatureId);
  QImage strip;
  if (!look.strip.empty()) strip.load(QString::fromStdString(dataFolder + "/assets/images/" + look.strip));
  std::vector<QImage> frames;
  // The size checks also guard the division by the frame width below.
  if (!strip.isNull() && look.frameWidth > 0 && look.frameHeight > 0) {
    // A strip shorter than its metadata says gives only the frames it holds.
    const int count = std::max(1, std::min(look.frames, strip.width() / look.frameWidth));
    // A strip 64 wide with frames of 16 gives 4 frames even if the look lists 6. One narrower than
    // a single frame still gives one, padded by copy().
    for (int i = 0; i < count; ++i) {
      QImage frame = strip.copy(i * look.frameWidth, 0, look.frameWidth, look.frameHeight);
      if (!frame.isNull()) frames.push_back(std::move(frame));
    }
  }
  // Ensures the list is never empty, which frame(0) relies on.
  if (frames.empty()) {
    QImage body(16, 16, QImage::Format_ARGB32_Premultiplied);
    body.fill(Qt::transparent);
    QPainter p(&body);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor::fromRgba(look.fallbackArgb));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(2, 3, 12, 12));
    p.end();
    frames.push_back(std::move(body));
  }
  return frames;
}

std::shared_ptr<const std::vector<QImage>> framesFor(const std::string& dataFolder, std::int64_t creatureId) {
  // Keyed by the pack's own creature ids, never by what a peer sends.
  static std::map<std::pair<std::string, std::int64_t>, std::shared_ptr<const std::vector<QImage>>> cache;
  // A new slot starts null and is filled once. The fallback body is kept too, so a strip that
  // failed to load is not tried again. There is no lock: previews belong on the GUI thread.
  auto& slot = cache[{dataFolder, creatureId}];
  if (!slot) slot = std::make_shared<const std::vector<QImage>>(cutFrames(dataFolder, creatureId));
  return slot;
}

}  // namespace

CreatureAnimationPreview::CreatureAnimationPreview(const std::string& dataFolder, std::int64_t creatureId, int box,
                                                   QWidget* parent)
    : QWidget(parent), _creatureId(creatureId), _frames(framesFor(dataFolder, creatureId)) {
  setFixedSize(box, box);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Three ticks per frame, every 40 ms, keep a frame change from lagging far behind the clock.
  _timer.setInterval(kFrameMs / 3);
  connect(&_timer, &QTimer::timeout, this, [this] { advance(); });
}

int CreatureAnimationPreview::frameAt(std::int64_t elapsedMs, int frameCount) {
  if (frameCount <= 1 || elapsedMs < 0) return 0;
  // With 4 frames, 500 ms gives 500 / 120 = 4, and 4 % 4 is the first frame again.
  return static_cast<int>((elapsedMs / kFrameMs) % frameCount);
}

void CreatureAnimationPreview::advance() {
  // Taken from elapsed time rather than counted up, so late ticks skip frames instead of slowing
  // the loop.
  const int next = frameAt(_clock.elapsed(), frameCount());
  if (next == _shown) return;
  _shown = next;
  update();
}

void CreatureAnimationPreview::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A still picture needs no timer; otherwise every show restarts the loop at its first frame.
  if (frameCount() < 2) return;
  _clock.start();
  _shown = 0;
  _timer.start();
}

void CreatureAnimationPreview::hideEvent(QHideEvent* event) {
  _timer.stop();
  QWidget::hideEvent(event);
}

void CreatureAnimationPreview::paintEvent(QPaintEvent*) {
  const QImage& image = frame(_shown);
  if (image.isNull()) return;
  // Pixel art: the largest whole fit without filtering, centred.
  const QSize fitted = image.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(target, image);
}

}  // namespace quill::client
