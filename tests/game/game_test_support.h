#pragma once
// What the game's tests share: keys as the game widget hands them over and a
// picture of a world root drawn through the real painter.
#include <QImage>
#include <QPainter>
#include <cstdint>

#include "components/game/world_root.h"
#include "engine/events/keyboard.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client::testsupport {

inline engine::KeyEvent press(engine::LogicalKey key) {
  return engine::KeyEvent{engine::KeyEventType::down, key, {}};
}

// The digit key 1 to 9 of the number row (the menus' choices by number).
inline engine::LogicalKey digit(int n) {
  return static_cast<engine::LogicalKey>(static_cast<std::uint32_t>(engine::LogicalKey::digit1) + (n - 1));
}

// One frame of the root at 320 x 180 over black, laid out and mounted on the
// first call so that later frames see the state the earlier ones left.
inline QImage renderRoot(GameWorldRoot& root) {
  if (!root.hasLayout()) {
    root.onGameResize(engine::Vector2(320, 180));
    (void)root.load();
    root.mount();
  }
  root.updateTree(1.0 / 60);
  QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    root.renderTree(canvas);
  }
  return image;
}

}  // namespace quill::client::testsupport
