/*
 * Ties the preview's state object to a widget: the state decides what a change of fields requires,
 * and the widget does the loading, timing and painting. The first show creates the looping
 * animation and starts the first load; playback is brought in line once a load has been accepted.
 */
#include "components/ui/characters/layered_character_preview.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <cmath>

#include "engine/qt/qpainter_canvas.h"

namespace quill::client {

LayeredCharacterPreview::LayeredCharacterPreview(LayeredPreviewFields fields, QWidget* parent)
    : QWidget(parent), _state(std::make_shared<LayeredPreviewState>(std::move(fields))) {
  setObjectName(QStringLiteral("layered-character-preview"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  fitSize();
}

// A pending load may hold the state for a moment longer, so it is told that its widget is gone.
LayeredCharacterPreview::~LayeredCharacterPreview() {
  _state->remove();
}

void LayeredCharacterPreview::fitSize() {
  setFixedSize(static_cast<int>(std::ceil(_state->width())), static_cast<int>(std::ceil(_state->height())));
}

// The size is fitted at once, even before the first show, so layouts see the new scale without
// waiting for images.
void LayeredCharacterPreview::setFields(LayeredPreviewFields fields) {
  const LayeredPreviewChange change = _state->setFields(std::move(fields));
  fitSize();
  // Before the first show nothing is loaded yet; the show loads the latest fields.
  if (_shownOnce && change.reload) loadLayers();
  if (_shownOnce && change.syncPlayback) syncPlayback();
  if (change.repaint) update();
}

void LayeredCharacterPreview::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_shownOnce) return;
  _shownOnce = true;
  // Must exist before loadLayers(), whose callback uses it without a null check. It is not started
  // here.
  _tick = new QVariantAnimation(this);
  _tick->setStartValue(0.0);
  _tick->setEndValue(1.0);
  _tick->setLoopCount(-1);
  _tick->setDuration(_state->cycleMs());
  connect(_tick, &QVariantAnimation::valueChanged, this, [this] { update(); });
  loadLayers();
}

void LayeredCharacterPreview::loadLayers() {
  // Each load gets its own token, which applyLoad checks, so a result that is refused changes
  // neither the duration nor the playback.
  const std::uint64_t token = _state->beginLoad();
  ++_loadsStarted;
  // The state outlives the widget in the callback, and refuses results once
  // the widget is gone; the pointer tells the callback not to touch it.
  std::weak_ptr<LayeredPreviewState> weak = _state;
  QPointer<LayeredCharacterPreview> self(this);
  loadLayeredPreviewImages(_state->fields(), [weak, self, token](std::optional<LayeredPreviewImages> images) {
    auto state = weak.lock();
    if (!images || state == nullptr || self.isNull()) return;
    if (!state->applyLoad(token, std::move(*images))) return;
    // The running cycle takes the new length without a restart.
    self->_tick->setDuration(state->cycleMs());
    self->syncPlayback();
    self->update();
  });
}

void LayeredCharacterPreview::syncPlayback() {
  if (_tick == nullptr) return;
  if (_state->fields().animate) {
    // start() on a running animation is avoided, so a change of fields does not disturb the cycle.
    if (_tick->state() != QAbstractAnimation::Running) _tick->start();
  } else {
    _tick->stop();
    // stop() alone would leave the value where it was; going back to time 0 makes a still preview
    // show the cell for 0.0.
    _tick->setCurrentTime(0);
  }
}

int LayeredCharacterPreview::frame() const {
  // Before the first show there is no animation, and the start of the cycle is taken.
  const double t = _tick != nullptr ? _tick->currentValue().toDouble() : 0.0;
  return _state->frameAt(t);
}

bool LayeredCharacterPreview::playing() const {
  return _tick != nullptr && _tick->state() == QAbstractAnimation::Running;
}

void LayeredCharacterPreview::paintEvent(QPaintEvent* /*event*/) {
  if (!_state->ready()) return;
  QPainter painter(this);
  engine::QPainterCanvas canvas(painter);
  _state->paint(canvas, frame());
}

}  // namespace quill::client
