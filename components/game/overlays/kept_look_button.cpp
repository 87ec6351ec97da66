/*
 * Paints the button from a stored image, redrawn through the style only when the key differs or
 * event() has dropped the image.
 */
#include "components/game/overlays/kept_look_button.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <utility>

namespace quill::client {

void KeptLookButton::paintEvent(QPaintEvent*) {
  QStyleOptionButton option;
  initStyleOption(&option);
  const qreal ratio = devicePixelRatioF();
  const Key key{option.state, option.text, size(), ratio};
  if (_look.isNull() || !(key == _key)) {
    QImage look(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    look.setDevicePixelRatio(ratio);
    look.fill(Qt::transparent);
    {
      // The inner scope ends this painter before the image it draws on is moved away.
      QPainter painter(&look);
      style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    }
    _look = std::move(look);
    _key = key;
    ++_looksDrawn;
  }
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), _look);
}

bool KeptLookButton::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::LanguageChange:
    case QEvent::IconTextChange:
      // The key holds no style, palette or font, so a change of these must drop the picture
      // itself.
      _look = QImage();
      break;
    default:
      break;
  }
  return QPushButton::event(event);
}

}  // namespace quill::client
