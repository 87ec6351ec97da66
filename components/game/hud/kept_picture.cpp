#include "components/game/hud/kept_picture.h"

#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <utility>

#include "client/l10n/l10n.h"

namespace quill::client {

void KeptPicture::paint(QWidget& widget, const QString& key, const std::function<void(QPainter&)>& draw) {
  QPainter painter(&widget);
  // The ratio of what is painted on: a widget rendered into a picture of
  // its own (a grab, a test's) paints at that picture's ratio.
  const QPaintEngine* engine = painter.paintEngine();
  const QPaintDevice* target = engine != nullptr ? engine->paintDevice() : nullptr;
  const qreal ratio = target != nullptr ? target->devicePixelRatioF() : widget.devicePixelRatioF();
  const QSize device = widget.size() * ratio;
  if (_picture.isNull() || _picture.size() != device || _picture.devicePixelRatio() != ratio || _key != key ||
      _revision != L10n::revision()) {
    QImage picture(device, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
      QPainter into(&picture);
      into.setFont(widget.font());
      draw(into);
    }
    _picture = std::move(picture);
    _key = key;
    _revision = L10n::revision();
    ++_drawn;
  }
  painter.drawImage(QPoint(0, 0), _picture);
}

}  // namespace quill::client
