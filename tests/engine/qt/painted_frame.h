#pragma once
// One frame of a game drawn through the real painter, for tests that look at
// what reaches the pixels.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>

#include "engine/game/quarry_game.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::engine::testing {

// Runs the game one sixtieth of a second on, then draws it onto a picture of
// `size` filled with `background` first.
inline QImage paintedFrame(QuarryGame& game, QSize size, QColor background) {
  game.updateTree(1.0 / 60);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  {
    QPainter painter(&image);
    QPainterCanvas canvas(painter);
    game.renderTree(canvas);
  }
  return image;
}

}  // namespace quill::engine::testing
